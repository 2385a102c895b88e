#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

// After this session's start of the system found Chronodex running in another session of the
// user, waits until that session has let the core server go (it ended, or its server ended
// without being asked) and then says that this session's start may be made again. A system quit
// on purpose meanwhile stays quit: the wait goes on until some start clears that. Only lock files
// are read, on the Qt main thread; the bus is never asked.
class OtherSessionWait : public QObject {
    Q_OBJECT

public:
    struct Options {
        std::chrono::milliseconds pollInterval{2000};
        // Whether the core server serves another session's bus than `ownBusId`; by default read
        // from the server's lock files.
        std::function<bool(const std::string& ownBusId)> heldElsewhere;
        // Whether the system was quit on purpose; by default the mark of the runtime folder.
        std::function<bool()> quitOnPurpose;
    };

    OtherSessionWait();
    explicit OtherSessionWait(Options options);

    // Starts waiting (nothing changes while it waits already).
    void begin(const std::string& ownBusId);
    bool waiting() const { return timer_.isActive(); }

signals:
    // The other session let the core server go: this session's start can be made now.
    void released();

private:
    void poll();

    Options options_;
    std::string ownBusId_;
    QTimer timer_;
};
