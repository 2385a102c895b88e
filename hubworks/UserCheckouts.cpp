/*
 * Decides when to tell the user about their own Subversion checkouts found in or around tracked
 * folders, and remembers what was told. registerTold records each key once per run in the shared
 * Ledger and compares it with what an earlier start kept. leftOut, jobInside and holdsJob then log
 * a line and raise a notice, attaching keepOnceShown so the entry reaches the told file only after
 * a tray has shown it. lookAgain drops entries whose checkout is gone or replaced and announces
 * that recording resumes, while forgetJob drops them silently. The ledger's mutex guards both maps
 * and the file, and the UUID has a mutex of its own.
 */
#include "hubworks/UserCheckouts.h"

#include "hubworks/FolderIdentity.h"
#include "hubworks/FolderPath.h"
#include "hubworks/RecordFields.h"
#include "hubworks/StorablePath.h"

#include "platform/base/AtomicFile.h"
#include "zbcommon/Logger.h"
#include "zbcommon/RecordingNotices.h"
#include "zbcommon/StringUtil.h"

#include <fstream>
#include <vector>

namespace hubworks {

namespace {

const wchar_t* const userCheckoutSource = L"UserCheckouts";

// Control characters and bytes that are not UTF-8 become \xNN before the conversion to a wide
// string.
std::wstring displayedPath(const std::string& path) { return StringUtil::convertFromUTF8(printablePath(path)); }

const char* placeName(int place)
{
    // Indexed in Place order: InsideJob, AroundJob, HoldsJob. These words are the first field of
    // each line of the told file.
    static const char* const names[] = {"inside", "around", "holds"};
    return names[place];
}

} // namespace

CheckoutKind checkoutKindOf(const platform::WorkingCopyRoot& checkout, const std::string& repositoryUuid)
{
    if (!checkout.identity)
        return CheckoutKind::Unreadable;
    // An empty UUID, as before setRepositoryUuid is called, never matches. Until the UUID is
    // known, no checkout is called one of the server's own repository.
    return !repositoryUuid.empty() && checkout.identity->uuid == repositoryUuid ? CheckoutKind::OfChronodexRepository
                                                                                : CheckoutKind::OfAnotherRepository;
}

std::wstring checkoutWords(CheckoutKind kind, const std::wstring& noun)
{
    switch (kind) {
    case CheckoutKind::OfChronodexRepository:
        return L"a " + noun + L" of Chronodex's own repository, made by you";
    case CheckoutKind::Unreadable:
        return L"a " + noun + L" that is not finished, or that cannot be read";
    case CheckoutKind::OfAnotherRepository:
        // Breaks to the return below, which also covers any value outside the enum.
        break;
    }
    return L"a " + noun + L" of another repository";
}

UserCheckouts::UserCheckouts(RecordingNotices& notices, std::filesystem::path toldFile)
    : notices_(notices), ledger_(std::make_shared<Ledger>())
{
    ledger_->toldFile = std::move(toldFile);
    // This runs in the constructor body, so every member it uses, roots_ included, is already
    // built.
    readToldFile();
}

void UserCheckouts::readToldFile()
{
    if (ledger_->toldFile.empty())
        return;
    // A missing or unreadable file yields no lines, so nothing is kept.
    std::ifstream file(ledger_->toldFile);
    std::string line;
    while (std::getline(file, line)) {
        const std::vector<std::string> fields = recordFields(line);
        // A line holds four fields: place word, key path, checkout, identity. For example,
        // "inside", "/jobs/a/co", "/jobs/a/co", "<identity>". A line with any other count is
        // skipped.
        if (fields.size() != 4)
            continue;
        // Finds the place whose word matches the first field. A line with an unknown word is
        // dropped, and isOver runs only for the matching place.
        for (int place = 0; place < 3; ++place) {
            const Told told{static_cast<Place>(place), fields[2], fields[3]};
            // One gone while nothing ran is forgotten: made again later, it is told again.
            if (fields[0] == placeName(place) && !isOver(told))
                ledger_->kept[{told.place, fields[1]}] = told;
        }
    }
}

void UserCheckouts::Ledger::writeLocked() const
{
    if (toldFile.empty())
        return;
    // Callers hold the ledger's mutex. The whole file is rebuilt from kept each time; with nothing
    // kept the content is empty and the file is replaced by an empty one.
    std::string content;
    for (const auto& [key, told] : kept)
        content += recordLine({placeName(static_cast<int>(key.first)), key.second, told.checkout, told.identity});
    try {
        platform::replaceFileAtomically(toldFile, content);
    } catch (const std::exception& error) {
        // Without the file the notices come again at the next start, nothing worse.
        Logger::getInstance()->errorf(userCheckoutSource, L"Cannot keep the checkouts told of in %s: %S",
                                      displayedPath(toldFile.string()).c_str(), error.what());
    }
}

std::function<void()> UserCheckouts::keepOnceShown(const Key& key) const
{
    // The lambda captures the shared ledger and not this object, so the callback stays valid on
    // the notices' thread.
    return [ledger = ledger_, key] {
        std::lock_guard lock(ledger->mutex);
        // Only what is still told: one gone meanwhile stays forgotten.
        const auto told = ledger->told.find(key);
        if (told == ledger->told.end())
            return;
        ledger->kept[key] = told->second;
        ledger->writeLocked();
    };
}

void UserCheckouts::setRepositoryUuid(std::string uuid)
{
    std::lock_guard lock(uuidMutex_);
    repositoryUuid_ = std::move(uuid);
}

std::wstring UserCheckouts::checkoutWordsFor(const std::string& checkout) const
{
    // When no root is found, the checkout counts as Unreadable.
    const std::optional<platform::WorkingCopyRoot> root = roots_.rootOf(checkout);
    std::string uuid;
    {
        std::lock_guard lock(uuidMutex_);
        // The UUID is copied under its own lock, so the disk lookups and the wording run unlocked.
        uuid = repositoryUuid_;
    }
    return checkoutWords(root ? checkoutKindOf(*root, uuid) : CheckoutKind::Unreadable, L"checkout");
}

std::string UserCheckouts::identityOf(const std::string& checkout) const
{
    const std::optional<platform::WorkingCopyRoot> root = roots_.rootOf(checkout);
    if (!root)
        return {};
    // When the ".svn" folder was made tells a checkout made again in the place of a removed one,
    // which often gets the same inode number.
    const std::optional<FolderIdentity> administration = realFolderIdentity(root->folder + "/.svn");
    // For example, device 2049, inode 131 and the birth and UUID strings give
    // "2049:131:<birth>:<uuid>". A missing part leaves its field empty but keeps the colons. With
    // no root at all, the identity is empty.
    return std::to_string(root->device) + ":" + std::to_string(root->inode) + ":"
           + (administration ? administration->birth : std::string()) + ":"
           + (root->identity ? root->identity->uuid : std::string());
}

UserCheckouts::Registration UserCheckouts::registerTold(const Key& key, const std::string& checkout)
{
    {
        std::lock_guard lock(ledger_->mutex);
        // Quick exit without computing the identity, which reads the disk: a key already told in
        // this run needs nothing more.
        if (ledger_->told.count(key) != 0)
            return {};
    }
    // The identity is computed outside the lock so the disk access does not block other threads.
    // The second check under the lock settles a race.
    const std::string identity = identityOf(checkout);
    std::lock_guard lock(ledger_->mutex);
    Registration registration;
    // emplace fails if another thread registered the same key in the meantime. That thread does
    // the telling, and this one answers not new.
    registration.newHere = ledger_->told.emplace(key, Told{key.first, checkout, identity}).second;
    if (!registration.newHere)
        return registration;
    const auto kept = ledger_->kept.find(key);
    // Told before only when the kept entry names the same checkout with the same identity. A
    // checkout made again in the same place differs in identity and is told anew.
    registration.toldBefore =
        kept != ledger_->kept.end() && kept->second.checkout == checkout && kept->second.identity == identity;
    return registration;
}

void UserCheckouts::leftOut(const std::string& checkout)
{
    const Registration told = registerTold({Place::InsideJob, checkout}, checkout);
    // Already told in this run: no second log line and no second notice.
    if (!told.newHere)
        return;
    const std::wstring kind = checkoutWordsFor(checkout);
    const std::wstring problem = L"It is a Subversion working copy of your own (" + kind
                                 + L"). Chronodex never writes into it, so its files are left out of the history.";
    // Told by an earlier start: the server writes only an info line and marks the stop as told
    // before. No keep callback is attached because the entry is already in the file.
    if (told.toldBefore) {
        Logger::getInstance()->infof(userCheckoutSource, L"%s, a Subversion working copy of the user's told of before, "
                                                         L"is still left out of the history",
                                     displayedPath(checkout).c_str());
        notices_.stoppedAsToldBefore(RecordingStop::UserCheckout, StringUtil::convertFromUTF8(checkout), problem);
        return;
    }
    Logger::getInstance()->errorf(userCheckoutSource,
                                  L"%s is a Subversion working copy that Chronodex did not make (%s): it and "
                                  L"everything in it are left out of the history, and nothing is written there",
                                  displayedPath(checkout).c_str(), kind.c_str());
    // keepOnceShown writes the entry to the told file once a tray shows this notice, so a notice
    // lost at shutdown is told again at the next start.
    notices_.stopped(RecordingStop::UserCheckout, StringUtil::convertFromUTF8(checkout), problem,
                     L"Keep their history in your own repository, or move the checkout out of the tracked folder. "
                     L"Once it is no longer a checkout (no \".svn\" folder in it), its files are recorded again.",
                     keepOnceShown({Place::InsideJob, checkout}));
}

void UserCheckouts::jobInside(const std::string& jobFolder, const std::string& checkout)
{
    // Keyed by the job folder and not the checkout, so each tracked folder inside one checkout is
    // told separately.
    const Registration told = registerTold({Place::AroundJob, jobFolder}, checkout);
    if (!told.newHere)
        return;
    // When they are equal, the tracked folder is the checkout's own root; otherwise the text names
    // the checkout that contains it.
    const std::wstring where = checkout == jobFolder ? L"It is " : L"It lies in " + displayedPath(checkout) + L", ";
    const std::wstring kind = checkoutWordsFor(checkout);
    const std::wstring problem = where + L"a Subversion working copy of your own (" + kind
                                 + L"). Chronodex never writes into it, so nothing in the folder is recorded.";
    if (told.toldBefore) {
        Logger::getInstance()->infof(userCheckoutSource,
                                     L"The tracked folder %s still lies in %s, a Subversion working copy of the "
                                     L"user's told of before: nothing of it is recorded",
                                     displayedPath(jobFolder).c_str(), displayedPath(checkout).c_str());
        notices_.stoppedAsToldBefore(RecordingStop::UserCheckout, StringUtil::convertFromUTF8(jobFolder), problem);
        return;
    }
    Logger::getInstance()->errorf(userCheckoutSource,
                                  L"The tracked folder %s lies in %s, a Subversion working copy that Chronodex did "
                                  L"not make (%s): nothing of it is recorded, and nothing is written there",
                                  displayedPath(jobFolder).c_str(), displayedPath(checkout).c_str(), kind.c_str());
    notices_.stopped(RecordingStop::UserCheckout, StringUtil::convertFromUTF8(jobFolder), problem,
                     L"Stop tracking this folder and track one outside the checkout.",
                     keepOnceShown({Place::AroundJob, jobFolder}));
}

void UserCheckouts::holdsJob(const std::string& checkout, const std::string& jobFolder)
{
    const Registration told = registerTold({Place::HoldsJob, jobFolder}, checkout);
    // Told before: nothing at all, not even a log line, since the folder is recorded anyway.
    if (!told.newHere || told.toldBefore)
        return;
    Logger::getInstance()->infof(userCheckoutSource,
                                 L"The tracked folder %s lies in %s, a Subversion working copy of the user's; it is "
                                 L"recorded in a working copy of its own, which that checkout shows as not versioned",
                                 displayedPath(jobFolder).c_str(), displayedPath(checkout).c_str());
    // A plain notice and not a stop, because recording of the folder goes on.
    notices_.told(L"<b>Your checkout " + displayedPath(checkout) + L" holds the tracked folder "
                  + displayedPath(jobFolder) + L".</b><br>Chronodex keeps recording that folder in a working copy "
                  + L"of its own and writes nothing into your checkout, so \"svn status\" there shows it as not "
                    L"versioned (\"?\").",
                  keepOnceShown({Place::HoldsJob, jobFolder}));
}

bool UserCheckouts::isOver(const Told& told) const
{
    // No longer a working copy the library opens at that folder, or another one made in its place.
    const std::optional<platform::WorkingCopyRoot> root = roots_.rootOf(told.checkout);
    // Over when no root is found, or when the root found is another folder (for example /a once
    // the ".svn" of /a/b is removed inside checkout /a), or when the identity has changed.
    return !root || root->folder != told.checkout || identityOf(told.checkout) != told.identity;
}

bool UserCheckouts::lookAgain(const std::string& jobFolder)
{
    std::vector<Key> over;
    {
        std::lock_guard lock(ledger_->mutex);
        for (auto told = ledger_->told.begin(); told != ledger_->told.end();) {
            // isOver reads the disk for each entry below jobFolder while the ledger lock is held.
            // kept is erased along with told, so a checkout that comes back later is told as new.
            if (isSameOrBelow(told->first.second, jobFolder) && isOver(told->second)) {
                over.push_back(told->first);
                ledger_->kept.erase(told->first);
                told = ledger_->told.erase(told);
            } else {
                ++told;
            }
        }
        // The file is rewritten only when something was dropped.
        if (!over.empty())
            ledger_->writeLocked();
    }
    bool recordedAgain = false;
    for (const Key& key : over) {
        // HoldsJob entries go silently because their folder was recorded all along.
        if (key.first == Place::HoldsJob)
            continue;
        recordedAgain = true;
        Logger::getInstance()->infof(userCheckoutSource, L"%s is no longer a working copy of the user's: it is recorded again",
                                     displayedPath(key.second).c_str());
        notices_.recordingAgain(RecordingStop::UserCheckout, StringUtil::convertFromUTF8(key.second));
    }
    // True only when at least one stopped recording resumed.
    return recordedAgain;
}

void UserCheckouts::forgetJob(const std::string& jobFolder)
{
    std::vector<Key> forgotten;
    {
        std::lock_guard lock(ledger_->mutex);
        for (auto told = ledger_->told.begin(); told != ledger_->told.end();) {
            if (isSameOrBelow(told->first.second, jobFolder)) {
                forgotten.push_back(told->first);
                told = ledger_->told.erase(told);
            } else {
                ++told;
            }
        }
        // kept is cleared as well, including entries from earlier starts that were not told in
        // this run.
        std::erase_if(ledger_->kept, [&](const auto& kept) { return isSameOrBelow(kept.first.second, jobFolder); });
        // The file is rewritten even when nothing matched.
        ledger_->writeLocked();
    }
    // A HoldsJob entry never raised a stop, so there is no notice to withdraw for it.
    for (const Key& key : forgotten)
        if (key.first != Place::HoldsJob)
            notices_.forget(RecordingStop::UserCheckout, StringUtil::convertFromUTF8(key.second));
}

} // namespace hubworks
