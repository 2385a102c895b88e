#pragma once

#include "watchpost/FSEventSink.h"
#include "zbcommon/FSEventHandlerDelegate.h"

#include <stdexcept>

// The sink of a job's dispatcher in the running service: the job's own connection to the core
// server. A report the core server refused or that failed after the delegate's retry (logged by
// the delegate) throws ReportNotTaken; a core server that cannot be reached throws
// CommunicationException. The dispatcher then has the job brought up to date later. A chunk's
// reports go out one after the other without waiting for each answer.
class CoreServerEventSink : public FSEventSink {
public:
    // A report starts a core server that ended without being asked, never one quit on purpose.
    CoreServerEventSink() { delegate.setServerStart(AbstractComDelegate::ServerStart::UnlessQuitOnPurpose); }

    class ReportNotTaken : public std::runtime_error {
    public:
        ReportNotTaken() : std::runtime_error(TEXT) {}
        static constexpr const char* TEXT = "the core server did not take the report";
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

    std::vector<std::optional<std::string>> notifyInOrder(const std::vector<FileEventReport>& reports,
                                                          const std::function<bool(std::size_t)>& maySend) override
    {
        std::vector<std::optional<std::string>> failures;
        for (const FileEventReportAnswer& answer : delegate.notifyInOrder(reports, maySend)) {
            if (answer.taken)
                failures.emplace_back();
            else
                failures.emplace_back(answer.failure.empty() ? std::string(ReportNotTaken::TEXT) : answer.failure);
        }
        return failures;
    }

private:
    static void taken(bool delivered)
    {
        if (!delivered)
            throw ReportNotTaken();
    }

    FSEventHandlerDelegate delegate;
};
