#pragma once

#include "platform/base/HResult.h"
#include "zbcommon/CommunicationException.h"
#include "zbcommon/FilterCriteria.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// A job delegate that answers from the test instead of the core server: the job that holds a
// path, a failure, or an answer held back until the test releases it.
class ScriptedJobs : public TrackingJobManagerDelegate {
public:
    using TrackingJobManagerDelegate::getTrackingJob;

    TrackingJob getTrackingJob(const FileLocation& path) override
    {
        ++calls;
        {
            std::unique_lock lock(mutex_);
            ++waiting_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !holdingBack_; });
            --waiting_;
        }
        if (failing)
            throw CommunicationException("Failed make COM call TrackingJobManagerDelegate::getTrackingJob()",
                                         platform::E_FAIL);
        return jobHolding ? jobHolding(path) : TrackingJob();
    }

    // The core server's answer whether a checkout of the user's own that is left out holds the
    // path; it fails with the job answers and is not held back.
    FileLocation getLeftOutCheckout(const FileLocation& path) override
    {
        ++checkoutCalls;
        if (failing)
            throw CommunicationException("Failed make COM call TrackingJobManagerDelegate::getLeftOutCheckout",
                                         platform::E_FAIL);
        return checkoutHolding ? checkoutHolding(path) : FileLocation();
    }

    void holdBack()
    {
        std::lock_guard lock(mutex_);
        holdingBack_ = true;
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        holdingBack_ = false;
        changed_.notify_all();
    }
    // Waits until a call is being held back.
    void waitForHeldCall()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_ > 0; });
    }

    std::function<TrackingJob(const FileLocation&)> jobHolding;
    std::function<FileLocation(const FileLocation&)> checkoutHolding;
    std::atomic<bool> failing{false};
    // Calls of getTrackingJob, and of getLeftOutCheckout.
    std::atomic<int> calls{0};
    std::atomic<int> checkoutCalls{0};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holdingBack_ = false;
    int waiting_ = 0;
};

inline FilterCriteriaPtr excludeRule(const std::wstring& pattern)
{
    FilterCriteriaPtr rule = createFilterCriteria(FilterCriteria::FILE_NAME_KIND);
    rule->setPattern(pattern);
    rule->setInclude(false);
    return rule;
}

// The job at /docs that tracks everything but "/build/" and "*.log", recursively.
inline TrackingJob docsJob()
{
    TrackingJob job(3);
    job.setPath(FileLocation(L"/docs"));
    job.getOptions().getFilterList().setTrackRecursively(true);
    job.getOptions().getFilterList().addFilter(excludeRule(L"/build/"));
    job.getOptions().getFilterList().addFilter(excludeRule(L"*.log"));
    return job;
}

// The core server's answer: the job whose folder holds the path.
inline TrackingJob docsJobHolding(const FileLocation& path)
{
    const TrackingJob job = docsJob();
    return job.getPath() == path || job.getPath().isParentOf(path) ? job : TrackingJob();
}

// The user's own checkout /docs/theirs inside the job's folder, which the job leaves out.
inline FileLocation theirCheckoutHolding(const FileLocation& path)
{
    const FileLocation checkout(L"/docs/theirs");
    return path == checkout || checkout.isParentOf(path) ? checkout : FileLocation();
}
