#include "pathbadge/module/SpawnedHelper.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/Logger.h"

#include <glib.h>

#include <vector>

namespace pathbadge {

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
        Logger::getInstance()->errorf(L"SpawnedHelper::launch", L"Cannot start %s: %S",
                                      platform::fromUtf8(program_).c_str(), error ? error->message : "unknown error");
        g_clear_error(&error);
    }
}

} // namespace pathbadge
