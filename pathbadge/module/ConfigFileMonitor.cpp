#include "pathbadge/module/ConfigFileMonitor.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/Logger.h"

namespace pathbadge {

namespace {
// A save is several events (the new file, its rename over the old one): one change for all.
constexpr guint SETTLE_MILLISECONDS = 100;
constexpr const wchar_t* SOURCE = L"ConfigFileMonitor::ConfigFileMonitor()";
} // namespace

ConfigFileMonitor::ConfigFileMonitor(const std::string& path, std::function<void()> onChange)
    : onChange_(std::move(onChange))
{
    if (path.empty())
        return;
    const GObjectRef<GFile> file = GObjectRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
    GError* error = nullptr;
    monitor_ = GObjectRef<GFileMonitor>::adopt(g_file_monitor_file(file.get(), G_FILE_MONITOR_NONE, nullptr, &error));
    if (!monitor_) {
        Logger::getInstance()->errorf(SOURCE, L"Cannot follow changes of %s (%S); emblems follow job changes only "
                                              L"when the file manager asks again.",
                                      platform::fromUtf8(path).c_str(), error ? error->message : "unknown error");
        g_clear_error(&error);
        return;
    }
    handler_ = g_signal_connect(monitor_.get(), "changed", G_CALLBACK(&ConfigFileMonitor::onEvent), this);
}

ConfigFileMonitor::~ConfigFileMonitor()
{
    if (monitor_) {
        g_signal_handler_disconnect(monitor_.get(), handler_);
        g_file_monitor_cancel(monitor_.get());
    }
}

void ConfigFileMonitor::onEvent(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer selfPointer)
{
    if (event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED || event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT)
        return;
    auto* self = static_cast<ConfigFileMonitor*>(selfPointer);
    if (self->settleTimer_)
        return;
    self->settleTimer_ = attachTimer(g_main_context_get_thread_default(), SETTLE_MILLISECONDS,
                                     &ConfigFileMonitor::onSettled, self);
}

gboolean ConfigFileMonitor::onSettled(gpointer selfPointer)
{
    auto* self = static_cast<ConfigFileMonitor*>(selfPointer);
    self->settleTimer_.reset();
    self->onChange_();
    return G_SOURCE_REMOVE;
}

} // namespace pathbadge
