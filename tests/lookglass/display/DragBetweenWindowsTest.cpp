// A drag out of the history list onto another window on a real X display: the export runs when
// the drop target first asks for the data, before it gets any; Escape ends a drag with no action.
#include "lookglass/widgets/DeferredExportMimeData.h"
#include "lookglass/widgets/DragExportOwner.h"
#include "lookglass/widgets/QDragableTreeView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Upper bound for every wait in these tests: 30 seconds, so a slow X display fails a check instead
// of hanging.
constexpr int waitMilliseconds = 30000;

// The owner's callbacks and the target's drop both append here. It is a global that outlives each
// test, so the fixture clears it before each run.
std::vector<QString> events; // what happened, in order, across owner and target

class ExportingOwner : public DragExportOwner {
public:
    std::unique_ptr<DeferredExportMimeData> createDragMimeData() override
    {
        auto data = std::make_unique<DeferredExportMimeData>();
        // The target only reads the URL's file name, never the file, so this path need not exist.
        data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/export/letter.odt"))});
        return data;
    }
    // The action is recorded as a number; Qt::MoveAction is 2, which the first test expects as
    // "export 2".
    void continueDrag(int dropAction) override { events.push_back(QStringLiteral("export %1").arg(dropAction)); }
    void completeDrop(Qt::DropAction dropAction) override
    {
        events.push_back(QStringLiteral("completed %1").arg(int(dropAction)));
    }
};

class DropTarget : public QWidget {
public:
    DropTarget() { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        const QList<QUrl> urls = event->mimeData()->urls();
        // Only the first URL's file name is recorded; an empty URL list records just "read ".
        events.push_back(QStringLiteral("read ") + (urls.isEmpty() ? QString() : urls.first().fileName()));
        event->acceptProposedAction();
    }
};

class DragBetweenWindows : public ::testing::Test {
protected:
    // The owner must be declared before the view, because members are built in declaration order
    // and the view is given the owner here.
    DragBetweenWindows() : view(owner)
    {
        events.clear();
        for (const char* name : {"letter.odt", "notes.txt", "photo.jpg"})
            rows.appendRow(new QStandardItem(QString::fromLatin1(name)));
        view.setModel(&rows);
        view.setGeometry(0, 0, 300, 200);
        // The two windows do not overlap (0–300 and 400–700), so a move in the target's window
        // lands only on the target.
        target.setGeometry(400, 0, 300, 200);
        view.show();
        target.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&target));
    }

    QPoint rowInWindow(int row) const
    {
        // The point is mapped from viewport to window coordinates, because the mouse events are
        // sent to the window handle.
        return view.viewport()->mapTo(&view, view.visualRect(rows.index(row, 0)).center());
    }

    // Starts a drag of row 0 and runs `during` inside the drag's own loop.
    void drag(const std::function<void()>& during)
    {
        QTest::mousePress(view.windowHandle(), Qt::LeftButton, Qt::NoModifier, rowInWindow(0));
        bool ran = false;
        // This timer is queued before the move that starts the drag, so it fires inside the drag's
        // own event loop.
        QTimer::singleShot(0, &view, [&] {
            during();
            ran = true;
        });
        // Moving from row 0 to row 2 starts the drag; this call returns only once the drag has
        // ended.
        QTest::mouseMove(view.windowHandle(), rowInWindow(2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, waitMilliseconds));
    }

    ExportingOwner owner;
    QStandardItemModel rows;
    QDragableTreeView view;
    DropTarget target;
};

TEST_F(DragBetweenWindows, TheExportRunsWhenTheTargetAsksAndBeforeItReads)
{
    drag([&] {
        QTest::mouseMove(target.windowHandle(), QPoint(150, 100));
        QTest::mouseMove(target.windowHandle(), QPoint(152, 102));
        // MoveAction shows that the target accepted the proposed action while hovering.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.lastDropAction() == Qt::MoveAction; }, waitMilliseconds));
        EXPECT_TRUE(events.empty()); // nothing is written while the drag only hovers
        QTest::mouseRelease(target.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(152, 102));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() >= 3; }, waitMilliseconds));
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("export 2"), QStringLiteral("read letter.odt"),
                                            QStringLiteral("completed 2")}));
}

TEST_F(DragBetweenWindows, EscapeEndsTheDragWithNoActionAndStillReportsItsEnd)
{
    drag([&] {
        QTest::mouseMove(target.windowHandle(), QPoint(150, 100));
        QTest::keyClick(target.windowHandle(), Qt::Key_Escape);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, waitMilliseconds));
    // 0 is Qt::IgnoreAction: no export and no read, only the end of the drag.
    EXPECT_EQ(events, std::vector<QString>{QStringLiteral("completed 0")});
}

} // namespace
