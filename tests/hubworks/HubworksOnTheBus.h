#pragma once

// The stand-in core server started by the private bus in a temporary home, with the folders
// the tests track and the configuration file it keeps them in.
#include "PrivateBus.h"
#include "TestEnvironment.h"

#include "interfaces/ComIdentifiers.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/ZBConfiguration.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>

#include <filesystem>
#include <string>
#include <vector>

namespace chxtest {

class HubworksOnTheBus : public ::testing::Test {
protected:
    HubworksOnTheBus() { std::filesystem::create_directories(folder); }

    // `environment`: "NAME=value" settings (or "-u", "NAME" pairs) the program starts with.
    void installHubworks(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
    {
        if (environment.empty()) {
            bus.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, arguments);
            return;
        }
        std::vector<std::string> command = environment;
        command.push_back(CHX_HUBWORKS_PROGRAM);
        command.insert(command.end(), arguments.begin(), arguments.end());
        bus.installService(std::string(COM_CLASS_ComHubworks.busName), "/usr/bin/env", command);
    }

    // Whether the server has recorded every event reported so far: a revision shows in the
    // history once committed, while the recording of it may still be finishing in the working
    // copy, and a test that changes the same file again must not race that.
    bool recordingDone() const
    {
        auto proxy = sdbus::createProxy(sdbus::createSessionBusConnection(),
                                        std::string(COM_CLASS_ComHubworks.busName),
                                        std::string(COM_CLASS_ComHubworks.objectPath));
        std::int32_t jobs = 0;
        std::int32_t waiting = 0;
        std::int32_t youngest = 0;
        proxy->callMethod("getSystemState")
            .onInterface("com.quarnel.Chronodex.IComHubworks")
            .storeResultsTo(jobs, waiting, youngest);
        return waiting == 0;
    }

    ZBConfiguration stored() const
    {
        ZBConfiguration configuration;
        EXPECT_TRUE(configuration.load(StringUtil::convertFromUTF8(configFile.string())));
        return configuration;
    }
    std::vector<TrackingJob> storedJobs() const
    {
        std::vector<TrackingJob> jobs;
        stored().getTrackingJobs(jobs);
        return jobs;
    }

    TestEnvironment environment;
    PrivateBus bus;
    std::filesystem::path configFile = environment.dataHome() / "Chronodex/zb.xml";
    std::filesystem::path repository = environment.dataHome() / "Chronodex/repository";
    std::filesystem::path folder = environment.root() / "docs";
};

} // namespace chxtest
