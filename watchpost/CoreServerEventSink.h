#pragma once

#include "watchpost/FSEventSink.h"
#include "zbcommon/FSEventHandlerDelegate.h"

// The sink of a job's dispatcher in the running service: the job's own connection to the core
// server. A failed call is logged by the delegate and the event dropped; a core server that
// cannot be reached throws CommunicationException for the dispatcher to drop the event.
class CoreServerEventSink : public FSEventSink {
public:
    void notifyChanged(const std::wstring& path) override { delegate.notifyChanged(path); }
    void notifyDeleted(const std::wstring& path) override { delegate.notifyDeleted(path); }
    void notifyCreated(const std::wstring& path, bool fromRename) override { delegate.notifyCreated(path, fromRename); }
    void notifyRenamed(const std::wstring& newPath, const std::wstring& oldPath) override
    {
        delegate.notifyRenamed(newPath, oldPath);
    }

private:
    FSEventHandlerDelegate delegate;
};
