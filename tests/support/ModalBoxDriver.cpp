/*
 * A 20 ms timer polls for the active modal widget and answers each new one once. It records what
 * the box shows, takes the oldest planned button text and clicks the button that matches it. A box
 * with no plan, or with no matching button, fails the test and is then rejected or closed.
 */
#include "ModalBoxDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace chxtest {

namespace {

QString withoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

QList<QAbstractButton*> buttonsOf(QWidget* box)
{
    if (auto* message = qobject_cast<QMessageBox*>(box))
        return message->buttons();
    return box->findChildren<QAbstractButton*>();
}

} // namespace

ModalBoxDriver::ModalBoxDriver(QObject* parent)
    : QObject(parent)
{
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start();
}

void ModalBoxDriver::press(const QString& buttonText) { planned_.append(buttonText); }

ModalBox ModalBoxDriver::describe(QWidget* box)
{
    ModalBox seen;
    seen.className = QString::fromLatin1(box->metaObject()->className());
    seen.title = box->windowTitle();
    if (auto* message = qobject_cast<QMessageBox*>(box)) {
        seen.text = message->text();
    } else {
        QStringList labels;
        for (QLabel* label : box->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                labels.append(label->text());
        seen.text = labels.join(QLatin1Char('\n'));
    }
    for (QAbstractButton* button : buttonsOf(box))
        if (button->isVisible() || qobject_cast<QMessageBox*>(box))
            seen.buttons.append(withoutMnemonic(button->text()));
    return seen;
}

void ModalBoxDriver::poll()
{
    QWidget* box = QApplication::activeModalWidget();
    if (!box) {
        // Clearing this once no box is active lets the same widget be answered again when it is
        // shown later.
        handled_ = nullptr;
        return;
    }
    // Each box is answered once per appearance, and an invisible one is left until it is shown.
    if (box == handled_ || !box->isVisible())
        return;
    handled_ = box;
    answer(box);
}

void ModalBoxDriver::answer(QWidget* box)
{
    const ModalBox seen = describe(box);
    seen_.append(seen);
    if (planned_.isEmpty()) {
        ADD_FAILURE() << "unexpected modal box \"" << seen.title.toStdString() << "\": "
                      << seen.text.toStdString();
    } else {
        // Plans are used up in order, one per box, even when no button matches.
        const QString wanted = planned_.takeFirst();
        for (QAbstractButton* button : buttonsOf(box)) {
            if (withoutMnemonic(button->text()) == wanted) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button \"" << wanted.toStdString() << "\" on \"" << seen.title.toStdString()
                      << "\" (buttons: " << seen.buttons.join(QStringLiteral(", ")).toStdString() << ")";
    }
    // Closing the box ends its event loop, so the code under test returns instead of hanging.
    if (auto* dialog = qobject_cast<QDialog*>(box))
        dialog->reject();
    else
        box->close();
}

} // namespace chxtest
