#pragma once

#include "pathbadge/core/MenuFacts.h"
#include "pathbadge/core/MenuFactsCache.h"
#include "pathbadge/module/GLibHandles.h"

#include <nautilus-extension.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace pathbadge {

class HelperLauncher;
class MenuCommandWorker;
class MenuFactsWorker;

// The context-menu side of the module, on the file manager's main loop. The file manager asks
// for the menu on every change of selection and must get it at once: the menu is built from
// the facts known of the first selected item; unknown (or old) facts are asked for on the
// worker, and when the answer gives another menu the file manager is told to ask again
// (nautilus_menu_provider_emit_items_updated_signal). Chosen commands run on a worker of their
// own; boxes and dialogs are the helper program's.
class ContextMenus : private MenuFactsSource {
public:
    struct Options {
        // How long known facts serve before they are asked again.
        std::chrono::milliseconds freshness{2000};
        // Whether the product is set up; checked once, when the module starts.
        bool configured = true;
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

    // Ends both workers (after their calls in hand). Nothing runs on the main loop for this
    // object afterwards, and a command chosen later does nothing.
    void shutdown();

private:
    std::optional<MenuFacts> factsFor(const std::wstring& path) override;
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

    std::mutex answersMutex_;
    std::set<std::wstring> changedPaths_;
    SourceHandle answersSource_;

    std::unique_ptr<MenuFactsWorker> worker_;
};

} // namespace pathbadge
