#pragma once

#include "zbcommon/AbstractComDelegate.h"

#include <functional>
#include <string>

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

private:
    bool report(const wchar_t* source, const std::function<void(com::quarnel::Chronodex::IComHubworks_proxy&)>& notify);
};
