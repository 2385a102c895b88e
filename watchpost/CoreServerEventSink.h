#pragma once

#include "watchpost/FSEventSink.h"
#include "zbcommon/FSEventHandlerDelegate.h"

#include <stdexcept>

// The sink of a job's dispatcher in the running service: the job's own connection to the core
// server. A report the core server refused or that failed after the delegate's retry (logged by
// the delegate) throws ReportNotTaken; a core server that cannot be reached throws
// CommunicationException. The dispatcher then has the job brought up to date later.
class CoreServerEventSink : public FSEventSink {
public:
    class ReportNotTaken : public std::runtime_error {
    public:
        ReportNotTaken() : std::runtime_error("the core server did not take the report") {}
    };

    void notifyChanged(const std::wstring& path) override { taken(delegate.notifyChanged(path)); }
    void notifyDeleted(const std::wstring& path) override { taken(delegate.notifyDeleted(path)); }
    void notifyCreated(const std::wstring& path, bool fromRename) override
    {
        taken(delegate.notifyCreated(path, fromRename));
    }
    void notifyRenamed(const std::wstring& newPath, const std::wstring& oldPath) override
    {
        taken(delegate.notifyRenamed(newPath, oldPath));
    }

private:
    static void taken(bool delivered)
    {
        if (!delivered)
            throw ReportNotTaken();
    }

    FSEventHandlerDelegate delegate;
};
