#include "hubworks/NoticedRecordingTrouble.h"

#include "zbcommon/RecordingNotices.h"
#include "zbcommon/StringUtil.h"

namespace hubworks {

NoticedRecordingTrouble::NoticedRecordingTrouble(RecordingNotices& notices) : notices_(notices) {}

void NoticedRecordingTrouble::recordingStopped(const std::string& jobFolder, const std::string& reason)
{
    notices_.stopped(RecordingStop::CatchUpFailing, StringUtil::convertFromUTF8(jobFolder),
                     L"Recording its changes fails: " + StringUtil::convertFromUTF8(reason) + L".",
                     L"Chronodex tries again by itself. Check that the disk that holds the repository is mounted and "
                     L"not full, and that the folder can be read.");
}

void NoticedRecordingTrouble::recordingResumed(const std::string& jobFolder)
{
    notices_.recordingAgain(RecordingStop::CatchUpFailing, StringUtil::convertFromUTF8(jobFolder));
}

} // namespace hubworks
