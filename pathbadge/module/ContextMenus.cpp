#include "pathbadge/module/ContextMenus.h"

#include "pathbadge/core/MenuCommandWorker.h"
#include "pathbadge/core/MenuFactsWorker.h"
#include "pathbadge/core/ZBShExt.h"
#include "pathbadge/module/LocalPath.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/FileLocation.h"

#include <vector>

namespace pathbadge {

namespace {

// As many identifiers as a menu can use; the file manager names items instead.
constexpr unsigned LAST_IDENTIFIER = 0xFFFF;
constexpr const char* ITEM_NAME_PREFIX = "Chronodex::";

// The file manager's menus read "_" as the mark of a mnemonic; a label shows it as written.
std::string menuLabel(const std::wstring& text)
{
    std::string label;
    for (const char character : platform::toUtf8(text)) {
        label += character;
        if (character == '_')
            label += '_';
    }
    return label;
}

// Collects the one popup the handler inserts.
class PopupCollector : public ContextMenuSink {
public:
    void insertPopup(unsigned, const std::wstring& title, const std::vector<MenuEntry>& entries) override
    {
        title_ = title;
        entries_ = entries;
        inserted_ = true;
    }

    bool inserted() const { return inserted_; }
    const std::wstring& title() const { return title_; }
    const std::vector<MenuEntry>& entries() const { return entries_; }

private:
    bool inserted_ = false;
    std::wstring title_;
    std::vector<MenuEntry> entries_;
};

// What an item's "activate" carries out: the handler that built the menu and the offset.
struct Activation {
    std::shared_ptr<CZBShExt> handler;
    unsigned offset = 0;

