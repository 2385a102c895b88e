#include "watchpost/FSEventSink.h"

#include <exception>

std::vector<std::optional<std::string>> FSEventSink::notifyInOrder(const std::vector<FileEventReport>& reports,
                                                                   const std::function<bool(std::size_t)>& maySend)
{
    std::vector<std::optional<std::string>> failures;
    for (std::size_t index = 0; index < reports.size(); ++index) {
        if (!maySend(index))
            break;
        const FileEventReport& report = reports[index];
        try {
            switch (report.kind) {
            case FileEventReport::Kind::Changed:
                notifyChanged(report.path);
                break;
            case FileEventReport::Kind::Deleted:
                notifyDeleted(report.path);
                break;
            case FileEventReport::Kind::Created:
                notifyCreated(report.path, report.fromRename);
                break;
            case FileEventReport::Kind::Renamed:
                notifyRenamed(report.path, report.secondPath);
                break;
            }
            failures.emplace_back();
        } catch (const std::exception& failure) {
            failures.emplace_back(failure.what());
        }
    }
    return failures;
}
