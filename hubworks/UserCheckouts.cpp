#include "hubworks/UserCheckouts.h"

#include "hubworks/FolderPath.h"
#include "hubworks/StorablePath.h"
#include "hubworks/WorkingCopyOwnership.h"

#include "zbcommon/Logger.h"
#include "zbcommon/RecordingNotices.h"
#include "zbcommon/StringUtil.h"


namespace hubworks {

namespace {

const wchar_t* const userCheckoutSource = L"UserCheckouts";

std::wstring displayedPath(const std::string& path) { return StringUtil::convertFromUTF8(printablePath(path)); }

} // namespace

UserCheckouts::UserCheckouts(RecordingNotices& notices) : notices_(notices) {}

void UserCheckouts::leftOut(const std::string& checkout)
{
    {
        std::lock_guard lock(mutex_);
        if (!told_.emplace(checkout, Told{Place::InsideJob, checkout}).second)
            return;
    }
    Logger::getInstance()->errorf(userCheckoutSource,
                                  L"%s is a Subversion working copy that Chronodex did not make (a checkout of "
                                  L"another repository): it and everything in it are left out of the history, and "
                                  L"nothing is written there",
                                  displayedPath(checkout).c_str());
    notices_.stopped(RecordingStop::UserCheckout, StringUtil::convertFromUTF8(checkout),
                     L"It is a Subversion working copy of your own (a checkout of another repository). Chronodex "
                     L"never writes into it, so its files are left out of the history.",
                     L"Keep their history in your own repository, or move the checkout out of the tracked folder. "
                     L"Once it is no longer a checkout (no \".svn\" folder in it), its files are recorded again.");
}

void UserCheckouts::jobInside(const std::string& jobFolder, const std::string& checkout)
{
    {
        std::lock_guard lock(mutex_);
        if (!told_.emplace(jobFolder, Told{Place::AroundJob, checkout}).second)
            return;
    }
    Logger::getInstance()->errorf(userCheckoutSource,
                                  L"The tracked folder %s lies in %s, a Subversion working copy that Chronodex did "
                                  L"not make (a checkout of another repository): nothing of it is recorded, and "
                                  L"nothing is written there",
                                  displayedPath(jobFolder).c_str(), displayedPath(checkout).c_str());
    const std::wstring where = checkout == jobFolder ? L"It is " : L"It lies in " + displayedPath(checkout) + L", ";
    notices_.stopped(RecordingStop::UserCheckout, StringUtil::convertFromUTF8(jobFolder),
                     where
                         + L"a Subversion working copy of your own (a checkout of another repository). Chronodex "
                           L"never writes into it, so nothing in the folder is recorded.",
                     L"Stop tracking this folder and track one outside the checkout.");
}

bool UserCheckouts::isOver(const std::string& key, const Told& told) const
{
    if (told.place == Place::InsideJob)
        return !WorkingCopyOwnership::isCheckoutRoot(key);
    return !WorkingCopyOwnership::isCheckoutRoot(told.checkout);
}

bool UserCheckouts::lookAgain(const std::string& jobFolder)
{
    std::vector<std::string> over;
    {
        std::lock_guard lock(mutex_);
        for (auto told = told_.begin(); told != told_.end();) {
            if (isSameOrBelow(told->first, jobFolder) && isOver(told->first, told->second)) {
                over.push_back(told->first);
                told = told_.erase(told);
            } else {
                ++told;
            }
        }
    }
    for (const std::string& folder : over) {
        Logger::getInstance()->infof(userCheckoutSource, L"%s is no longer a working copy of the user's: it is recorded again",
                                     displayedPath(folder).c_str());
        notices_.recordingAgain(RecordingStop::UserCheckout, StringUtil::convertFromUTF8(folder));
    }
    return !over.empty();
}

void UserCheckouts::forgetJob(const std::string& jobFolder)
{
    std::vector<std::string> forgotten;
    {
        std::lock_guard lock(mutex_);
        for (auto told = told_.begin(); told != told_.end();) {
            if (isSameOrBelow(told->first, jobFolder)) {
                forgotten.push_back(told->first);
                told = told_.erase(told);
            } else {
                ++told;
            }
        }
    }
    for (const std::string& folder : forgotten)
        notices_.forget(RecordingStop::UserCheckout, StringUtil::convertFromUTF8(folder));
}

} // namespace hubworks
