// Past versions dragged out of the history browser, the page's side offscreen: the files the
// drag offers, and what the core server writes when the drop target asks for them.
#include "BrowserOnTheCoreServer.h"

#include "lookglass/widgets/DeferredExportMimeData.h"
#include "lookglass/widgets/QVersionSlider.h"

#include <QAbstractButton>
#include <QTreeView>
#include <QUrl>

namespace {

using namespace chxtest;
namespace fs = std::filesystem;

class HistoryBrowserDragExportTest : public BrowserOnTheCoreServer {
protected:
    static std::vector<fs::path> localFiles(const QMimeData& data)
    {
        std::vector<fs::path> files;
        for (const QUrl& url : data.urls())
            files.emplace_back(url.toLocalFile().toStdString());
        return files;
    }
};

TEST_F(HistoryBrowserDragExportTest, TheDroppedFilesHoldThePastVersionsAndAreWrittenWhenAsked)
{
    buildHistory();
    openPage();
    showAllVersions();
    // One version before the newest: a.txt "two", e.txt "dee".
    selectVersion(slider()->middle()->maximum() - 1);
    selectFolderRows({QStringLiteral("a.txt"), QStringLiteral("e.txt")});
    const std::unique_ptr<DeferredExportMimeData> data = page->createDragMimeData();
    const std::vector<fs::path> files = localFiles(*data);
    const fs::path dragFolder = page->latestDragFolder().toUTF8();
    ASSERT_EQ(files, (std::vector<fs::path>{dragFolder / "a.txt", dragFolder / "e.txt"}));
    EXPECT_TRUE(fs::is_empty(dragFolder)); // nothing is written before the target asks

    page->continueDrag(Qt::MoveAction);
    EXPECT_EQ(TestEnvironment::readFile(files[0]), "two\n");
    EXPECT_EQ(TestEnvironment::readFile(files[1]), "dee\n");
    page->completeDrop(Qt::MoveAction);

    // With tagged versions only: as tagged.
    showTaggedOnly();
    selectFolderRows({QStringLiteral("a.txt")});
    const std::unique_ptr<DeferredExportMimeData> tagged = page->createDragMimeData();
    page->continueDrag(Qt::CopyAction);
    ASSERT_EQ(localFiles(*tagged).size(), 1u);
    EXPECT_EQ(TestEnvironment::readFile(localFiles(*tagged)[0]), "two\n");
}

TEST_F(HistoryBrowserDragExportTest, ARefusedDropWritesNothing)
{
    buildHistory();
    openPage();
    selectFolderRows({QStringLiteral("a.txt")});
    const std::unique_ptr<DeferredExportMimeData> data = page->createDragMimeData();
    ASSERT_EQ(data->urls().size(), 1);
    page->continueDrag(Qt::IgnoreAction);
    page->completeDrop(Qt::IgnoreAction);
    EXPECT_TRUE(fs::is_empty(fs::path(page->latestDragFolder().toUTF8())));
}

TEST_F(HistoryBrowserDragExportTest, NothingSelectedOffersNothing)
{
    buildHistory();
    openPage();
    const std::unique_ptr<DeferredExportMimeData> data = page->createDragMimeData();
    EXPECT_TRUE(data->urls().isEmpty());
    page->continueDrag(Qt::MoveAction);
}

// The URL offered and the file written name the same file, whatever the name holds.
TEST_F(HistoryBrowserDragExportTest, NamesWithSpacesHashesPercentsAndNonAsciiLettersSurviveTheUrl)
{
    const std::vector<std::string> names = {"Grüße #1 50%.txt", "日本 語.txt", "a%20b.txt", "x#y?.txt"};
    for (const std::string& name : names)
        TestEnvironment::writeFile(folder / name, "old " + name + "\n");
    track();
    for (const std::string& name : names)
        TestEnvironment::writeFile(folder / name, "new\n"); // on disk only: the drag gives the recorded bytes
    openPage();
    showAllVersions();
    QStringList rows;
    for (const std::string& name : names)
        rows << QString::fromStdString(name);
    selectFolderRows(rows);
    const std::unique_ptr<DeferredExportMimeData> data = page->createDragMimeData();
    const std::vector<fs::path> files = localFiles(*data);
    ASSERT_EQ(files.size(), names.size());
    page->continueDrag(Qt::MoveAction);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(files[i].filename(), names[i]);
        EXPECT_EQ(TestEnvironment::readFile(files[i]), "old " + names[i] + "\n") << names[i];
    }
}

} // namespace
