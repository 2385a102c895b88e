/*
 * Keeps, per job folder, the delay of its next catch-up and whether one is already due. The first
 * failure reports the stop, and only a failure with no catch-up due returns a delay and doubles
 * the next one. catchUpStarts clears the due flag so that a later failure schedules again, and
 * succeeded forgets the job and reports its return.
 */
#include "hubworks/CatchUpRetry.h"

#include <algorithm>

namespace hubworks {

CatchUpRetry::CatchUpRetry() = default;

std::optional<std::chrono::milliseconds> CatchUpRetry::failed(const std::string& jobFolder, const TroubleText& told,
                                                             bool userMends)
{
    // try_emplace inserts only on a job's first failure, so `first` makes recordingStopped fire
    // once per failing stretch.
    auto [entry, first] = failing_.try_emplace(jobFolder, Failing{delays_.first, false});
    Failing& failing = entry->second;
    if (trouble_ && first)
        trouble_->recordingStopped(jobFolder, told);
    if (failing.catchUpDue)
        return std::nullopt;
    failing.catchUpDue = true;
    // With the default delays, successive scheduled failures return 2000, 4000, 8000, 16000 and
    // 32000 ms; with userMends the fifth returns 20000 ms, yet the next delay still doubles to
    // 64000 ms, up to 300000 ms.
    const std::chrono::milliseconds delay =
        userMends ? std::min(failing.nextDelay, delays_.longestWhileUserMends) : failing.nextDelay;
    failing.nextDelay = std::min(delays_.longest, failing.nextDelay * 2);
    return delay;
}

void CatchUpRetry::catchUpStarts(const std::string& jobFolder)
{
    if (const auto entry = failing_.find(jobFolder); entry != failing_.end())
        entry->second.catchUpDue = false;
}

void CatchUpRetry::succeeded(const std::string& jobFolder)
{
    // erase answers 0 for a job that was not failing, so recordingResumed is told only for one
    // that was.
    if (failing_.erase(jobFolder) != 0 && trouble_)
        trouble_->recordingResumed(jobFolder);
}

} // namespace hubworks
