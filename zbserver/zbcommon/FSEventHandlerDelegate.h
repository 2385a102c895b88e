#pragma once

#include "zbcommon/AbstractComDelegate.h"
#include "zbcommon/FileEventReport.h"

#include <functional>
#include <string>
#include <vector>

namespace com::quarnel::Chronodex {
class IComHubworks_proxy;
}

// Reports file events to the core server. An event whose server went away during the call is
// reported once more on a new connection. A call that still fails (or that the server refused)
// is logged as an ERROR and the method returns false, so that the caller can have the job
// brought up to date later; a failure to connect reaches the caller as a CommunicationException.
class FSEventHandlerDelegate : public AbstractComDelegate {
public:
    FSEventHandlerDelegate() = default;
    ~FSEventHandlerDelegate() override = default;

    platform::Guid getClsid() const override;
    platform::Guid getIid() const override;
    std::wstring getName() const override;

    // Each returns whether the core server took the event.
    virtual bool notifyChanged(const std::wstring& path);
    virtual bool notifyDeleted(const std::wstring& path);
    // fromRename: the creation was made out of a rename by an earlier stage.
    virtual bool notifyCreated(const std::wstring& path, bool fromRename);
    // The paths go in the order given (Watchpost passes the new path first).
    virtual bool notifyRenamed(const std::wstring& firstPath, const std::wstring& secondPath);

    // Makes the reports' calls in order without waiting for each answer before the next (the bus
    // keeps the order of one connection, the core server takes them in order), then collects the
    // answers. Each report is treated as the single methods treat it: sent once more on a new
    // connection when its server went away (with everything sent after it), an ERROR line when it
    // still fails or was refused. A failure to connect costs the report in hand and the next one
    // tries again. `maySend(i)` is asked before report i leaves (again when it is sent again); once
    // it says no, nothing more is sent.
    // Answers one answer per report attempted, in order.
    std::vector<FileEventReportAnswer> notifyInOrder(const std::vector<FileEventReport>& reports,
                                                     const std::function<bool(std::size_t)>& maySend);

private:
    bool report(const wchar_t* source, const std::function<void(com::quarnel::Chronodex::IComHubworks_proxy&)>& notify);
};
