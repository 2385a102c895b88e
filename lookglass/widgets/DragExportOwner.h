#pragma once

#include <Qt>

#include <memory>

class DeferredExportMimeData;

// What a QDragableTreeView needs of the page that shows it: the data of a drag of the
// selected rows, the moment the drop target asks for it, and the end of the drag.
class DragExportOwner {
public:
    virtual ~DragExportOwner() = default;

    // Names the files the export will write; they need not exist yet.
    virtual std::unique_ptr<DeferredExportMimeData> createDragMimeData() = 0;
    // The drop target asked for the data: write the files now (nothing when dropAction is 0).
    virtual void continueDrag(int dropAction) = 0;
    virtual void completeDrop(Qt::DropAction dropAction) = 0;
};
