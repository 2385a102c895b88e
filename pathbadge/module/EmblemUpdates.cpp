#include "pathbadge/module/EmblemUpdates.h"

#include "pathbadge/core/IconOverlay.h"
#include "pathbadge/module/LocalPath.h"

#include "platform/base/TextEncoding.h"

#include <algorithm>
#include <optional>

namespace pathbadge {

namespace {

// Work done per turn of the main loop, so that a flood of answers (or of files to ask again)
// never holds the file manager up for long.
constexpr int ITEMS_PER_TURN = 128;
constexpr std::chrono::milliseconds MAXIMUM_RETRY_DELAY{60000};

// The file manager's object of a file it shows, if it shows it.
GObjectRef<NautilusFileInfo> shownFileAt(const std::wstring& path)
{
    const GObjectRef<GFile> location = GObjectRef<GFile>::adopt(g_file_new_for_path(platform::toUtf8(path).c_str()));
    return GObjectRef<NautilusFileInfo>::adopt(nautilus_file_info_lookup(location.get()));
}

} // namespace

struct EmblemUpdates::Pending {
    EmblemUpdates* owner = nullptr;
    std::wstring path;
    bool isDirectory = false;
    GObjectRef<NautilusInfoProvider> provider;
    GObjectRef<NautilusFileInfo> file;
    ClosureRef complete;
    SourceHandle patienceTimer;
    // A job changed or the core server started while the answer was on its way: the file is
    // asked again afterwards.
    bool stale = false;

