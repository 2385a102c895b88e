// View, restore and tag from the history browser on the real core server: what reaches the
// disk, which boxes the user sees, and which buttons they can press.
#include "BrowserOnTheCoreServer.h"

#include "ModalBoxDriver.h"

#include "lookglass/history/FileTypeIconHelper.h"
#include "lookglass/widgets/QVersionSlider.h"

#include "zbcommon/TrackingJobManagerDelegate.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QTreeView>

namespace {

using namespace chxtest;

class HistoryBrowserActionsTest : public BrowserOnTheCoreServer {
protected:
    void selectNewestVersion()
    {
        while (slider()->value() < slider()->middle()->maximum())
            click(button("nextButton"));
    }
    // The version at which the folder was as right after `revision`.
    int versionOf(int revision) const
    {
        const std::vector<RevisionInfo> revisions = folderRevisions();
        for (std::size_t version = 0; version < revisions.size(); ++version) {
            if (revisions[version].getRevision() == revision)
                return static_cast<int>(version);
        }
        ADD_FAILURE() << "no version for r" << revision;
        return 0;
    }
    std::string onDisk(const std::filesystem::path& relative) const
    {
        return TestEnvironment::readFile(folder / relative);
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const ModalBox& box : boxes.seen())
            texts << box.text;
        return texts;
    }

    // The copies View hands to the desktop's opener.
    void recordOpenedCopies()
    {
        page->setFileOpener([this](const QString& file, QWidget*) { opened.push_back(file.toStdString()); });
    }

    ModalBoxDriver boxes;
    std::vector<std::filesystem::path> opened;
};

const QString sorry = QStringLiteral("Sorry, but I was unable to complete the operation.");

TEST_F(HistoryBrowserActionsTest, TheButtonsFollowTheSelection)
{
    buildHistory();
    openPage();
    showAllVersions();
    EXPECT_EQ(enabledCommands(), QStringList());
    selectFolderRows({QStringLiteral("a.txt")});
    EXPECT_EQ(enabledCommands(), (QStringList{"viewButton", "restoreButton", "tagButton", "historyButton"}));
    selectFolderRows({QStringLiteral("a.txt"), QStringLiteral("sub")});
    EXPECT_EQ(enabledCommands(), QStringList{"restoreButton"});

    // e.txt is selected; one version back it did not exist yet: nothing can act on it there.
    selectFolderRows({QStringLiteral("e.txt")});
    selectVersion(versionOf(5));
    EXPECT_EQ(enabledCommands(), QStringList());

    selectNewestVersion();
    selectFolderRows({QStringLiteral("a.txt")});
    click(button("historyButton"));
    ASSERT_TRUE(waitForGui([&] { return fileList()->isVisible(); }));
    click(fileList()->viewport(), cellCentre(fileList(), 0, 1));
    EXPECT_EQ(enabledCommands(), (QStringList{"viewButton", "restoreButton", "tagButton"}));
}

