// The history browser's commands on the selected items: view, restore and tag, and the
// selection they share with the navigation and the drag export.
#include "lookglass/browser/BrowserCall.h"
#include "lookglass/browser/HistoryBrowserWidget.h"
#include "lookglass/browser/PastVersionFiles.h"
#include "lookglass/dialogs/FailureBoxes.h"
#include "lookglass/history/FileTypeIconHelper.h"
#include "lookglass/widgets/QDragableTreeView.h"

#include "ui_HistoryBrowserWidget.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/LogTracer.h"
#include "zbcommon/Logger.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"

#include <QBuffer>
#include <QByteArray>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {

// Up to this many of an item's newest revisions are read to find its newest change beyond tags.
constexpr int NEWEST_REVISIONS_READ = 16;

} // namespace

std::vector<int> HistoryBrowserWidget::selectedRows() const
{
    std::vector<int> rows;
    if (showingFile) {
        for (const QModelIndex& index : fileList->selectionModel()->selectedRows(0))
            rows.push_back(index.row());
        return rows;
    }
    for (const QModelIndex& index : folderList->selectionModel()->selectedRows(0))
        rows.push_back(folderProxy.mapToSource(index).row());
    return rows;
}

int HistoryBrowserWidget::firstSelectedRow() const
{
    const std::vector<int> rows = selectedRows();
    return rows.empty() ? -1 : rows.front();
}

HistoryBrowserWidget::SelectedItem HistoryBrowserWidget::itemAtRow(int row) const
{
    SelectedItem item;
    item.row = row;
    if (const TrackedObjectRecord* object = currentModel->objectAtRow(row))
        item.object = *object;
    if (const RevisionInfo* revision = currentModel->revisionOfRow(row))
        item.revision = *revision;
    item.presentAtSelection = rowPresentAtSelection(row);
    item.directory = currentModel->isDirectoryAtRow(row);
    return item;
}

// A row whose item is absent at the selected point (never there, or deleted, whose state still
// carries the deleting revision) cannot be selected in its list.
bool HistoryBrowserWidget::rowPresentAtSelection(int row) const
{
    const QAbstractItemModel& model = showingFile ? static_cast<const QAbstractItemModel&>(fileModel)
                                                  : static_cast<const QAbstractItemModel&>(folderModel);
    return (model.flags(model.index(row, 1)) & Qt::ItemIsSelectable) != 0;
}

std::vector<HistoryBrowserWidget::SelectedItem> HistoryBrowserWidget::selectedItems() const
{
    std::vector<SelectedItem> items;
    for (int row : selectedRows())
        items.push_back(itemAtRow(row));
    return items;
}

std::optional<HistoryBrowserWidget::SelectedItem> HistoryBrowserWidget::selectedItem() const
{
    const int row = firstSelectedRow();
    if (row < 0)
        return std::nullopt;
    return itemAtRow(row);
}

int HistoryBrowserWidget::rowOfObject(const TrackedObjectRecord& object) const
{
    for (int row = 0; row < currentModel->rootRowCount(); ++row) {
        const TrackedObjectRecord* candidate = currentModel->objectAtRow(row);
        if (candidate && candidate->getPathReference() == object.getPathReference())
            return row;
    }
    return -1;
}

void HistoryBrowserWidget::setActionUiControls()
{
    const std::vector<SelectedItem> items = selectedItems();
    const bool usable = !items.empty() && std::all_of(items.begin(), items.end(), [](const SelectedItem& item) {
        return item.canBeActedOn();
    });
    if (!usable)
        setCommandButtons(false, false, false, false);
    else if (items.size() == 1)
        setCommandButtons(true, true, true, !showingFile);
    else
        setCommandButtons(false, true, false, false);
}

void HistoryBrowserWidget::setCommandButtons(bool view, bool restore, bool tagging, bool history)
{
    form->viewButton->setEnabled(view);
    form->restoreButton->setEnabled(restore);
    form->tagButton->setEnabled(tagging);
    form->historyButton->setEnabled(history);
}

void HistoryBrowserWidget::showOperationFailed() { ::showOperationFailed(this); }

