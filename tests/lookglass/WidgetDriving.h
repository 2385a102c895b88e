#pragma once

// Named steps for driving Lookglass's widgets with real mouse and key events, as a user would.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace chxtest {

// Generous on purpose: the machine is shared and may be slow.
constexpr int guiWaitMilliseconds = 30000;

template <typename Condition>
bool waitForGui(Condition condition)
{
    return QTest::qWaitFor(condition, guiWaitMilliseconds);
}

// The form's widget of that object name; the test fails when it is missing.
template <typename Widget>
Widget* formChild(QObject* form, const char* name)
{
    auto* child = form->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << "no " << name;
    return child;
}

inline void showAndExpose(QWidget& widget)
{
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

inline void click(QWidget* widget, QPoint position = QPoint())
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, position);
}

// On the box itself: a click far right of the label does not toggle it.
inline void clickCheckBox(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    click(box, box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
}

inline QPoint cellCentre(QAbstractItemView* view, int row, int column)
{
    return view->visualRect(view->model()->index(row, column)).center();
}

inline void clickCell(QAbstractItemView* view, int row, int column)
{
    click(view->viewport(), cellCentre(view, row, column));
}

// A click that reaches whatever the window shows at that point, as the user's does: through the
// window, not straight to the widget, so that a widget standing over it takes it.
inline void clickThroughWindow(QWidget* widget, QPoint position)
{
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(top, position));
}

// Replaces a field's text by typing, as the user would after selecting all of it.
inline void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

inline void pressReturn(QWidget* widget)
{
    QTest::keyClick(widget, Qt::Key_Return);
}

// The user turns to that window (a shown one): it becomes the active window, and the one
// active before is not any more.
inline bool turnTo(QWidget& window)
{
    window.raise();
    window.activateWindow();
    return waitForGui([&] { return window.isActiveWindow(); });
}

} // namespace chxtest
