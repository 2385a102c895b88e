/*
 * Sends a chunk's reports one at a time through the single notify methods, keeping one answer per
 * attempted report.
 */
#include "watchpost/FSEventSink.h"

#include <exception>

std::vector<std::optional<std::string>> FSEventSink::notifyInOrder(const std::vector<FileEventReport>& reports,
                                                                   const std::function<bool(std::size_t)>& maySend)
{
    std::vector<std::optional<std::string>> failures;
    for (std::size_t index = 0; index < reports.size(); ++index) {
        // Once maySend refuses, the loop stops, so the answer can be shorter than the report list.
        if (!maySend(index))
            break;
        const FileEventReport& report = reports[index];
        try {
            switch (report.kind) {
            case FileEventReport::Kind::Changed:
                notifyChanged(std::wstring(report.path));
                break;
            case FileEventReport::Kind::Deleted:
                notifyDeleted(std::wstring(report.path));
                break;
            case FileEventReport::Kind::Created:
                notifyCreated(std::wstring(report.path), report.fromRename);
                break;
            case FileEventReport::Kind::Renamed:
                notifyRenamed(std::wstring(report.path), std::wstring(report.secondPath));
                break;
            }
            // Reached only when the method returned, so an empty entry marks the report as taken.
            failures.emplace_back();
        } catch (const std::exception& failure) {
            // The thrown text becomes this report's entry, and the loop goes on with the next
            // report.
            failures.emplace_back(failure.what());
        }
    }
    return failures;
}
