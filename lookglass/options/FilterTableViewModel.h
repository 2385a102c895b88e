#pragma once

#include "zbcommon/FilterList.h"

#include <QAbstractItemModel>
#include <QVariant>

#include <array>
#include <string>

class FileNameFilterCriteria;

// The user's filter rules as a table (Path, Name, Action), one row per rule in the order they
// apply, and a last catch-all row for the action on every file no rule decides.
class FilterTableViewModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FilterTableViewModel(QObject* parent = nullptr);

    void setFilterList(const FilterList& list);
    FilterList getFilterList() const { return filterList; }
    bool isModified() const { return modified; }

    // Refuses empty and invalid rules; an equal rule is not added but counts as a change.
    bool addFilter(const std::wstring& folderPart, const std::wstring& namePart, bool include);
    // Each acts on the rule of that row itself, never on another rule equal to it.
    void removeFilter(int row);
    bool moveFilterUp(int row);
    bool moveFilterDown(int row);

    // forDisplay false gives the rule's raw parts, as an editor shows them.
    QVariant cellData(const QModelIndex& index, int role, bool forDisplay) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool isCatchAllRow(int row) const { return row == filterList.getFilterCount(); }
    bool isUserRow(int row) const { return row >= 0 && row < filterList.getFilterCount(); }
    FileNameFilterCriteria* fileNameRuleAt(int row) const;
    QVariant catchAllData(int column, int role, bool forDisplay) const;
    QVariant ruleData(int row, int column, int role, bool forDisplay) const;
    bool setAction(int row, bool include);
    void announceWholeTableChanged();

    std::array<QVariant, 3> headers;
    FilterList filterList;
    bool modified = false;
};
