#pragma once

class QTextEdit;
class QWidget;

namespace signalbox {

// Makes `popup` a frameless tool window that stays on top and never takes the keyboard focus:
// a pop-up that activated its window or grabbed the input would steal the user's typing.
void makeNonActivatingPopup(QWidget& popup);

// The pop-ups' text views: read-only, no scroll bars, no line wrap.
void makeRowView(QTextEdit& view);

} // namespace signalbox
