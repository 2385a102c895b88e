/*
 * Declares the file history model that serves both Qt views and the history browser's
 * TreeViewModel calls. The TreeViewModel side drives loading and selection, and the Qt overrides
 * show the same shownRevisions_ as rows in reverse order.
 */
#pragma once

#include "lookglass/calls/GUIRepositoryBrowserDelegate.h"
#include "lookglass/history/TreeViewModel.h"

#include "zbcommon/RevisionTag.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"

#include <QAbstractItemModel>
#include <QPixmap>
#include <QStringList>

#include <map>
#include <vector>

// The file history list: one row per recorded version of the file, newest first.
class FileTreeViewModel : public QAbstractItemModel, public TreeViewModel {
    Q_OBJECT

public:
    // Matches the number of headers_ built in the constructor.
    static constexpr int COLUMN_COUNT = 6;
    static constexpr int TRACK_STATUS_COLUMN = 5;
    // The most revisions asked of the core server for the file's own history.
    static constexpr int MAXIMUM_REVISIONS = 9999;

    explicit FileTreeViewModel(QObject* parent = nullptr);

    // TreeViewModel
    void reload() override;
    void setPath(const std::wstring& path) override;
    void selectVersion(int index) override;
    void selectDate(std::int64_t date) override;
    std::int64_t selectedDate() const override { return selectedDate_; }
    int selectedIndex() const override { return selectedIndex_; }
    bool folderExistsAtSelection() const override;
    // Counts shown revisions only, so switching tagged-only changes it.
    int versionCount() const override { return static_cast<int>(shownRevisions_.size()); }
    int rootRowCount() const override { return rowCount(QModelIndex()); }
    const RevisionInfo* revisionOfRow(int row) const override;
    // Every row stands for the same tracked file.
    const TrackedObjectRecord* objectAtRow(int) const override { return &record_; }
    bool isDirectoryAtRow(int) const override { return false; }
    void setShowTaggedOnly(bool taggedOnly) override;
    bool showTaggedOnly() const override { return taggedOnly_; }
    int newestRevisionRead() const override { return newestRevisionRead_; }

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void fetchHistory();
    void readParentFolderHistory();
    void rebuildShownRevisions();
    void clearHistory();
    QVariant displayText(int row, int column) const;

    GUIRepositoryBrowserDelegate browser_;
    TrackedObjectManagerDelegate objects_;
    // Everything read, newest at the back; the source of shownRevisions_ on every filter change.
    std::vector<RevisionInfo> allRevisions_;
    std::vector<RevisionInfo> shownRevisions_;
    // Parallel to shownRevisions_: the 1-based position of each in allRevisions_.
    std::vector<int> versions_;
    std::vector<RevisionTag> tags_;
    std::map<int, std::size_t> tagIndex_; // revision number + 1 -> index in tags_
    bool taggedOnly_ = false;
    // Also -1 when the history came from the parent folder.
    int newestRevisionRead_ = -1;
    // An index into shownRevisions_, oldest first, not a view row.
    int selectedIndex_ = 0;
    std::int64_t selectedDate_ = 0;
    TrackedObjectRecord record_;
    // When false, the newest row carries the out-of-sync mark.
    bool inSync_ = true;
    std::wstring path_;
    QPixmap outOfSyncPixmap_;
    QStringList headers_;
};
