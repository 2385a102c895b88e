#pragma once

#include "zbcommon/AbstractComDelegate.h"

#include <chrono>
#include "zbcommon/ErrorData.h"
#include "zbcommon/FileLocation.h"

// The system settings the core server keeps, starting the system, creating the repository and
// quitting the core server. Every failure is a CommunicationException; an ErrorData with a
// non-zero code is an answer for the caller to show.
class SystemAdminDelegate : public AbstractComDelegate {
public:
    SystemAdminDelegate() = default;
    // Calls without a time-out of their own wait `callTimeout` instead of the binding's 25 s.
    explicit SystemAdminDelegate(std::chrono::microseconds callTimeout) : AbstractComDelegate(callTimeout) {}
    ~SystemAdminDelegate() override = default;

    platform::Guid getClsid() const override;
    platform::Guid getIid() const override;
    std::wstring getName() const override;

    FileLocation getRepositoryPath();
    void setShowSystemTrayIcon(bool show, long value);
    // value receives the server's second answer even when the caller has no use for it.
    bool getShowSystemTrayIcon(long& value);
    void setTaggedOnlyDefault(bool taggedOnly);
    bool getTaggedOnlyDefault();
    ErrorData migrateRepository(const FileLocation& newLocation);
    ErrorData startSystem();
    bool createNewRepository(const FileLocation& location);
    // Linux has no mapped drive letters: the location goes to createNewRepository unchanged.
    bool createNewRepositoryAtUncPath(const FileLocation& location);
    // Does nothing (and says so at DEBUG level) when the core server is not running.
    void quitHubworks();
};