    static void invoke(NautilusMenuItem*, gpointer data)
    {
        const auto* activation = static_cast<const Activation*>(data);
        activation->handler->InvokeCommand(activation->offset);
    }
    static void destroy(gpointer data, GClosure*) { std::unique_ptr<Activation> owned(static_cast<Activation*>(data)); }
};

NautilusMenuItem* newMenuItem(const std::string& name, const std::wstring& label)
{
    return nautilus_menu_item_new((ITEM_NAME_PREFIX + name).c_str(), menuLabel(label).c_str(), nullptr, nullptr);
}

GList* nautilusItems(const PopupCollector& popup, const std::shared_ptr<CZBShExt>& handler)
{
    NautilusMenuItem* top = newMenuItem("Chronodex", popup.title());
    const GObjectRef<NautilusMenu> submenu = GObjectRef<NautilusMenu>::adopt(nautilus_menu_new());
    for (const MenuEntry& entry : popup.entries()) {
        // The file manager's menus have no separators.
        if (entry.kind == MenuEntry::Kind::Separator)
            continue;
        const GObjectRef<NautilusMenuItem> item =
            GObjectRef<NautilusMenuItem>::adopt(newMenuItem("command" + std::to_string(entry.id), entry.label));
        if (entry.enabled) {
            auto activation = std::make_unique<Activation>(Activation{handler, entry.id});
            g_signal_connect_data(item.get(), "activate", G_CALLBACK(&Activation::invoke), activation.release(),
                                  &Activation::destroy, static_cast<GConnectFlags>(0));
        } else {
            g_object_set(item.get(), "sensitive", FALSE, nullptr);
        }
        nautilus_menu_append_item(submenu.get(), item.get());
    }
    nautilus_menu_item_set_submenu(top, submenu.get());
    return g_list_append(nullptr, top);
}

} // namespace

ContextMenus::ContextMenus(GMainContext* mainContext, Options options)
    : mainContext_(mainContext)
    , options_(std::move(options))
    , cache_(options_.freshness)
    , commands_(std::make_shared<MenuCommandWorker>(options_.helper))
    , worker_(std::make_unique<MenuFactsWorker>(
          cache_, [this](const std::wstring& path, bool changed) { answered(path, changed); }))
{
}

ContextMenus::~ContextMenus()
{
    shutdown();
}

GList* ContextMenus::fileItems(NautilusMenuProvider* provider, GList* files)
{
    if (!options_.configured() || !worker_ || files == nullptr)
        return nullptr;
    std::vector<std::wstring> paths;
    for (GList* file = files; file != nullptr; file = file->next)
        paths.push_back(localPathOf(NAUTILUS_FILE_INFO(file->data)).value_or(std::wstring()));
    if (paths.front().empty())
        return nullptr;
    provider_ = GObjectRef<NautilusMenuProvider>::share(provider);
    shownPath_ = paths.front();
    shownIsDirectory_ = nautilus_file_info_is_directory(NAUTILUS_FILE_INFO(files->data));
    awaitFacts(shownPath_);

    MenuFactsSource& facts = *this;
    auto handler = std::make_shared<CZBShExt>(facts, commands_, options_.configured);
    if (platform::failed(handler->Initialize(paths)))
        return nullptr;
    PopupCollector popup;
    handler->QueryContextMenu(popup, 0, 0, LAST_IDENTIFIER, 0);
    return popup.inserted() ? nautilusItems(popup, handler) : nullptr;
}

void ContextMenus::awaitFacts(const std::wstring& path)
{
    // Facts that could not be asked (the core server quit, or on its way out) give no menu: they
    // are asked again, and the menu waits for them as for new ones.
    const std::optional<MenuFacts> known = cache_.find(path).facts;
    if (!known || !known->reached) {
        worker_->request(path);
        worker_->waitForAnswer(path, options_.answerWait);
    }
    // The menu about to be built shows what is known now: only a later answer is news.
    std::lock_guard lock(answersMutex_);
    changedPaths_.erase(path);
}

std::optional<MenuFacts> ContextMenus::factsFor(const std::wstring& path)
{
    MenuFactsCache::Found found = cache_.find(path);
    if (found.stale)
        worker_->request(path);
    // Facts that could not be asked give way to what the emblem's answer told.
    if (!found.facts || !found.facts->reached)
        return provisionalFacts(path);
    return std::move(found.facts);
}

std::optional<MenuFacts> ContextMenus::provisionalFacts(const std::wstring& path) const
{
    if (options_.memberships == nullptr || path != shownPath_)
        return std::nullopt;
    const std::optional<TrackingJob> holder = options_.memberships->holderOf(path, shownIsDirectory_);
    if (!holder || !holder->isValid())
        return std::nullopt;
    MenuFacts facts;
    facts.provisional = true;
    facts.job = *holder;
    facts.itemTracked = holder->isTracked(FileLocation(path));
    facts.leftOutCheckout = options_.memberships->leftOutCheckoutOf(path, shownIsDirectory_).value_or(std::wstring());
    return facts;
}

void ContextMenus::forgetFacts()
{
    cache_.forgetAll();
    // Once Chronodex is removed nothing is asked.
    if (worker_ && !shownPath_.empty() && options_.configured())
        worker_->request(shownPath_);
}

void ContextMenus::coreServerStarted()
{
    if (!worker_ || shownPath_.empty() || !options_.configured())
        return;
    const std::optional<MenuFacts> known = cache_.find(shownPath_).facts;
    if (known && !known->reached)
        worker_->request(shownPath_);
}

void ContextMenus::shutdown()
{
    if (worker_)
        worker_->stop();
    commands_->stop();
    {
        std::lock_guard lock(answersMutex_);
        answersSource_.reset();
        changedPaths_.clear();
    }
    provider_.reset();
    worker_.reset();
}

void ContextMenus::answered(const std::wstring& path, bool changed)
{
    if (!changed)
        return;
    std::lock_guard lock(answersMutex_);
    changedPaths_.insert(path);
    if (answersSource_)
        return;
    answersSource_ = attachIdleCall(mainContext_, &ContextMenus::onAnswers, this);
}

gboolean ContextMenus::onAnswers(gpointer self)
{
    static_cast<ContextMenus*>(self)->tellFileManager();
    return G_SOURCE_REMOVE;
}

void ContextMenus::tellFileManager()
{
    bool shownChanged = false;
    {
        std::lock_guard lock(answersMutex_);
        shownChanged = changedPaths_.count(shownPath_) > 0;
        changedPaths_.clear();
        // Dropping the handle destroys the source; returning "remove" then is what GLib expects.
        answersSource_.reset();
    }
    if (shownChanged && provider_)
        nautilus_menu_provider_emit_items_updated_signal(provider_.get());
}

} // namespace pathbadge
