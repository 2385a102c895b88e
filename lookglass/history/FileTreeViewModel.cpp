/*
 * Presents one tracked file's history as a flat Qt item model and as a TreeViewModel. setPath or
 * reload reads the file's record, sync state, tags and revisions through the delegates; when the
 * file's own revision list cannot be read, the parent folder's revisions that changed the file
 * without deleting it are used instead. allRevisions_ keeps everything read with the newest at the
 * back, and rebuildShownRevisions filters it into shownRevisions_ by the tagged-only setting.
 * Selection indexes shownRevisions_ in that same order, while view rows run the other way, so row
 * 0 is the newest shown revision.
 */
#include "lookglass/history/FileTreeViewModel.h"

#include "lookglass/history/EntryAction.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/TimeUtil.h"

#include <algorithm>

namespace {

// Whether the folder revision changed the file and did not remove it.
bool keepsFile(const RevisionInfo& revision, const FileLocation& file)
{
    // A revision with several entries for the file counts when any one of them is not a deletion.
    return std::any_of(revision.getEntries().begin(), revision.getEntries().end(), [&](const RevisionEntry& entry) {
        return entry.getPath() == file && entry.getAction() != ACTION_DELETED;
    });
}

} // namespace

// Tagged-only starts from the core server's default; the headers_ order matches the column numbers
// displayText switches on, with track status last at index 5.
FileTreeViewModel::FileTreeViewModel(QObject* parent)
    : QAbstractItemModel(parent)
    , taggedOnly_(taggedOnlyDefault())
    , outOfSyncPixmap_(QStringLiteral(":/images/logo_red.png"))
    , headers_({tr("SVN revision"), tr("Name"), tr("Tag"), tr("Date"), tr("Version"), tr("Track Status")})
{
}

void FileTreeViewModel::setPath(const std::wstring& path)
{
    path_ = path;
    // path_ is stored first because fetchHistory reads it.
    reload();
}

void FileTreeViewModel::clearHistory()
{
    allRevisions_.clear();
    shownRevisions_.clear();
    versions_.clear();
    tags_.clear();
    tagIndex_.clear();
    // -1 stands for no revision listed, and it stays so when the history comes from the parent
    // folder.
    newestRevisionRead_ = -1;
}

void FileTreeViewModel::reload()
{
    // The list is empty while the history is read: the parent folder's history is read on a
    // worker, and the window handles events meanwhile.
    beginResetModel();
    clearHistory();
    // A new path starts from a fresh selection: nothing of the previous file's may stay.
    selectedIndex_ = 0;
    selectedDate_ = 0;
    endResetModel();
    try {
        fetchHistory();
        // Selects the newest shown revision; on an empty list this asks for -1, which
        // selectVersion ignores, so the cleared selection stays.
        selectVersion(versionCount() - 1);
    } catch (const CommunicationException&) {
        // Logged by the delegate; the list keeps what was read so far.
    }
    // A second, empty reset makes views read the rows again after the fetch, whether it finished
    // or threw.
    beginResetModel();
    endResetModel();
}

void FileTreeViewModel::fetchHistory()
{
    record_ = browser_.getTrackedObject(FileLocation(path_));
    // Starts true on each read before isInSync is asked about the record.
    inSync_ = true;
    objects_.isInSync(record_, inSync_);
    // Cleared again after the record is read, so an invalid record leaves the history empty.
    clearHistory();
    if (!record_.isValid())
        return;
    browser_.getTags(record_, tags_);
    // Each tag is keyed one above its revision number, and displayText looks rows up by their own
    // revision number, so a tag recorded at revision 41 shows on the row of revision 42.
    for (std::size_t i = 0; i < tags_.size(); ++i)
        tagIndex_.emplace(tags_[i].revision + 1, i);
    if (browser_.getRevisionInfo(record_, MAXIMUM_REVISIONS, allRevisions_)) {
        // Reversed so the newest revision is at the back, the order that selection, selectDate and
        // newestRevisionRead_ rely on.
        std::reverse(allRevisions_.begin(), allRevisions_.end());
        newestRevisionRead_ = allRevisions_.empty() ? -1 : allRevisions_.back().getRevision();
    } else {
        readParentFolderHistory();
    }
    rebuildShownRevisions();
}

void FileTreeViewModel::readParentFolderHistory()
{
    allRevisions_.clear();
    const FileLocation file = record_.getPath();
    const TrackedObjectRecord parent = browser_.getTrackedObject(FileLocation(file.getDirectory().toString()));
    std::vector<RevisionInfo> folderRevisions;
    browser_.getAllDirectoryRevisions(parent, folderRevisions);
    // Walked back to front, matching the reversal of the file's own list; matching revisions are
    // moved out of the local vector.
    for (auto revision = folderRevisions.rbegin(); revision != folderRevisions.rend(); ++revision)
        if (keepsFile(*revision, file))
            allRevisions_.push_back(std::move(*revision));
}

