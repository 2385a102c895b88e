#include "pathbadge/module/SpawnedHelper.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/Logger.h"

#include <gio/gio.h>
#include <glib.h>

#include <vector>

namespace pathbadge {

namespace {

// The helper shows what a command has to say; without it the user would see nothing at all. The
// desktop's notification service says so instead: the call is sent without waiting for an answer,
// on the connection the file manager already holds.
void tellHelperCannotStart(const std::string& program, const std::string& reason)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        Logger::getInstance()->errorf(L"SpawnedHelper::launch", L"Cannot tell the user either: %S",
                                      error ? error->message : "no session bus");
        g_clear_error(&error);
        return;
    }
    const std::string body = "The program that shows Chronodex's messages and dialogs, " + program
                             + ", cannot be started: " + reason + ". Install Chronodex again to repair it.";
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susss@as@a{sv}i)", "Chronodex", 0u, "dialog-error",
                                         "Chronodex cannot carry out the command.", body.c_str(),
                                         g_variant_new_strv(nullptr, 0),
                                         g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0), -1),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    g_object_unref(bus);
}

} // namespace

SpawnedHelper::SpawnedHelper(std::string program)
    : program_(std::move(program))
{
}

void SpawnedHelper::launch(const HelperRequest& request)
{
    std::vector<std::string> arguments = helperArguments(request);
    arguments.insert(arguments.begin(), program_);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Without G_SPAWN_DO_NOT_REAP_CHILD the program is started through an intermediate child
    // that GLib reaps at once, so no zombie is left behind whenever the box is closed. The file
    // manager's descriptors are closed in the child.
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
        const std::string reason = error ? error->message : "unknown error";
        Logger::getInstance()->errorf(L"SpawnedHelper::launch", L"Cannot start %s: %S",
                                      platform::fromUtf8(program_).c_str(), reason.c_str());
        g_clear_error(&error);
        tellHelperCannotStart(program_, reason);
    }
}

} // namespace pathbadge
