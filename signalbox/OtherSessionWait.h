#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

// After this session's start of the system found Chronodex running in another session of the
// user, waits until that session has let the core server go (it ended, or its server ended
// without being asked) and then says that this session's start, which its log-in asked for, may
// be made again. A quit on purpose in the other session holds while that session lives: the
// wait goes on until it ends (or a start there clears the quit). Only files are read and a
// socket tried, on the Qt main thread; no bus is asked.
class OtherSessionWait : public QObject {
    Q_OBJECT

public:
    struct Options {
        std::chrono::milliseconds pollInterval{2000};
        // Whether the core server serves another session's bus than `ownBusId`; by default read
        // from the server's lock files.
        std::function<bool(const std::string& ownBusId)> heldElsewhere;
        // Whether a quit on purpose holds: the mark of the runtime folder, made in a session
        // that has not ended.
        std::function<bool()> quitHolds;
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
