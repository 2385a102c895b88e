/*
 * Builds and copies revision records and derives their date text and their tag check.
 */
#include "zbcommon/RevisionInfo.h"

#include "zbcommon/TimeUtil.h"

RevisionInfo::RevisionInfo(const std::wstring& infoText_, const std::wstring& message_, int revision_,
                           std::int64_t date_, int status_)
    : infoText(infoText_), message(message_), date(date_), revision(revision_), status(status_)
{
}

void RevisionInfo::assign(const RevisionInfo& other)
{
    infoText = other.infoText;
    message = other.message;
    date = other.date;
    revision = other.revision;
    status = other.status;
}

std::wstring RevisionInfo::getDateString() const
{
    return TimeUtil::getRevisionDateString(date);
}

bool RevisionInfo::isTagRevision() const
{
    // Case and spacing must match exactly, so a message with a trailing space is not a tag
    // revision.
    return message == L"6:property changed";
}
