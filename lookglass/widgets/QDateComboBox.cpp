/*
 * Draws a combo-box look with the style from the calendar's selected date, which is the only place
 * the date is kept. A press shows the calendar as a popup below the widget, and a selection there
 * repaints, hides the popup and emits dateChanged again.
 */
#include "lookglass/widgets/QDateComboBox.h"

#include <QMouseEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

QPopupCalendar::QPopupCalendar()
    : QCalendarWidget(nullptr)
{
    // As a Qt::Popup the calendar closes on a click outside it.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // Picking a day outside the range of revision times would make the time conversion fail.
    setDateRange(earliestDate(), latestDate());
    // selectionChanged also fires when setSelectedDate changes the date, so setDate emits
    // dateChanged as well.
    connect(this, &QCalendarWidget::selectionChanged, this, &QPopupCalendar::emitDateChanged);
}

void QPopupCalendar::emitDateChanged()
{
    emit dateChanged(selectedDate());
}

QDateComboBox::QDateComboBox(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&popupCalendar, &QPopupCalendar::dateChanged, this, &QDateComboBox::processDateChanged);
}

QDateComboBox::~QDateComboBox() = default;

QDate QDateComboBox::date() const
{
    return popupCalendar.selectedDate();
}

void QDateComboBox::setDate(QDate date)
{
    popupCalendar.setSelectedDate(date);
    update();
}

QSize QDateComboBox::sizeHint() const
{
    return QSize(30, 20);
}

void QDateComboBox::initStyleOption(QStyleOptionComboBox* option) const
{
    // Qt::TextDate gives a text such as "Fri Jan 2 1970".
    option->currentText = date().toString(Qt::TextDate);
    option->subControls = QStyle::SC_All;
    option->activeSubControls = QStyle::SC_ComboBoxEditField | QStyle::SC_ComboBoxArrow;
    option->state = QStyle::State_Enabled;
    option->frame = true;
    option->editable = false;
    option->rect = rect();
}

void QDateComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void QDateComboBox::mousePressEvent(QMouseEvent*)
{
    // A press while the calendar is showing does nothing.
    if (!popupCalendar.isVisible())
        showPopup();
}

void QDateComboBox::showPopup()
{
    // The calendar has no parent, so it is placed in global coordinates, one pixel below the
    // widget's bottom edge.
    popupCalendar.move(mapToGlobal(QPoint(rect().left(), rect().bottom() + 1)));
    popupCalendar.show();
}

void QDateComboBox::processDateChanged(QDate newDate)
{
    // Repaints the shown text before hiding the popup and telling listeners.
    update();
    popupCalendar.hide();
    emit dateChanged(newDate);
}
