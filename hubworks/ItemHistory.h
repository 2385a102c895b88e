#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hubworks {

// The action digits that the revision entries carry. Clients give meaning to 2 (added or
// copied), 3 (deleted) and 5 (an item carried along with a copied folder).
enum EntryAction : int {
    ActionModified = 1,
    ActionAdded = 2,
    ActionDeleted = 3,
    ActionReplaced = 4,
    ActionCarriedByCopy = 5,
};

// The log messages the server commits with; the digit before ":" is the kind of change.
// A tag revision's message is exactly "6:property changed", which clients test for.
namespace message {
inline constexpr const char* modified = "1:modified";
inline constexpr const char* added = "2:added";
inline constexpr const char* deleted = "3:deleted";
inline constexpr const char* moved = "4:moved";
inline constexpr const char* tagged = "6:property changed";
inline constexpr const char* restored = "7:restored";
inline constexpr const char* trackingStarted = "8:tracking started";
inline constexpr const char* trackingStopped = "9:tracking stopped";
} // namespace message

// The revision property and the node property a tag is kept in.
inline constexpr const char* tagProperty = "chronodex:tag";

// One changed path of a revision. Paths are repository paths ("/home/ann/docs/a.txt"), which
// are the local paths of the tracked items themselves.
struct ChangedPath {
    std::string path;
    int action = ActionModified;
    std::string copyFromPath;
    long copyFromRevision = 0;
};

struct LogRevision {
    long revision = 0;
    std::int64_t date = 0; // seconds since 1970-01-01 UTC
    std::string author;
    std::string message;
    std::string tag;      // the tag text of a tag revision
    bool hasTag = false;
    std::vector<ChangedPath> changes; // sorted by path
};

// A tag as the history answers carry it: `revision` is the tag revision minus one, the
// numbering the history views expect.
struct TagRecord {
    long revision = 0;
    std::string name;
    std::vector<std::string> paths; // the items the tag was set on
};

} // namespace hubworks
