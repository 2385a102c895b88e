/*
 * Widens a tree view's columns after each model reset and each viewport resize, never narrowing
 * them; the filter only watches and passes every event on.
 */
#include "lookglass/browser/ColumnsToContents.h"

#include <QEvent>
#include <QTreeView>

#include <algorithm>

ColumnsToContents::ColumnsToContents(QTreeView& list, std::vector<int> startWidths)
    : QObject(&list)
    , list_(list)
    , viewport_(list.viewport())
    , startWidths_(std::move(startWidths))
{
    list_.viewport()->installEventFilter(this);
    if (QAbstractItemModel* model = list_.model())
        connect(model, &QAbstractItemModel::modelReset, this, &ColumnsToContents::widen);
}

void ColumnsToContents::widen()
{
    const int limit = list_.viewport()->width() / 3;
    const QAbstractItemView& view = list_; // the tree view's own hint is not public
    for (int column = 1; column <= static_cast<int>(startWidths_.size()); ++column) {
        // Each column takes its content hint, capped at the larger of a third of the viewport and
        // its start width: a 600-pixel viewport, start width 250 and hint 300 give 250.
        const int wanted = std::min(view.sizeHintForColumn(column), std::max(limit, startWidths_[column - 1]));
        if (wanted > list_.columnWidth(column))
            list_.setColumnWidth(column, wanted);
    }
}

bool ColumnsToContents::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == viewport_)
        widen();
    return false;
}
