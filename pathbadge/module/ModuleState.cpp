#include "pathbadge/module/ModuleState.h"

#include "pathbadge/module/ContextMenus.h"
#include "pathbadge/module/CoreServerWatch.h"
#include "pathbadge/module/EmblemProvider.h"
#include "pathbadge/module/EmblemUpdates.h"
#include "pathbadge/module/MenuProvider.h"
#include "pathbadge/module/ProductSetUp.h"
#include "pathbadge/module/SpawnedHelper.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/base/TextEncoding.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"

#include <dlfcn.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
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

EmblemUpdates::Options optionsFromEnvironment(const ProductSetUp& setUp)
{
    EmblemUpdates::Options options;
    options.patience = millisecondsFromEnvironment("CHX_PATHBADGE_PATIENCE_MS", options.patience);
    options.worker.callTimeout = millisecondsFromEnvironment("CHX_PATHBADGE_CALL_TIMEOUT_MS", options.worker.callTimeout);
    // While Chronodex is not set up nothing is asked.
    options.configured = setUp.question();
    options.worker.configFileExists = setUp.question();
    return options;
}

// The helper beside a module installed into a prefix of its own (`cmake --install --prefix`),
// where the helper is under the same prefix; empty when there is none.
std::string helperBesideThisModule()
{
    Dl_info module{};
    if (::dladdr(reinterpret_cast<const void*>(&helperBesideThisModule), &module) == 0 || module.dli_fname == nullptr)
        return {};
    const std::filesystem::path helper =
        std::filesystem::path(module.dli_fname).parent_path() / CHX_PATHBADGE_HELPER_FROM_MODULE;
    return ::access(helper.c_str(), X_OK) == 0 ? helper.lexically_normal().string() : std::string();
}

// The helper program: the one a test names, the one under the module's own prefix, or the one
// installed into the prefix the build was configured with.
std::string helperProgram()
{
    const char* named = std::getenv("CHX_PATHBADGE_HELPER");
    if (named != nullptr && *named != '\0')
        return named;
    const std::string beside = helperBesideThisModule();
    return beside.empty() ? std::string(CHX_PATHBADGE_HELPER_PROGRAM) : beside;
}

ContextMenus::Options menuOptions(const ProductSetUp& setUp, const MembershipCache& memberships)
{
    ContextMenus::Options options;
    options.memberships = &memberships;
    options.freshness = millisecondsFromEnvironment("CHX_PATHBADGE_MENU_FRESHNESS_MS", options.freshness);
    options.configured = setUp.question();
    options.helper = std::make_shared<SpawnedHelper>(helperProgram());
    return options;
}

} // namespace

ModuleState::ModuleState()
{
    // A job changed, or Chronodex was set up or removed: what was shown is asked again.
    setUp_ = std::make_unique<ProductSetUp>(platform::toUtf8(PathUtil::getConfigFilePath()),
                                            platform::toUtf8(PathUtil::getRemovalMarkPath()), [this] {
                                                if (updates_)
                                                    updates_->forgetAnswers();
                                                if (menus_)
                                                    menus_->forgetFacts();
                                            });
    updates_ = std::make_unique<EmblemUpdates>(g_main_context_default(), optionsFromEnvironment(*setUp_));
    menus_ = std::make_unique<ContextMenus>(g_main_context_default(), menuOptions(*setUp_, updates_->memberships()));
    // The installation, for one, quits the core server on its way and starts it at its end.
    coreServer_ = std::make_unique<CoreServerWatch>(
        std::string(COM_CLASS_ComHubworks.busName),
        [this] {
            if (updates_)
                updates_->coreServerStarted();
            if (menus_)
                menus_->coreServerStarted();
        },
        [this] {
            if (updates_)
                updates_->coreServerEnded();
        });
}

// The watches go first: a change must not reach parts that are ending.
ModuleState::~ModuleState()
{
    coreServer_.reset();
    setUp_.reset();
    menus_.reset();
    updates_.reset();
}

void ModuleState::start(GTypeModule* module)
{
    // Once, before any thread of the module logs.
    Logger::getInstance()->setLogFileName(L"CHX-ShellExt.log");
    registerEmblemProviderType(module);
    registerMenuProviderType(module);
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

ContextMenus* ModuleState::contextMenus()
{
    return running() ? running()->menus_.get() : nullptr;
}

} // namespace pathbadge
