// The tree view that drags its selected rows out as files, and the mime data that announce the
// drop target's first request. Offscreen there is no drop target: a started drag ends at once
// with no action, which is enough to see when a drag starts and that its end is reported.
#include "lookglass/widgets/DeferredExportMimeData.h"
#include "lookglass/widgets/DragExportOwner.h"
#include "lookglass/widgets/QDragableTreeView.h"

#include "WidgetDriving.h"

#include <QStandardItemModel>
#include <QUrl>

#include <vector>

namespace {

class RecordingOwner : public DragExportOwner {
public:
    std::unique_ptr<DeferredExportMimeData> createDragMimeData() override
    {
        ++created;
        auto data = std::make_unique<DeferredExportMimeData>();
        data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/export/a.txt"))});
        return data;
    }
    void continueDrag(int dropAction) override { continued.push_back(dropAction); }
    void completeDrop(Qt::DropAction dropAction) override { completed.push_back(dropAction); }

    int created = 0;
    std::vector<int> continued;
    std::vector<Qt::DropAction> completed;
};

class DragView : public ::testing::Test {
protected:
    DragView() : view(owner)
    {
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
            rows.appendRow(new QStandardItem(QString::fromLatin1(name)));
        view.setModel(&rows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.resize(300, 200);
        chxtest::showAndExpose(view);
    }

    QPoint rowCentre(int row) { return chxtest::cellCentre(&view, row, 0); }
    void press(Qt::MouseButton button, QPoint at) { QTest::mousePress(view.viewport(), button, Qt::NoModifier, at); }
    void release(Qt::MouseButton button, QPoint at) { QTest::mouseRelease(view.viewport(), button, Qt::NoModifier, at); }
    void move(QPoint to) { QTest::mouseMove(view.viewport(), to); }

    RecordingOwner owner;
    QStandardItemModel rows;
    QDragableTreeView view;
};

TEST_F(DragView, AShortMoveStartsNoDragAndDoesNotExtendTheSelection)
{
    const QPoint start = rowCentre(0);
    press(Qt::LeftButton, start);
    move(start + QPoint(0, QApplication::startDragDistance() - 1));
    release(Qt::LeftButton, start);
    EXPECT_EQ(owner.created, 0);
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1);
}

TEST_F(DragView, AMoveWithOnlyTheRightButtonDoesNothing)
{
    press(Qt::RightButton, rowCentre(0));
    move(rowCentre(3));
    release(Qt::RightButton, rowCentre(3));
    EXPECT_EQ(owner.created, 0);
    EXPECT_TRUE(owner.completed.empty());
}

TEST_F(DragView, EachDragStartsFromItsOwnPressAndReportsItsEnd)
{
    press(Qt::LeftButton, rowCentre(0));
    move(rowCentre(2)); // far enough from the press in row 0
    release(Qt::LeftButton, rowCentre(2));
    EXPECT_EQ(owner.created, 1);
    EXPECT_EQ(owner.completed, std::vector<Qt::DropAction>{Qt::IgnoreAction});
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 1); // dragging selects nothing more

    // A short move from the second press starts nothing, though it is far from the first one.
    press(Qt::LeftButton, rowCentre(3));
    move(rowCentre(3) + QPoint(1, 0));
    EXPECT_EQ(owner.created, 1);
    move(rowCentre(1));
    release(Qt::LeftButton, rowCentre(1));
    EXPECT_EQ(owner.created, 2);
    EXPECT_EQ(owner.completed.size(), 2u);
}

TEST(DeferredExportMimeData, AnnouncesTheFirstRequestBeforeHandingOutTheData)
{
    DeferredExportMimeData data;
    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/tmp/export/a.txt"))};
    data.setUrls(files);
    std::vector<QString> events;
    QObject::connect(&data, &DeferredExportMimeData::dataRequested, [&] { events.push_back(QStringLiteral("export")); });

    EXPECT_TRUE(data.hasUrls()); // asking what is offered is no request for the data
    EXPECT_FALSE(data.wasRequested());
    const QList<QUrl> first = data.urls();
    events.push_back(QStringLiteral("returned"));
    EXPECT_EQ(first, files);
    EXPECT_EQ(data.urls(), files);
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("export"), QStringLiteral("returned")}));
    EXPECT_TRUE(data.wasRequested());
}

} // namespace
