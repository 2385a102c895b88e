// Past versions dragged out of the history browser's lists: the drop target is offered files
// in a new temporary folder, which the core server writes only when the target asks for them.
#include "lookglass/browser/BrowserCall.h"
#include "lookglass/browser/HistoryBrowserWidget.h"
#include "lookglass/browser/PastVersionFiles.h"
#include "lookglass/widgets/DeferredExportMimeData.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/LogTracer.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"

#include <QList>
#include <QUrl>

namespace {

constexpr const wchar_t* CONTINUE_DRAG = L"HistoryBrowserWidget::continueDrag";

} // namespace

// Offers one URL per usable selected item, each a path in a newly made temporary folder that stays
// empty until continueDrag writes it; dragItems pairs each item with its path. When the selection
// is empty, its first item has no revision, or the folder can't be made, the data goes out with no
// URLs.
std::unique_ptr<DeferredExportMimeData> HistoryBrowserWidget::createDragMimeData()
{
    auto data = std::make_unique<DeferredExportMimeData>();
    // The previous drag's items are dropped and dragExported is reset, so the coming continueDrag
    // writes this drag's files at most once.
    dragItems.clear();
    dragExported = false;
    // The items and the point in time are taken now: the files offered are the files written.
    const std::vector<SelectedItem> items = selectedItems();
    dragTaggedOnly = currentModel->showTaggedOnly();
    dragDate = currentModel->selectedDate();
    if (items.empty() || !items.front().revision)
        return data;
    const std::wstring folder = PathUtil::createTempDirectory();
    dragFolder = FileLocation(folder);
    if (folder.empty())
        return data;
    QList<QUrl> urls;
    for (const SelectedItem& item : items) {
        const std::wstring name = item.object.getPathReference().getFileName();
        // Items that cannot be acted on are left out silently; a name that fails isPlainFileName
        // is logged and left out instead of being joined to the folder path.
        if (!item.canBeActedOn())
            continue;
        if (!pastversions::isPlainFileName(name)) {
            Logger::getInstance()->errorf(L"HistoryBrowserWidget::createDragMimeData",
                                          L"Error in drag&drop: no file can be named \"%s\"", name.c_str());
            continue;
        }
        // The URL and the stored target are the same path: folder "T" and name "a.txt" give
        // "T/a.txt" for both.
        FileLocation target(dragFolder);
        target.append(L"/" + name);
        urls.append(QUrl::fromLocalFile(QString::fromStdString(target.toUTF8())));
        dragItems.push_back({item, target});
    }
    data->setUrls(urls);
    return data;
}

void HistoryBrowserWidget::continueDrag(int dropAction)
{
    const LogTracer tracer(CONTINUE_DRAG);
    // Qt::IgnoreAction means the drop was refused and nothing is written; dragExported is set
    // before the loop, so a later call for the same drag writes nothing again, even after a failed
    // item.
    if (dropAction == Qt::IgnoreAction || dragExported)
        return;
    dragExported = true;
    for (const DragItem& dragItem : dragItems) {
        // A failed item is logged and the remaining items are still written.
        if (!exportDragItem(dragItem)) {
            Logger::getInstance()->errorf(CONTINUE_DRAG, L"Error in drag&drop during export of %s to %s",
                                          dragItem.item.object.getPathReference().toString().c_str(),
                                          dragItem.target.toString().c_str());
        }
    }
}

bool HistoryBrowserWidget::exportDragItem(const DragItem& dragItem)
{
    try {
        // The values are copied into the call, so the work run through callOffUiThread reads no
        // widget members; tagged-only mode writes the item's revision, otherwise the state at the
        // drag's point in time.
        return callOffUiThread([object = dragItem.item.object, revision = dragItem.item.revision->getRevision(),
                                target = dragItem.target, taggedOnly = dragTaggedOnly, date = dragDate] {
            TrackedObjectManagerDelegate objects;
            return taggedOnly ? objects.exportRevision(object, revision, target)
                              : objects.exportByRevisionDate(object, date, target);
        });
    } catch (const CommunicationException&) {
        // A failed server call counts as a failed export, which continueDrag logs.
        return false;
    }
}

void HistoryBrowserWidget::completeDrop(Qt::DropAction)
{
    // Only traced: nothing here removes the temporary folder or its files.
    const LogTracer tracer(L"HistoryBrowserWidget::completeDrop");
}
