#pragma once

#include <QPoint>
#include <QTreeView>

class DragExportOwner;

// A tree view whose selected rows are dragged out as files: the owner names the files, writes
// them when the drop target asks for the data and learns how the drag ended.
class QDragableTreeView : public QTreeView {
    Q_OBJECT
public:
    QDragableTreeView(DragExportOwner& owner, QWidget* parent = nullptr);

    Qt::DropAction lastDropAction() const { return dropAction; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void continueDrag();
    void actionChanged(Qt::DropAction action);

private:
    void startDrag();

    Qt::DropAction dropAction = Qt::IgnoreAction;
    QPoint pressPosition;
    DragExportOwner& owner;
};
