/*
 * Shows a question pop-up whose default button counts down once per tick. A button or the end of
 * the count hides the pop-up, stops the timer and emits the answer. Calling start again resets the
 * default, the count and the position.
 */
#include "signalbox/TrayAskPopup.h"

#include "signalbox/TrayPopupGeometry.h"
#include "signalbox/TrayPopupWindow.h"

#include <QEnterEvent>

using signalbox::TrayPopupGeometry;

TrayAskPopup::TrayAskPopup(std::chrono::milliseconds tick)
{
    ui.setupUi(this);
    setWindowIcon(QIcon());
    resize(size().expandedTo(minimumSizeHint()));
    // The buttons take no focus either, so a click leaves the keyboard focus where it was.
    signalbox::makeNonActivatingPopup(*this);
    signalbox::makeRowView(*ui.textEdit);
    ui.trackButton->setFocusPolicy(Qt::NoFocus);
    ui.cancelButton->setFocusPolicy(Qt::NoFocus);
    // The plain labels are kept before any count is appended to them.
    trackLabel = ui.trackButton->text();
    cancelLabel = ui.cancelButton->text();

    countdownTimer.setInterval(tick);
    connect(&countdownTimer, &QTimer::timeout, this, &TrayAskPopup::timerCall);
    connect(ui.trackButton, &QToolButton::clicked, this, &TrayAskPopup::trackSelected);
    connect(ui.cancelButton, &QToolButton::clicked, this, &TrayAskPopup::cancelSelected);
}

void TrayAskPopup::start(const QString& text, int seconds, bool commit, int count)
{
    commitAfterTimeout = commit;
    defaultButton = commit ? ui.trackButton : ui.cancelButton;
    secondsLeft_ = seconds;

    const QRect available = TrayPopupGeometry::primaryAvailableArea();
    // With no usable screen area the pop-up keeps its current geometry.
    if (!available.isEmpty())
        setGeometry(TrayPopupGeometry::askPopup(available, count));
    ui.textEdit->setHtml(text);
    showCountOnDefaultButton();
    countdownTimer.start();
    show();
}

bool TrayAskPopup::getResult() const
{
    return countdownTimer.isActive() ? false : result;
}

void TrayAskPopup::timerCall()
{
    // A tick with the pointer inside is dropped, not delayed.
    if (mouseInside)
        return;
    // A countdown started at 0 or below ends at the first tick instead of running on forever.
    if (--secondsLeft_ <= 0) {
        answer(commitAfterTimeout);
        return;
    }
    showCountOnDefaultButton();
}

void TrayAskPopup::trackSelected()
{
    answer(true);
}

void TrayAskPopup::cancelSelected()
{
    answer(false);
}

void TrayAskPopup::answer(bool track)
{
    hide();
    // Stopping the timer makes getResult return the stored answer from now on.
    countdownTimer.stop();
    result = track;
    emit answered(track);
}

void TrayAskPopup::showCountOnDefaultButton()
{
    if (defaultButton)
        defaultButton->setText(labelOf(defaultButton) + QLatin1Char(' ') + QString::number(secondsLeft_));
}

QString TrayAskPopup::labelOf(const QToolButton* button) const
{
    return button == ui.trackButton ? trackLabel : cancelLabel;
}

void TrayAskPopup::enterEvent(QEnterEvent* event)
{
    mouseInside = true;
    QWidget::enterEvent(event);
}

void TrayAskPopup::leaveEvent(QEvent* event)
{
    mouseInside = false;
    QWidget::leaveEvent(event);
}