void HistoryBrowserWidget::viewTrackedObject()
{
    const std::optional<SelectedItem> item = selectedItem();
    if (!item || !item->canBeActedOn())
        return;
    try {
        const FileLocation copy = callOffUiThread([object = item->object, revision = item->revision->getRevision(),
                                                   taggedOnly = currentModel->showTaggedOnly(),
                                                   date = currentModel->selectedDate()] {
            TrackedObjectManagerDelegate objects;
            return taggedOnly ? objects.view(object, revision) : objects.viewByRevisionDate(object, date);
        });
        if (copy.isEmpty())
            showOperationFailed();
        else
            openViewedCopy(copy);
    } catch (const CommunicationException&) {
        showOperationFailed();
    }
}

// The copy's path comes from the core server: only a file it wrote into a view folder of its
// own is handed to the desktop's opener.
void HistoryBrowserWidget::openViewedCopy(const FileLocation& copy)
{
    if (!pastversions::isViewCopyToOpen(std::filesystem::path(copy.toUTF8()))) {
        Logger::getInstance()->errorf(L"HistoryBrowserWidget::viewTrackedObject",
                                      L"Not opening %s: not a file in a view folder", copy.toString().c_str());
        showOperationFailed();
        return;
    }
    fileOpener(QString::fromStdString(copy.toUTF8()), this);
}

void HistoryBrowserWidget::restoreTrackedObject()
{
    const LogTracer tracer(L"HistoryBrowserWidget::restoreTrackedObject");
    // Copies, taken before any box runs its own event loop: a reload meanwhile frees the model's
    // objects and revisions.
    const std::vector<SelectedItem> items = selectedItems();
    const bool taggedOnly = currentModel->showTaggedOnly();
    const std::int64_t date = currentModel->selectedDate();
    int restored = 0;
    for (const SelectedItem& item : items) {
        if (!item.canBeActedOn())
            continue;
        try {
            if (!isClearlyInSync(item.object) && !askRestoreOutOfSync(item))
                continue;
            if (restoreItem(item, taggedOnly, date))
                ++restored;
        } catch (const CommunicationException&) {
            showOperationFailed();
        }
    }
    if (restored > 0) {
        currentModel->reload();
        currentModel->selectVersion(currentModel->versionCount() - 1);
        updateView(true);
        setActionUiControls();
    }
}

bool HistoryBrowserWidget::restoreItem(const SelectedItem& item, bool taggedOnly, std::int64_t date)
{
    const auto [done, why] = callOffUiThread([object = item.object, revision = item.revision->getRevision(),
                                              taggedOnly, date] {
        TrackedObjectManagerDelegate objects;
        ErrorData reason;
        const bool restored = taggedOnly ? objects.restore(object, revision, &reason)
                                         : objects.restoreByRevisionDate(object, date, &reason);
        return std::pair{restored, reason};
    });
    if (done)
        return true;
    if (why.code == ErrorData::restoredInPart) {
        showRestoredInPart(item, why);
        return true;
    }
    if (why.message.empty())
        showOperationFailed();
    else
        ::showOperationFailed(this, QString::fromStdWString(why.message));
    return false;
}

// The core server's text names the item left as it was and why; what was restored is recorded.
void HistoryBrowserWidget::showRestoredInPart(const SelectedItem& item, const ErrorData& why)
{
    const QString name = QString::fromStdWString(item.object.getPathReference().getFileName());
    showPlainWarning(this, tr("The folder \"%1\" was restored only in part.").arg(name) + QStringLiteral("\n")
                               + QString::fromStdWString(why.message) + QStringLiteral("\n")
                               + tr("What was restored is now the newest version of the folder."));
}

// Only a plain "in sync" answer spares the question: a server that cannot tell may be looking
// at local changes the restore would overwrite.
bool HistoryBrowserWidget::isClearlyInSync(const TrackedObjectRecord& object)
{
    return callOffUiThread([object] {
        TrackedObjectManagerDelegate objects;
        bool inSync = true;
        const ErrorData answer = objects.isInSync(object, inSync);
        return answer.code == 0 && inSync;
    });
}

