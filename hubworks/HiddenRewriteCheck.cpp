#include "hubworks/HiddenRewriteCheck.h"

#include "platform/svn/SvnPath.h"

#include <apr_time.h>
#include <svn_checksum.h>
#include <svn_client.h>
#include <svn_hash.h>
#include <svn_io.h>
#include <svn_props.h>
#include <svn_wc.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <sys/stat.h>
#include <system_error>

namespace hubworks {

namespace {

using std::chrono::nanoseconds;

// How much older than a commit's start a file's modification time must be to show that the
// file was not rewritten after the commit read it. The kernel stamps files from a clock that
// lags by up to a tick; file systems that keep whole seconds (FAT even ones) round down.
constexpr nanoseconds fineStampMargin = std::chrono::milliseconds(50);
constexpr nanoseconds coarseStampMargin = std::chrono::seconds(3);

nanoseconds sinceEpoch(const timespec& time)
{
    return std::chrono::seconds(time.tv_sec) + nanoseconds(time.tv_nsec);
}

// Digits below the millisecond show a file system that keeps them.
bool isFineStamp(const timespec& time)
{
    return time.tv_nsec % 1'000'000 != 0;
}

// The working copy notes modification times in microseconds.
apr_time_t notedTime(const timespec& time)
{
    return apr_time_from_sec(time.tv_sec) + time.tv_nsec / 1000;
}

std::optional<struct stat> regularFileStatus(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return status;
}

// What the working copy noted about a file at its last commit: the size and time it found
// and the checksum of the recorded text.
struct Note {
    apr_pool_t* pool = nullptr;
    svn_filesize_t size = SVN_INVALID_FILESIZE;
    apr_time_t time = 0;
    const svn_checksum_t* checksum = nullptr;
};

svn_error_t* takeNote(void* baton, const char*, const svn_client_info2_t* info, apr_pool_t*)
{
    auto* note = static_cast<Note*>(baton);
    if (info->kind == svn_node_file && info->wc_info && info->wc_info->checksum) {
        note->size = info->wc_info->recorded_size;
        note->time = info->wc_info->recorded_time;
        note->checksum = svn_checksum_dup(info->wc_info->checksum, note->pool);
    }
    return SVN_NO_ERROR;
}

} // namespace

HiddenRewriteCheck::HiddenRewriteCheck(SvnClient& client) : client_(client) {}

bool HiddenRewriteCheck::mayBeRewrittenSince(const std::string& path, Clock::time_point commitStart)
{
    const std::optional<struct stat> status = regularFileStatus(path);
    if (!status)
        return false;
    const nanoseconds margin = isFineStamp(status->st_mtim) ? fineStampMargin : coarseStampMargin;
    return sinceEpoch(status->st_mtim) >= commitStart.time_since_epoch() - margin;
}

bool HiddenRewriteCheck::hidesChange(const std::string& path) const
{
    const std::optional<struct stat> status = regularFileStatus(path);
    if (!status)
        return false;
    platform::AprPool scratch(client_.pool());
    const std::string canonical = platform::canonicalPath(path);
    Note note;
    note.pool = scratch;
    svn_error_t* error = svn_client_info4(canonical.c_str(), nullptr, nullptr, svn_depth_empty, FALSE, FALSE, FALSE,
                                          nullptr, &takeNote, &note, client_.context(), scratch);
    if (error) {
        svn_error_clear(error);
        return false;
    }
    // Where the note differs from the file, the working copy compares the content itself.
    if (!note.checksum || note.size != status->st_size || note.time != notedTime(status->st_mtim)
        || translatesContent(canonical, scratch))
        return false;
    svn_checksum_t* content = nullptr;
    error = svn_io_file_checksum2(&content, canonical.c_str(), note.checksum->kind, scratch);
    if (error) {
        svn_error_clear(error);
        return false;
    }
    return !svn_checksum_match(content, note.checksum);
}

// Line ends or keywords translated, or a link kept as a file: the file on disk differs from its
// recorded text by design.
bool HiddenRewriteCheck::translatesContent(const std::string& path, apr_pool_t* pool) const
{
    apr_hash_t* properties = nullptr;
    svn_error_t* error = svn_wc_prop_list2(&properties, client_.context()->wc_ctx, path.c_str(), pool, pool);
    if (error) {
        svn_error_clear(error);
        return true;
    }
    return properties
           && (svn_hash_gets(properties, SVN_PROP_EOL_STYLE) || svn_hash_gets(properties, SVN_PROP_KEYWORDS)
               || svn_hash_gets(properties, SVN_PROP_SPECIAL));
}

void HiddenRewriteCheck::makeNoteStale(const std::string& path)
{
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0)
        throw std::filesystem::filesystem_error("Cannot read the modification time", path,
                                                std::error_code(errno, std::generic_category()));
    using std::chrono::seconds;
    // A microsecond is what the working copy tells apart; whole seconds for the file systems
    // that keep no less.
    for (const nanoseconds step : {nanoseconds(std::chrono::microseconds(1)), nanoseconds(seconds(1)),
                                   nanoseconds(seconds(2))}) {
        const nanoseconds moved = sinceEpoch(before.st_mtim) + step;
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {static_cast<time_t>(moved / seconds(1)), static_cast<long>((moved % seconds(1)).count())}};
        if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
            throw std::filesystem::filesystem_error("Cannot set the modification time", path,
                                                    std::error_code(errno, std::generic_category()));
        struct stat after {};
        if (::lstat(path.c_str(), &after) != 0 || notedTime(after.st_mtim) != notedTime(before.st_mtim))
            return;
    }
}

} // namespace hubworks
