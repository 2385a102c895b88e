/*
 * Supplies the editors for the filter rules table and moves text between them and the model. Each
 * editor gets the delegate as its event filter; setEditorData fills it from the model's stored
 * cell text, and setModelData writes the edited text back under Qt::EditRole. Painting adds a rule
 * line over the last row.
 */
#include "lookglass/options/FilterItemDelegate.h"

#include "lookglass/options/FilterTableViewModel.h"
#include "lookglass/options/FilterTypeComboBox.h"

#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>

namespace {

enum DelegateColumn { DelegatePathColumn = 0, DelegateNameColumn = 1, DelegateActionColumn = 2 };

// The model's last row counts as the catch-all row; with two rules rowCount is 3 and row 2 is the
// one.
bool isCatchAllRow(const QModelIndex& index)
{
    return index.row() == index.model()->rowCount() - 1;
}

} // namespace

FilterItemDelegate::FilterItemDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

void FilterItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QItemDelegate::paint(painter, option, index);
    if (!isCatchAllRow(index))
        return;
    painter->save();
    painter->setPen(QPen(Qt::black, 1, Qt::SolidLine));
    // Top edge only, so the line separates the catch-all row from the rules above it.
    painter->drawLine(option.rect.topLeft(), option.rect.topRight());
    painter->restore();
}

QWidget* FilterItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    QWidget* editor = nullptr;
    switch (index.column()) {
    case DelegatePathColumn:
    case DelegateNameColumn:
        editor = new QLineEdit(parent);
        break;
    case DelegateActionColumn:
        editor = new FilterTypeComboBox(parent, const_cast<FilterItemDelegate*>(this));
        break;
    default:
        // Any other column gets no editor, so its cells cannot be edited.
        return nullptr;
    }
    editor->installEventFilter(const_cast<FilterItemDelegate*>(this));
    return editor;
}

void FilterItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const FilterTableViewModel*>(index.model());
    // With forDisplay false the model gives the stored text rather than screen words such as "In
    // all folders", so the editor starts from what the rule holds; another model falls back to its
    // display data.
    const QString text = model ? model->cellData(index, Qt::DisplayRole, false).toString() : index.data().toString();
    if (index.column() == DelegateActionColumn) {
        auto* comboBox = qobject_cast<QComboBox*>(editor);
        // Showing the rule's own action is no choice of the user's: nothing is committed.
        const QSignalBlocker blocker(comboBox);
        selectFilterType(comboBox, text);
    } else if (auto* lineEdit = qobject_cast<QLineEdit*>(editor)) {
        lineEdit->setText(text);
    }
}

void FilterItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (index.column() == DelegateActionColumn) {
        if (auto* comboBox = qobject_cast<QComboBox*>(editor))
            model->setData(index, comboBox->currentText(), Qt::EditRole);
    } else if (auto* lineEdit = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, lineEdit->text(), Qt::EditRole);
    }
}

void FilterItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    // The editor covers exactly the cell.
    editor->setGeometry(option.rect);
}