    Pending(GClosure* closure) : complete(closure) {}
};

EmblemUpdates::EmblemUpdates(GMainContext* mainContext, Options options)
    : mainContext_(mainContext)
    , options_(std::move(options))
    , retryDelay_(options_.retryDelay)
{
    worker_ = std::make_unique<MembershipWorker>(
        cache_, [this](const std::wstring& path, Membership membership) { deliver(path, membership); },
        options_.worker);
}

EmblemUpdates::~EmblemUpdates()
{
    shutdown();
}

NautilusOperationResult EmblemUpdates::update(NautilusInfoProvider* provider, NautilusFileInfo* file,
                                              GClosure* complete, NautilusOperationHandle** handle)
{
    if (!worker_)
        return NAUTILUS_OPERATION_COMPLETE;
    const std::optional<std::wstring> path = localPathOf(file);
    if (!path)
        return NAUTILUS_OPERATION_COMPLETE;
    // Noted also while the product is not set up: when it is, these files are asked again.
    answered_.use(folderOf(*path)).insert(*path);
    if (!options_.configured())
        return NAUTILUS_OPERATION_COMPLETE;
    const bool isDirectory = nautilus_file_info_is_directory(file);
    if (const std::optional<bool> member = cache_.find(*path, isDirectory)) {
        if (*member)
            nautilus_file_info_add_emblem(file, EMBLEM_NAME);
        return NAUTILUS_OPERATION_COMPLETE;
    }
    worker_->request(*path, isDirectory);
    // While the core server keeps a call waiting, items are shown at once without the emblem;
    // each gets it when its answer arrives.
    if (worker_->isWaitingLongerThan(options_.patience)) {
        owed_.insert(*path);
        return NAUTILUS_OPERATION_COMPLETE;
    }

    auto pending = std::make_unique<Pending>(complete);
    pending->owner = this;
    pending->path = *path;
    pending->isDirectory = isDirectory;
    pending->provider = GObjectRef<NautilusInfoProvider>::share(provider);
    pending->file = GObjectRef<NautilusFileInfo>::share(file);
    pending->patienceTimer = attachTimer(mainContext_, static_cast<guint>(options_.patience.count()),
                                         &EmblemUpdates::onPatienceOver, pending.get());

    Pending* key = pending.get();
    *handle = reinterpret_cast<NautilusOperationHandle*>(key);
    pendingByPath_.emplace(*path, key);
    pending_.emplace(key, std::move(pending));
    return NAUTILUS_OPERATION_IN_PROGRESS;
}

void EmblemUpdates::cancel(NautilusOperationHandle* handle)
{
    // The file manager forgets the update: it must never hear of it again.
    takePending(reinterpret_cast<Pending*>(handle));
}

void EmblemUpdates::forgetAnswers()
{
    cache_.forgetAll();
    askAgainAbout(answered_);
    unanswered_.clear();
}

void EmblemUpdates::coreServerStarted()
{
    coreServerRuns_ = true;
    retryTimer_.reset();
    retryDelay_ = options_.retryDelay;
    askAgainAbout(unanswered_);
    // A question that left before the start may still come back failed.
    owedAcrossStart_ = owed_;
}

void EmblemUpdates::coreServerEnded()
{
    coreServerRuns_ = false;
    retryTimer_.reset();
}

gboolean EmblemUpdates::onRetry(gpointer selfPointer)
{
    auto* self = static_cast<EmblemUpdates*>(selfPointer);
    // Dropping the handle destroys the source; returning "remove" then is what GLib expects.
    self->retryTimer_.reset();
    self->retryDelay_ = std::min<std::chrono::milliseconds>(self->retryDelay_ * 2, MAXIMUM_RETRY_DELAY);
    self->askAgainAbout(self->unanswered_);
    return G_SOURCE_REMOVE;
}

void EmblemUpdates::askAgainAbout(RecentFolders<std::unordered_set<std::wstring>>& files)
{
    files.forEach([this](const std::wstring&, const std::unordered_set<std::wstring>& paths) {
        for (const std::wstring& path : paths)
            scheduleInvalidation(path);
    });
    files.clear();
    // Updates still on their way are asked again once they complete.
    for (auto& [key, pending] : pending_)
        pending->stale = true;
}

void EmblemUpdates::shutdown()
{
    if (worker_)
        worker_->stop();
    {
        std::lock_guard lock(deliveryMutex_);
        deliverySource_.reset();
        deliveries_.clear();
    }
    inHand_.clear();
    toInvalidate_.clear();
    pendingByPath_.clear();
    pending_.clear();
    retryTimer_.reset();
    owed_.clear();
    owedAcrossStart_.clear();
    answered_.clear();
    unanswered_.clear();
    worker_.reset();
}

void EmblemUpdates::deliver(const std::wstring& path, Membership membership)
{
    std::lock_guard lock(deliveryMutex_);
    deliveries_.emplace_back(path, membership);
    ensureDeliverySourceLocked();
}

void EmblemUpdates::ensureDeliverySourceLocked()
{
    if (deliverySource_)
        return;
    deliverySource_ = attachIdleCall(mainContext_, &EmblemUpdates::onDelivery, this);
}

gboolean EmblemUpdates::onDelivery(gpointer self)
{
    return static_cast<EmblemUpdates*>(self)->processDeliveries() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

bool EmblemUpdates::processDeliveries()
{
    {
        std::lock_guard lock(deliveryMutex_);
        for (auto& delivery : deliveries_)
            inHand_.push_back(std::move(delivery));
        deliveries_.clear();
    }
    int done = 0;
    while (!inHand_.empty() && done < ITEMS_PER_TURN) {
        auto [path, membership] = std::move(inHand_.front());
        inHand_.pop_front();
        answerPending(path, membership);
        settleOwed(path, membership);
        ++done;
    }
    const bool moreDecided = completeDecidedPending();
    const bool moreInvalidations = invalidateSome();

    std::lock_guard lock(deliveryMutex_);
    if (!inHand_.empty() || !deliveries_.empty() || moreDecided || moreInvalidations)
        return true;
    // Dropping the handle destroys the source; returning "remove" then is what GLib expects.
    deliverySource_.reset();
    return false;
}

gboolean EmblemUpdates::onPatienceOver(gpointer pendingPointer)
{
    auto* pending = static_cast<Pending*>(pendingPointer);
    EmblemUpdates& self = *pending->owner;
    self.owed_.insert(pending->path);
    const std::unique_ptr<Pending> taken = self.takePending(pending);
    // The file manager goes on without the emblem; the answer may still bring it.
    nautilus_info_provider_update_complete_invoke(taken->complete.get(), taken->provider.get(),
                                                  reinterpret_cast<NautilusOperationHandle*>(taken.get()),
                                                  NAUTILUS_OPERATION_COMPLETE);
    return G_SOURCE_REMOVE;
}

void EmblemUpdates::answerPending(const std::wstring& path, Membership membership)
{
    std::vector<Pending*> waiting;
    const auto [first, last] = pendingByPath_.equal_range(path);
    for (auto entry = first; entry != last; ++entry)
        waiting.push_back(entry->second);
    for (Pending* pending : waiting) {
        if (std::unique_ptr<Pending> taken = takePending(pending))
            complete(std::move(taken), membership);
    }
}

bool EmblemUpdates::completeDecidedPending()
{
    // An answer decides its folder's other items (or a folder's own): their updates, still
    // queued behind other calls on the worker, complete now, in this turn.
    std::vector<std::pair<Pending*, Membership>> decided;
    for (const auto& [key, pending] : pending_) {
        if (const std::optional<bool> member = cache_.find(pending->path, pending->isDirectory))
            decided.emplace_back(key, *member ? Membership::Member : Membership::NotMember);
    }
    const std::size_t now = std::min<std::size_t>(decided.size(), ITEMS_PER_TURN);
    for (std::size_t index = 0; index < now; ++index) {
        if (std::unique_ptr<Pending> taken = takePending(decided[index].first))
            complete(std::move(taken), decided[index].second);
    }
    return decided.size() > now;
}

void EmblemUpdates::settleOwed(const std::wstring& path, Membership membership)
{
    const bool askedBeforeAStart = owedAcrossStart_.erase(path) > 0;
    if (owed_.erase(path) == 0)
        return;
    if (membership == Membership::Member || (membership == Membership::Unknown && askedBeforeAStart))
        scheduleInvalidation(path);
    else if (membership == Membership::Unknown)
        noteUnanswered(path);
}

void EmblemUpdates::noteUnanswered(const std::wstring& path)
{
    unanswered_.use(folderOf(path)).insert(path);
    if (coreServerRuns_ && !retryTimer_)
        retryTimer_ = attachTimer(mainContext_, static_cast<guint>(retryDelay_.count()), &EmblemUpdates::onRetry, this);
}

void EmblemUpdates::complete(std::unique_ptr<Pending> pending, Membership membership)
{
    if (membership == Membership::Member)
        nautilus_file_info_add_emblem(pending->file.get(), EMBLEM_NAME);
    else if (membership == Membership::Unknown && !pending->stale)
        noteUnanswered(pending->path);
    const NautilusOperationResult result =
        membership == Membership::Unknown ? NAUTILUS_OPERATION_FAILED : NAUTILUS_OPERATION_COMPLETE;
    pending->patienceTimer.reset();
    nautilus_info_provider_update_complete_invoke(pending->complete.get(), pending->provider.get(),
                                                  reinterpret_cast<NautilusOperationHandle*>(pending.get()), result);
    if (pending->stale)
        scheduleInvalidation(pending->path);
}

std::unique_ptr<EmblemUpdates::Pending> EmblemUpdates::takePending(Pending* pending)
{
    const auto found = pending_.find(pending);
    if (found == pending_.end())
        return nullptr;
    std::unique_ptr<Pending> taken = std::move(found->second);
    pending_.erase(found);
    const auto [first, last] = pendingByPath_.equal_range(taken->path);
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == pending) {
            pendingByPath_.erase(entry);
            break;
        }
    }
    return taken;
}

void EmblemUpdates::scheduleInvalidation(std::wstring path)
{
    toInvalidate_.push_back(std::move(path));
    std::lock_guard lock(deliveryMutex_);
    ensureDeliverySourceLocked();
}

bool EmblemUpdates::invalidateSome()
{
    for (int done = 0; !toInvalidate_.empty() && done < ITEMS_PER_TURN; ++done) {
        const std::wstring path = std::move(toInvalidate_.front());
        toInvalidate_.pop_front();
        if (const GObjectRef<NautilusFileInfo> file = shownFileAt(path))
            nautilus_file_info_invalidate_extension_info(file.get());
    }
    return !toInvalidate_.empty();
}

} // namespace pathbadge
