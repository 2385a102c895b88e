#include "pathbadge/module/ConfigFileMonitor.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/Logger.h"

#include <algorithm>
#include <filesystem>

namespace pathbadge {

namespace {

// A save is several events (the new file, its rename over the old one): one change for all.
constexpr guint SETTLE_MILLISECONDS = 100;
constexpr const wchar_t* SOURCE = L"ConfigFileMonitor::ConfigFileMonitor()";

using EventHandler = void (*)(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer);

std::string nameOf(GFile* file)
{
    if (file == nullptr)
        return {};
    const GCharPtr name(g_file_get_basename(file));
    return name.get() ? name.get() : std::string();
}

// Whether the event is about one of `names` (a rename names both sides).
bool concerns(GFile* file, GFile* other, const std::vector<std::string>& names)
{
    const auto named = [&](GFile* side) {
        return side != nullptr && std::find(names.begin(), names.end(), nameOf(side)) != names.end();
    };
    return named(file) || named(other);
}

bool tellsOfContent(GFileMonitorEvent event)
{
    return event != G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED && event != G_FILE_MONITOR_EVENT_PRE_UNMOUNT;
}

} // namespace

// One directory monitor (inotify through GIO; a folder that does not exist yet is polled by
// GIO), undone with the object.
class ConfigFileMonitor::DirectoryWatch {
public:
    DirectoryWatch(const std::string& path, EventHandler handler, gpointer data)
    {
        const GObjectRef<GFile> folder = GObjectRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
        GError* error = nullptr;
        monitor_ = GObjectRef<GFileMonitor>::adopt(
            g_file_monitor_directory(folder.get(), G_FILE_MONITOR_NONE, nullptr, &error));
        if (!monitor_) {
            Logger::getInstance()->errorf(SOURCE, L"Cannot follow changes in %s (%S); emblems follow job changes "
                                                  L"only when the file manager asks again.",
                                          platform::fromUtf8(path).c_str(), error ? error->message : "unknown error");
            g_clear_error(&error);
            return;
        }
        handler_ = g_signal_connect(monitor_.get(), "changed", G_CALLBACK(handler), data);
    }
    ~DirectoryWatch()
    {
        if (monitor_) {
            g_signal_handler_disconnect(monitor_.get(), handler_);
            g_file_monitor_cancel(monitor_.get());
        }
    }
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

private:
    GObjectRef<GFileMonitor> monitor_;
    gulong handler_ = 0;
};

ConfigFileMonitor::ConfigFileMonitor(const std::string& folder, std::vector<std::string> names,
                                     std::function<void()> onChange)
    : folder_(std::filesystem::path(folder).lexically_normal().string())
    , names_(std::move(names))
    , onChange_(std::move(onChange))
{
    std::erase(names_, std::string());
    while (folder_.size() > 1 && folder_.back() == '/')
        folder_.pop_back();
    const std::filesystem::path path(folder_);
    folderName_ = path.filename().string();
    if (folder_.empty() || names_.empty())
        return;
    if (!folderName_.empty())
        parentWatch_ = std::make_unique<DirectoryWatch>(path.parent_path().string(), &ConfigFileMonitor::onParentEvent, this);
    watchFolder();
}

ConfigFileMonitor::~ConfigFileMonitor() = default;

// The old watch goes first: a new one on the same path would otherwise join the removed
// folder's watch, which GIO keeps by path.
void ConfigFileMonitor::watchFolder()
{
    folderWatch_.reset();
    folderWatch_ = std::make_unique<DirectoryWatch>(folder_, &ConfigFileMonitor::onFolderEvent, this);
}

void ConfigFileMonitor::settleSoon()
{
    if (settleTimer_)
        return;
    settleTimer_ = attachTimer(g_main_context_get_thread_default(), SETTLE_MILLISECONDS, &ConfigFileMonitor::onSettled,
                               this);
}

void ConfigFileMonitor::onFolderEvent(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event,
                                      gpointer selfPointer)
{
    auto* self = static_cast<ConfigFileMonitor*>(selfPointer);
    if (tellsOfContent(event) && concerns(file, other, self->names_))
        self->settleSoon();
}

// The folder appeared or went: its files may have come or gone with it.
void ConfigFileMonitor::onParentEvent(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event,
                                      gpointer selfPointer)
{
    auto* self = static_cast<ConfigFileMonitor*>(selfPointer);
    if (!tellsOfContent(event) || event == G_FILE_MONITOR_EVENT_CHANGED
        || event == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT || !concerns(file, other, {self->folderName_}))
        return;
    self->watchFolder();
    self->settleSoon();
}

gboolean ConfigFileMonitor::onSettled(gpointer selfPointer)
{
    auto* self = static_cast<ConfigFileMonitor*>(selfPointer);
    self->settleTimer_.reset();
    self->onChange_();
    return G_SOURCE_REMOVE;
}

} // namespace pathbadge
