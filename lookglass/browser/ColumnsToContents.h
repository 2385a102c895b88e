#pragma once

#include <QObject>

#include <vector>

class QTreeView;

// Keeps a history list's columns wide enough for the texts of the rows on screen ("plain text
// document"), each up to a third of the list so that one long name pushes no other column out of
// sight, after every reload and whenever the list gets its size: a list filled while its window
// was not shown yet had no room to measure in. A column never shrinks: a width the user gave it
// stays.
class ColumnsToContents : public QObject {
public:
    // Columns 1 .. startWidths.size() of the list, which outlives this object's use of it.
    ColumnsToContents(QTreeView& list, std::vector<int> startWidths);

    void widen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeView& list_;
    // Kept, not asked of the list: the filter also sees events while the list is being destroyed.
    const QObject* viewport_;
    std::vector<int> startWidths_;
};
