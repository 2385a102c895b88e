#pragma once

// Works the modal dialogs and boxes that code under test opens, one planned step per modal
// widget, in order: a step may type and click in a dialog before closing it. A modal widget
// without a step fails the test and is rejected, so nothing hangs.
#include "ModalBoxDriver.h"
#include "WidgetDriving.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace chxtest {

class ModalSteps {
public:
    using Step = std::function<void(QWidget*)>;

    ModalSteps()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }
    ~ModalSteps() { EXPECT_TRUE(steps.empty()) << steps.size() << " planned modal steps left"; }

    void then(Step step) { steps.push_back(std::move(step)); }
    // A step that presses the button of that text (without its "&").
    void press(const QString& buttonText)
    {
        then([buttonText](QWidget* box) { pressButton(box, buttonText); });
    }

    // A modal widget the test runs itself (a dialog under test), which gets no step.
    void ignore(QWidget* widget) { ignored.append(widget); }

    const QList<ModalBox>& seen() const { return seen_; }
    bool allDone() const { return steps.empty(); }

    static void pressButton(QWidget* box, const QString& text)
    {
        const QList<QAbstractButton*> buttons = qobject_cast<QMessageBox*>(box)
                                                    ? qobject_cast<QMessageBox*>(box)->buttons()
                                                    : box->findChildren<QAbstractButton*>();
        for (QAbstractButton* button : buttons) {
            if (button->text().remove(QLatin1Char('&')) == text) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString() << " in " << box->windowTitle().toStdString();
        if (auto* dialog = qobject_cast<QDialog*>(box))
            dialog->reject();
    }

private:
    void poll()
    {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) {
            handled = nullptr;
            return;
        }
        if (box == handled || !box->isVisible() || ignored.contains(box))
            return;
        handled = box;
        seen_.append(ModalBoxDriver::describe(box));
        if (steps.empty()) {
            ADD_FAILURE() << "unexpected modal \"" << box->windowTitle().toStdString()
                          << "\": " << seen_.back().text.toStdString();
            if (auto* dialog = qobject_cast<QDialog*>(box))
                dialog->reject();
            return;
        }
        const Step step = steps.front();
        steps.pop_front();
        // Outside this timer's callback: a step that opens a further modal leaves the timer
        // free to serve it (a timer does not fire again while its callback runs).
        QPointer<QWidget> target(box);
        QTimer::singleShot(0, [step, target] {
            if (target)
                step(target);
        });
    }

    QTimer timer;
    std::deque<Step> steps;
    QList<ModalBox> seen_;
    QPointer<QWidget> handled;
    QList<QWidget*> ignored;
};

} // namespace chxtest
