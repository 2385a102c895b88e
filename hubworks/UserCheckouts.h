#pragma once

#include "platform/svn/WorkingCopyOwnership.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <string>

class RecordingNotices;

namespace hubworks {

// What a working copy of the user's is, as the texts that name it say.
enum class CheckoutKind {
    OfAnotherRepository,
    OfChronodexRepository, // checked out by the user from Chronodex's own repository
    Unreadable,            // a checkout not finished yet, or one the library cannot read
};
CheckoutKind checkoutKindOf(const platform::WorkingCopyRoot& checkout, const std::string& repositoryUuid);
// "a checkout of another repository" and its kin, with `noun` ("checkout", "working copy").
std::wstring checkoutWords(CheckoutKind kind, const std::wstring& noun);

// The user's own Subversion working copies (checkouts) that the server found in or around a
// tracked folder. Those in a tracked folder, or holding a tracked folder's items, are left out:
// nothing in them is recorded or written. Each is told once, with one ERROR line and one notice
// naming it and why, and once more when it is gone (its ".svn" removed, or the folder itself),
// after which its items are recorded as any others. A checkout that holds a tracked folder which
// is a working copy of its own is told once too; that folder is recorded as before.
//
// What was told stays told across starts: each checkout whose notice a tray took is kept in
// `toldFile` with what identifies it (its ".svn" folder's device and inode, its repository's
// UUID), so a later start keeps it left out without a new notice, and a checkout made again in its
// place is told again. A notice no tray took (the server ended first) is told by the next start.
// Safe from any thread.
class UserCheckouts {
public:
    // An empty `toldFile` keeps nothing across starts.
    UserCheckouts(RecordingNotices& notices, std::filesystem::path toldFile);

    // The UUID of the repository the server records into: a checkout of it is named so.
    void setRepositoryUuid(std::string uuid);

    // `checkout` lies inside a tracked folder: it and everything in it are left out.
    void leftOut(const std::string& checkout);
    // The items of the tracked folder `jobFolder` lie in (or are) the user's `checkout`: none of
    // it is recorded.
    void jobInside(const std::string& jobFolder, const std::string& checkout);
    // The tracked folder `jobFolder`, a working copy of its own, lies in the user's `checkout`.
    void holdsJob(const std::string& checkout, const std::string& jobFolder);
    // Looks again at what was told for `jobFolder` and below it: a checkout that is gone, or a
    // job folder that is no longer inside one, is said to be recorded again. Answers whether one
    // was.
    bool lookAgain(const std::string& jobFolder);
    // The job is no longer tracked: what was told for it and below it goes without a word.
    void forgetJob(const std::string& jobFolder);

private:
    enum class Place { InsideJob, AroundJob, HoldsJob };
    struct Told {
        Place place;
        std::string checkout; // the checkout (for AroundJob, the one around the job folder)
        std::string identity; // of the checkout when it was told
    };
    // What the notice names: the checkout, or the job folder it holds.
    using Key = std::pair<Place, std::string>;

    // Registers what is told; answers whether it is new to this run and whether it was told
    // before (by an earlier start).
    struct Registration {
        bool newHere = false;
        bool toldBefore = false;
    };
    Registration registerTold(const Key& key, const std::string& checkout);
    std::string identityOf(const std::string& checkout) const;
    // What the checkout is, in the words of the texts that name it.
    std::wstring checkoutWordsFor(const std::string& checkout) const;
    bool isOver(const Told& told) const;
    void readToldFile();
    // Keeps `key` as told once its notice has reached a tray.
    std::function<void()> keepOnceShown(const Key& key) const;

    // What is told and kept, shared with the notices' thread, which keeps a notice once shown
    // (also after this object has gone).
    struct Ledger {
        std::filesystem::path toldFile;
        std::mutex mutex;
        std::map<Key, Told> told; // this run
        std::map<Key, Told> kept; // shown by this or an earlier start, as in `toldFile`
        void writeLocked() const;
    };

    RecordingNotices& notices_;
    platform::WorkingCopyOwnership roots_{{}};
    std::shared_ptr<Ledger> ledger_;
    mutable std::mutex uuidMutex_;
    std::string repositoryUuid_;
};

} // namespace hubworks
