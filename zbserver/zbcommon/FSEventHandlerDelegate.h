#pragma once

#include "zbcommon/AbstractComDelegate.h"

#include <functional>
#include <string>

namespace com::quarnel::Chronodex {
class IComHubworks_proxy;
}

// Reports file events to the core server. A failed call is logged and the event dropped, but an
// event whose server went away during the call is reported once more on a new connection; a
// failure to connect reaches the caller as a CommunicationException.
class FSEventHandlerDelegate : public AbstractComDelegate {
public:
    FSEventHandlerDelegate() = default;
    ~FSEventHandlerDelegate() override = default;

    platform::Guid getClsid() const override;
    platform::Guid getIid() const override;
    std::wstring getName() const override;

    virtual void notifyChanged(const std::wstring& path);
    virtual void notifyDeleted(const std::wstring& path);
    // fromRename: the creation was made out of a rename by an earlier stage.
    virtual void notifyCreated(const std::wstring& path, bool fromRename);
    // The paths go in the order given (Watchpost passes the new path first).
    virtual void notifyRenamed(const std::wstring& firstPath, const std::wstring& secondPath);

private:
    void report(const wchar_t* source, const std::function<void(com::quarnel::Chronodex::IComHubworks_proxy&)>& notify);
};
