/*
 * Makes each event on or below the repository folder undefined, including renames whose new path
 * lands there.
 */
#include "watchpost/RepositoryFileEventFilter.h"

#include "zbcommon/ZBConfiguration.h"

RepositoryFileEventFilter::RepositoryFileEventFilter()
{
    ZBConfiguration configuration;
    // When the configuration cannot be loaded, the repository stays empty and filter passes every
    // event.
    if (configuration.load()) {
        repository = FileLocation(configuration.getRepositoryPath());
    }
}

RepositoryFileEventFilter::RepositoryFileEventFilter(const FileLocation& repositoryFolder)
    : repository(repositoryFolder)
{
}

void RepositoryFileEventFilter::filter(FSEvent& event)
{
    if (repository.isEmpty() || !event.isDefined()) {
        return;
    }
    // A rename out of the repository is caught by its old path; a rename into it is caught by its
    // new path.
    const bool renamedIntoRepository =
        event.getType() == FSEvent::RENAMED && isInRepository(event.getNewFile());
    if (isInRepository(event.getFile()) || renamedIntoRepository) {
        event.transformToUndefined();
    }
}

bool RepositoryFileEventFilter::isInRepository(const std::wstring& path)
{
    const FileLocation location(path);
    return repository == location || repository.isParentOf(location);
}

// All filtering happens in filter; the visits change nothing.
void RepositoryFileEventFilter::visitChangedEvent(FSEvent&) {}
void RepositoryFileEventFilter::visitDeletedEvent(FSEvent&) {}
void RepositoryFileEventFilter::visitCreatedEvent(FSEvent&) {}
void RepositoryFileEventFilter::visitRenamedEvent(FSEvent&) {}
