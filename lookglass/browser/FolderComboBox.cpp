/*
 * F5 is ignored so it reaches the parent; other keys go to the box.
 */
#include "lookglass/browser/FolderComboBox.h"

#include <QKeyEvent>

void FolderComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}
