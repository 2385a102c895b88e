#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QWidget>

class QStyleOptionComboBox;

// The calendar that drops down below a QDateComboBox. Its dates are limited to those a revision
// time can hold: revision times start in 1970, and the day after leaves room for any time zone.
class QPopupCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    QPopupCalendar();

    static QDate earliestDate() { return QDate(1970, 1, 2); }
    static QDate latestDate() { return QDate(9999, 12, 31); }

signals:
    void dateChanged(QDate date);

private slots:
    void emitDateChanged();
};

// Shows a date the way a combo box shows its text and drops a calendar down when pressed.
class QDateComboBox : public QWidget {
    Q_OBJECT
public:
    explicit QDateComboBox(QWidget* parent = nullptr);
    ~QDateComboBox() override;

    QDate date() const;
    void setDate(QDate date);
    void showPopup();

    QSize sizeHint() const override;
    QPopupCalendar& calendar() { return popupCalendar; }

signals:
    void dateChanged(QDate date);

protected:
    void initStyleOption(QStyleOptionComboBox* option) const;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private slots:
    void processDateChanged(QDate newDate);

private:
    QPopupCalendar popupCalendar;
};
