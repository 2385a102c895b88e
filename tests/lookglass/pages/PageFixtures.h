#pragma once

// The main window made afresh for each test, on the private bus with the real stand-in core
// server (tracked folders set up through plain delegates, as other programs would) or with the
// fake core server where a failure must be scripted.
#include "FakeServer.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WidgetDriving.h"

#include "interfaces/ComIdentifiers.h"
#include "lookglass/mainwindow/ZBMainWindow.h"

#include "zbcommon/FSEventHandlerDelegate.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace chxtest {

inline std::wstring wide(const std::filesystem::path& path) { return StringUtil::convertFromUTF8(path.string()); }
inline QString qtext(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture() { PathUtil::forgetCachedPaths(); }
    ~MainWindowFixture() override
    {
        ZBMainWindow::destroyInstance();
        PathUtil::forgetCachedPaths();
    }

    ZBMainWindow& window() { return ZBMainWindow::instance(); }

    TestEnvironment environment;
    PrivateBus bus;
};

// The real stand-in core server, started by the bus, with a repository.
class OnTheCoreServer : public MainWindowFixture {
protected:
    OnTheCoreServer()
    {
        bus.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, {"-Embedding"});
        EXPECT_TRUE(admin.createNewRepository(FileLocation(wide(environment.dataHome() / "Chronodex/repository"))));
    }

    // A new folder (with one file) tracked with the default options; its job id.
    int track(const std::string& name)
    {
        const std::filesystem::path folder = environment.root() / name;
        TestEnvironment::writeFile(folder / "a.txt", "one\n");
        int id = 0;
        EXPECT_EQ(jobs.createTrackingJobWithDefaults(FileLocation(wide(folder)), id).code, 0);
        EXPECT_GT(id, 0);
        return id;
    }
    std::filesystem::path folderOf(const std::string& name) const { return environment.root() / name; }

    // A change of a.txt in the folder, recorded by the core server as a new revision.
    void changeRecorded(const std::filesystem::path& folder, const std::string& content)
    {
        const std::size_t before = folderRevisionCount(folder);
        TestEnvironment::writeFile(folder / "a.txt", content);
        FSEventHandlerDelegate().notifyChanged(wide(folder / "a.txt"));
        ASSERT_TRUE(waitForGui([&] { return folderRevisionCount(folder) > before; }));
    }
    std::size_t folderRevisionCount(const std::filesystem::path& folder)
    {
        std::vector<RevisionInfo> revisions;
        RepositoryBrowserDelegate().getAllDirectoryRevisions(TrackedObjectRecord(wide(folder)), revisions);
        return revisions.size();
    }

    SystemAdminDelegate admin;
    TrackingJobManagerDelegate jobs;
};

// The scriptable fake core server. The window does not ask it in the background whether what
// it shows changed (tests that follow changes ask for that): the calls a test counts are its own.
class OnTheFakeCoreServer : public MainWindowFixture {
protected:
    OnTheFakeCoreServer() { window().setFollowInterval(notFollowing); }

    static constexpr int notFollowing = 24 * 60 * 60 * 1000;
    FakeServer core{coreServerAddress()};
};

} // namespace chxtest
