/*
 * Registers the resource collection named signalbox with Qt's resource system.
 */
#include "signalbox/Resources.h"

#include <QtCore/qglobal.h>

void initSignalboxResources()
{
    Q_INIT_RESOURCE(signalbox);
}
