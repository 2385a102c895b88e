/*
 * Table model over a FilterList: one row per rule, then one catch-all row for the list's fallback,
 * in three columns for folder part, name part and action. Reads go through cellData, which data()
 * calls with forDisplay true and the delegate with false, so placeholder words appear only on
 * screen. Adding, removing and replacing the list reset the model, while moves and action changes
 * keep the rows and announce the whole table as changed. Edits set modified, which only
 * setFilterList clears.
 */
#include "lookglass/options/FilterTableViewModel.h"

#include "lookglass/options/FilterTypeComboBox.h"

#include "zbcommon/FilterCriteria.h"
#include "zbcommon/StringUtil.h"

#include <QColor>

#include <boost/make_shared.hpp>

namespace {

enum Column { PathColumn = 0, NameColumn = 1, ActionColumn = 2, ColumnCount = 3 };

QString fromWide(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

} // namespace

FilterTableViewModel::FilterTableViewModel(QObject* parent)
    : QAbstractItemModel(parent), headers{tr("Path"), tr("Name"), tr("Action")}
{
}

// A list set from outside counts as unmodified.
void FilterTableViewModel::setFilterList(const FilterList& list)
{
    beginResetModel();
    filterList = list;
    modified = false;
    endResetModel();
}

bool FilterTableViewModel::addFilter(const std::wstring& folderPart, const std::wstring& namePart, bool include)
{
    // A rule with both parts empty is refused before the list sees it, as is one
    // FileNameFilterCriteria does not accept.
    if ((folderPart.empty() && namePart.empty()) || !FileNameFilterCriteria::isValidRule(folderPart, namePart))
        return false;
    auto rule = boost::make_shared<FileNameFilterCriteria>();
    rule->setParts(folderPart, namePart);
    rule->setInclude(include);
    beginResetModel();
    // The return value is the list's own answer about adding the rule.
    const bool added = filterList.addFilter(rule);
    modified = true;
    endResetModel();
    return added;
}

void FilterTableViewModel::removeFilter(int row)
{
    // Rows that isUserRow refuses are ignored.
    if (!isUserRow(row))
        return;
    beginResetModel();
    filterList.removeFilterAt(row);
    modified = true;
    endResetModel();
}

bool FilterTableViewModel::moveFilterUp(int row)
{
    // Row 0 is already first.
    if (row < 1 || !isUserRow(row) || !filterList.moveFilterUpAt(row))
        return false;
    modified = true;
    announceWholeTableChanged();
    return true;
}

bool FilterTableViewModel::moveFilterDown(int row)
{
    // The last rule sits at rowCount() - 2, just above the catch-all row, and cannot go lower;
    // with three rules rowCount is 4 and only rows 0 and 1 move down.
    if (row < 0 || row >= rowCount() - 2 || !filterList.moveFilterDownAt(row))
        return false;
    modified = true;
    announceWholeTableChanged();
    return true;
}

FileNameFilterCriteria* FilterTableViewModel::fileNameRuleAt(int row) const
{
    if (!isUserRow(row))
        return nullptr;
    // Null for a rule of another kind than FileNameFilterCriteria.
    return dynamic_cast<FileNameFilterCriteria*>(filterList.getFilter(row).get());
}

QVariant FilterTableViewModel::cellData(const QModelIndex& index, int role, bool forDisplay) const
{
    if (!index.isValid() || index.column() < 0 || index.column() >= ColumnCount)
        return {};
    // The catch-all row is checked before the rule rows.
    if (isCatchAllRow(index.row()))
        return catchAllData(index.column(), role, forDisplay);
    if (isUserRow(index.row()))
        return ruleData(index.row(), index.column(), role, forDisplay);
    return {};
}

QVariant FilterTableViewModel::catchAllData(int column, int role, bool forDisplay) const
{
    const bool include = filterList.isFallbackInclude();
    switch (role) {
    case Qt::DisplayRole:
        if (column == PathColumn) {
            if (!forDisplay)
                return QString();
            // "All" when there is no rule, "All others" when rules come before it; the editor gets
            // an empty string instead.
            return filterList.getFilterCount() == 0 ? tr("All") : tr("All others");
        }
        if (column == ActionColumn)
            return include ? trackText() : dontTrackText();
        return {};
    case Qt::DecorationRole:
        if (column == ActionColumn)
            return include ? trackIcon() : noTrackIcon();
        return {};
    case Qt::BackgroundRole:
        // Light grey marks a fallback the user cannot choose, matching flags(), which makes its
        // action editable only while selectable.
        return filterList.isFallbackSelectable() ? QColor(Qt::white) : QColor(240, 240, 240);
    case Qt::ForegroundRole:
        // Black text on every column of the catch-all row.
        return QColor(Qt::black);
    default:
        return {};
    }
}

QVariant FilterTableViewModel::ruleData(int row, int column, int role, bool forDisplay) const
{
    const FilterCriteriaPtr rule = filterList.getFilter(row);
    const FileNameFilterCriteria* fileNameRule = fileNameRuleAt(row);
    // Only the action column has an icon; roles other than display and decoration give nothing.
    if (role == Qt::DecorationRole)
        return column == ActionColumn ? QVariant(rule->isInclude() ? trackIcon() : noTrackIcon()) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case PathColumn: {
        // A rule of another kind has no parts; its pattern shows as its name.
        const std::wstring folder = fileNameRule ? fileNameRule->getFolderPart() : std::wstring();
        // A leading slash is dropped, so "/docs" shows as "docs"; an empty result reads "In all
        // folders" on screen but stays empty for the editor.
        const std::wstring shown = StringUtil::removeLeadingChar(folder, L'/');
        if (shown.empty() && forDisplay)
            return tr("In all folders");
        return fromWide(shown);
    }
    case NameColumn: {
        const std::wstring name = fileNameRule ? fileNameRule->getNamePart() : rule->getPattern();
        // Both an empty name and "*" read "all files" on screen; the editor gets the name as
        // stored.
        if ((name.empty() || name == L"*") && forDisplay)
            return tr("all files");
        return fromWide(name);
    }
    case ActionColumn:
        return rule->isInclude() ? trackText() : dontTrackText();
    default:
        return {};
    }
}

