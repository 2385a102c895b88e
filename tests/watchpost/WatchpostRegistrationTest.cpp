/*
 * Checks the files that watchpost_registration::performRegistration writes and removes for each
 * RegistrationRequest: a D-Bus service file under the environment's data home and a systemd user
 * unit under its config home. RegServer writes the service file alone and removes any unit.
 * Service writes both and links them through SystemdService. UnregServer removes both. The return
 * value is the process result: 0 on success and 1 when a file cannot be written. The last tests
 * compare against the installed copies of these files and check how userUnitText escapes an
 * executable path.
 */
#include "TestEnvironment.h"

#include "watchpost/WatchpostRegistration.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

namespace {

class WatchpostRegistrationTest : public testing::Test {
protected:
    fs::path serviceFile() const { return env.dataHome() / "dbus-1/services/com.quarnel.Chronodex.Watchpost.service"; }
    fs::path unitFile() const { return env.configHome() / "systemd/user/chronodex-event-adapter.service"; }

    TestEnvironment env;
    // Never run; it only supplies text for the written files.
    const fs::path executable = "/opt/chronodex/bin/watchpost";
};

TEST_F(WatchpostRegistrationTest, RegServerWritesTheBusServiceFileAndDropsTheUnit)
{
    // A unit left from earlier shows that RegServer removes it.
    TestEnvironment::writeFile(unitFile(), "old unit");
    ASSERT_EQ(watchpost_registration::performRegistration(RegistrationRequest::RegServer, executable), 0);
    EXPECT_EQ(TestEnvironment::readFile(serviceFile()), "[D-BUS Service]\n"
                                                        "Name=com.quarnel.Chronodex.Watchpost\n"
                                                        "Exec=/opt/chronodex/bin/watchpost -Embedding\n");
    EXPECT_FALSE(fs::exists(unitFile()));
}

TEST_F(WatchpostRegistrationTest, ServiceInstallsTheUserUnitThatTheBusStarts)
{
    ASSERT_EQ(watchpost_registration::performRegistration(RegistrationRequest::Service, executable), 0);
    EXPECT_EQ(TestEnvironment::readFile(serviceFile()), "[D-BUS Service]\n"
                                                        "Name=com.quarnel.Chronodex.Watchpost\n"
                                                        "Exec=/opt/chronodex/bin/watchpost -Embedding\n"
                                                        "SystemdService=chronodex-event-adapter.service\n");
    const std::string unit = TestEnvironment::readFile(unitFile());
    for (const char* line : {"Description=Chronodex Event Adapter\n", "ExecStart=\"/opt/chronodex/bin/watchpost\"\n",
                             "Restart=on-failure\n", "KillSignal=SIGTERM\n", "BusName=com.quarnel.Chronodex.Watchpost\n"})
        EXPECT_NE(unit.find(line), std::string::npos) << line;
}

TEST_F(WatchpostRegistrationTest, UnregServerRemovesBothAndSucceedsWhenNothingIsThere)
{
    ASSERT_EQ(watchpost_registration::performRegistration(RegistrationRequest::Service, executable), 0);
    EXPECT_EQ(watchpost_registration::performRegistration(RegistrationRequest::UnregServer, executable), 0);
    EXPECT_FALSE(fs::exists(serviceFile()));
    EXPECT_FALSE(fs::exists(unitFile()));
    // Unregistering with nothing left to remove still succeeds.
    EXPECT_EQ(watchpost_registration::performRegistration(RegistrationRequest::UnregServer, executable), 0);
}

TEST_F(WatchpostRegistrationTest, FailureToWriteIsTheProcessResult)
{
    // A file where the services folder should be.
    TestEnvironment::writeFile(env.dataHome() / "dbus-1", "in the way");
    EXPECT_EQ(watchpost_registration::performRegistration(RegistrationRequest::RegServer, executable), 1);
}

TEST_F(WatchpostRegistrationTest, InstalledFilesAreWhatServiceRegistrationWrites)
{
    const fs::path installed = fs::path(CHX_INSTALL_BINDIR) / "watchpost";
    // Registers the installed program path, so the written unit must match the installed unit byte
    // for byte.
    ASSERT_EQ(watchpost_registration::performRegistration(RegistrationRequest::Service, installed), 0);
    EXPECT_EQ(TestEnvironment::readFile(CHX_INSTALLED_UNIT), TestEnvironment::readFile(unitFile()));
    // The installed file always quotes the program (an install prefix may hold a space);
    // registration quotes only a path that needs it. The bus reads both alike.
    const auto unquoted = [](std::string text) {
        // Removes every double quote, so a path quoted in one file and bare in the other compares
        // equal.
        std::erase(text, '"');
        return text;
    };
    EXPECT_EQ(unquoted(TestEnvironment::readFile(CHX_INSTALLED_SERVICE_FILE)),
              unquoted(TestEnvironment::readFile(serviceFile())));
}

TEST(UserUnitTextTest, ExecutableIsQuotedForTheServiceManager)
{
    platform::UserUnit unit;
    // As text this is $bin\"watchpost. The expected line doubles % and $, puts a backslash before
    // each backslash and each quote, and wraps the whole path in quotes.
    unit.executable = "/home/me/My Apps/100%/$bin\\\"watchpost";
    EXPECT_NE(platform::userUnitText(unit).find("ExecStart=\"/home/me/My Apps/100%%/$$bin\\\\\\\"watchpost\"\n"),
              std::string::npos)
        << platform::userUnitText(unit);
}

} // namespace
