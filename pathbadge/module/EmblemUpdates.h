#pragma once

#include "pathbadge/core/Membership.h"
#include "pathbadge/core/MembershipCache.h"
#include "pathbadge/core/MembershipWorker.h"
#include "pathbadge/core/RecentFolders.h"
#include "pathbadge/module/GLibHandles.h"

#include <nautilus-extension.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pathbadge {

// The emblem side of the module, on the file manager's main loop: answers the file manager's
// info requests from the cache at once, or starts a request on the worker and completes the
// update when the answer is posted back to the main loop, together with every other update the
// answer decides (a batch per turn of the main loop). An update still unanswered after
// `patience` completes without the emblem, and when its answer shows the emblem after all, the
// file's info is invalidated so that the file manager asks again (and finds the answer cached).
class EmblemUpdates {
public:
    struct Options {
        std::chrono::milliseconds patience{250};
        // The first pause before files a running core server could not answer are asked again;
        // it doubles, up to a minute, until the server next starts.
        std::chrono::milliseconds retryDelay{1000};
        MembershipWorker::Options worker;
        // Whether the product is set up; asked at every update, so it must answer at once.
        std::function<bool()> configured = [] { return true; };
    };

    EmblemUpdates(GMainContext* mainContext, Options options);
    ~EmblemUpdates();
    EmblemUpdates(const EmblemUpdates&) = delete;
    EmblemUpdates& operator=(const EmblemUpdates&) = delete;

    NautilusOperationResult update(NautilusInfoProvider* provider, NautilusFileInfo* file, GClosure* complete,
                                   NautilusOperationHandle** handle);
    void cancel(NautilusOperationHandle* handle);

    // What the core server's answers told so far (the menu builds on it while its own facts are
    // on their way).
    const MembershipCache& memberships() const { return cache_; }

    // A job changed: every answer is forgotten and every file that had one is asked again.
    void forgetAnswers();

    // The core server took its name on the bus: every file it could not answer (it did not run,
    // and the module starts no server it was told to quit) is asked again, also one whose question
    // is still on its way and may yet fail.
    void coreServerStarted();
    // The core server left its name: what it could not answer waits for its next start.
    void coreServerEnded();

    // Ends the worker (after its call in hand) and drops unfinished updates without calling
    // the file manager back. Nothing runs on the main loop for this object afterwards.
    void shutdown();

private:
    struct Pending;

    void deliver(const std::wstring& path, Membership membership); // any thread
    void ensureDeliverySourceLocked();
    static gboolean onDelivery(gpointer self);
    static gboolean onPatienceOver(gpointer pending);
    bool processDeliveries();
    void answerPending(const std::wstring& path, Membership membership);
    // Completes the updates the cache decides now; whether more remain for the next turn.
    bool completeDecidedPending();
    void settleOwed(const std::wstring& path, Membership membership);
    void noteUnanswered(const std::wstring& path);
    static gboolean onRetry(gpointer self);
    // Has the file manager ask again about each of `files`, which are then forgotten.
    void askAgainAbout(RecentFolders<std::unordered_set<std::wstring>>& files);
    void complete(std::unique_ptr<Pending> pending, Membership membership);
    std::unique_ptr<Pending> takePending(Pending* pending);
    void scheduleInvalidation(std::wstring path);
    bool invalidateSome();

    GMainContext* mainContext_;
    Options options_;
    MembershipCache cache_;

    std::map<Pending*, std::unique_ptr<Pending>> pending_;
    std::multimap<std::wstring, Pending*> pendingByPath_;
    // Paths whose update completed without an answer: the answer may still bring the emblem.
    std::unordered_set<std::wstring> owed_;
    // Owed paths asked before the core server last started: a failed answer is asked again.
    std::unordered_set<std::wstring> owedAcrossStart_;
    // Paths the core server could not answer, per folder of the folders shown most recently: the
    // files to ask again when it starts.
    RecentFolders<std::unordered_set<std::wstring>> unanswered_{MembershipCache::DEFAULT_FOLDER_CAPACITY};
    // Paths the file manager asked about, per folder of the folders shown most recently: the
    // files to ask again when a job changes.
    RecentFolders<std::unordered_set<std::wstring>> answered_{MembershipCache::DEFAULT_FOLDER_CAPACITY};
    std::deque<std::wstring> toInvalidate_;
    // A core server that runs and could not answer (it took its name before it serves, or was
    // busy beyond the call's time-out) is asked again after a pause that grows while it fails.
    bool coreServerRuns_ = false;
    std::chrono::milliseconds retryDelay_;
    SourceHandle retryTimer_;

    std::mutex deliveryMutex_;
    std::vector<std::pair<std::wstring, Membership>> deliveries_;
    SourceHandle deliverySource_;
    std::deque<std::pair<std::wstring, Membership>> inHand_;

    std::unique_ptr<MembershipWorker> worker_;
};

} // namespace pathbadge
