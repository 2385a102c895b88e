/*
 * Declares the folder history table model, which serves both the Qt item-view interface and the
 * TreeViewModel interface over one HistoryModel. The selection is an index into the history's
 * points plus a date, index -1 meaning before the first point. The column constants fix where
 * Name, Date and Track Status sit among the seven columns.
 */
#pragma once

#include "lookglass/history/FileTypeIconHelper.h"
#include "lookglass/history/HistoryModel.h"
#include "lookglass/history/TreeViewModel.h"

#include <QAbstractItemModel>
#include <QPixmap>
#include <QStringList>

#include <memory>
#include <set>
#include <vector>

// The folder history list: one row per direct child that ever existed in the folder, shown as
// it was at the selected point; children that did not exist then are greyed.
class DirTreeViewModel : public QAbstractItemModel, public TreeViewModel {
    Q_OBJECT

public:
    // Must match the number of header texts set in the constructor.
    static constexpr int COLUMN_COUNT = 7;
    static constexpr int NAME_COLUMN = 1;
    // Folder rows show the selected date in this column, so every selection change refreshes it.
    static constexpr int DATE_COLUMN = 4;
    static constexpr int TRACK_STATUS_COLUMN = 6;
    // A selection that moves further than this refreshes the whole table in one notice.
    static constexpr int ROW_BY_ROW_LIMIT = 50;

    explicit DirTreeViewModel(QObject* parent = nullptr);
    ~DirTreeViewModel() override;

    // TreeViewModel
    void reload() override;
    void setPath(const std::wstring& path) override;
    void selectVersion(int index) override;
    // The interface call never forces: an unchanged date does nothing.
    void selectDate(std::int64_t date) override { selectDate(date, false); }
    std::int64_t selectedDate() const override { return selectedDate_; }
    int selectedIndex() const override { return selectedIndex_; }
    bool folderExistsAtSelection() const override;
    bool isRecordingStopped() const { return history_->isRecordingStopped(); }
    int versionCount() const override;
    int rootRowCount() const override { return rowCount(QModelIndex()); }
    const RevisionInfo* revisionOfRow(int row) const override;
    const TrackedObjectRecord* objectAtRow(int row) const override;
    bool isDirectoryAtRow(int row) const override;
    void setShowTaggedOnly(bool taggedOnly) override;
    bool showTaggedOnly() const override { return taggedOnly_; }
    int newestRevisionRead() const override { return history_->newestRevisionRead(); }

    // Back to no folder.
    void clear();
    // With force, an unchanged date is mapped again onto the current points.
    void selectDate(std::int64_t date, bool force);
    const HistoryModel& historyModel() const { return *history_; }
    // True while a load or a clear is under way; queries then report no rows and no points.
    bool isReloading() const { return reloading_; }

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void resetWhole();
    void installHistory(std::unique_ptr<HistoryModel> history, const std::vector<FileTypeDescription>& types);
    bool isPresent(const ItemState& state) const;
    QVariant displayText(int row, int column, const ItemState& state, bool present) const;
    void notifyChangedRows(int from, int to);

    std::unique_ptr<HistoryModel> history_;
    // Set for the whole of a load; makes rowCount, versionCount, data, flags and revisionOfRow
    // answer as empty.
    bool reloading_ = false;
    // A reload asked for during a load; reload runs one more pass while it is set.
    bool reloadPending_ = false;
    bool taggedOnly_ = false;
    std::wstring path_;
    QStringList headers_;
    // Index into the history's points, -1 before the first; selectedDate_ may lie between two
    // point dates.
    int selectedIndex_ = 0;
    std::int64_t selectedDate_ = 0;
    FileTypeIconHelper iconHelper_;
    QPixmap outOfSyncPixmap_;
    // icons_, typeNames_ and directoryRows_ are indexed by row and filled from the loader's type
    // list.
    std::vector<QPixmap> icons_;
    std::vector<QString> typeNames_;
    std::set<int> directoryRows_;
};
