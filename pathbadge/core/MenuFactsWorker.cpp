#include "pathbadge/core/MenuFactsWorker.h"

#include "pathbadge/core/MenuFactsCache.h"

#include "zbcommon/Logger.h"

namespace pathbadge {

MenuFactsWorker::MenuFactsWorker(MenuFactsCache& cache, AnswerHandler onAnswer)
    : cache_(cache)
    , onAnswer_(std::move(onAnswer))
    , worker_([] { return std::make_unique<MenuFactsReader>(); },
              [](const char* what) {
                  Logger::getInstance()->errorf(L"CZBShExt::QueryContextMenu", L"The menu's facts failed: %S", what);
              })
{
}

MenuFactsWorker::~MenuFactsWorker()
{
    stop();
}

void MenuFactsWorker::request(const std::wstring& path)
{
    {
        std::lock_guard lock(mutex_);
        if (!queued_.insert(path).second)
            return;
    }
    worker_.post([this, path](MenuFactsReader& reader) { answer(reader, path); });
}

void MenuFactsWorker::stop()
{
    worker_.stop();
    std::lock_guard lock(mutex_);
    queued_.clear();
}

void MenuFactsWorker::answer(MenuFactsReader& reader, const std::wstring& path)
{
    {
        std::lock_guard lock(mutex_);
        queued_.erase(path);
    }
    const std::uint64_t generation = cache_.generation();
    const MenuFacts facts = reader.read(path);
    const bool changed = cache_.store(path, facts, generation);
    if (onAnswer_)
        onAnswer_(path, changed);
}

} // namespace pathbadge
