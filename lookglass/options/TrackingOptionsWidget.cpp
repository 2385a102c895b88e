/*
 * Edits one job's tracking options. setOptions keeps the options twice, as a working copy and as
 * the baseline, and loads their filter list into the table model; edits to rules stay in the model
 * until getOptions copies its rules and fallback action into a copy of the working options. The
 * sub-folder check box writes straight into the working copy, so isModified compares that flag
 * with the baseline and asks the model about the rules. The fields at the bottom feed addFilter,
 * and the row buttons act on the table's selection. Each change that can alter row heights
 * re-measures the rows and the table's minimum width.
 */
#include "lookglass/options/TrackingOptionsWidget.h"

#include "lookglass/options/FilterTypeComboBox.h"

#include "ui_TrackingOptionsWidget.h"

#include "zbcommon/StringUtil.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

#include <algorithm>

namespace {

// Starting width in pixels of each of the three columns; the action column may be widened below.
constexpr int columnWidth = 110;
// Index of the Action column, the third of Path, Name and Action; the loops use <= so that they
// cover all three.
constexpr int lastColumn = 2;

} // namespace

TrackingOptionsWidget::TrackingOptionsWidget(QWidget* parent)
    : QWidget(parent), form(std::make_unique<Ui::TrackingOptionsWidgetClass>()), model(this), delegate(this)
{
    form->setupUi(this);
    // Grows the widget to at least the form's minimum size hint and keeps it if it is already
    // larger.
    resize(size().expandedTo(minimumSizeHint()));
    form->filterList->setModel(&model);
    for (int column = 0; column <= lastColumn; ++column)
        form->filterList->setColumnWidth(column, columnWidth);
    // The action column shows the longer of its two texts whole, with its icon and the editor's
    // arrow.
    const QFontMetrics metrics = form->filterList->fontMetrics();
    // Both translated texts are measured, because either one can be shown in the cell.
    const int actionText = std::max(metrics.horizontalAdvance(trackText()), metrics.horizontalAdvance(dontTrackText()));
    // With a 16-pixel icon and a 15-pixel line height this gives 16 + 30 + 16 = 62 pixels on top
    // of the text.
    const int iconAndArrow = form->filterList->iconSize().width() + 2 * metrics.height() + 16;
    // If "Don't track" measures 70 pixels, 70 + 62 = 132 beats 110, so the column is 132 wide;
    // short texts keep the default 110.
    form->filterList->setColumnWidth(lastColumn, std::max(columnWidth, actionText + iconAndArrow));
    form->filterList->setContentsMargins(0, 0, 0, 0);
    form->filterList->setItemDelegate(&delegate);
    fillFilterTypeItems(form->fileFilterCombo);
    // "Don't track" whole however narrow the dialog is.
    form->fileFilterCombo->setMinimumWidth(form->fileFilterCombo->sizeHint().width());
    // Must come after the column widths are set, because it adds them up.
    showEveryColumn();
    // No rule is selected yet, so nothing can be deleted or moved.
    disableRowButtons();

    connect(form->addButton, &QToolButton::clicked, this, &TrackingOptionsWidget::addFilter);
    connect(form->fileFilterEdit, &QLineEdit::returnPressed, this, &TrackingOptionsWidget::addFilter);
    connect(form->deleteButton, &QToolButton::clicked, this, &TrackingOptionsWidget::deleteFilter);
    connect(form->upButton, &QToolButton::clicked, this, &TrackingOptionsWidget::sortUp);
    connect(form->downButton, &QToolButton::clicked, this, &TrackingOptionsWidget::sortDown);
    connect(form->trackSubFoldersCheckbox, &QCheckBox::clicked, this, &TrackingOptionsWidget::setTrackSubFolders);
    connect(form->filterList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TrackingOptionsWidget::filterSelectionChanged);
}

TrackingOptionsWidget::~TrackingOptionsWidget()
{
    // The table outlives these members (it goes with the widget's children).
    form->filterList->setItemDelegate(nullptr);
    form->filterList->setModel(nullptr);
}

