/*
 * Presents a folder's history as a flat Qt table whose rows are the history model's items and
 * whose cells show each item's state at the selected point. reload swaps in a new HistoryModel
 * built by a loader thread, rebuilds the per-row icons, type names and folder rows, then selects
 * the newest point. selectVersion and selectDate move the selection and tell views which rows
 * changed. While reloading_ is set, every query answers as if there were no rows or points, so
 * views never read a model that is half replaced.
 */
#include "lookglass/history/DirTreeViewModel.h"

#include "lookglass/history/EmptyHistoryModel.h"
#include "lookglass/history/EntryAction.h"
#include "lookglass/history/HistoryLoaderThread.h"

#include "zbcommon/TimeUtil.h"

#include <QColor>

#include <cstdlib>

namespace {

// Placing the before-first selection this far before point 0 keeps its date below dateAt(0), so
// selectDate maps it back to index -1.
constexpr std::int64_t BEFORE_FIRST_POINT_SECONDS = 60;

// Formats a point or revision date for the Date column.
QString dateText(std::int64_t date) { return QString::fromStdWString(TimeUtil::getRevisionDateTimeString(date)); }

} // namespace

// history_ starts as an EmptyHistoryModel and is only ever replaced by a non-null model, so every
// query works before the first setPath; the seven header texts line up with COLUMN_COUNT and the
// column constants.
DirTreeViewModel::DirTreeViewModel(QObject* parent)
    : QAbstractItemModel(parent)
    , history_(std::make_unique<EmptyHistoryModel>())
    , taggedOnly_(taggedOnlyDefault())
    , headers_({tr("index"), tr("Name"), tr("Type"), tr("Tag"), tr("Date"), tr("Version"), tr("Track Status")})
    , outOfSyncPixmap_(QStringLiteral(":/images/logo_red.png"))
{
}

DirTreeViewModel::~DirTreeViewModel() = default;

// A reset with no change in between: attached views drop everything and ask again.
void DirTreeViewModel::resetWhole()
{
    beginResetModel();
    endResetModel();
}

void DirTreeViewModel::setPath(const std::wstring& path)
{
    path_ = path;
    reload();
}

void DirTreeViewModel::reload()
{
    if (reloading_) {
        // An event handled while the history loads asked again: load once more afterwards.
        reloadPending_ = true;
        return;
    }
    // Each pass resets views into the reloading state (no rows, no versions), builds the history
    // for path_ in the current tagged-only mode, falls back to an empty model when the loader
    // gives none, and selects the newest point before the final reset shows the rows.
    do {
        reloadPending_ = false;
        beginResetModel();
        reloading_ = true;
        endResetModel();

        HistoryLoaderThread loader;
        loader.path = path_;
        loader.taggedOnly = taggedOnly_;
        HubworksCallerThread::runWithIndicator(loader);
        if (loader.model)
            installHistory(std::move(loader.model), loader.itemTypes);
        else
            installHistory(std::make_unique<EmptyHistoryModel>(), {});

        const int count = history_->count();
        if (count == 0) {
            // A folder without points shows nothing of the folder shown before.
            selectedIndex_ = 0;
            selectedDate_ = 0;
        }
        // reloading_ is still set, so selectVersion neither skips an index equal to the old
        // selection nor emits row notices; the final resetWhole covers them. Example: 5 points
        // gives index 4, which selects the last point and dates the selection now. With no points
        // selectVersion returns at once, leaving the 0 / 0 set above.
        selectVersion(count - 1 > 0 ? count - 1 : 0);
        reloading_ = false;
        resetWhole();
    } while (reloadPending_);
}

// The type list is indexed by row: entry i gives row i its icon, its type name and, for folders, a
// place in directoryRows_. The new history is switched to this model's tagged-only mode so both
// agree.
void DirTreeViewModel::installHistory(std::unique_ptr<HistoryModel> history,
                                      const std::vector<FileTypeDescription>& types)
{
    history_ = std::move(history);
    history_->setTaggedOnly(taggedOnly_);
    icons_.clear();
    typeNames_.clear();
    directoryRows_.clear();
    for (std::size_t i = 0; i < types.size(); ++i) {
        icons_.push_back(iconHelper_.pixmapFor(types[i]));
        typeNames_.push_back(QString::fromStdWString(types[i].typeName));
        if (types[i].isFolder)
            directoryRows_.insert(static_cast<int>(i));
    }
}

