#pragma once

#include "lookglass/history/DirTreeViewModel.h"
#include "lookglass/history/FileTreeViewModel.h"
#include "lookglass/pages/WidgetPane.h"
#include "lookglass/widgets/DragExportOwner.h"

#include "zbcommon/ErrorData.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/RevisionInfo.h"
#include "zbcommon/TrackedObjectRecord.h"
#include "zbcommon/TrackingJob.h"

#include <QDate>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class HistoryBrowserWidgetClass;
}
class FolderComboBox;
class QDateComboBox;
class QDragableTreeView;
class QInfoFader;
class QVersionSlider;
class TreeViewModel;

// The history browser page: a tracked folder as a list of its items, or a file as a list of its
// versions, at any point of the folder's history; the selected past versions are viewed,
// restored, tagged or dragged out as files.
class HistoryBrowserWidget : public QWidget, public WidgetPane, public DragExportOwner {
    Q_OBJECT
public:
    enum PathType { FOLDER_PATH = 0, FILE_PATH = 1, DECIDE_PATH = 2 };
    // Opens a viewed copy with the desktop's program for it; a failure is shown over `boxParent`.
    using FileOpener = std::function<void(const QString& localFile, QWidget* boxParent)>;
    // Runs the tag dialog for the path; answers whether a tag was set.
    using TagDialogRunner = std::function<bool(const FileLocation& path, QWidget* parent)>;

    explicit HistoryBrowserWidget(QWidget* parent = nullptr);
    ~HistoryBrowserWidget() override;

    void refresh() override;
    // Browses to a path another program or page asked for.
    void showPath(const FileLocation& path);

    // The desktop's opener unless a test gives another.
    void setFileOpener(FileOpener opener);
    // The tag dialog unless a test gives another.
    void setTagDialogRunner(TagDialogRunner runner);
    const FileLocation& currentLocation() const { return currentPath; }
    // True when the newest point of what is shown is the one selected (or there is none).
    bool showsNewestPoint() const;

    // Following what changes elsewhere while the page is in sight (the window asks the core
    // server every few seconds). The path whose newest revision tells whether what is shown has
    // grown: the tracked folder for a folder, the file for a file, empty without either; nothing
    // at a past point the user chose, which stays as it is.
    std::optional<FileLocation> followedRevisionPath() const;
    // Given the jobs as the core server has them now and the newest revision of that path,
    // reloads only what changed: the folder box when tracked folders came or went, else the list
    // shown when the history grew or its job's state changed, at its newest point with the
    // selection kept.
    void followServerState(const std::vector<TrackingJob>& jobs, const FileLocation& revisionPath,
                           std::optional<int> newestRevision);
    // The temporary folder of the latest drag (empty before the first).
    const FileLocation& latestDragFolder() const { return dragFolder; }

    // Brings slider, labels, notice, date and time editors and the file list's current row in
    // line with the shown model.
    void updateView(bool rangeChanged);
    // True when the selected point's local date and time, to the second, are these.
    bool editorsShowSelection(QDate date, QTime time) const;

    // DragExportOwner
    std::unique_ptr<DeferredExportMimeData> createDragMimeData() override;
    void continueDrag(int dropAction) override;
    void completeDrop(Qt::DropAction dropAction) override;

private slots:
    void browseToAppendingHistory(const QString& path, bool forceUpdate = false, PathType pathType = DECIDE_PATH);
    void browseUp();
    void browseBack();
    void browseForward();
    void browseToSelected();
    void selectVersion(int idx);
    void selectDateTime();
    void selectFileVersion(const QModelIndex& rowCol);
    void setActionUiControls();
    void selectNextVersion();
    void selectPreviousVersion();
    void viewHistory();
    void openTrackedObject(const QModelIndex& index);
    void viewTrackedObject();
    void restoreTrackedObject();
    void tag();
    void setShowTaggedOnly(int state);

private:
    // One selected row, copied out of the model: the model can be reloaded and freed while a
    // modal box or a worker call runs its own event loop.
    struct SelectedItem {
        int row = -1;
        TrackedObjectRecord object;
        std::optional<RevisionInfo> revision;
        bool presentAtSelection = false;
        bool directory = false;

        bool canBeActedOn() const { return object.isValid() && revision && presentAtSelection; }
    };
    // What a drag offers: the item and the file the drop target is promised.
    struct DragItem {
        SelectedItem item;
        FileLocation target;
    };

    void setUpForm();
    void setUpLists();
    void connectSignals();
    QDragableTreeView* replaceByDragableView(QWidget* placeholder);
    void showSelectionInEditors();
    void showSelectionInFileList();

    // Selection
    std::vector<int> selectedRows() const;
    int firstSelectedRow() const;
    std::vector<SelectedItem> selectedItems() const;
    std::optional<SelectedItem> selectedItem() const;
    SelectedItem itemAtRow(int row) const;
    bool rowPresentAtSelection(int row) const;
    int rowOfObject(const TrackedObjectRecord& object) const;

    // Navigation
    void browseTo(const FileLocation& location, PathType pathType);
    bool isFolderPath(const FileLocation& location, std::int64_t date);
    void fillFolderComboBox();
    void updateBreadcrumb();
    int currentFolderLevel() const;
    void removeFolderLevels(int level);
    void insertPathChain(int trackedIndex);
    void updateBackForward();
    void showEmptyHistory();
    bool isInTrackedFolder(const FileLocation& path) const;

    // Following
    bool trackedFoldersDiffer(const std::vector<TrackingJob>& jobs) const;
    bool shownJobStateDiffers(const std::vector<TrackingJob>& jobs) const;
    void reloadAtNewestPoint();
    void selectFolderObjects(const std::vector<TrackedObjectRecord>& objects);

    // Actions
    void setCommandButtons(bool view, bool restore, bool tagging, bool history);
    bool isClearlyInSync(const TrackedObjectRecord& object);
    bool askRestoreOutOfSync(const SelectedItem& item);
    // Restores one item; true when the history changed (restored, or restored in part).
    bool restoreItem(const SelectedItem& item, bool taggedOnly, std::int64_t date);
    void showRestoredInPart(const SelectedItem& item, const ErrorData& why);
    bool isCurrentStateSelected(const TrackedObjectRecord& object, const RevisionInfo& revision);
    std::optional<RevisionInfo> newestChangeOf(const TrackedObjectRecord& object);
    void openViewedCopy(const FileLocation& copy);
    void showOperationFailed();

    // Drag export
    bool exportDragItem(const DragItem& dragItem);

    std::unique_ptr<Ui::HistoryBrowserWidgetClass> form;
    std::vector<TrackingJob> trackedFolders;
    FileLocation currentPath;
    DirTreeViewModel folderModel;
    QSortFilterProxyModel folderProxy;
    FileTreeViewModel fileModel;
    TreeViewModel* currentModel = &folderModel;
    int showingFile = 0;
    QIcon fileIcon;
    QIcon folderIcon;
    FolderComboBox* folderBox = nullptr;
    QDateComboBox* dateBox = nullptr;
    QVersionSlider* versionSlider = nullptr;
    QInfoFader* notice = nullptr;
    QDragableTreeView* fileList = nullptr;
    QDragableTreeView* folderList = nullptr;
    bool updating = false;
    FileLocation dragFolder;
    std::vector<DragItem> dragItems;
    bool dragExported = false;
    bool dragTaggedOnly = false;
    std::int64_t dragDate = 0;
    QStringList browseList;
    qsizetype browsePosition = 0;
    QTimer deferTimer;
    FileOpener fileOpener;
    TagDialogRunner tagDialogRunner;
};
