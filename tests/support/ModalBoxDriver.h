#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class QWidget;

namespace chxtest {

// One modal box as the user saw it.
struct ModalBox {
    QString className; // "QMessageBox", "TagDialog", ...
    QString title;
    QString text;        // a message box's text; for other dialogs their labels, one per line
    QStringList buttons; // button texts without their "&" markers, in layout order
};

// Answers the modal boxes that code under test opens: while a box runs its own event loop, a
// timer of this object finds the active modal widget, records what it shows and presses the
// button planned for it. Production code stays as it is:
//     chxtest::ModalBoxDriver boxes;
//     boxes.press("Yes");
//     page.stopTracking();               // opens a question and returns after "Yes"
//     EXPECT_EQ(boxes.seen()[0].text, "Do you really want to stop tracking?");
// A box without a planned press is recorded and closed with Escape's effect (reject), and the
// test fails, so a forgotten box never hangs a test.
class ModalBoxDriver : public QObject {
public:
    explicit ModalBoxDriver(QObject* parent = nullptr);

    // Plans the button (its text without "&") to press on the next box that appears.
    void press(const QString& buttonText);

    const QList<ModalBox>& seen() const { return seen_; }
    int pendingPresses() const { return static_cast<int>(planned_.size()); }

    // What the widget would show as a modal box, without pressing anything.
    static ModalBox describe(QWidget* box);

private:
    void poll();
    void answer(QWidget* box);

    QTimer timer_;
    QStringList planned_;
    QList<ModalBox> seen_;
    QPointer<QWidget> handled_;
};

} // namespace chxtest
