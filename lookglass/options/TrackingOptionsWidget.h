#pragma once

#include "lookglass/options/FilterItemDelegate.h"
#include "lookglass/options/FilterTableViewModel.h"

#include "zbcommon/TrackingOptions.h"

#include <QItemSelection>
#include <QWidget>

#include <memory>

namespace Ui {
class TrackingOptionsWidgetClass;
}

// The embedded editor of one job's tracking options: the rules table, the fields to add a rule,
// the buttons to move and remove rules and the sub-folder check box.
class TrackingOptionsWidget : public QWidget {
    Q_OBJECT
public:
    explicit TrackingOptionsWidget(QWidget* parent = nullptr);
    ~TrackingOptionsWidget() override;

    void setOptions(const TrackingOptions& options);
    TrackingOptions getOptions() const;
    bool isModified() const;

    FilterTableViewModel& filterModel() { return model; }

private slots:
    void sortUp();
    void sortDown();
    void addFilter();
    void deleteFilter();
    void setTrackSubFolders();
    void filterSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

private:
    void disableRowButtons();
    void selectMovedRule(int row, int column);
    void showEveryColumn();

    std::unique_ptr<Ui::TrackingOptionsWidgetClass> form;
    TrackingOptions options;
    TrackingOptions initialOptions;
    FilterTableViewModel model;
    FilterItemDelegate delegate;
};
