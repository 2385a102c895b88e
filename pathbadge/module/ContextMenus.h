#pragma once

#include "pathbadge/core/MenuFacts.h"
#include "pathbadge/core/MembershipCache.h"
#include "pathbadge/core/MenuFactsCache.h"
#include "pathbadge/module/GLibHandles.h"

#include <nautilus-extension.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace pathbadge {

class HelperLauncher;
class MenuCommandWorker;
class MenuFactsWorker;

// The context-menu side of the module, on the file manager's main loop. The file manager asks
// for the menu once per opening and shows what it gets: an "items-updated" only changes the next
// opening. So the first menu of an item must be whole: the menu is built from the facts known of
// the first selected item; when none are known yet they are asked for on the worker and the
// menu waits for that call (never a call of its own) at most `answerWait`, then builds on what
// the emblem's answer told (the job that holds the item). Older facts serve at once and are asked
// again; when the answer gives another menu the file manager is told
// (nautilus_menu_provider_emit_items_updated_signal). Chosen commands run on a worker of their
// own; boxes and dialogs are the helper program's.
class ContextMenus : private MenuFactsSource {
public:
    struct Options {
        // How long known facts serve before they are asked again.
        std::chrono::milliseconds freshness{2000};
        // How long the file manager's thread may wait for an answer already on its way. The
        // core server answers the menu's five calls in about 0.1 s on a loaded machine; the
        // file manager shows its menu no later than this after the click.
        std::chrono::milliseconds answerWait{100};
        // What the emblem side learned; outlives this object. Null: nothing to build on.
        const MembershipCache* memberships = nullptr;
        // Whether the product is set up; asked at every menu, so it must answer at once.
        std::function<bool()> configured = [] { return true; };
        std::shared_ptr<HelperLauncher> helper;
    };

    ContextMenus(GMainContext* mainContext, Options options);
    ~ContextMenus() override;
    ContextMenus(const ContextMenus&) = delete;
    ContextMenus& operator=(const ContextMenus&) = delete;

    // The items for the selected files (a "Chronodex" item with its submenu), or none.
    GList* fileItems(NautilusMenuProvider* provider, GList* files);

    // A job changed: the facts are asked again, and the menu follows.
    void forgetFacts();

    // The core server took its name: the shown item's facts are asked again when they could not
    // be asked before, so that its next menu is whole.
    void coreServerStarted();

    // Ends both workers (after their calls in hand). Nothing runs on the main loop for this
    // object afterwards, and a command chosen later does nothing.
    void shutdown();

private:
    std::optional<MenuFacts> factsFor(const std::wstring& path) override;
    void awaitFacts(const std::wstring& path);
    std::optional<MenuFacts> provisionalFacts(const std::wstring& path) const;
    void answered(const std::wstring& path, bool changed); // worker thread
    static gboolean onAnswers(gpointer self);
    void tellFileManager();

    GMainContext* mainContext_;
    Options options_;
    MenuFactsCache cache_;
    std::shared_ptr<MenuCommandWorker> commands_;
    // The provider that asked last and the first item of its selection: the menu to renew.
    GObjectRef<NautilusMenuProvider> provider_;
    std::wstring shownPath_;
    bool shownIsDirectory_ = false;

    std::mutex answersMutex_;
    std::set<std::wstring> changedPaths_;
    SourceHandle answersSource_;

    std::unique_ptr<MenuFactsWorker> worker_;
};

} // namespace pathbadge
