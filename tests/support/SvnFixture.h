#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace chxtest {

// A real Subversion repository and a working copy checked out from it, made by the
// command-line programs (svnadmin, svn) inside `root`: the repository in root/repo, the
// working copy in root/wc. The programs run with HOME=root/svnhome, never the user's own.
// Paths given to the methods are relative to the working copy. Every method throws
// std::runtime_error with the program's output when a command fails.
class SvnFixture {
public:
    explicit SvnFixture(const std::filesystem::path& root);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path repository() const { return root_ / "repo"; }
    std::string repositoryUrl() const { return "file://" + repository().string(); }
    std::filesystem::path workingCopy() const { return root_ / "wc"; }
    std::filesystem::path home() const { return root_ / "svnhome"; }
    std::filesystem::path path(const std::filesystem::path& relative) const;

    // Plain file-system changes, unknown to Subversion until added.
    std::filesystem::path writeFile(const std::filesystem::path& relative,
                                    const std::string& content = "content\n") const;
    std::filesystem::path makeFolder(const std::filesystem::path& relative) const;

    void add(const std::filesystem::path& relative) const;          // svn add --parents
    void remove(const std::filesystem::path& relative) const;       // svn rm (also from disk)
    void removeKeepLocal(const std::filesystem::path& relative) const; // svn rm --keep-local
    void move(const std::filesystem::path& from, const std::filesystem::path& to) const; // svn mv
    void setIgnore(const std::filesystem::path& folder, const std::string& patterns) const;
    void commit(const std::string& message = "commit") const;       // the whole working copy
    void update() const;

    // Write, add and commit in one step.
    std::filesystem::path addCommittedFile(const std::filesystem::path& relative,
                                           const std::string& content = "content\n") const;
    std::filesystem::path addCommittedFolder(const std::filesystem::path& relative) const;

    // Another working copy of the same repository at `target`.
    void checkout(const std::filesystem::path& target) const;

    // Runs svn --non-interactive with these arguments and this fixture's HOME; the output.
    std::string svn(const std::vector<std::string>& arguments) const;
    std::string svnadmin(const std::vector<std::string>& arguments) const;

private:
    std::map<std::string, std::string> environment() const;
    std::string target(const std::filesystem::path& relative) const;

    std::filesystem::path root_;
};

} // namespace chxtest
