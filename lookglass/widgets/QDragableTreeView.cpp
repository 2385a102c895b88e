#include "lookglass/widgets/QDragableTreeView.h"

#include "lookglass/widgets/DeferredExportMimeData.h"
#include "lookglass/widgets/DragExportOwner.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>

QDragableTreeView::QDragableTreeView(DragExportOwner& owner_, QWidget* parent)
    : QTreeView(parent), owner(owner_)
{
}

void QDragableTreeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressPosition = event->position().toPoint();
    QTreeView::mousePressEvent(event);
}

void QDragableTreeView::mouseMoveEvent(QMouseEvent* event)
{
    // The view's own move handling would extend the selection by dragging; a move only drags.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    startDrag();
}

void QDragableTreeView::startDrag()
{
    std::unique_ptr<DeferredExportMimeData> mimeData = owner.createDragMimeData();
    if (!mimeData)
        return;
    // Qt deletes the drag once it has run (it is the view's child until then).
    auto* drag = new QDrag(this);
    connect(mimeData.get(), &DeferredExportMimeData::dataRequested, this, &QDragableTreeView::continueDrag);
    connect(drag, &QDrag::actionChanged, this, &QDragableTreeView::actionChanged);
    drag->setMimeData(mimeData.release());
    const Qt::DropAction result = drag->exec(Qt::MoveAction);
    owner.completeDrop(result);
}

void QDragableTreeView::continueDrag()
{
    owner.continueDrag(dropAction);
}

void QDragableTreeView::actionChanged(Qt::DropAction action)
{
    dropAction = action;
}
