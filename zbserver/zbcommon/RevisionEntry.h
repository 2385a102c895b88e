#pragma once

#include "zbcommon/FileLocation.h"

// One changed item of a revision, as the core server reports it.
class RevisionEntry {
public:
    RevisionEntry(const FileLocation& path_, const FileLocation& repositoryPath_, int action_)
        : path(path_), repositoryPath(repositoryPath_), action(action_)
    {
    }

    FileLocation getPath() const { return path; }
    FileLocation getCopyFromPath() const { return copyFromPath; }
    int getCopyFromRevision() const { return copyFromRevision; }
    FileLocation getRepositoryPath() const { return repositoryPath; }
    // One decimal digit whose meaning is the core server's.
    int getAction() const { return action; }

    void setPath(const FileLocation& path_) { path = path_; }
    void setCopyFrom(const FileLocation& path_, int revision)
    {
        copyFromPath = path_;
        copyFromRevision = revision;
    }

private:
    FileLocation path;
    FileLocation copyFromPath;
    int copyFromRevision = 0;
    FileLocation repositoryPath;
    int action = 0;
};