TEST_F(HistoryBrowserActionsTest, ViewOpensThePastVersionsBytesFromAViewFolder)
{
    buildHistory();
    openPage();
    showAllVersions();
    recordOpenedCopies();
    selectVersion(versionOf(4));
    selectFolderRows({QStringLiteral("a.txt")});
    click(button("viewButton"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(TestEnvironment::readFile(opened[0]), repositoryContent("a.txt", 4));
    EXPECT_EQ(TestEnvironment::readFile(opened[0]), "two\n");
    EXPECT_EQ(opened[0].filename(), "a.txt");
    EXPECT_TRUE(boxes.seen().isEmpty());

    // In the file list with tagged versions only: the tagged version.
    showTaggedOnly();
    showFileList("a.txt");
    click(fileList()->viewport(), cellCentre(fileList(), 0, 1));
    click(button("viewButton"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(TestEnvironment::readFile(opened[1]), "two\n");
}

// Each file shown starts at its own newest version: neither the previous file's selection nor a
// fresh page's empty one carries over to what View and Restore act on.
TEST_F(HistoryBrowserActionsTest, ViewAndRestoreActOnTheNewestVersionOfEachFileShown)
{
    TestEnvironment::writeFile(folder / "a.txt", "a one\n");
    TestEnvironment::writeFile(folder / "b.txt", "b one\n");
    track();
    writeRecorded("a.txt", "a two\n");
    writeRecorded("b.txt", "b two\n");
    // A second tracked folder: a file there is no child of what the page shows first.
    const std::filesystem::path other = environment.root() / "other";
    TestEnvironment::writeFile(other / "once.txt", "only\n");
    int id = 0;
    ASSERT_EQ(TrackingJobManagerDelegate().createTrackingJobWithDefaults(FileLocation(wide(other)), id).code, 0);
    openPage();
    showAllVersions();
    recordOpenedCopies();

    // A file with one version on a list that showed no file yet.
    page->showPath(FileLocation(wide(other / "once.txt")));
    ASSERT_TRUE(waitForGui([&] { return fileList()->isVisible(); }));
    EXPECT_NE(timeEdit()->time(), QTime(0, 0));
    click(fileList()->viewport(), cellCentre(fileList(), 0, 1));
    click(button("viewButton"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(TestEnvironment::readFile(opened.back()), "only\n");

    showFileList("a.txt");
    click(fileList()->viewport(), cellCentre(fileList(), 0, 1));
    showFileList("b.txt");
    click(fileList()->viewport(), cellCentre(fileList(), 0, 1));
    click(button("viewButton"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(TestEnvironment::readFile(opened.back()), "b two\n");
    click(button("restoreButton"));
    EXPECT_EQ(onDisk("b.txt"), "b two\n");
    EXPECT_TRUE(boxes.seen().isEmpty());
}

// The desktop's opener is missing, or finds no program for the copy: the sorry box says why.
TEST_F(HistoryBrowserActionsTest, ViewThatCannotOpenTheCopySaysWhy)
{
    TestEnvironment::writeFile(folder / "a.txt", "one\n");
    track();
    openPage();
    showAllVersions();
    const std::filesystem::path bin = environment.root() / "bin";
    std::filesystem::create_directories(bin);
    environment.setVariable("PATH", bin.string());
    selectFolderRows({QStringLiteral("a.txt")});
    boxes.press(QStringLiteral("OK"));
    click(button("viewButton"));
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_TRUE(boxes.seen()[0].text.startsWith(sorry)) << boxes.seen()[0].text.toStdString();
    EXPECT_TRUE(boxes.seen()[0].text.contains(QStringLiteral("xdg-open"))) << boxes.seen()[0].text.toStdString();

    TestEnvironment::writeFile(bin / "xdg-open", "#!/bin/sh\n"
                                                 "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                                                 "exit 3\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    boxes.press(QStringLiteral("OK"));
    click(button("viewButton"));
    ASSERT_TRUE(waitForGui([&] { return boxes.seen().size() == 2; }));
    // One plain sentence of what to do; the tool's own words go to the log.
    EXPECT_TRUE(boxes.seen()[1].text.startsWith(sorry));
    EXPECT_TRUE(boxes.seen()[1].text.contains(QStringLiteral("install one")))
        << boxes.seen()[1].text.toStdString();
    EXPECT_FALSE(boxes.seen()[1].text.contains(QStringLiteral("no method available")))
        << boxes.seen()[1].text.toStdString();
}

// Three items restored at once: one with local changes the user keeps ("Skip"), one that comes
// back, one the core server refuses; the sorry box comes once, with the server's reason, and the
// others are still done.
TEST_F(HistoryBrowserActionsTest, RestoreAsksForItemsOutOfSyncAndGoesOnAfterAFailure)
{
    buildHistory();
    openPage();
    showAllVersions();
    // At r4: a.txt "two", c.txt "sea", d.txt "dee".
    selectVersion(versionOf(4));
    TestEnvironment::writeFile(folder / "a.txt", "local edit\n"); // not recorded: out of sync
    // Where d.txt was, a folder that holds what the history never had: it cannot be replaced.
    TestEnvironment::writeFile(folder / "d.txt/.private", "mine\n");
    selectFolderRows({QStringLiteral("a.txt"), QStringLiteral("c.txt"), QStringLiteral("d.txt")});
    boxes.press(QStringLiteral("Skip"));
    boxes.press(QStringLiteral("Restore"));
    boxes.press(QStringLiteral("OK"));
    click(button("restoreButton"));
    // c.txt, gone from disk, needed no question.
    ASSERT_EQ(boxes.seen().size(), 3);
    EXPECT_TRUE(boxes.seen()[0].text.contains(QStringLiteral("a.txt")));
    EXPECT_TRUE(boxes.seen()[1].text.contains(QStringLiteral("d.txt")));
    // d.txt is a folder now: the sorry box says so and what to do instead.
    EXPECT_TRUE(boxes.seen()[2].text.startsWith(sorry + QStringLiteral("\n")));
    EXPECT_TRUE(boxes.seen()[2].text.contains(QStringLiteral("it is a folder now; restore its parent folder")))
        << boxes.seen()[2].text.toStdString();
    EXPECT_EQ(onDisk("a.txt"), "local edit\n");
    EXPECT_EQ(onDisk("c.txt"), "sea\n");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "d.txt"));
    EXPECT_EQ(boxes.pendingPresses(), 0);
    // The list was reloaded and shows the newest state, with c.txt back.
    EXPECT_EQ(slider()->value(), slider()->middle()->maximum());
    EXPECT_TRUE(presentNames().contains(QStringLiteral("c.txt")));
}

TEST_F(HistoryBrowserActionsTest, RestoreOverLocalChangesWhenTheUserSaysSo)
{
    TestEnvironment::writeFile(folder / "R&D <draft>.txt", "first\n");
    track();
    writeRecorded("R&D <draft>.txt", "second\n");
    openPage();
    showAllVersions();
    selectVersion(versionOf(2));
    TestEnvironment::writeFile(folder / "R&D <draft>.txt", "local\n");
    selectFolderRows({QStringLiteral("R&D <draft>.txt")});
    boxes.press(QStringLiteral("Restore"));
    click(button("restoreButton"));
    ASSERT_EQ(boxes.seen().size(), 1);
    const ModalBox& question = boxes.seen().front();
    EXPECT_EQ(question.title, QStringLiteral("Chronodex"));
    EXPECT_EQ(question.buttons, (QStringList{"Restore", "Skip"}));
    EXPECT_TRUE(question.text.contains(QStringLiteral("The following file is not in sync with the repository:")));
    EXPECT_TRUE(question.text.contains(QStringLiteral("R&amp;D &lt;draft&gt;.txt"))) << question.text.toStdString();
    EXPECT_EQ(onDisk("R&D <draft>.txt"), "first\n");
}

// The question about an item out of sync shows the item's own type icon: a folder's for a folder,
// the file type's for a file (not the placeholder of an image that cannot be found).
TEST_F(HistoryBrowserActionsTest, TheOutOfSyncQuestionShowsTheItemsTypeIcon)
{
    buildHistory();
    openPage();
    showAllVersions();
    selectVersion(versionOf(4));
    TestEnvironment::writeFile(folder / "a.txt", "local edit\n");
    TestEnvironment::writeFile(folder / "sub/b.txt", "local bee\n");
    const auto imageIn = [](const QString& text) {
        const QRegularExpressionMatch found
            = QRegularExpression(QStringLiteral("<img src=\"data:image/png;base64,([^\"]+)\">")).match(text);
        return found.hasMatch() ? QImage::fromData(QByteArray::fromBase64(found.captured(1).toLatin1()))
                                      .convertToFormat(QImage::Format_ARGB32)
                                : QImage();
    };
    FileTypeIconHelper icons;
    const struct {
        const char* name;
        const char* kind;
        QPixmap icon;
    } cases[] = {
        {"sub", "folder", icons.folderPixmap()},
        {"a.txt", "file", icons.pixmapFor(FileTypeIconHelper::describeFileName(L"a.txt"))},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto before = boxes.seen().size();
        selectFolderRows({QString::fromLatin1(each.name)});
        boxes.press(QStringLiteral("Skip"));
        click(button("restoreButton"));
        ASSERT_EQ(boxes.seen().size(), before + 1);
        const QString text = boxes.seen().back().text;
        EXPECT_TRUE(text.contains(QStringLiteral("The following %1 is not in sync").arg(QLatin1String(each.kind))));
        const QImage shown = imageIn(text);
        ASSERT_FALSE(shown.isNull()) << text.toStdString();
        EXPECT_EQ(shown, each.icon.toImage().convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_NE(icons.folderPixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              cases[1].icon.toImage().convertToFormat(QImage::Format_ARGB32));
}

TEST_F(HistoryBrowserActionsTest, OnlyTheCurrentStateCanBeTagged)
{
    buildHistory();
    writeRecorded("sub/b.txt", "bee two\n");
    openPage();
    showAllVersions();
    std::vector<std::filesystem::path> tagged;
    page->setTagDialogRunner([&](const FileLocation& path, QWidget*) {
        tagged.push_back(path.toUTF8());
        return false;
    });
    const QString pastOnly = QStringLiteral(
        "You can only tag the latest version of a file or directory.\nIt is not possible to tag past versions.");

    // The newest point of the folder list: its items can be tagged.
    selectFolderRows({QStringLiteral("sub")});
    click(button("tagButton"));
    selectFolderRows({QStringLiteral("a.txt")});
    click(button("tagButton"));
    EXPECT_EQ(tagged, (std::vector<std::filesystem::path>{folder / "sub", folder / "a.txt"}));

    // An older point: the warning with its Cancel button.
    selectVersion(versionOf(4));
    selectFolderRows({QStringLiteral("a.txt")});
    boxes.press(QStringLiteral("Cancel"));
    click(button("tagButton"));
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].text, pastOnly);
    EXPECT_EQ(boxes.seen()[0].buttons, QStringList{"Cancel"});

    // With tagged versions only, the last tagged point is not the current state of what changed
    // since: neither the folder nor the file can be tagged there.
    showTaggedOnly();
    selectNewestVersion();
    selectFolderRows({QStringLiteral("sub")});
    boxes.press(QStringLiteral("Cancel"));
    click(button("tagButton"));
    selectFolderRows({QStringLiteral("a.txt")});
    boxes.press(QStringLiteral("Cancel"));
    click(button("tagButton"));
    EXPECT_EQ(boxes.seen().size(), 3);
    EXPECT_EQ(tagged.size(), 2u);

    // The file list: only its newest version.
    showAllVersions();
    showFileList("a.txt");
    click(fileList()->viewport(), cellCentre(fileList(), 0, 1));
    click(button("tagButton"));
    EXPECT_EQ(tagged.size(), 3u);
    click(fileList()->viewport(), cellCentre(fileList(), 1, 1));
    boxes.press(QStringLiteral("Cancel"));
    click(button("tagButton"));
    EXPECT_EQ(boxes.seen().size(), 4);
    EXPECT_EQ(tagged.size(), 3u);
}

} // namespace
