#pragma once

#include "zbcommon/FileLocation.h"

#include <QString>

// The tray program (Signalbox) as Lookglass starts it when the user switches the tray icon on.
namespace trayprogram {

// The program beside Lookglass (installed); else where the build tree puts it
// ("<build>/signalbox/signalbox" for Lookglass in "<build>/lookglass"); else, for the message
// that it is missing, the installed place.
FileLocation find(const FileLocation& programDirectory);

// Starts the program detached; answers why it could not be started, or an empty text.
QString start(const FileLocation& program);

} // namespace trayprogram
