/*
 * Runs posted calls one at a time on a single thread that owns a Context, whose delegates are made
 * on first use. post queues under the mutex and wakes the thread; destruction drops whatever is
 * still queued and joins after the running call.
 */
#include "signalbox/TrayCallWorker.h"

#include "zbcommon/TrackingJobManagerDelegate.h"

namespace {

// The job manager with the worker's time-out.
class WorkerJobManagerDelegate : public TrackingJobManagerDelegate {
public:
    explicit WorkerJobManagerDelegate(std::chrono::microseconds callTimeout)
        : TrackingJobManagerDelegate(callTimeout)
    {
    }
};

} // namespace

TrayCallWorker::Context::Context(std::chrono::microseconds callTimeout)
    : callTimeout_(callTimeout)
{
}

TrayCallWorker::Context::~Context() = default;

TrackingJobManagerDelegate& TrayCallWorker::Context::jobManager()
{
    // Made lazily, so it is created on the worker thread by the first call that asks for it.
    if (!jobManager_)
        jobManager_ = std::make_unique<WorkerJobManagerDelegate>(callTimeout_);
    return *jobManager_;
}

TrackingJobManagerDelegate& TrayCallWorker::Context::jobQuestions()
{
    if (!jobQuestions_) {
        jobQuestions_ = std::make_unique<WorkerJobManagerDelegate>(callTimeout_);
        // Set only once, at creation; jobManager() leaves the start setting as it is.
        jobQuestions_->setServerStart(AbstractComDelegate::ServerStart::UnlessQuitOnPurpose);
    }
    return *jobQuestions_;
}

TrayCallWorker::TrayCallWorker(std::chrono::microseconds callTimeout)
    : callTimeout_(callTimeout)
    , thread_([this] { run(); })
{
}

TrayCallWorker::~TrayCallWorker()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued calls never run; a call already running finishes before join returns.
        queue_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void TrayCallWorker::post(std::function<void(Context&)> call)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(call));
    }
    wake_.notify_all();
}

bool TrayCallWorker::busy() const
{
    std::lock_guard lock(mutex_);
    return running_ || !queue_.empty();
}

void TrayCallWorker::run()
{
    // The delegates connect on this thread and stay on it.
    Context context(callTimeout_);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        auto call = std::move(queue_.front());
        queue_.pop_front();
        // Set before unlocking, so busy() stays true between taking a call and running it.
        running_ = true;
        lock.unlock();
        call(context);
        lock.lock();
        running_ = false;
    }
}
