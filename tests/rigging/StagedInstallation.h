#pragma once

// What `cmake --install` of this build tree places, staged in a folder of the test, and the
// `chronodex-setup` installed there, run in a temporary home with the real servers started by
// the private bus and the fake systemd user manager on it.
#include "FakeSystemdManager.h"
#include "PrivateBus.h"
#include "RunProgram.h"
#include "TestEnvironment.h"

#include "interfaces/ComIdentifiers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chxtest {

class StagedInstallation : public testing::Test {
protected:
    StagedInstallation()
    {
        environment.setVariable("QT_QPA_PLATFORM", "offscreen");
        TestEnvironment::writeFile(environment.configHome() / "Quarnel/Chronodex.conf", "loglevel=2\n");
        bus.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, {"-Embedding"});
        bus.installService(std::string(COM_CLASS_ComEventAdapter.busName), CHX_WATCHPOST_PROGRAM, {"-Embedding"});
        bus.installService(std::string(COM_CLASS_ComTray.busName), CHX_SIGNALBOX_PROGRAM, {"-Embedding"});
        // Component by component, so that the build's own install manifest stays as it was.
        for (const char* component : {"Unspecified", "desktop"})
            runProgramOrThrow({"cmake", "--install", CHX_BUILD_TREE, "--component", component},
                              {{"DESTDIR", stage.string()}});
    }

    // Runs the staged `chronodex-setup` with `arguments`.
    ProgramResult setup(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> command{(programFolder / "chronodex-setup").string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return runProgram(command, {{"CHX_NAUTILUS_EXTENSION_DIR", extensionFolder.string()}});
    }

    bool served(std::string_view busName) const { return bus.processServing(std::string(busName)) != 0; }

    TestEnvironment environment;
    PrivateBus bus;
    // The user's systemd manager; a test of a session without one resets it.
    std::optional<FakeSystemdManager> systemd{std::in_place};
    std::filesystem::path stage = environment.root() / "stage";
    std::filesystem::path programFolder = stage / std::filesystem::path(CHX_INSTALL_PREFIX).relative_path() / "bin";
    std::filesystem::path extensionFolder = stage / std::filesystem::path(CHX_NAUTILUS_EXTENSION_DIR).relative_path();
    std::filesystem::path configFile = environment.dataHome() / "Chronodex/zb.xml";
};

} // namespace chxtest
