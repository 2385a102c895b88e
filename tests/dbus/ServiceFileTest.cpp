/*
 * Tests the session bus service file helpers: the text produced for an entry, registering and
 * removing the file in the user's service folder, and the error when that folder cannot be
 * created. TestEnvironment supplies the data home that userServiceDirectory is expected to resolve
 * under.
 */
#include "TestEnvironment.h"
#include "platform/base/SystemError.h"
#include "platform/dbus/ServiceFile.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::dbus;

TEST(ServiceFile, ExecLineQuotesWhatTheBusWouldSplit)
{
    EXPECT_EQ(serviceFileText({"com.quarnel.Chronodex.Lookglass", "/opt/chronodex/bin/lookglass", {"-Embedding"}, {}}),
              "[D-BUS Service]\nName=com.quarnel.Chronodex.Lookglass\nExec=/opt/chronodex/bin/lookglass -Embedding\n");
    // The executable path contains a space and an apostrophe, so it is wrapped in single quotes
    // and each apostrophe becomes '\'' (close quote, escaped quote, reopen). A path without such
    // characters goes out unquoted, and a non-empty systemd unit adds a SystemdService line.
    EXPECT_EQ(serviceFileText({"com.quarnel.Chronodex.Watchpost", "/home/a b/it's/watchpost", {"-Embedding"},
                               "chronodex-event-adapter.service"}),
              "[D-BUS Service]\nName=com.quarnel.Chronodex.Watchpost\n"
              "Exec='/home/a b/it'\\''s/watchpost' -Embedding\n"
              "SystemdService=chronodex-event-adapter.service\n");
}

TEST(ServiceFile, RegisterWritesIntoTheUsersServiceFolderAndUnregisterRemoves)
{
    chxtest::TestEnvironment environment;
    EXPECT_EQ(userServiceDirectory(), environment.dataHome() / "dbus-1/services");
    const ServiceFileEntry entry{"com.quarnel.Chronodex.Signalbox", "/usr/bin/signalbox", {"-Embedding"}, {}};

    writeServiceFile(entry);
    const auto file = environment.dataHome() / "dbus-1/services/com.quarnel.Chronodex.Signalbox.service";
    EXPECT_EQ(chxtest::TestEnvironment::readFile(file), serviceFileText(entry));
    // Writing over an existing file must not throw; the registration simply replaces it.
    writeServiceFile(entry);  // registering twice replaces the file

    EXPECT_TRUE(removeServiceFile(entry.busName));
    EXPECT_FALSE(std::filesystem::exists(file));
    // Removing a file that is already gone reports false rather than throwing.
    EXPECT_FALSE(removeServiceFile(entry.busName));
}

TEST(ServiceFile, UnwritableFolderIsAnErrorNamingThePath)
{
    chxtest::TestEnvironment environment;
    // A regular file sits where a folder would have to be created, so writing under
    // blocker/services must fail with a SystemError whose message contains this path.
    const auto blocker = environment.root() / "not-a-folder";
    chxtest::TestEnvironment::writeFile(blocker, "x");
    try {
        writeServiceFile({"com.quarnel.Chronodex.Lookglass", "/usr/bin/lookglass", {}, {}}, blocker / "services");
        FAIL() << "no error";
    } catch (const platform::SystemError& error) {
        EXPECT_NE(std::string(error.what()).find("not-a-folder"), std::string::npos) << error.what();
    }
}

} // namespace
