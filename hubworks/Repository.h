#pragma once

#include "platform/svn/AprPool.h"

#include <cstdint>
#include <functional>
#include <string>

struct svn_repos_t;

namespace hubworks {

enum class NodeKind { None, File, Directory };

// The repository folder: creation, and the read-only questions that go straight to its
// file system (youngest revision, revision at a date, node kinds, trees). The tracked folders
// live in it under their own local paths: /home/ann/docs is the repository folder
// /home/ann/docs.
class Repository {
public:
    // Creates a new repository in `folder` (made with its parents when missing); the folder
    // then holds "format" and "hooks". Throws platform::SvnError.
    static void create(const std::string& folder);
    // Whether `folder` holds a repository that opens.
    static bool isRepository(const std::string& folder);

    // Opens the repository in `folder`. Throws platform::SvnError.
    explicit Repository(const std::string& folder);
    Repository(const Repository&) = delete;
    Repository& operator=(const Repository&) = delete;

    const std::string& folder() const { return folder_; }
    const std::string& rootUrl() const { return rootUrl_; }
    // The repository's identity, which its working copies record.
    const std::string& uuid() const { return uuid_; }
    // URL of the repository path `path` ("/home/ann/docs/a.txt").
    std::string urlOf(const std::string& path) const;

    long youngest() const;
    // The log message of `revision`. Throws platform::SvnError for a revision it does not hold.
    std::string messageOf(long revision) const;
    // The newest revision made at or before `seconds`; 0 when there is none.
    long revisionAt(std::int64_t seconds) const;
    NodeKind kindOf(const std::string& path, long revision) const;
    // Calls `visit` for every node below `path` at `revision`, parents before children.
    void visitTree(const std::string& path, long revision,
                   const std::function<void(const std::string&, NodeKind)>& visit) const;

private:
    std::string folder_;
    std::string rootUrl_;
    std::string uuid_;
    platform::AprPool pool_;
    svn_repos_t* repos_ = nullptr;
};

} // namespace hubworks
