#include "pathbadge/module/ModuleState.h"

#include "pathbadge/module/ConfigFileMonitor.h"
#include "pathbadge/module/EmblemProvider.h"
#include "pathbadge/module/EmblemUpdates.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace pathbadge {

namespace {

std::unique_ptr<ModuleState>& running()
{
    static std::unique_ptr<ModuleState> state;
    return state;
}

// Tunables for tests and measurements: a positive number of milliseconds, else the default.
std::chrono::milliseconds millisecondsFromEnvironment(const char* name, std::chrono::milliseconds fallback)
{
    const char* text = std::getenv(name);
    if (text == nullptr)
        return fallback;
    long value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || value <= 0)
        return fallback;
    return std::chrono::milliseconds(value);
}

EmblemUpdates::Options optionsFromEnvironment()
{
    EmblemUpdates::Options options;
    options.patience = millisecondsFromEnvironment("CHX_PATHBADGE_PATIENCE_MS", options.patience);
    options.worker.callTimeout = millisecondsFromEnvironment("CHX_PATHBADGE_CALL_TIMEOUT_MS", options.worker.callTimeout);
    // Checked once per process: without a configuration file nothing is ever asked.
    options.configured = PathUtil::configFileExists();
    options.worker.configFileExists = [configured = options.configured] { return configured; };
    return options;
}

} // namespace

ModuleState::ModuleState()
{
    const EmblemUpdates::Options options = optionsFromEnvironment();
    updates_ = std::make_unique<EmblemUpdates>(g_main_context_default(), options);
    if (options.configured) {
        configMonitor_ = std::make_unique<ConfigFileMonitor>(platform::toUtf8(PathUtil::getConfigFilePath()),
                                                             [this] { updates_->forgetAnswers(); });
    }
}

// The monitor goes first: a change must not reach updates that are ending.
ModuleState::~ModuleState()
{
    configMonitor_.reset();
    updates_.reset();
}

void ModuleState::start(GTypeModule* module)
{
    // Once, before any thread of the module logs.
    Logger::getInstance()->setLogFileName(L"CHX-ShellExt.log");
    registerEmblemProviderType(module);
    running().reset();
    running() = std::make_unique<ModuleState>();
}

void ModuleState::stop()
{
    running().reset();
}

EmblemUpdates* ModuleState::emblemUpdates()
{
    return running() ? running()->updates_.get() : nullptr;
}

} // namespace pathbadge
