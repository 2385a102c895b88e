#include "HelperBoxes.h"

#include <QMessageBox>
#include <QString>

void showHelperBox(const pathbadge::HelperBox& box)
{
    const QMessageBox::Icon icon =
        box.kind == pathbadge::HelperBox::Kind::Error ? QMessageBox::Critical : QMessageBox::Information;
    QMessageBox message(icon, QString::fromWCharArray(pathbadge::PRODUCT_TITLE), QString::fromStdWString(box.text),
                        QMessageBox::Ok);
    // Nothing else of this program is on the screen: the box stays above the file manager.
    message.setWindowFlag(Qt::WindowStaysOnTopHint);
    message.exec();
}
