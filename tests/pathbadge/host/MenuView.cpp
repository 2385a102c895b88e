/*
 * Reads a menu provider's items the way the file manager shows them. describe copies each
 * NautilusMenuItem and its submenus into plain ShownMenuItem values, and open asks the provider
 * once per opening. The raw item list from the last opening and the file infos it was asked about
 * stay alive until the next opening or destruction, so choose and chooseAt can find and activate a
 * real item. onItemsUpdated only counts the provider's signal, and openUntil uses that count to
 * decide when to open again.
 */
#include "MenuView.h"

#include "FolderView.h"
#include "TestFileInfo.h"

namespace chxtest {

namespace {

// Reads all four properties in one g_object_get call. The string copies are freed here and the
// submenu reference is dropped after recursing, so nested submenus are copied to any depth. A
// missing name or label becomes an empty string.
ShownMenuItem describe(NautilusMenuItem* item)
{
    ShownMenuItem shown;
    gchar* name = nullptr;
    gchar* label = nullptr;
    gboolean sensitive = TRUE;
    NautilusMenu* submenu = nullptr;
    g_object_get(item, "name", &name, "label", &label, "sensitive", &sensitive, "menu", &submenu, nullptr);
    shown.name = name ? name : "";
    shown.label = label ? label : "";
    shown.sensitive = sensitive;
    g_free(name);
    g_free(label);
    // An item without a submenu keeps an empty submenu vector.
    if (submenu != nullptr) {
        GList* children = nautilus_menu_get_items(submenu);
        for (GList* child = children; child != nullptr; child = child->next)
            shown.submenu.push_back(describe(NAUTILUS_MENU_ITEM(child->data)));
        if (children != nullptr)
            nautilus_menu_item_list_free(children);
        g_object_unref(submenu);
    }
    return shown;
}

// Walks every top-level item that carries a submenu, whatever its label, and hands each child to
// wanted with its zero-based index. The index starts again at 0 in each submenu. The first match
// is returned with an extra reference that the caller must drop; null means no submenu held a
// match.
NautilusMenuItem* findChronodexItem(GList* items, const std::function<bool(std::size_t, NautilusMenuItem*)>& wanted)
{
    for (GList* top = items; top != nullptr; top = top->next) {
        NautilusMenu* submenu = nullptr;
        g_object_get(top->data, "menu", &submenu, nullptr);
        if (submenu == nullptr)
            continue;
        NautilusMenuItem* found = nullptr;
        GList* children = nautilus_menu_get_items(submenu);
        std::size_t index = 0;
        // The found == nullptr test stops the walk at the first match, so later children are never
        // passed to wanted.
        for (GList* child = children; child != nullptr && found == nullptr; child = child->next, ++index) {
            if (wanted(index, NAUTILUS_MENU_ITEM(child->data)))
                found = NAUTILUS_MENU_ITEM(g_object_ref(child->data));
        }
        // The list is freed on a match too; the reference taken above keeps the chosen item alive
        // after that.
        if (children != nullptr)
            nautilus_menu_item_list_free(children);
        g_object_unref(submenu);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

} // namespace

MenuView::MenuView(NautilusMenuProvider* provider)
    : provider_(provider)
{
    handler_ = g_signal_connect(provider_, "items-updated", G_CALLBACK(&MenuView::onItemsUpdated), this);
}

MenuView::~MenuView()
{
    // The handler is disconnected before the items go, so the provider's signal can no longer
    // reach a destroyed view.
    g_signal_handler_disconnect(provider_, handler_);
    releaseItems();
}

void MenuView::onItemsUpdated(NautilusMenuProvider*, gpointer self)
{
    ++static_cast<MenuView*>(self)->updates_;
}

// Runs before every opening and in the destructor. It frees the previous raw item list and drops
// the references newTestFileInfo gave to the files of that opening.
void MenuView::releaseItems()
{
    if (nautilusItems_ != nullptr)
        nautilus_menu_item_list_free(nautilusItems_);
    nautilusItems_ = nullptr;
    for (NautilusFileInfo* file : files_)
        g_object_unref(file);
    files_.clear();
    items_.clear();
}

const std::vector<ShownMenuItem>& MenuView::open(const std::vector<std::filesystem::path>& paths)
{
    releaseItems();
    // The selection list only borrows the pointers; g_list_free below frees its links, while
    // files_ keeps the references.
    GList* selection = nullptr;
    for (const auto& path : paths) {
        files_.push_back(newTestFileInfo(path));
        selection = g_list_append(selection, files_.back());
    }
    // The returned list is kept, not just described, so that activate works on the provider's own
    // items.
    nautilusItems_ = nautilus_menu_provider_get_file_items(provider_, selection);
    g_list_free(selection);
    for (GList* item = nautilusItems_; item != nullptr; item = item->next)
        items_.push_back(describe(NAUTILUS_MENU_ITEM(item->data)));
    return items_;
}

// The deadline is fixed once, so each wait gets only the time left. For example, with a 60 s limit
// and a signal after 20 s, the next wait may last at most 40 s.
bool MenuView::openUntil(const std::vector<std::filesystem::path>& paths,
                           const std::function<bool(const std::vector<ShownMenuItem>&)>& ready,
                           std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    open(paths);
    while (!ready(items_)) {
        // seen is taken after open and the ready check, so only a signal counted after this point
        // ends the wait.
        const int seen = updates_;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Gives up when no time is left or no signal came in time; the cast truncates, so less
        // than 1 ms left counts as none.
        if (left.count() <= 0 || !runMainLoopUntil([&] { return updates_ != seen; }, left))
            return false;
        open(paths);
    }
    return true;
}

// Keeps sensitive labels as they are and brackets insensitive ones, so an insensitive "Save"
// becomes "[Save]". Every top-level item labelled "Chronodex" is scanned.
std::vector<std::string> MenuView::chronodexLabels() const
{
    std::vector<std::string> labels;
    for (const ShownMenuItem& top : items_) {
        if (top.label != "Chronodex")
            continue;
        for (const ShownMenuItem& item : top.submenu)
            labels.push_back(item.sensitive ? item.label : "[" + item.label + "]");
    }
    return labels;
}

bool MenuView::choose(const std::string& label)
{
    // The first child whose label matches wins, so repeated labels can only be told apart by
    // chooseAt.
    return activate(findChronodexItem(
        nautilusItems_, [&](std::size_t, NautilusMenuItem* item) { return describe(item).label == label; }));
}

// Index 2 picks the third child of the first submenu that has at least three children.
bool MenuView::chooseAt(std::size_t index)
{
    return activate(
        findChronodexItem(nautilusItems_, [&](std::size_t position, NautilusMenuItem*) { return position == index; }));
}

bool MenuView::activate(NautilusMenuItem* item)
{
    // A failed search yields false; on success the reference that findChronodexItem took is
    // dropped after activation.
    if (item == nullptr)
        return false;
    nautilus_menu_item_activate(item);
    g_object_unref(item);
    return true;
}

} // namespace chxtest
