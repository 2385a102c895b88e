#pragma once

#include "hubworks/ItemHistory.h"
#include "hubworks/Repository.h"
#include "hubworks/StagingRecords.h"
#include "hubworks/SvnClient.h"
#include "hubworks/WorkingCopyRecorder.h"

#include <string>
#include <vector>

namespace hubworks {

// The read side: the history of an item, its tags, past versions written out, and whether
// the item on disk matches what the repository recorded last.
class HistoryReader {
public:
    // `staging` lists the staging folders of exports.
    HistoryReader(SvnClient& client, const Repository& repository, StagingRecords staging);

    // The revisions that changed the item or anything in it, newest first, at most `limit`
    // of them (0: all). The history follows the item back through moves; each revision lists
    // the changed paths inside the item (under the name it had then), and a folder copied
    // with history lists the items it brought along. Throws platform::SvnError when the item
    // is not in the newest revision.
    std::vector<LogRevision> log(const std::string& path, int limit) const;
    // The tags set on the item or on anything in it, oldest first.
    std::vector<TagRecord> tags(const std::string& path) const;
    // Writes the item as it was at `revision` to `target`: a file, or a folder with its tree.
    // It is written beside the target and renamed into place: an existing file is replaced
    // whole or not at all, an existing folder only when it is empty.
    void exportItem(const std::string& path, long revision, const std::string& target) const;
    // Whether the item on disk and everything in it is what the repository recorded last:
    // no uncommitted change, nothing missing, no tracked item left unrecorded.
    bool isInSync(const std::string& path, const TrackFilter& tracks) const;

private:
    void exportInto(const std::string& path, long revision, const std::string& target) const;

    SvnClient& client_;
    const Repository& repository_;
    StagingRecords staging_;
};

} // namespace hubworks
