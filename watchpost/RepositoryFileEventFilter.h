#pragma once

#include "watchpost/FSEventFilter.h"
#include "zbcommon/FileLocation.h"

// Drops the events on or below the repository folder, which the core server itself writes.
class RepositoryFileEventFilter : public FSEventFilter {
public:
    // Takes the repository folder from the configuration file; none when it cannot be loaded.
    RepositoryFileEventFilter();
    explicit RepositoryFileEventFilter(const FileLocation& repositoryFolder);

    void filter(FSEvent& event) override;

    void visitChangedEvent(FSEvent& event) override;
    void visitDeletedEvent(FSEvent& event) override;
    void visitCreatedEvent(FSEvent& event) override;
    void visitRenamedEvent(FSEvent& event) override;

private:
    bool isInRepository(const std::wstring& path);

    FileLocation repository;
};
