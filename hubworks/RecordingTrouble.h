#pragma once

#include "hubworks/RecordingTroubleText.h"

#include <string>

namespace hubworks {

// Where the server says that a job records nothing for now, and when it records again: a
// recording or catch-up that failed and is tried again later (a full disk, a repository out of
// reach, a working copy it cannot clean up). Each condition is reported once when it begins and
// once when it is cleared; a notice for the user hooks in here.
class RecordingTrouble {
public:
    virtual ~RecordingTrouble() = default;
    // The job's changes are not recorded for now; a catch-up is tried again later. `told` says
    // what is wrong and what to do.
    virtual void recordingStopped(const std::string& jobFolder, const TroubleText& told) = 0;
    // A catch-up of the job succeeded after recordingStopped.
    virtual void recordingResumed(const std::string& jobFolder) = 0;
};

} // namespace hubworks
