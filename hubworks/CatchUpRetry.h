#pragma once

#include "hubworks/RecordingTrouble.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace hubworks {

// When to try a job's catch-up again after its recording failed: the first delay, doubled
// after each failure up to the longest. A job counts as failing from its first failure until a
// catch-up succeeds; RecordingTrouble hears of both. Used by one thread at a time.
class CatchUpRetry {
public:
    struct Delays {
        std::chrono::milliseconds first{2000};
        std::chrono::milliseconds longest{std::chrono::minutes(5)};
        // The longest while the user mends the cause (frees space on a full disk): recording
        // goes on soon after.
        std::chrono::milliseconds longestWhileUserMends{std::chrono::seconds(20)};
    };

    CatchUpRetry();

    void setDelays(Delays delays) { delays_ = delays; }
    // Where the beginning and the end of a failing job are reported; none when null.
    void setTrouble(RecordingTrouble* trouble) { trouble_ = trouble; }

    // The job's recording failed: the delay after which its catch-up is due, or nothing when
    // one is already due.
    std::optional<std::chrono::milliseconds> failed(const std::string& jobFolder, const TroubleText& told,
                                                    bool userMends = false);
    // Whether the job's recording failed and no catch-up succeeded since.
    bool isFailing(const std::string& jobFolder) const { return failing_.count(jobFolder) != 0; }
    // The job's catch-up begins: the one that was due is no longer.
    void catchUpStarts(const std::string& jobFolder);
    // The job's catch-up succeeded.
    void succeeded(const std::string& jobFolder);
    // The job is no longer tracked: its failures are forgotten without a word of its recording.
    void untracked(const std::string& jobFolder) { failing_.erase(jobFolder); }

private:
    struct Failing {
        std::chrono::milliseconds nextDelay{};
        bool catchUpDue = false;
    };

    Delays delays_;
    RecordingTrouble* trouble_ = nullptr;
    std::map<std::string, Failing> failing_;
};

} // namespace hubworks
