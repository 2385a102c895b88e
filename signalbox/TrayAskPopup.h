#pragma once

#include "ui_TrayAskPopup.h"

#include <QTimer>
#include <QWidget>

#include <chrono>

// Asks whether the listed changes are to be tracked, with "Track it!" and "Cancel" and a
// countdown after which the default answer applies. The countdown rests while the pointer is
// over the pop-up. It never takes the keyboard focus.
class TrayAskPopup : public QWidget {
    Q_OBJECT

public:
    explicit TrayAskPopup(std::chrono::milliseconds tick = std::chrono::seconds(1));

    // Shows the question `text` (rich text) for `seconds` ticks; `commit` is the answer the end
    // of the countdown gives; `count` is the number of questions open, this one included, and
    // stacks the pop-up above the earlier ones.
    void start(const QString& text, int seconds, bool commit, int count);

    // False while the countdown runs; afterwards the answer (true: track).
    bool getResult() const;

    int secondsLeft() const { return secondsLeft_; }
    QToolButton* trackButton() const { return ui.trackButton; }
    QToolButton* cancelButton() const { return ui.cancelButton; }
    QTextEdit* textView() const { return ui.textEdit; }

signals:
    // The question is answered (by a button or the end of the countdown); true: track.
    void answered(bool track);

public slots:
    void timerCall();
    void trackSelected();
    void cancelSelected();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void answer(bool track);
    void showCountOnDefaultButton();
    QString labelOf(const QToolButton* button) const;

    Ui::TrayAskPopupClass ui;
    QString trackLabel;
    QString cancelLabel;
    int secondsLeft_ = 0;
    QTimer countdownTimer;
    bool result = false;
    bool commitAfterTimeout = false;
    bool mouseInside = false;
    QToolButton* defaultButton = nullptr;
};
