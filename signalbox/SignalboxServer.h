#pragma once

#include "signalbox/OtherSessionWait.h"

#include <chrono>

class TrayIconManager;

// Runs Signalbox's server: serves IComTray from the Qt event loop under
// com.quarnel.Chronodex.Signalbox until quit is called or the bus goes away. Without a manager
// (the icon is switched off) it serves without widgets and ends once it has been idle for
// `idleShutdown`: no call for that long and no start of the system pending.
class SignalboxServer {
public:
    struct Options {
        std::chrono::milliseconds idleShutdown{5000};
        std::chrono::microseconds callTimeout = std::chrono::seconds(10);
        // How long a Signalbox with its icon waits for the name while another process (one
        // without the icon, ending when idle) still serves it.
        std::chrono::milliseconds nameWait{30000};
        // How a start of the system that found Chronodex in another session of the user waits.
        OtherSessionWait::Options otherSession;
    };

    enum Outcome : int { Ended = 0, NameTaken = 2, BusLost = 3 };

    SignalboxServer(TrayIconManager* manager, Options options);

    // Answers Ended after quit or the idle end, NameTaken when another process serves the name,
    // BusLost when the bus went away.
    Outcome run();

private:
    TrayIconManager* manager_;
    Options options_;
};
