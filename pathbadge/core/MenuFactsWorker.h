#pragma once

#include "pathbadge/core/MenuFactsReader.h"
#include "pathbadge/core/SerialWorker.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace pathbadge {

class MenuFactsCache;

// The thread that asks the core server for the facts of the menus the host asks for, keeps
// them in the cache and reports each answer, so that the host's thread never waits.
class MenuFactsWorker {
public:
    // Called on the worker thread; `changed` when the answer gives another menu than before.
    using AnswerHandler = std::function<void(const std::wstring& path, bool changed)>;

    MenuFactsWorker(MenuFactsCache& cache, AnswerHandler onAnswer);
    ~MenuFactsWorker();
    MenuFactsWorker(const MenuFactsWorker&) = delete;
    MenuFactsWorker& operator=(const MenuFactsWorker&) = delete;

    // Queues the path unless it is queued already.
    void request(const std::wstring& path);
    // Waits at most `limit` for the answer of a request already made for `path` (queued or in
    // hand); true once it is in the cache, false at once when none is on its way.
    bool waitForAnswer(const std::wstring& path, std::chrono::milliseconds limit);
    // Drops what is queued, waits for the call in hand and ends the thread. Idempotent.
    void stop();

private:
    void answer(MenuFactsReader& reader, const std::wstring& path);

    MenuFactsCache& cache_;
    AnswerHandler onAnswer_;
    std::mutex mutex_;
    std::condition_variable answeredSignal_;
    // Requested and not started yet; requested and not answered yet.
    std::set<std::wstring> queued_;
    std::set<std::wstring> unanswered_;
    bool stopped_ = false;
    SerialWorker<MenuFactsReader> worker_;
};

} // namespace pathbadge
