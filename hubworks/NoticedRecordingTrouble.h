#pragma once

#include "hubworks/RecordingTrouble.h"

class RecordingNotices;

namespace hubworks {

// Tells the user through the tray of a job whose recording keeps failing, and once more when
// its catch-up has brought it up to date.
class NoticedRecordingTrouble : public RecordingTrouble {
public:
    explicit NoticedRecordingTrouble(RecordingNotices& notices);

    void recordingStopped(const std::string& jobFolder, const TroubleText& told) override;
    void recordingResumed(const std::string& jobFolder) override;

private:
    RecordingNotices& notices_;
};

} // namespace hubworks
