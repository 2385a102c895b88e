#pragma once

#include <QComboBox>
#include <QIcon>
#include <QString>

class FilterItemDelegate;

// The two actions of a rule, with their icons; index 0 is "Track" (include).
void fillFilterTypeItems(QComboBox* comboBox);
void selectFilterType(QComboBox* comboBox, const QString& text);
QString trackText();
QString dontTrackText();
const QIcon& trackIcon();
const QIcon& noTrackIcon();

// The editor of a rule's Action cell: a new choice reaches the model at once.
class FilterTypeComboBox : public QComboBox {
    Q_OBJECT
public:
    FilterTypeComboBox(QWidget* parent, FilterItemDelegate* delegate);

private slots:
    void typeChanged(const QString& text);

private:
    FilterItemDelegate* delegate;
};
