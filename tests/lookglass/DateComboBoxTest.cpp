// The date field with its drop-down calendar.
#include "lookglass/widgets/ChosenRevisionTime.h"
#include "lookglass/widgets/QDateComboBox.h"

#include "WidgetDriving.h"

#include <QSignalSpy>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Each test gets a shown top-level window holding one date field, so clicks and key presses reach
// real, exposed widgets.
class DateField : public ::testing::Test {
protected:
    DateField()
    {
        auto* layout = new QVBoxLayout(&window);
        field = new QDateComboBox;
        layout->addWidget(field);
        window.resize(240, 80);
        chxtest::showAndExpose(window);
    }

    // The day grid of the drop-down calendar, found as the table view inside it.
    QTableView* calendarDays() { return field->calendar().findChild<QTableView*>(); }

    // The cell of a day of the shown month: days 15 to 23 appear only once in the grid.
    QModelIndex cellOfDay(int day)
    {
        // Scans the grid row by row and returns the first cell whose shown number is `day`; an
        // invalid index comes back when no cell shows it, which callers check with isValid.
        QAbstractItemModel* days = calendarDays()->model();
        for (int row = 0; row < days->rowCount(); ++row)
            for (int column = 0; column < days->columnCount(); ++column)
                if (days->index(row, column).data().toInt() == day)
                    return days->index(row, column);
        return {};
    }

    QWidget window;
    QDateComboBox* field;
};

TEST_F(DateField, PickingADayClosesTheCalendarAndReportsTheDay)
{
    field->setDate(QDate(2024, 3, 2));
    // The spy starts after the first setDate, so only changes made by the pick are counted.
    QSignalSpy picks(field, &QDateComboBox::dateChanged);
    chxtest::click(field);
    ASSERT_TRUE(field->calendar().isVisible());
    // The calendar opens with its top-left corner at the field's lower-left corner, in screen
    // coordinates.
    EXPECT_EQ(field->calendar().pos(), field->mapToGlobal(QPoint(0, field->height())));

    const QModelIndex day = cellOfDay(18);
    ASSERT_TRUE(day.isValid());
    chxtest::click(calendarDays()->viewport(), calendarDays()->visualRect(day).center());

    EXPECT_FALSE(field->calendar().isVisible());
    EXPECT_EQ(field->date(), QDate(2024, 3, 18));
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0][0].toDate(), QDate(2024, 3, 18));
}

TEST_F(DateField, TheCalendarOffersOnlyDaysARevisionTimeCanHold)
{
    QPopupCalendar& calendar = field->calendar();
    EXPECT_EQ(calendar.minimumDate(), QDate(1970, 1, 2));
    EXPECT_EQ(calendar.maximumDate(), QDate(9999, 12, 31));

    // A date before the minimum is moved up to the minimum rather than refused.
    field->setDate(QDate(1960, 5, 5));
    EXPECT_EQ(field->date(), QDate(1970, 1, 2));

    // Stepping back a week from the first day stays on it.
    chxtest::click(field);
    ASSERT_TRUE(calendar.isVisible());
    QTest::keyClick(calendarDays(), Qt::Key_Up);
    EXPECT_EQ(field->date(), QDate(1970, 1, 2));
}

TEST_F(DateField, SettingADateIsReportedLikeAPick)
{
    field->setDate(QDate(2023, 11, 7));
    EXPECT_EQ(field->sizeHint(), QSize(30, 20));
    // Created after the first setDate, so the spy counts only the change to the 8th.
    QSignalSpy picks(field, &QDateComboBox::dateChanged);
    field->setDate(QDate(2023, 11, 8)); // reported like a pick
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0][0].toDate(), QDate(2023, 11, 8));
}

} // namespace

namespace {

TEST(ChosenRevisionTime, ADayTheConversionRefusesGivesNoTimeInsteadOfAnError)
{
    // Each case pairs a day and time with whether chosenRevisionTime must return a value; both
    // ends of the calendar's range must convert, and days outside it or an invalid date must give
    // an empty result.
    const struct {
        QDate date;
        QTime time;
        bool representable;
    } cases[] = {
        {QDate(1969, 12, 31), QTime(23, 59), false},
        {QDate(1601, 1, 1), QTime(0, 0), false},
        {QDate(), QTime(0, 0), false},
        {QPopupCalendar::earliestDate(), QTime(0, 0), true},
        {QDate(2024, 3, 18), QTime(12, 30, 5), true},
        {QPopupCalendar::latestDate(), QTime(23, 59, 59), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const std::optional<std::int64_t> time = chosenRevisionTime(c.date, c.time);
        EXPECT_EQ(time.has_value(), c.representable);
    }
    // The test environment pins TZ to UTC.
    EXPECT_EQ(chosenRevisionTime(QDate(1970, 1, 2), QTime(0, 0)), 86400);
}

} // namespace
