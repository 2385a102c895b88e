/*
 * Builds the application's warning boxes; every box goes through showPlainWarning, so each has the
 * same title, button and plain-text rule.
 */
#include "lookglass/dialogs/FailureBoxes.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>

namespace {

QString sorryText()
{
    return QCoreApplication::translate("QObject", "Sorry, but I was unable to complete the operation.");
}

} // namespace

void showPlainWarning(QWidget* parent, const QString& text)
{
    // Over the window the parent belongs to, wherever in it the parent is.
    QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("QObject", "Chronodex"), text,
                    QMessageBox::Ok, parent ? parent->window() : nullptr);
    // File names and server texts may contain characters such as "<" that rich text would
    // otherwise swallow.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void showOperationFailed(QWidget* parent) { showPlainWarning(parent, sorryText()); }

void showOperationFailed(QWidget* parent, const QString& reason)
{
    showPlainWarning(parent, sorryText() + QStringLiteral("\n") + reason);
}

void showResultError(const ErrorData& result, QWidget* parent)
{
    // Code 0 means success, so no box appears.
    if (result.code == 0)
        return;
    if (result.message.empty()) {
        showPlainWarning(parent, sorryText());
        return;
    }
    // The server's message serves as the translation key; with no translation, translate returns
    // the key itself, so the raw message shows.
    const QByteArray key = QString::fromStdWString(result.message).toUtf8();
    showPlainWarning(parent, QCoreApplication::translate("QObject", key.constData()));
}
