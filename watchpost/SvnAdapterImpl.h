#pragma once

#include "watchpost/SvnAdapter.h"

#include "platform/svn/AprPool.h"
#include "zbcommon/FileLocation.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Logger;
struct svn_client_ctx_t;
struct svn_error_t;
struct svn_client_status_t;
struct apr_pool_t;

// How a status query that finds the working copy busy (the core server writing it at the same
// moment) is repeated before it counts as failed.
struct SvnQueryRetry {
    int attempts = 3;
    // Runs between two attempts; sleeps `pause` unless a test puts something else in.
    std::chrono::milliseconds pause{250};
    std::function<void()> waitBeforeRetry;
    // How long one attempt waits for the working copy's database lock before it finds the
    // working copy busy; empty: the library's own limit (10 s).
    std::optional<std::chrono::milliseconds> busyTimeout;
};

// The working-copy adapter on the Subversion client library. Each adapter has its own pool
// and client context, released when it is destroyed.
class SvnAdapterImpl : public SvnAdapter {
public:
    // A null `logger` means the process logger.
    explicit SvnAdapterImpl(const FileLocation& repositoryPath, SvnQueryRetry retry = {},
                            Logger* logger = nullptr);
    ~SvnAdapterImpl() override;
    SvnAdapterImpl(const SvnAdapterImpl&) = delete;
    SvnAdapterImpl& operator=(const SvnAdapterImpl&) = delete;

    bool init() override;
    int getFileObjectState(TrackedObjectRecord& record) override;
    // One query of a folder's immediate entries answers all the paths asked of that folder, when
    // there are at least folderQueryMinimum() of them; the others are asked one by one, as is a
    // path that the folder's query cannot answer for certain (see answerFromFolder).
    std::vector<PathState> getFileObjectStates(const std::vector<std::wstring_view>& paths) override;

    static constexpr std::size_t DEFAULT_FOLDER_QUERY_MINIMUM = 4;
    std::size_t folderQueryMinimum() const { return folderQueryMinimum_; }
    void setFolderQueryMinimum(std::size_t paths) { folderQueryMinimum_ = paths; }

    // What the last status query left: whether it failed, the adapter's text for the
    // failure and the library's message.
    bool hasErrorState() const { return errorState; }
    const std::wstring& getErrorText() const { return errorText; }
    const std::wstring& getSvnMessage() const { return svnMessage; }
    const FileLocation& getRepositoryUrl() const { return repositoryUrl; }

    struct StatusBaton;
    struct FolderBaton;

private:
    int initAPR();
    svn_error_t* initClient();
    void loadUserConfiguration();
    svn_error_t* queryStatus(const std::string& target, StatusBaton& baton);
    svn_error_t* queryFolder(FolderBaton& baton);
    void answerFromFolder(const std::vector<std::wstring_view>& paths, const std::size_t* first,
                          const std::size_t* last, std::vector<PathState>& states, std::vector<bool>& answered);
    static svn_error_t* folderEntryCB(void* baton, const char* path, const svn_client_status_t* status,
                                      apr_pool_t* scratchPool);
    void setErrorState(const std::wstring& text, const std::wstring& message);
    static svn_error_t* svnWcStatusFunc2CB(void* baton, const char* path, const svn_client_status_t* status,
                                           apr_pool_t* scratchPool);

    Logger& logger;
    bool m_bAPRInitialised = false;
    bool m_bSVNInitialised = false;
    bool errorState = false;
    std::wstring errorText;
    std::wstring svnMessage;
    FileLocation repositoryPath;
    FileLocation repositoryUrl;
    std::unique_ptr<platform::AprPool> pool;
    svn_client_ctx_t* clientContext = nullptr;
    SvnQueryRetry retry;
    std::size_t folderQueryMinimum_ = DEFAULT_FOLDER_QUERY_MINIMUM;
};
