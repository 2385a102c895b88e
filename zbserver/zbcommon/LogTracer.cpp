/*
 * Writes ENTERING on construction and EXITING on destruction through one logger, keeping its own
 * copy of the source name, so a temporary may be passed.
 */
#include "zbcommon/LogTracer.h"

#include "zbcommon/Logger.h"

LogTracer::LogTracer(const wchar_t* source, Logger* logger)
    : source_(source ? std::optional<std::wstring>(source) : std::nullopt),
      logger_(logger ? logger : Logger::getInstance())
{
    logger_->entering(sourceText());
}

LogTracer::~LogTracer()
{
    logger_->exiting(sourceText());
}

const wchar_t* LogTracer::sourceText() const
{
    return source_ ? source_->c_str() : nullptr;
}
