#pragma once

#include <map>
#include <mutex>
#include <string>

class RecordingNotices;

namespace hubworks {

// The user's own Subversion working copies (checkouts) that the server found in or around a
// tracked folder and leaves out: nothing in them is recorded or written. Each is told once,
// with one ERROR line and one notice naming it and why, and once more when it is gone (its
// ".svn" removed, or the folder itself), after which its items are recorded as any others.
// Safe from any thread.
class UserCheckouts {
public:
    explicit UserCheckouts(RecordingNotices& notices);

    // `checkout` lies inside a tracked folder: it and everything in it are left out.
    void leftOut(const std::string& checkout);
    // The tracked folder `jobFolder` lies inside (or is) the user's `checkout`: none of it is
    // recorded.
    void jobInside(const std::string& jobFolder, const std::string& checkout);
    // Looks again at what was told for `jobFolder` and below it: a checkout that is gone, or a
    // job folder that is no longer inside one, is said to be recorded again. Answers whether one
    // was.
    bool lookAgain(const std::string& jobFolder);
    // The job is no longer tracked: what was told for it and below it goes without a word.
    void forgetJob(const std::string& jobFolder);

private:
    enum class Place { InsideJob, AroundJob };
    struct Told {
        Place place;
        std::string checkout; // for AroundJob: the checkout around the job folder (the key)
    };
    bool isOver(const std::string& key, const Told& told) const;

    RecordingNotices& notices_;
    std::mutex mutex_;
    std::map<std::string, Told> told_; // by the folder the notice names
};

} // namespace hubworks
