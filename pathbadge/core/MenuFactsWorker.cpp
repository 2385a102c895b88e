/*
 * Runs menu-fact reads on one background SerialWorker thread, stores each result in the cache and
 * reports it through the answer handler. Under the mutex, request records a path in queued_ until
 * the worker starts on it and in unanswered_ until its answer is stored. This folds duplicate
 * requests and lets waitForAnswer sleep on the condition variable until the path leaves
 * unanswered_. Once stop has run, request and waitForAnswer return at once.
 */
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
    // Joins the thread before any member is destroyed, so no running task still touches the sets,
    // the cache or the handler.
    stop();
}

void MenuFactsWorker::request(const std::wstring& path)
{
    {
        std::lock_guard lock(mutex_);
        // The insert fails only while the path waits unstarted; a path whose read is already in
        // hand can be queued again, so a second read follows it.
        if (stopped_ || !queued_.insert(path).second)
            return;
        unanswered_.insert(path);
    }
    // The path is captured by value because the caller's string may be gone when the task runs.
    worker_.post([this, path](MenuFactsReader& reader) { answer(reader, path); });
}

bool MenuFactsWorker::waitForAnswer(const std::wstring& path, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    if (stopped_ || unanswered_.count(path) == 0)
        return false;
    answeredSignal_.wait_for(lock, limit, [&] { return stopped_ || unanswered_.count(path) == 0; });
    // Checked again after the wait: a timeout gives false, and so does a stop, even if the answer
    // arrived.
    return !stopped_ && unanswered_.count(path) == 0;
}

void MenuFactsWorker::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    answeredSignal_.notify_all();
    worker_.stop();
    {
        std::lock_guard lock(mutex_);
        // The sets are cleared only after the join, because dropped tasks never erase their paths
        // and the task in hand still erases its own.
        queued_.clear();
        unanswered_.clear();
    }
    answeredSignal_.notify_all();
}

void MenuFactsWorker::answer(MenuFactsReader& reader, const std::wstring& path)
{
    {
        std::lock_guard lock(mutex_);
        // Erased before the read, so a request made during the read queues a fresh read instead of
        // being folded into this one.
        queued_.erase(path);
    }
    // Taken before the read and handed to store with the result, so store sees the generation as
    // it was when the read began.
    const std::uint64_t generation = cache_.generation();
    const MenuFacts facts = reader.read(path);
    const bool changed = cache_.store(path, facts, generation);
    // Reported before a waiter wakes: the waiter's menu shows this answer, so it is no news.
    if (onAnswer_)
        onAnswer_(path, changed);
    {
        std::lock_guard lock(mutex_);
        unanswered_.erase(path);
    }
    answeredSignal_.notify_all();
}

} // namespace pathbadge
