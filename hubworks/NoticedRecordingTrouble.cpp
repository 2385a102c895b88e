/*
 * Passes the recording trouble reports on to the tray notices, with the job folder turned from
 * UTF-8 into wide text.
 */
#include "hubworks/NoticedRecordingTrouble.h"

#include "zbcommon/RecordingNotices.h"
#include "zbcommon/StringUtil.h"

namespace hubworks {

NoticedRecordingTrouble::NoticedRecordingTrouble(RecordingNotices& notices) : notices_(notices) {}

void NoticedRecordingTrouble::recordingStopped(const std::string& jobFolder, const TroubleText& told)
{
    // Both reports use CatchUpFailing, so the resume pairs with this stop.
    notices_.stopped(RecordingStop::CatchUpFailing, StringUtil::convertFromUTF8(jobFolder), told.problem, told.remedy);
}

void NoticedRecordingTrouble::recordingResumed(const std::string& jobFolder)
{
    notices_.recordingAgain(RecordingStop::CatchUpFailing, StringUtil::convertFromUTF8(jobFolder));
}

} // namespace hubworks
