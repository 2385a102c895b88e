#pragma once

// What the files of CoreServer share: path and text helpers and the engine on one repository.

#include "hubworks/CoreServer.h"
#include "hubworks/FolderPath.h"
#include "hubworks/LocalPath.h"

#include "zbcommon/FileLocation.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

namespace hubworks {

namespace core_server {

namespace fs = std::filesystem;

inline const wchar_t* const source = L"CoreServer";

inline std::string utf8(const std::wstring& text) { return StringUtil::convertToUTF8(text); }
inline std::wstring wide(const std::string& text) { return StringUtil::convertFromUTF8(text); }

inline bool isEmptyFolder(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error) && fs::is_empty(path, error) && !error;
}

inline bool isWritableFolder(const std::string& path) { return ::access(path.c_str(), W_OK | X_OK) == 0; }

// The nearest existing folder at or above `path`.
inline std::string nearestExistingFolder(std::string path)
{
    std::error_code error;
    while (!path.empty() && !fs::exists(path, error))
        path = fs::path(path).parent_path().string();
    return path;
}

inline ErrorResult failure(std::int32_t code, const std::wstring& message)
{
    Logger::getInstance()->error(message, source);
    return {code, message};
}

// The answer to a path that localPath refuses.
inline ErrorResult refusedPath(const std::wstring& text)
{
    return failure(ResultNoFolder, L"\"" + text + L"\" is not a full path; please give one without \"..\".");
}

inline std::wstring describe(const std::exception& error) { return wide(error.what()); }

// A working copy left locked that could not be cleaned up: the user is told so, and where its
// rebuild lacks room on the disk, how much it needs.
class WorkingCopyNotCleanedUp : public std::runtime_error {
public:
    explicit WorkingCopyNotCleanedUp(const std::string& what, std::optional<std::uintmax_t> spaceNeeded = std::nullopt)
        : std::runtime_error(what), spaceNeeded_(spaceNeeded)
    {
    }
    const std::optional<std::uintmax_t>& spaceNeeded() const { return spaceNeeded_; }

private:
    std::optional<std::uintmax_t> spaceNeeded_;
};

// The server's own working copy that cannot be used as it is (WorkingCopyRecorder::whyUnusable).
class UnusableWorkingCopy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace core_server

struct CoreServer::Engine {
    Engine(const std::string& folder, const StagingRecords& staging, OwnWorkingCopies& made,
           std::function<void(const std::string& checkout)> userCheckoutLeftOut)
        : repository(folder), recorder(client, repository, staging, made), reader(client, repository, staging)
    {
        recorder.setUserCheckoutReporter(std::move(userCheckoutLeftOut));
    }
    SvnClient client;
    Repository repository;
    WorkingCopyRecorder recorder;
    HistoryReader reader;
};

// The history's own client and repository handle: reads go through it while the engine's
// client may be busy with a commit. One read at a time uses it.
struct CoreServer::HistorySession {
    HistorySession(const std::string& folder, const StagingRecords& staging)
        : repository(folder), reader(client, repository, staging)
    {
    }
    std::mutex mutex;
    SvnClient client;
    Repository repository;
    HistoryReader reader;
};

} // namespace hubworks
