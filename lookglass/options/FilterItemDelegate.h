#pragma once

#include <QItemDelegate>

// Edits the rules table: line edits for the folder and name parts, a FilterTypeComboBox for
// the action; draws a line above the catch-all row.
class FilterItemDelegate : public QItemDelegate {
    Q_OBJECT
public:
    explicit FilterItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
