#pragma once

// The setup actions as an installation runs them, in a temporary home: the real stand-in core
// server, Watchpost and Signalbox started by the private bus, the fake systemd user manager on
// the same bus, and the user interface scripted.
#include "FakeSystemdManager.h"
#include "PrivateBus.h"
#include "ScriptedUserInterface.h"
#include "TestEnvironment.h"
#include "../zbcommon/ProcessLog.h"

#include "interfaces/ComIdentifiers.h"
#include "rigging/ActionFrame.h"
#include "rigging/InstallSession.h"
#include "rigging/SetupActions.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/ZBConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace chxtest {

class SetupActionsFixture : public testing::Test {
protected:
    using Action = std::uint32_t (*)(rigging::InstallSession*);

    SetupActionsFixture()
    {
        // Signalbox started by the bus takes the path of a program with its icon.
        environment.setVariable("QT_QPA_PLATFORM", "offscreen");
        log = std::make_unique<ProcessLog>(environment);
        bus = std::make_unique<PrivateBus>();
        bus->installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, {"-Embedding"});
        bus->installService(std::string(COM_CLASS_ComEventAdapter.busName), CHX_WATCHPOST_PROGRAM, {"-Embedding"});
        bus->installService(std::string(COM_CLASS_ComTray.busName), CHX_SIGNALBOX_PROGRAM, {"-Embedding"});
    }

    std::uint32_t run(Action action, const std::wstring& customActionData = L"")
    {
        session.setProperty(rigging::CUSTOM_ACTION_DATA, customActionData);
        return action(&session);
    }

    static std::wstring wide(const std::filesystem::path& path) { return StringUtil::convertFromUTF8(path.string()); }

    bool served(const char* busName) const { return bus->processServing(busName) != 0; }

    ZBConfiguration storedConfiguration() const
    {
        ZBConfiguration configuration;
        EXPECT_TRUE(configuration.load(wide(configFile)));
        return configuration;
    }

    // The configuration and repository of a fresh installation.
    void installConfigurationAndRepository()
    {
        ASSERT_EQ(run(&CreateConfigFile, wide(configFile) + L"<>" + wide(repository)), rigging::ACTION_SUCCEEDED);
        ASSERT_EQ(run(&CreateRepository, wide(repository)), rigging::ACTION_SUCCEEDED);
    }

    TestEnvironment environment;
    std::unique_ptr<ProcessLog> log;
    std::unique_ptr<PrivateBus> bus;
    ScriptedUserInterface userInterface;
    rigging::InstallSession session{userInterface};
    std::filesystem::path configFile = environment.dataHome() / "Chronodex/zb.xml";
    std::filesystem::path repository = environment.dataHome() / "Chronodex/repository";
};

} // namespace chxtest
