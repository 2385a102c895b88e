#pragma once

#include "hubworks/WatchpostControl.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/TrackingJob.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace chxtest {

// Stands in for Watchpost: notes what the core server tells it, in order. A job it is told to
// watch has its watch standing at once, so it asks for that job's catch-up as the real
// control does. `whileUnwatched` runs between an unwatch and the next watch: a change made by
// the user in the window no watch covers.
class FakeWatchpost : public hubworks::WatchpostControl {
public:
    void setCatchUp(CatchUp catchUp) override
    {
        std::lock_guard lock(mutex_);
        catchUp_ = std::move(catchUp);
    }
    void start() override { note("start"); }
    void watchJob(const TrackingJob& job) override
    {
        note("watch " + std::to_string(job.getId()));
        std::lock_guard lock(mutex_);
        if (catchUp_.job)
            catchUp_.job(StringUtil::convertToUTF8(job.getPath().getLocalPath()));
    }
    void unwatchJob(const TrackingJob& job) override
    {
        note("unwatch " + std::to_string(job.getId()));
        if (whileUnwatched)
            whileUnwatched();
    }
    void pauseJob(std::int32_t id) override { note("pause " + std::to_string(id)); }
    void resumeJob(std::int32_t id) override { note("resume " + std::to_string(id)); }

    // As the real control does once Watchpost is back on the bus.
    void comeBack()
    {
        std::lock_guard lock(mutex_);
        if (catchUp_.allJobs)
            catchUp_.allJobs();
    }

    // As the real control does when Watchpost keeps ending and is not started again.
    void giveUp(const std::wstring& problem)
    {
        std::lock_guard lock(mutex_);
        if (catchUp_.notStarted)
            catchUp_.notStarted(problem);
    }

    std::vector<std::string> takeCalls()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(calls_, {});
    }

    std::function<void()> whileUnwatched;

private:
    void note(std::string call)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    std::mutex mutex_;
    CatchUp catchUp_;
    std::vector<std::string> calls_;
};

} // namespace chxtest