// Drops the history and the path and returns the selection to index 0, date 0; nothing is loaded.
void DirTreeViewModel::clear()
{
    reloading_ = true;
    history_ = std::make_unique<EmptyHistoryModel>();
    icons_.clear();
    typeNames_.clear();
    directoryRows_.clear();
    path_.clear();
    selectedIndex_ = 0;
    selectedDate_ = 0;
    reloading_ = false;
    resetWhole();
}

// Maps a date to the last point dated at or before it, or to -1 when the date precedes point 0 or
// there are no points. Example with point dates 100, 200, 300: date 250 stops at k = 2 and selects
// 1; 50 selects -1; 300 or later selects 2. The date is kept as given, not moved to the point's
// date, and the whole view is reset.
void DirTreeViewModel::selectDate(std::int64_t date, bool force)
{
    if (!force && date == selectedDate_)
        return;
    const int count = versionCount();
    int selected = -1;
    if (count == 0 || date < history_->dateAt(0)) {
        selected = -1;
    } else if (date >= history_->dateAt(count - 1)) {
        selected = count - 1;
    } else {
        for (int k = 0; k < count; ++k) {
            if (history_->dateAt(k) > date) {
                selected = k - 1;
                break;
            }
        }
    }
    selectedIndex_ = selected;
    selectedDate_ = date;
    resetWhole();
}

void DirTreeViewModel::selectVersion(int index)
{
    const int count = history_->count();
    // An unchanged index is skipped unless reloading, when the new history may give the same index
    // to a different point.
    if (count == 0 || (index == selectedIndex_ && !reloading_))
        return;
    // At or past the last index the selection clamps to the newest point and is dated now; a
    // negative index selects before the first point. Both reset the whole view.
    if (index >= count - 1) {
        selectedIndex_ = count - 1;
        selectedDate_ = TimeUtil::now();
        resetWhole();
        return;
    }
    if (index < 0) {
        selectedIndex_ = -1;
        selectedDate_ = history_->dateAt(0) - BEFORE_FIRST_POINT_SECONDS;
        resetWhole();
        return;
    }
    // previous may be -1 or the old last index; changedItems clamps the lower end, so the rows
    // between the two points are found either way.
    const int previous = selectedIndex_;
    selectedIndex_ = index;
    selectedDate_ = history_->dateAt(index);
    if (!reloading_)
        notifyChangedRows(previous, index);
}

// Beyond ROW_BY_ROW_LIMIT points one notice covers the whole table from the Name column on;
// otherwise each row the history reports changed between the two points is refreshed. Folder rows
// always get their Date cell refreshed, since it shows the selected date, which moves with every
// selection.
void DirTreeViewModel::notifyChangedRows(int from, int to)
{
    const int rows = rowCount();
    if (rows == 0)
        return;
    if (std::abs(to - from) > ROW_BY_ROW_LIMIT) {
        emit dataChanged(index(0, NAME_COLUMN), index(rows - 1, COLUMN_COUNT - 1));
        return;
    }
    for (const int row : history_->changedItems(from, to))
        emit dataChanged(index(row, NAME_COLUMN), index(row, COLUMN_COUNT - 1));
    for (const int row : directoryRows_)
        emit dataChanged(index(row, DATE_COLUMN), index(row, DATE_COLUMN));
}

// The history rebuilds its points for the new mode, so old indexes no longer name the same points;
// forcing selectDate with the kept date finds the matching point in the new time line.
void DirTreeViewModel::setShowTaggedOnly(bool taggedOnly)
{
    if (taggedOnly == taggedOnly_)
        return;
    taggedOnly_ = taggedOnly;
    history_->setTaggedOnly(taggedOnly);
    selectDate(selectedDate_, true);
}

bool DirTreeViewModel::folderExistsAtSelection() const { return history_->folderExistsAt(selectedIndex_); }

// Zero while reloading, so date lookups and flags see no points.
int DirTreeViewModel::versionCount() const { return reloading_ ? 0 : history_->count(); }

// Null while reloading or for a row outside the state list at the selection.
const RevisionInfo* DirTreeViewModel::revisionOfRow(int row) const
{
    if (reloading_)
        return nullptr;
    const auto& states = history_->itemStatesAt(selectedIndex_);
    if (row < 0 || row >= static_cast<int>(states.size()))
        return nullptr;
    return states[static_cast<std::size_t>(row)].revision;
}

