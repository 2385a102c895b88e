// The pop-ups appear while the user types elsewhere: they never take the keyboard focus.
#include "WaitFor.h"

#include "signalbox/InfoRow.h"
#include "signalbox/Resources.h"
#include "signalbox/TrayAskPopup.h"
#include "signalbox/TrayIcon.h"
#include "signalbox/TrayInfoPopup.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The keyboard as the X server sees it, asked over a connection of the test's own: which
// window has the input focus, and whether some client holds the keyboard grabbed (a Qt popup
// grabs it, and then every key goes to the popup whatever has the focus).
class XKeyboard {
public:
    XKeyboard()
        : connection(xcb_connect(nullptr, nullptr), &xcb_disconnect)
    {
        if (xcb_connection_has_error(connection.get()))
            throw std::runtime_error("cannot connect to the X display");
        root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    }

    xcb_window_t focus() const
    {
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr), &std::free);
        return reply ? reply->focus : XCB_NONE;
    }

    bool grabbedByAnotherClient() const
    {
        const auto cookie = xcb_grab_keyboard(connection.get(), 0, root, XCB_CURRENT_TIME,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> reply(
            xcb_grab_keyboard_reply(connection.get(), cookie, nullptr), &std::free);
        const bool ours = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        if (ours) {
            xcb_ungrab_keyboard(connection.get(), XCB_CURRENT_TIME);
            xcb_flush(connection.get());
        }
        return !ours;
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection;
    xcb_window_t root = XCB_NONE;
};

TEST(TrayPopupFocus, PopupsLeaveTheKeyboardWithTheWindowTheUserTypesIn)
{
    initSignalboxResources();
    QLineEdit editor;
    editor.setWindowTitle("Editor");
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    editor.setFocus();
    ASSERT_TRUE(chxtest::waitFor([&] { QCoreApplication::processEvents(); return editor.hasFocus(); }, 30s));

    TrayIcon icon(QPixmap(), {}, "Chronodex", nullptr, TrayIcon::Timing{500ms, 1h});
    icon.showInfo(signalbox::buildInfoRow(":/images/info-create.png", "a.txt"));
    TrayAskPopup question(1h);
    question.start(signalbox::buildInfoRow(":/images/info-create.png", "b.txt"), 15, true, 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&question));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&icon.infoPopup()));
    QTest::qWait(200); // a window manager's activation would arrive meanwhile

    XKeyboard keyboard;
    EXPECT_EQ(keyboard.focus(), xcb_window_t(editor.winId())) << "the X input focus moved";
    EXPECT_FALSE(keyboard.grabbedByAnotherClient()) << "a pop-up grabbed the keyboard";
    EXPECT_EQ(QApplication::activeWindow(), &editor);
    EXPECT_TRUE(editor.hasFocus());

    // Clicking an answer does not move the keyboard either.
    QTest::mouseClick(question.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(question.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &editor);
    EXPECT_EQ(keyboard.focus(), xcb_window_t(editor.winId()));
}

} // namespace
