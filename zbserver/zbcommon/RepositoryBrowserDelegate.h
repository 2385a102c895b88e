#pragma once

#include "zbcommon/AbstractComDelegate.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/IdlCodedLists.h"
#include "zbcommon/RevisionInfo.h"
#include "zbcommon/RevisionTag.h"
#include "zbcommon/TrackedObjectRecord.h"

#include <cstdint>
#include <vector>

// Reads history from the core server: revisions, tags, directory state. Lists and the map are
// appended to in the server's order and left as they were when a call fails; every failure is a
// CommunicationException. The two whole-history reads stay virtual so that a subclass can run
// them on a worker thread.
class RepositoryBrowserDelegate : public AbstractComDelegate {
public:
    RepositoryBrowserDelegate() = default;
    ~RepositoryBrowserDelegate() override = default;

    platform::Guid getClsid() const override;
    platform::Guid getIid() const override;
    std::wstring getName() const override;

    virtual bool getRevisionInfo(const TrackedObjectRecord& object, int maximumCount, std::vector<RevisionInfo>& list);
    virtual bool getAllDirectoryRevisions(const TrackedObjectRecord& object, std::vector<RevisionInfo>& list);
    virtual TrackedObjectRecord getTrackedObject(const FileLocation& path);
    // The date in unsigned 32-bit seconds, sent zero-extended.
    virtual bool isDirectory(const TrackedObjectRecord& object, std::uint32_t date);
    virtual bool isDirectory(const TrackedObjectRecord& object, int revision);
    virtual bool getAllDirectoryTags(const TrackedObjectRecord& object, DirectoryTagMap& tags);
    virtual bool getTags(const TrackedObjectRecord& object, std::vector<RevisionTag>& list);
};