int FilterTableViewModel::rowCount(const QModelIndex& parent) const
{
    // The extra row is the catch-all one, so an empty list still has one row.
    return parent.isValid() ? 0 : filterList.getFilterCount() + 1;
}

int FilterTableViewModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QModelIndex FilterTableViewModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid())
        return {};
    // A flat table: only the invisible root has children.
    return createIndex(row, column);
}

QModelIndex FilterTableViewModel::parent(const QModelIndex&) const
{
    return {};
}

QVariant FilterTableViewModel::data(const QModelIndex& index, int role) const
{
    return cellData(index, role, true);
}

bool FilterTableViewModel::setData(const QModelIndex& index, const QVariant& value, int)
{
    if (!index.isValid())
        return false;
    const int row = index.row();
    switch (index.column()) {
    case PathColumn:
    case NameColumn: {
        // The catch-all row has no rule whose parts could change.
        FileNameFilterCriteria* rule = fileNameRuleAt(row);
        if (!rule)
            return false;
        if (index.column() == PathColumn)
            rule->setFolderPart(value.toString().toStdWString());
        else
            rule->setNamePart(value.toString().toStdWString());
        break;
    }
    case ActionColumn:
        // Any text other than the track text means not tracked.
        if (!setAction(row, value.toString() == trackText()))
            return false;
        break;
    default:
        return false;
    }
    // Reached only when a cell really changed.
    modified = true;
    return true;
}

bool FilterTableViewModel::setAction(int row, bool include)
{
    if (isCatchAllRow(row))
        filterList.setFallbackInclude(include);
    else if (isUserRow(row))
        filterList.getFilter(row)->setInclude(include);
    else
        return false;
    // After either change the fallback is worked out again from the list.
    filterList.updateFallback();
    // One rule's action can change the fallback, so the whole table is shown anew.
    announceWholeTableChanged();
    return true;
}

void FilterTableViewModel::announceWholeTableChanged()
{
    // rowCount() is never below 1, so the range always covers at least the catch-all row.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QVariant FilterTableViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < ColumnCount ? headers[static_cast<std::size_t>(section)] : QVariant();
    // Rules are numbered from 1 and the catch-all row at rowCount() - 1 gets no number; two rules
    // show 1 and 2 above an unnumbered third row.
    if (section >= 0 && section < rowCount() - 1)
        return section + 1;
    return {};
}

Qt::ItemFlags FilterTableViewModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (isUserRow(index.row()))
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    // The catch-all row is never selectable; only its action cell can be edited, and only while
    // the fallback is selectable.
    if (isCatchAllRow(index.row()) && index.column() == ActionColumn && filterList.isFallbackSelectable())
        return Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return Qt::NoItemFlags;
}
