#pragma once

#include "platform/svn/AprPool.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

struct apr_array_header_t;
struct apr_hash_t;
struct svn_client_ctx_t;
struct svn_client_status_t;
struct svn_commit_info_t;
struct svn_error_t;
struct svn_wc_notify_t;

namespace hubworks {

// One Subversion client session: the client context and the pool it lives in. Every commit
// made through it carries the message set with commitWith(); the revision it produced is
// kept. Not thread-safe: one user at a time.
class SvnClient {
public:
    using CommitFunction = svn_error_t* (*)(const svn_commit_info_t*, void*, apr_pool_t*);
    using StatusFunction = svn_error_t* (*)(void*, const char*, const svn_client_status_t*, apr_pool_t*);

    SvnClient();
    SvnClient(const SvnClient&) = delete;
    SvnClient& operator=(const SvnClient&) = delete;

    svn_client_ctx_t* context() const { return context_; }
    apr_pool_t* pool() const { return pool_.get(); }

    // Forgets the working-copy databases it has open: needed after a working copy was
    // removed or replaced behind the library's back.
    void forgetWorkingCopies();

    // How far below a folder a status walk goes.
    enum class Depth { Empty, Immediates, Infinity };

    // Hands the working-copy status of `path` and everything below it (down to `depth`) to
    // `receiver`, without asking the repository; `everyItem` includes unmodified items.
    void walkStatus(const std::string& path, bool everyItem, StatusFunction receiver, void* baton,
                    Depth depth = Depth::Infinity) const;

    // The log message (and extra revision properties) of the commits that follow.
    void commitWith(std::string message, std::map<std::string, std::string> revisionProperties = {});
    // Revision of the last commit since commitWith(), 0 when nothing was committed.
    long committedRevision() const { return committedRevision_; }
    // The working-copy files the commits since commitWith() recorded (content or properties).
    const std::vector<std::string>& committedFiles() const { return committedFiles_; }
    // The revision properties of commitWith() as a table for the library, in `pool`.
    apr_hash_t* revisionPropertyTable(apr_pool_t* pool) const;

    // The commit callback and its baton for the library's committing calls. The library calls
    // it once the repository holds the new revision, before the working copy takes note of the
    // commit.
    CommitFunction commitCallback() const { return &SvnClient::noteCommit; }
    void* commitBaton() { return this; }
    // Called with each revision a commit made, at that moment (where tests change the disk
    // between the two ends of a commit).
    void setCommittedHook(std::function<void(long revision)> hook) { committedHook_ = std::move(hook); }

private:
    static svn_error_t* supplyLogMessage(const char** message, const char** temporaryFile,
                                         const apr_array_header_t* items, void* baton,
                                         apr_pool_t* pool);
    static svn_error_t* noteCommit(const svn_commit_info_t* info, void* baton, apr_pool_t* pool);
    static void noteCommittedFile(void* baton, const svn_wc_notify_t* notification, apr_pool_t* pool);

    platform::AprPool pool_;
    svn_client_ctx_t* context_ = nullptr;
    std::string message_;
    std::map<std::string, std::string> revisionProperties_;
    long committedRevision_ = 0;
    std::vector<std::string> committedFiles_;
    std::function<void(long revision)> committedHook_;
};

// An APR array of C strings, built in `pool`.
apr_array_header_t* stringArray(const std::vector<std::string>& items, apr_pool_t* pool);

} // namespace hubworks
