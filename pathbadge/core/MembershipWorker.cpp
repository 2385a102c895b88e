#include "pathbadge/core/MembershipWorker.h"

#include "pathbadge/core/IconOverlay.h"
#include "pathbadge/core/MembershipCache.h"

#include "zbcommon/FileLocation.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

namespace pathbadge {

namespace {

// The job delegate with every wait bounded by the worker's call time-out, creating the server
// object included, so that the worker (and the host's exit, which waits for it) never waits
// long for a core server that hangs. Browsing asks without the user asking Chronodex anything:
// a core server quit on purpose is not started for it.
class BoundedJobDelegate : public TrackingJobManagerDelegate {
public:
    explicit BoundedJobDelegate(std::chrono::microseconds timeout)
        : TrackingJobManagerDelegate(timeout, timeout)
    {
        setServerStart(ServerStart::UnlessQuitOnPurpose);
    }
};

} // namespace

MembershipWorker::MembershipWorker(MembershipCache& cache, AnswerHandler onAnswer, Options options)
    : cache_(cache)
    , onAnswer_(std::move(onAnswer))
    , options_(std::move(options))
{
    if (!options_.makeDelegate) {
        const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(options_.callTimeout);
        options_.makeDelegate = [timeout] { return std::make_unique<BoundedJobDelegate>(timeout); };
    }
    thread_ = std::thread([this] { run(); });
}

MembershipWorker::~MembershipWorker()
{
    stop();
}

void MembershipWorker::request(const std::wstring& path, bool isDirectory)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || !queued_.insert(path).second)
            return;
        queue_.push_back({path, isDirectory});
    }
    wake_.notify_one();
}

bool MembershipWorker::isWaitingLongerThan(std::chrono::milliseconds limit) const
{
    std::lock_guard lock(mutex_);
    return callStarted_ && std::chrono::steady_clock::now() - *callStarted_ > limit;
}

void MembershipWorker::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
        queued_.clear();
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void MembershipWorker::run()
{
    const std::unique_ptr<TrackingJobManagerDelegate> jobs = options_.makeDelegate();
    CIconOverlay overlay(*jobs, options_.configFileExists);
    while (const std::optional<Request> request = nextRequest()) {
        const Membership membership = ask(overlay, *request);
        answer(request->path, membership);
        // A core server that failed one call (gone, hung) would most likely fail the rest of
        // the queue one time-out at a time: the host asks again when it shows those items.
        if (membership == Membership::Unknown)
            reportQueueUnknown();
    }
}

template <typename Call>
auto MembershipWorker::timedCall(const Call& call)
{
    {
        std::lock_guard lock(mutex_);
        callStarted_ = std::chrono::steady_clock::now();
    }
    auto result = call();
    {
        std::lock_guard lock(mutex_);
        callStarted_.reset();
    }
    return result;
}

Membership MembershipWorker::ask(CIconOverlay& overlay, const Request& request)
{
    // Answered meanwhile, or decided by what the core server said of the item's neighbours.
    if (const std::optional<bool> known = cache_.find(request.path, request.isDirectory))
        return *known ? Membership::Member : Membership::NotMember;
    if (!overlay.isProductSetUp())
        return Membership::NotMember;
    const FileLocation location(request.path);
    if (location.isEmpty())
        return Membership::NotMember;

    const std::uint64_t generation = cache_.generation();
    MembershipCache::Answer answer;
    std::optional<TrackingJob> holder = cache_.holderOf(request.path, request.isDirectory);
    if (!holder)
        holder = timedCall([&] { return overlay.askJobHolding(location); });
    if (!holder)
        return Membership::Unknown;
    answer.holder = *holder;
    // Only where the job tracks the item can a checkout it leaves out take the emblem away.
    if (CIconOverlay::carriesOverlay(answer.holder, location)) {
        answer.leftOutCheckout = cache_.leftOutCheckoutOf(request.path, request.isDirectory);
        if (!answer.leftOutCheckout)
            answer.leftOutCheckout = timedCall([&] { return overlay.askLeftOutCheckout(location); });
        if (!answer.leftOutCheckout)
            return Membership::Unknown;
    }
    return cache_.store(request.path, request.isDirectory, answer, generation) ? Membership::Member
                                                                                : Membership::NotMember;
}

std::optional<MembershipWorker::Request> MembershipWorker::nextRequest()
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_)
        return std::nullopt;
    Request request = std::move(queue_.front());
    queue_.pop_front();
    queued_.erase(request.path);
    return request;
}

void MembershipWorker::answer(const std::wstring& path, Membership membership)
{
    if (onAnswer_)
        onAnswer_(path, membership);
}

void MembershipWorker::reportQueueUnknown()
{
    std::deque<Request> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(queue_);
        queued_.clear();
    }
    for (const Request& request : dropped)
        answer(request.path, Membership::Unknown);
}

} // namespace pathbadge
