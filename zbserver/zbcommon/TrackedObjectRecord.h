#pragma once

#include "zbcommon/FileLocation.h"
#include "zbcommon/RevisionInfo.h"

#include <string>

// A file or folder the core server knows, with the revision the record stands for. The
// companion path is the core server's: clients never fill it and send it back unchanged.
class TrackedObjectRecord {
public:
    // Stands for no object.
    TrackedObjectRecord() = default;
    explicit TrackedObjectRecord(const std::wstring& path_);
    TrackedObjectRecord(const std::wstring& path_, const std::wstring& companionPath_);

    // The one empty record of the program.
    static const TrackedObjectRecord& emptyRecord();

    bool isValid() const { return valid; }
    FileLocation getPath() const { return path; }
    FileLocation& getPathReference() { return path; }
    const FileLocation& getPathReference() const { return path; }
    FileLocation getCompanionPath() const { return companionPath; }
    RevisionInfo& getRevisionInfo() { return revisionInfo; }
    const RevisionInfo& getRevisionInfo() const { return revisionInfo; }
    void setRevisionInfo(const RevisionInfo& info) { revisionInfo = info; }

private:
    bool valid = false;
    FileLocation companionPath;
    FileLocation path;
    RevisionInfo revisionInfo;
};