namespace {

// The item's type icon inside the question's rich text, as the lists show it: a folder's for a
// folder. The text holds the image itself, so nothing has to be registered with the box.
QString typeIconImage(const std::wstring& fileName, bool directory)
{
    FileTypeIconHelper icons;
    const QPixmap pixmap = directory ? icons.folderPixmap() : icons.pixmapFor(FileTypeIconHelper::describeFileName(fileName));
    QByteArray png;
    QBuffer buffer(&png);
    if (pixmap.isNull() || !buffer.open(QIODevice::WriteOnly) || !pixmap.save(&buffer, "PNG"))
        return QString();
    return QStringLiteral("<img src=\"data:image/png;base64,") + QString::fromLatin1(png.toBase64())
        + QStringLiteral("\"> ");
}

} // namespace

bool HistoryBrowserWidget::askRestoreOutOfSync(const SelectedItem& item)
{
    const QString kind = item.directory ? tr("folder") : tr("file");
    const std::wstring fileName = item.object.getPathReference().getFileName();
    const QString name = QString::fromStdWString(fileName);
    QMessageBox box(QMessageBox::Warning, tr("Chronodex"), QString(), QMessageBox::NoButton, this,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setTextFormat(Qt::RichText);
    box.setText(tr("The following ") + kind + tr(" is not in sync with the repository:") + QStringLiteral("<p><b>")
                + typeIconImage(fileName, item.directory) + name.toHtmlEscaped() + QStringLiteral("</b></p><p>")
                + tr("By restoring it you will loose the current version.") + QStringLiteral("<br/>")
                + tr("Do you want to restore or skip this ") + kind + QStringLiteral("?</p>"));
    QPushButton* restore = box.addButton(tr("Restore"), QMessageBox::AcceptRole);
    box.addButton(tr("Skip"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == restore;
}

void HistoryBrowserWidget::tag()
{
    const std::optional<SelectedItem> item = selectedItem();
    if (!item || !item->canBeActedOn())
        return;
    // In the file list every row is the file itself.
    const TrackedObjectRecord object = item->object;
    bool current = false;
    try {
        current = isCurrentStateSelected(object, *item->revision);
    } catch (const CommunicationException&) {
        showOperationFailed();
        return;
    }
    if (!current) {
        QMessageBox::warning(this, QObject::tr("Chronodex"),
                             tr("You can only tag the latest version of a file or directory.\n"
                                "It is not possible to tag past versions."),
                             QMessageBox::Cancel);
        return;
    }
    if (tagDialogRunner(object.getPath(), this))
        browseTo(currentPath, DECIDE_PATH);
}

// A tag always names the item's current state, so the selection must be that state. The last
// point of a folder's list is the current state when all versions are shown; with tagged
// versions only it is the last tagged point, which is the current state only when nothing in
// the item changed since. Otherwise the selected version is the current state when no change
// came after it.
bool HistoryBrowserWidget::isCurrentStateSelected(const TrackedObjectRecord& object, const RevisionInfo& revision)
{
    const bool folder = isFolderPath(object.getPath(), revision.getDate());
    if (folder && currentModel->selectedIndex() + 1 != currentModel->versionCount())
        return false;
    if (folder && !currentModel->showTaggedOnly())
        return true;
    const std::optional<RevisionInfo> newest = newestChangeOf(object);
    if (!newest)
        return false;
    return newest->getRevision() <= revision.getRevision();
}

// The newest revision that changed the item, tags (which change no content) passed over.
std::optional<RevisionInfo> HistoryBrowserWidget::newestChangeOf(const TrackedObjectRecord& object)
{
    const std::vector<RevisionInfo> revisions = callOffUiThread([object] {
        RepositoryBrowserDelegate browser;
        std::vector<RevisionInfo> list;
        browser.getRevisionInfo(object, NEWEST_REVISIONS_READ, list);
        return list;
    });
    const auto change = std::find_if(revisions.begin(), revisions.end(),
                                     [](const RevisionInfo& info) { return !info.isTagRevision(); });
    if (change == revisions.end())
        return std::nullopt;
    return *change;
}
