#pragma once

#include "watchpost/SvnAdapter.h"

#include "platform/svn/AprPool.h"
#include "zbcommon/FileLocation.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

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

    // What the last status query left: whether it failed, the adapter's text for the
    // failure and the library's message.
    bool hasErrorState() const { return errorState; }
    const std::wstring& getErrorText() const { return errorText; }
    const std::wstring& getSvnMessage() const { return svnMessage; }
    const FileLocation& getRepositoryUrl() const { return repositoryUrl; }

    struct StatusBaton;

private:
    int initAPR();
    svn_error_t* initClient();
    void loadUserConfiguration();
    svn_error_t* queryStatus(const std::string& target, StatusBaton& baton);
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
};
