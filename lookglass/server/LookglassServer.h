#pragma once

#include "platform/dbus/ClassObject.h"

#include <memory>
#include <stdexcept>

namespace sdbus {
class IConnection;
class IObject;
} // namespace sdbus
namespace platform {
class QtBusDispatcher;
}
class CComGUI;
class MainWindowTarget;

// Lookglass's bus server: while it lives, IComGUI is served under com.quarnel.Chronodex.Lookglass
// from the Qt event loop of the thread that made it, and a lost bus quits that loop. The class
// object is for a single client: the name is given up as the first client connects, so that the
// next request starts a Lookglass process of its own.
class LookglassServer {
public:
    // The program's exit codes.
    enum Result : int { Ended = 0, NotRegistered = 1, NoBus = -1 };

    class StartFailure : public std::runtime_error {
    public:
        StartFailure(Result result, const std::string& message)
            : std::runtime_error(message)
            , result(result)
        {
        }
        Result result;
    };

    // Throws StartFailure: NoBus when the session bus cannot be reached, NotRegistered when the
    // bus refuses the name.
    explicit LookglassServer(MainWindowTarget& mainWindow);
    ~LookglassServer();
    LookglassServer(const LookglassServer&) = delete;
    LookglassServer& operator=(const LookglassServer&) = delete;

    // Whether a client has connected (and the name has been given up).
    bool used() const { return classObject_->used(); }

    // Serves until the running QApplication's loop ends (its last window closed, or the bus
    // lost). A server that cannot start answers its failure without running the loop, so the
    // window is never shown.
    static Result run(MainWindowTarget& mainWindow);

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<CComGUI> server_;
    std::unique_ptr<platform::QtBusDispatcher> dispatcher_;
    std::unique_ptr<platform::dbus::ClassObject> classObject_;
    std::unique_ptr<sdbus::IObject> windowClose_; // nothing when the name could not be taken
};
