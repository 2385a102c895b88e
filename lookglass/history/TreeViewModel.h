#pragma once

#include "zbcommon/RevisionInfo.h"
#include "zbcommon/TrackedObjectRecord.h"

#include <cstdint>
#include <string>

// How the history browser drives its folder and file lists: which path, which point in time,
// all versions or tagged ones only, and which object and revision a row stands for.
class TreeViewModel {
public:
    virtual ~TreeViewModel() = default;

    virtual void reload() = 0;
    virtual void setPath(const std::wstring& path) = 0;
    virtual void selectVersion(int index) = 0;
    virtual void selectDate(std::int64_t date) = 0;
    virtual std::int64_t selectedDate() const = 0;
    virtual int selectedIndex() const = 0;
    virtual bool folderExistsAtSelection() const = 0;
    virtual int versionCount() const = 0;
    virtual int rootRowCount() const = 0;
    // Null when the row shows no revision.
    virtual const RevisionInfo* revisionOfRow(int row) const = 0;
    virtual const TrackedObjectRecord* objectAtRow(int row) const = 0;
    virtual bool isDirectoryAtRow(int row) const = 0;
    virtual void setShowTaggedOnly(bool taggedOnly) = 0;
    virtual bool showTaggedOnly() const = 0;
    // The newest revision the core server listed when the model last read its history: of the
    // tracked folder for a folder, of the file for a file; -1 when none was listed.
    virtual int newestRevisionRead() const = 0;

protected:
    // The user's tagged-only default from the core server; all versions when it cannot be asked.
    static bool taggedOnlyDefault();

    TreeViewModel() = default;
    TreeViewModel(const TreeViewModel&) = default;
    TreeViewModel& operator=(const TreeViewModel&) = default;
};
