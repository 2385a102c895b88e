#pragma once

// The history browser page on the real stand-in core server, started by the private bus, with
// a tracked folder whose changes the tests record as revisions one after another.
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WidgetDriving.h"

#include "lookglass/browser/HistoryBrowserWidget.h"

#include "zbcommon/RevisionInfo.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QComboBox;
class QStackedWidget;
class QTimeEdit;
class QDateComboBox;
class QVersionSlider;
class QTreeView;

namespace chxtest {

class BrowserOnTheCoreServer : public ::testing::Test {
protected:
    BrowserOnTheCoreServer();
    ~BrowserOnTheCoreServer() override;

    static std::wstring wide(const std::filesystem::path& path);
    static QString text(const std::filesystem::path& path);

    // Makes the repository and tracks `folder` with its subfolders.
    void track();
    // Runs the change and waits until the core server has recorded it as a new revision; the
    // next change comes in a later second, so each revision has a time of its own.
    void recorded(const std::function<void()>& change);
    void writeRecorded(const std::filesystem::path& relative, const std::string& content);
    void addRecorded(const std::filesystem::path& relative, const std::string& content);
    void removeRecorded(const std::filesystem::path& relative);
    void renameRecorded(const std::filesystem::path& from, const std::filesystem::path& to);
    void tagRecorded(const std::filesystem::path& relative, const std::wstring& tag);

    // A folder with files added, changed, deleted, renamed and tagged:
    //   tracked:  a.txt "one", c.txt "sea", sub/b.txt "bee"
    //   then:     a.txt "two"; d.txt "dee" added; c.txt deleted; d.txt renamed to e.txt;
    //             the folder tagged "release"; a.txt "three"
    void buildHistory();

    // The tracked folder's revisions, oldest first.
    std::vector<RevisionInfo> folderRevisions() const;
    int newestRevision() const;
    // The revision that was the newest at that time.
    int revisionAt(std::int64_t date) const;
    // What the repository holds at that revision: names in the folder, a file's content.
    std::set<QString> repositoryNames(const std::filesystem::path& relative, int revision) const;
    std::string repositoryContent(const std::filesystem::path& relative, int revision) const;

    // The page, shown and refreshed as the main window does.
    HistoryBrowserWidget& openPage();

    // The page's widgets by their form names.
    QTreeView* folderList() const;
    QTreeView* fileList() const;
    QComboBox* folderBox() const;
    QVersionSlider* slider() const;
    QDateComboBox* dateBox() const;
    QTimeEdit* timeEdit() const;
    QStackedWidget* stack() const;
    QAbstractButton* button(const char* name) const;

    // The names the folder list shows as present at the selected point.
    std::set<QString> presentNames() const;
    int folderRowOf(const QString& name) const;
    QPoint rowCentre(int row) const;
    void selectFolderRows(const QStringList& names);
    void showAllVersions();
    void showTaggedOnly();
    // Steps back with the previous button until the slider stands at `version`.
    void selectVersion(int version);
    // The page on a file of the folder: its list of versions.
    void showFileList(const std::filesystem::path& relative);
    // The buttons that are enabled, of view, restore, tag and history.
    QStringList enabledCommands() const;

    TestEnvironment environment;
    PrivateBus bus;
    std::filesystem::path folder = environment.root() / "docs";
    std::filesystem::path repository = environment.dataHome() / "Chronodex/repository";
    std::unique_ptr<HistoryBrowserWidget> page;
};

} // namespace chxtest