void FileTreeViewModel::rebuildShownRevisions()
{
    shownRevisions_.clear();
    versions_.clear();
    for (std::size_t i = 0; i < allRevisions_.size(); ++i) {
        // Skipped revisions still count toward the version numbers of kept ones: tags at positions
        // 0 and 3 of allRevisions_ show as versions 1 and 4.
        if (taggedOnly_ && !allRevisions_[i].isTagRevision())
            continue;
        shownRevisions_.push_back(allRevisions_[i]);
        versions_.push_back(static_cast<int>(i) + 1);
    }
}

void FileTreeViewModel::selectVersion(int index)
{
    // The date is set again for the same index too: it is what view and restore act on.
    if (index < 0 || index >= versionCount())
        return;
    selectedIndex_ = index;
    selectedDate_ = shownRevisions_[static_cast<std::size_t>(index)].getDate();
}

void FileTreeViewModel::selectDate(std::int64_t date)
{
    const int count = versionCount();
    // A date equal to the current one changes nothing, not even the index.
    if (date == selectedDate_ || count == 0)
        return;
    // Before the oldest shown revision, the selection snaps to it, date included.
    if (date < shownRevisions_.front().getDate()) {
        selectedIndex_ = 0;
        selectedDate_ = shownRevisions_.front().getDate();
        return;
    }
    // From here the asked date itself is kept, and the index names the revision in force at that
    // date.
    selectedDate_ = date;
    if (date >= shownRevisions_.back().getDate()) {
        selectedIndex_ = count - 1;
        return;
    }
    // Dates are taken to rise along shownRevisions_, and the first later one ends the search:
    // dates 10, 20, 30 and date 25 give k = 2, so index 1; k is at least 1 since the date is not
    // below the front.
    for (int k = 0; k < count; ++k) {
        if (shownRevisions_[static_cast<std::size_t>(k)].getDate() > date) {
            selectedIndex_ = k - 1;
            return;
        }
    }
}

void FileTreeViewModel::setShowTaggedOnly(bool taggedOnly)
{
    // The same value returns early and keeps the selection; a change rebuilds inside a reset and
    // moves to the newest shown revision.
    if (taggedOnly == taggedOnly_)
        return;
    taggedOnly_ = taggedOnly;
    beginResetModel();
    rebuildShownRevisions();
    selectVersion(versionCount() - 1);
    endResetModel();
}

bool FileTreeViewModel::folderExistsAtSelection() const
{
    // False only when the shown list is empty or the index lies outside it.
    return selectedIndex_ >= 0 && selectedIndex_ < versionCount();
}

const RevisionInfo* FileTreeViewModel::revisionOfRow(int row) const
{
    const int count = versionCount();
    if (row < 0 || row >= count)
        return nullptr;
    // Rows count from the newest: with 3 shown revisions, row 0 maps to index 2 and row 2 to index
    // 0.
    return &shownRevisions_[static_cast<std::size_t>(count - row - 1)];
}

QModelIndex FileTreeViewModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex FileTreeViewModel::parent(const QModelIndex&) const { return {}; }

// Only the invisible root has children, which keeps the model a flat list.
int FileTreeViewModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : versionCount(); }

int FileTreeViewModel::columnCount(const QModelIndex&) const { return COLUMN_COUNT; }

QVariant FileTreeViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= headers_.size())
        return {};
    return headers_[section];
}

QVariant FileTreeViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= versionCount())
        return {};
    // The out-of-sync mark sits only on row 0, the newest shown revision, in the track status
    // column, giving both its icon and its text.
    const bool outOfSyncCell = index.row() == 0 && !inSync_ && index.column() == TRACK_STATUS_COLUMN;
    if (role == Qt::DecorationRole)
        return outOfSyncCell ? QVariant(outOfSyncPixmap_) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    if (outOfSyncCell)
        return tr("out of sync");
    return displayText(index.row(), index.column());
}

QVariant FileTreeViewModel::displayText(int row, int column) const
{
    // The same row-to-index mapping as revisionOfRow.
    const std::size_t shown = static_cast<std::size_t>(versionCount() - row - 1);
    const RevisionInfo& revision = shownRevisions_[shown];
    switch (column) {
    case 0:
        return revision.getRevision();
    case 1:
        return QString::fromStdWString(record_.getPath().getFileName());
    case 2: {
        const auto tag = tagIndex_.find(revision.getRevision());
        return tag == tagIndex_.end() ? QVariant() : QVariant(QString::fromStdWString(tags_[tag->second].name));
    }
    case 3:
        return QString::fromStdWString(TimeUtil::getRevisionDateTimeString(revision.getDate()));
    case 4:
        // versions_ shares indexes with shownRevisions_, so this is the number assigned in
        // rebuildShownRevisions.
        return versions_[shown];
    default:
        return {};
    }
}
