#pragma once

#include "zbcommon/RevisionEntry.h"

#include <cstdint>
#include <string>
#include <vector>

// One revision of a tracked object: its texts, date, number, the core server's status code and
// the changed items.
class RevisionInfo {
public:
    RevisionInfo() = default;
    RevisionInfo(const std::wstring& infoText_, const std::wstring& message_, int revision_,
                 std::int64_t date_, int status_);

    // Takes texts, date, revision and status of `other`, but keeps this revision's entries.
    void assign(const RevisionInfo& other);

    std::wstring getInfoText() const { return infoText; }
    std::wstring getMessage() const { return message; }
    int getRevision() const { return revision; }
    std::int64_t getDate() const { return date; }
    int getStatus() const { return status; }
    std::vector<RevisionEntry>& getEntries() { return entries; }
    const std::vector<RevisionEntry>& getEntries() const { return entries; }

    // The local date of the revision, in the user's short date format.
    std::wstring getDateString() const;
    // Whether the revision only set a tag ("6:property changed", exactly).
    bool isTagRevision() const;

private:
    std::wstring infoText;
    std::wstring message;
    std::int64_t date = 0;
    int revision = 0;
    int status = 1;
    std::vector<RevisionEntry> entries;
};
