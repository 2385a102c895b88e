/*
 * Builds a repository and a working copy under one root by running svnadmin and svn as child
 * processes, then changes that working copy on request. Each command goes through svn or svnadmin,
 * which prefix the program name and add the fixture's HOME and LC_ALL to the inherited
 * environment. Both throw with the program's output on failure. Relative paths become working-copy
 * paths through path, and for svn arguments also through target.
 */
#include "SvnFixture.h"

#include "RunProgram.h"
#include "TestEnvironment.h"

namespace chxtest {

namespace fs = std::filesystem;

SvnFixture::SvnFixture(const fs::path& root) : root_(fs::absolute(root))
{
    // The HOME folder exists before any program runs with it.
    fs::create_directories(home());
    svnadmin({"create", repository().string()});
    checkout(workingCopy());
}

fs::path SvnFixture::path(const fs::path& relative) const
{
    // An empty relative path gives the working copy itself, rather than a path with a trailing
    // separator.
    return relative.empty() ? workingCopy() : workingCopy() / relative;
}

fs::path SvnFixture::writeFile(const fs::path& relative, const std::string& content) const
{
    const fs::path file = path(relative);
    TestEnvironment::writeFile(file, content);
    return file;
}

fs::path SvnFixture::makeFolder(const fs::path& relative) const
{
    const fs::path folder = path(relative);
    fs::create_directories(folder);
    return folder;
}

void SvnFixture::add(const fs::path& relative) const
{
    svn({"add", "--parents", target(relative)});
}

void SvnFixture::remove(const fs::path& relative) const
{
    svn({"rm", target(relative)});
}

void SvnFixture::removeKeepLocal(const fs::path& relative) const
{
    svn({"rm", "--keep-local", target(relative)});
}

void SvnFixture::move(const fs::path& from, const fs::path& to) const
{
    svn({"mv", target(from), target(to)});
}

void SvnFixture::setIgnore(const fs::path& folder, const std::string& patterns) const
{
    svn({"propset", "svn:ignore", patterns, target(folder)});
}

void SvnFixture::commit(const std::string& message) const
{
    svn({"commit", "-m", message, workingCopy().string()});
    // Keeps the working copy at one revision, so that later property changes can be committed.
    update();
}

void SvnFixture::update() const
{
    svn({"update", workingCopy().string()});
}

fs::path SvnFixture::addCommittedFile(const fs::path& relative, const std::string& content) const
{
    const fs::path file = writeFile(relative, content);
    add(relative);
    // The commit message names the path, for example "add dir/file.txt".
    commit("add " + relative.string());
    return file;
}

fs::path SvnFixture::addCommittedFolder(const fs::path& relative) const
{
    const fs::path folder = makeFolder(relative);
    add(relative);
    commit("add " + relative.string());
    return folder;
}

void SvnFixture::checkout(const fs::path& targetFolder) const
{
    svn({"checkout", repositoryUrl(), targetFolder.string()});
}

std::string SvnFixture::svn(const std::vector<std::string>& arguments) const
{
    // --non-interactive makes svn fail instead of waiting for input that never comes.
    std::vector<std::string> command{"svn", "--non-interactive"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgramOrThrow(command, environment());
}

std::string SvnFixture::svnadmin(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> command{"svnadmin"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgramOrThrow(command, environment());
}

std::map<std::string, std::string> SvnFixture::environment() const
{
    return {{"HOME", home().string()}, {"LC_ALL", "C.UTF-8"}};
}

std::string SvnFixture::target(const fs::path& relative) const
{
    // A path holding "@" would be read as a peg revision unless it ends in one.
    std::string text = path(relative).string();
    if (text.find('@') != std::string::npos)
        text += '@';
    return text;
}

} // namespace chxtest
