#include "lookglass/dialogs/FailureBoxes.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

QString sorryText()
{
    return QCoreApplication::translate("QObject", "Sorry, but I was unable to complete the operation.");
}

} // namespace

void showPlainWarning(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("QObject", "Chronodex"), text,
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void showOperationFailed(QWidget* parent) { showPlainWarning(parent, sorryText()); }

void showResultError(const ErrorData& result, QWidget* parent)
{
    if (result.code == 0)
        return;
    if (result.message.empty()) {
        showPlainWarning(parent, sorryText());
        return;
    }
    const QByteArray key = QString::fromStdWString(result.message).toUtf8();
    showPlainWarning(parent, QCoreApplication::translate("QObject", key.constData()));
}
