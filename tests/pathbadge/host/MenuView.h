#pragma once

#include <nautilus-extension.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace chxtest {

// One item of an extension's menu as the file manager shows it.
struct ShownMenuItem {
    std::string name;
    std::string label;
    bool sensitive = true;
    std::vector<ShownMenuItem> submenu;
};

// Asks a menu provider for the items of a selection the way the file manager (Nautilus 43)
// does: once per opening of the menu, whose items then stay as they were; the provider's
// "items-updated" only changes what the next opening asks for. The items of the last opening
// stay alive, so that one of them can be chosen.
class MenuView {
public:
    explicit MenuView(NautilusMenuProvider* provider);
    ~MenuView();
    MenuView(const MenuView&) = delete;
    MenuView& operator=(const MenuView&) = delete;

    // One opening of the menu on the selection: the provider is asked once.
    const std::vector<ShownMenuItem>& open(const std::vector<std::filesystem::path>& paths);
    // Opens the menu and, until `ready` holds for its items, opens it again (as a user would)
    // each time the provider said its items changed; false when that did not happen within the
    // limit.
    bool openUntil(const std::vector<std::filesystem::path>& paths,
                     const std::function<bool(const std::vector<ShownMenuItem>&)>& ready,
                     std::chrono::milliseconds limit = std::chrono::seconds(60));

    const std::vector<ShownMenuItem>& items() const { return items_; }
    // The labels of the "Chronodex" submenu, an insensitive item in brackets; empty when the
    // menu holds no such item.
    std::vector<std::string> chronodexLabels() const;
    int updatesSignalled() const { return updates_; }

    // Chooses the item of the "Chronodex" submenu with this label; false when there is none.
    bool choose(const std::string& label);
    // Chooses the item at this position of the "Chronodex" submenu (labels may repeat).
    bool chooseAt(std::size_t index);

private:
    static void onItemsUpdated(NautilusMenuProvider* provider, gpointer self);
    void releaseItems();
    bool activate(NautilusMenuItem* item);

    NautilusMenuProvider* provider_;
    gulong handler_ = 0;
    int updates_ = 0;
    GList* nautilusItems_ = nullptr;
    std::vector<NautilusFileInfo*> files_;
    std::vector<ShownMenuItem> items_;
};

} // namespace chxtest
