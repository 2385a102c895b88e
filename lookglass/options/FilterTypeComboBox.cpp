#include "lookglass/options/FilterTypeComboBox.h"

#include "lookglass/options/FilterItemDelegate.h"

#include <QAbstractItemView>
#include <QCoreApplication>

QString trackText()
{
    return QCoreApplication::translate("FilterTypeComboBox", "Track");
}

QString dontTrackText()
{
    return QCoreApplication::translate("FilterTypeComboBox", "Don't track");
}

// Shared by every table of the process and kept until it ends.
const QIcon& trackIcon()
{
    static const QIcon icon(QStringLiteral(":/images/track.png"));
    return icon;
}

const QIcon& noTrackIcon()
{
    static const QIcon icon(QStringLiteral(":/images/no_track.png"));
    return icon;
}

void fillFilterTypeItems(QComboBox* comboBox)
{
    comboBox->addItem(trackIcon(), trackText());
    comboBox->addItem(noTrackIcon(), dontTrackText());
    // The open list draws its items as menu entries, which need more room than the closed box
    // (a column for the check mark, wider margins): as narrow as the box, "Don't track" would
    // be cut.
    QAbstractItemView* list = comboBox->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth());
}

void selectFilterType(QComboBox* comboBox, const QString& text)
{
    comboBox->setCurrentIndex(text == trackText() ? 0 : 1);
}

FilterTypeComboBox::FilterTypeComboBox(QWidget* parent, FilterItemDelegate* delegate_)
    : QComboBox(parent), delegate(delegate_)
{
    fillFilterTypeItems(this);
    connect(this, &QComboBox::currentTextChanged, this, &FilterTypeComboBox::typeChanged);
}

void FilterTypeComboBox::typeChanged(const QString&)
{
    emit delegate->commitData(this);
}
