/*
 * Two setup helpers for the tray pop-ups: window flags that keep a pop-up from taking the focus,
 * and text views that show fixed rows without scrolling.
 */
#include "signalbox/TrayPopupWindow.h"

#include <QTextEdit>
#include <QWidget>

namespace signalbox {

void makeNonActivatingPopup(QWidget& popup)
{
    // setWindowFlags replaces every flag set earlier.
    popup.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                         | Qt::WindowDoesNotAcceptFocus);
    popup.setAttribute(Qt::WA_ShowWithoutActivating);
    popup.setFocusPolicy(Qt::NoFocus);
}

void makeRowView(QTextEdit& view)
{
    view.setReadOnly(true);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setLineWrapMode(QTextEdit::NoWrap);
    view.setFocusPolicy(Qt::NoFocus);
}

} // namespace signalbox