const TrackedObjectRecord* DirTreeViewModel::objectAtRow(int row) const
{
    if (reloading_ || row < 0 || row >= static_cast<int>(history_->items().size()))
        return nullptr;
    return &history_->items()[static_cast<std::size_t>(row)].object;
}

bool DirTreeViewModel::isDirectoryAtRow(int row) const { return directoryRows_.contains(row); }

// Every valid index is created without a parent or an internal pointer: the table is flat.
QModelIndex DirTreeViewModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex DirTreeViewModel::parent(const QModelIndex&) const { return {}; }

// Only the invisible root has children; each item ever seen in the folder is a row, present at the
// selection or not.
int DirTreeViewModel::rowCount(const QModelIndex& parent) const
{
    if (reloading_ || parent.isValid())
        return 0;
    return static_cast<int>(history_->items().size());
}

int DirTreeViewModel::columnCount(const QModelIndex&) const { return COLUMN_COUNT; }

QVariant DirTreeViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= headers_.size())
        return {};
    return headers_[section];
}

// Present means the state at the selection has a revision and that revision's entry did not delete
// the item.
bool DirTreeViewModel::isPresent(const ItemState& state) const
{
    return state.hasRevision() && state.entryAction() != ACTION_DELETED;
}

// Only items present at the selection can be selected or dragged; absent rows stay enabled so they
// still draw, greyed by data.
Qt::ItemFlags DirTreeViewModel::flags(const QModelIndex& index) const
{
    if (!reloading_ && versionCount() >= 1 && index.isValid()) {
        const auto& states = history_->itemStatesAt(selectedIndex_);
        if (index.row() < static_cast<int>(states.size()) && isPresent(states[static_cast<std::size_t>(index.row())]))
            return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled;
}

// Display text comes from displayText; the Name cell gets the row's type icon and a grey colour
// when absent; the Track Status cell gets the out-of-sync image.
QVariant DirTreeViewModel::data(const QModelIndex& index, int role) const
{
    if (reloading_ || !index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    const auto& states = history_->itemStatesAt(selectedIndex_);
    if (row < 0 || row >= static_cast<int>(states.size()))
        return {};
    const ItemState& state = states[static_cast<std::size_t>(row)];
    const bool present = isPresent(state);
    const HistoryItem& item = history_->items()[static_cast<std::size_t>(row)];
    switch (role) {
    case Qt::DisplayRole:
        return displayText(row, column, state, present);
    case Qt::DecorationRole:
        if (column == NAME_COLUMN && row < static_cast<int>(icons_.size()))
            return icons_[static_cast<std::size_t>(row)];
        if (column == TRACK_STATUS_COLUMN && item.syncState == HistoryItem::OUT_OF_SYNC)
            return outOfSyncPixmap_;
        return {};
    case Qt::ForegroundRole:
        if (column == NAME_COLUMN && !present)
            return QColor(128, 128, 128, 255);
        return {};
    default:
        return {};
    }
}

// Absent items show only their name. A present folder shows the selected date rather than a
// revision date and no version; a file shows its revision's date and its version number. Column 0
// shows nothing.
QVariant DirTreeViewModel::displayText(int row, int column, const ItemState& state, bool present) const
{
    const HistoryItem& item = history_->items()[static_cast<std::size_t>(row)];
    if (column == TRACK_STATUS_COLUMN)
        return item.syncState == HistoryItem::OUT_OF_SYNC ? QVariant(tr("out of sync")) : QVariant();
    const QString name = QString::fromStdWString(item.object.getPath().getFileName());
    if (!present)
        return column == NAME_COLUMN ? name : QString();
    const bool folder = directoryRows_.contains(row);
    switch (column) {
    case 1:
        return name;
    case 2:
        return row < static_cast<int>(typeNames_.size()) ? typeNames_[static_cast<std::size_t>(row)] : QString();
    case 3:
        return QString::fromStdWString(state.tagText);
    case DATE_COLUMN:
        return dateText(folder ? selectedDate_ : state.revision->getDate());
    case 5:
        return folder ? QVariant() : QVariant(state.version);
    default:
        return {};
    }
}