// Both copies take the new options; initialOptions then stays the baseline that the sub-folder
// flag is compared against.
void TrackingOptionsWidget::setOptions(const TrackingOptions& newOptions)
{
    options = newOptions;
    initialOptions = newOptions;
    model.setFilterList(options.getFilterList());
    form->trackSubFoldersCheckbox->setChecked(options.getFilterList().isTrackRecursively());
    // Rows take the height their texts need.
    form->filterList->resizeRowsToContents();
    showEveryColumn();
}

// The table is never narrower than its columns, its row numbers and its scroll bar: a rule's
// action out of sight looks like a rule without one.
void TrackingOptionsWidget::showEveryColumn()
{
    QTableView* list = form->filterList;
    int width = 2 * list->frameWidth() + list->verticalHeader()->sizeHint().width()
        + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    for (int column = 0; column <= lastColumn; ++column)
        width += list->columnWidth(column);
    list->setMinimumWidth(width);
}

TrackingOptions TrackingOptionsWidget::getOptions() const
{
    // Starts from the working copy, so the sub-folder flag set by the check box and every other
    // option carry over; only the rules and the fallback come from the model.
    TrackingOptions result(options);
    const FilterList edited = model.getFilterList();
    FilterList& list = result.getFilterList();
    list.setFilters(edited.getFilters());
    list.setFallbackInclude(edited.isFallbackInclude());
    return result;
}

bool TrackingOptionsWidget::isModified() const
{
    return model.isModified()
        || options.getFilterList().isTrackRecursively() != initialOptions.getFilterList().isTrackRecursively();
}

void TrackingOptionsWidget::addFilter()
{
    // Trimmed before the model sees them. The model refuses an empty or invalid rule, and the
    // fields are not cleared either way.
    const std::wstring folder = StringUtil::trim(form->pathFilterEdit->text().toStdWString());
    const std::wstring name = StringUtil::trim(form->fileFilterEdit->text().toStdWString());
    // Index 0 is "Track", as fillFilterTypeItems adds it first, so it means an including rule.
    model.addFilter(folder, name, form->fileFilterCombo->currentIndex() == 0);
    // Rows may have shifted, so the buttons stay off until the user picks a row again.
    disableRowButtons();
    form->filterList->resizeRowsToContents();
    showEveryColumn();
}

void TrackingOptionsWidget::deleteFilter()
{
    // The selection holds one index per cell. Only the row of the first index is removed, so one
    // rule goes per click.
    const QModelIndexList selected = form->filterList->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        model.removeFilter(selected.first().row());
    disableRowButtons();
    form->filterList->resizeRowsToContents();
}

void TrackingOptionsWidget::sortUp()
{
    const QModelIndex current = form->filterList->selectionModel()->currentIndex();
    // The selection follows the rule only when the model reports a move: a rule moved up from row
    // 3 is selected again on row 2.
    if (current.isValid() && model.moveFilterUp(current.row()))
        selectMovedRule(current.row() - 1, current.column());
}

void TrackingOptionsWidget::sortDown()
{
    const QModelIndex current = form->filterList->selectionModel()->currentIndex();
    if (current.isValid() && model.moveFilterDown(current.row()))
        selectMovedRule(current.row() + 1, current.column());
}

void TrackingOptionsWidget::selectMovedRule(int row, int column)
{
    QItemSelectionModel* selection = form->filterList->selectionModel();
    // Keeps the current cell in the column it was in, and then selects all three cells of the
    // moved row.
    selection->setCurrentIndex(model.index(row, column), QItemSelectionModel::SelectCurrent);
    selection->select(QItemSelection(model.index(row, 0), model.index(row, lastColumn)),
                      QItemSelectionModel::SelectCurrent);
}

void TrackingOptionsWidget::setTrackSubFolders()
{
    // Only the working copy changes; the table model is not involved.
    options.getFilterList().setTrackRecursively(form->trackSubFoldersCheckbox->isChecked());
}

void TrackingOptionsWidget::filterSelectionChanged(const QItemSelection& selected, const QItemSelection&)
{
    // `selected` holds only the newly selected cells, so a change that only deselects turns the
    // buttons off.
    const bool any = !selected.indexes().isEmpty();
    form->deleteButton->setEnabled(any);
    form->upButton->setEnabled(any);
    form->downButton->setEnabled(any);
}

void TrackingOptionsWidget::disableRowButtons()
{
    form->deleteButton->setEnabled(false);
    form->upButton->setEnabled(false);
    form->downButton->setEnabled(false);
}
