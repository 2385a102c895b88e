#include "watchpost/SvnAdapterImpl.h"

#include "platform/svn/SvnError.h"
#include "platform/svn/SvnLibrary.h"
#include "platform/svn/SvnPath.h"
#include "zbcommon/LogTracer.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/TrackedObjectRecord.h"

#include <apr_hash.h>
#include <apr_tables.h>
#include <svn_auth.h>
#include <svn_client.h>
#include <svn_config.h>
#include <svn_error_codes.h>
#include <svn_pools.h>
#include <svn_wc.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <unordered_map>

namespace {

const wchar_t* const INIT_SOURCE = L"SvnAdapterImpl::init";
const wchar_t* const INIT_APR_SOURCE = L"SvnAdapterImpl::initAPR";
const wchar_t* const INIT_CLIENT_SOURCE = L"SvnAdapterImpl::initClient";
const wchar_t* const QUERY_SOURCE = L"SvnAdapterImpl::getFileObjectState";
const wchar_t* const CALLBACK_SOURCE = L"SvnAdapterImpl::svnWcStatusFunc2CB";
const wchar_t* const ERROR_STATE_SOURCE = L"SvnAdapterImpl::setErrorState";

// The working copy is busy while another process writes it; the query may succeed later.
bool isBusy(const svn_error_t* error)
{
    return svn_error_find_cause(const_cast<svn_error_t*>(error), SVN_ERR_SQLITE_BUSY) ||
           svn_error_find_cause(const_cast<svn_error_t*>(error), SVN_ERR_WC_LOCKED);
}

std::wstring messageOf(const svn_error_t* error)
{
    return StringUtil::convertFromUTF8(platform::svnErrorText(error));
}

void storeStatus(TrackedObjectRecord& record, int status)
{
    RevisionInfo& info = record.getRevisionInfo();
    info.assign(RevisionInfo(info.getInfoText(), info.getMessage(), info.getRevision(), info.getDate(), status));
}

// The client calls this adapter was designed around; the library keeps them as compatibility
// wrappers of its newer calls.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

svn_error_t* createClientContext(svn_client_ctx_t** context, apr_pool_t* pool)
{
    return svn_client_create_context(context, pool);
}

#pragma GCC diagnostic pop

// A client whose working-copy context waits `busyTimeout` for the database lock. Only that is
// configured there: the user's configuration still reaches the client's own calls alone.
svn_error_t* createClientContext(svn_client_ctx_t** context, std::chrono::milliseconds busyTimeout, apr_pool_t* pool)
{
    svn_config_t* workingCopyConfig = nullptr;
    SVN_ERR(svn_config_create2(&workingCopyConfig, FALSE, FALSE, pool));
    svn_config_set_int64(workingCopyConfig, SVN_CONFIG_SECTION_WORKING_COPY, SVN_CONFIG_OPTION_SQLITE_BUSY_TIMEOUT,
                         busyTimeout.count());
    apr_hash_t* config = apr_hash_make(pool);
    apr_hash_set(config, SVN_CONFIG_CATEGORY_CONFIG, APR_HASH_KEY_STRING, workingCopyConfig);
    return svn_client_create_context2(context, config, pool);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

void getUsernameProvider(svn_auth_provider_object_t** provider, apr_pool_t* pool)
{
    svn_client_get_username_provider(provider, pool);
}

#pragma GCC diagnostic pop

// The status of the path itself only. The older status call that this replaces converted each
// answer to the old working-copy entry, which reads every entry of the path's folder: in a
// burst the watcher asks once per event, so each query cost as much as the folder is large.
svn_error_t* clientStatus(const char* path, svn_client_status_func_t callback, void* baton,
                          svn_client_ctx_t* context, apr_pool_t* pool, svn_depth_t depth = svn_depth_empty)
{
    svn_revnum_t resultRevision = -1;
    svn_opt_revision_t revision{};
    revision.kind = svn_opt_revision_head;
    return svn_client_status6(&resultRevision, context, path, &revision, depth, TRUE /* get_all */,
                              FALSE /* check_out_of_date */, TRUE /* check_working_copy */,
                              FALSE /* no_ignore */, FALSE /* ignore_externals */,
                              FALSE /* depth_as_sticky */, nullptr /* changelists */, callback, baton, pool);
}

// The status as the older call told it: nothing for an unversioned path; the node's status,
// except that a change of properties alone leaves a file's status normal.
int textStatusOf(const svn_client_status_t& status)
{
    if (!status.versioned)
        return SvnAdapter::STATUS_NONE;
    if (status.node_status == svn_wc_status_modified || status.node_status == svn_wc_status_conflicted)
        return static_cast<int>(status.text_status);
    return static_cast<int>(status.node_status);
}

// A folder whose query lists every entry it has: versioned and there. Its query reports every
// versioned child and every unversioned one on disk, so a child it does not report is neither
// (unknown to the working copy, or ignored): what the query of that path alone answers too.
bool listsEveryEntry(const svn_client_status_t& folder)
{
    if (!folder.versioned || folder.kind != svn_node_dir)
        return false;
    switch (folder.node_status) {
    case svn_wc_status_normal:
    case svn_wc_status_added:
    case svn_wc_status_modified:
    case svn_wc_status_replaced:
        return true;
    default:
        return false;
    }
}

// The folder part of a path as written: the text before its last "/".
std::wstring_view writtenFolderOf(std::wstring_view path)
{
    const auto slash = path.rfind(L'/');
    return slash == std::wstring_view::npos ? std::wstring_view{} : path.substr(0, slash);
}

std::string canonicalFolderOf(const std::string& canonicalPath)
{
    const auto slash = canonicalPath.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : canonicalPath.substr(0, slash);
}

// The path the library is asked for, as getFileObjectState makes it; empty when none can be made.
std::string queryTargetOf(std::wstring_view path)
{
    try {
        return platform::absoluteCanonicalPath(StringUtil::convertToUTF8(FileLocation(std::wstring(path)).getLocalPath()));
    } catch (const platform::SvnError&) {
        return {};
    }
}

} // namespace

struct SvnAdapterImpl::FolderBaton {
    std::string folder;                                // canonical absolute
    std::unordered_map<std::string, std::size_t> wanted; // query target -> index of the path asked
    Logger* logger = nullptr;
    bool listsEverything = false;
    std::vector<std::pair<std::size_t, int>> found; // index, status
};

svn_error_t* SvnAdapterImpl::folderEntryCB(void* batonPointer, const char* path, const svn_client_status_t* status,
                                           apr_pool_t*)
{
    auto& baton = *static_cast<SvnAdapterImpl::FolderBaton*>(batonPointer);
    if (baton.folder == path) {
        baton.listsEverything = listsEveryEntry(*status);
        return SVN_NO_ERROR;
    }
    const auto wanted = baton.wanted.find(path);
    if (wanted != baton.wanted.end()) {
        baton.logger->debugf(CALLBACK_SOURCE, L"called for path %s", StringUtil::convertFromUTF8(path).c_str());
        baton.found.emplace_back(wanted->second, textStatusOf(*status));
    }
    return SVN_NO_ERROR;
}

struct SvnAdapterImpl::StatusBaton {
    std::string target; // the canonical absolute path asked for
    Logger* logger = nullptr;
    bool found = false;
    int status = SvnAdapter::STATUS_NONE;
};

// Only the queried path counts (the query asks for nothing else, but says which path it answers).
svn_error_t* SvnAdapterImpl::svnWcStatusFunc2CB(void* batonPointer, const char* path, const svn_client_status_t* status,
                                                apr_pool_t*)
{
    auto& baton = *static_cast<SvnAdapterImpl::StatusBaton*>(batonPointer);
    LogTracer tracer(CALLBACK_SOURCE, baton.logger);
    baton.logger->debugf(CALLBACK_SOURCE, L"called for path %s", StringUtil::convertFromUTF8(path).c_str());
    if (baton.target != path)
        return SVN_NO_ERROR;
    baton.found = true;
    baton.status = textStatusOf(*status);
    return SVN_NO_ERROR;
}

SvnAdapterImpl::SvnAdapterImpl(const FileLocation& repositoryPath_, SvnQueryRetry retry_, Logger* logger_)
    : logger(logger_ ? *logger_ : *Logger::getInstance()),
      repositoryPath(repositoryPath_),
      repositoryUrl(L"file://" + repositoryPath_.toString()),
      retry(std::move(retry_))
{
}

// The client context lives in the root pool, so releasing the pool releases both.
SvnAdapterImpl::~SvnAdapterImpl() = default;

bool SvnAdapterImpl::init()
{
    if (m_bSVNInitialised)
        return true;
    if (!m_bAPRInitialised && initAPR() != 0) {
        logger.error(L"Initialisation of apache runtime failed", INIT_SOURCE);
        return false;
    }
    if (svn_error_t* error = initClient()) {
        logger.error(L"Initialisation of svn client context failed", INIT_SOURCE);
        logger.errorf(INIT_SOURCE, L"%s", messageOf(error).c_str());
        svn_error_clear(error);
        pool.reset();
        clientContext = nullptr;
        return false;
    }
    errorState = false;
    errorText.clear();
    svnMessage.clear();
    return true;
}

int SvnAdapterImpl::initAPR()
{
    LogTracer tracer(INIT_APR_SOURCE, &logger);
    try {
        platform::initialiseSvnLibrary();
    } catch (const platform::SvnError& error) {
        logger.error(L"APR initialisation failed", INIT_APR_SOURCE);
        return error.aprStatus() != APR_SUCCESS ? error.aprStatus() : APR_EGENERAL;
    }
    m_bAPRInitialised = true;
    return 0;
}

svn_error_t* SvnAdapterImpl::initClient()
{
    try {
        pool = std::make_unique<platform::AprPool>();
    } catch (const platform::SvnError& error) {
        return svn_error_create(error.aprStatus(), nullptr, error.what());
    }
    svn_error_t* error = retry.busyTimeout ? createClientContext(&clientContext, *retry.busyTimeout, *pool)
                                           : createClientContext(&clientContext, *pool);
    if (error)
        return svn_error_quick_wrap(error, "Could not create client context");
    loadUserConfiguration();

    svn_auth_provider_object_t* provider = nullptr;
    getUsernameProvider(&provider, *pool);
    apr_array_header_t* providers = apr_array_make(*pool, 1, sizeof(svn_auth_provider_object_t*));
    APR_ARRAY_PUSH(providers, svn_auth_provider_object_t*) = provider;
    svn_auth_open(&clientContext->auth_baton, providers, *pool);

    clientContext->notify_func2 = nullptr;
    clientContext->notify_baton2 = nullptr;
    m_bSVNInitialised = true;
    return SVN_NO_ERROR;
}

// Status queries do not need the per-user configuration, so a home folder where it cannot be
// created or read costs one log line and nothing else.
void SvnAdapterImpl::loadUserConfiguration()
{
    svn_error_t* failure = svn_config_ensure(nullptr, *pool);
    if (failure)
        failure = svn_error_quick_wrap(failure, "Could not ensure user configuration");
    if (svn_error_t* error = svn_config_get_config(&clientContext->config, nullptr, *pool)) {
        error = svn_error_quick_wrap(error, "Could not retrieve user configuration");
        failure = failure ? svn_error_compose_create(failure, error) : error;
        clientContext->config = apr_hash_make(*pool);
    }
    if (failure) {
        logger.errorf(INIT_CLIENT_SOURCE, L"%s; status queries go on without it", messageOf(failure).c_str());
        svn_error_clear(failure);
    }
}

int SvnAdapterImpl::getFileObjectState(TrackedObjectRecord& record)
{
    LogTracer tracer(QUERY_SOURCE, &logger);
    const std::wstring path = record.getPath().toString();
    logger.debugf(QUERY_SOURCE, L"testPath is %s", path.c_str());
    if (record.getPath().isEmpty()) {
        logger.error(L"Could not obtain status - file path of object is empty", QUERY_SOURCE);
        return EMPTY_PATH;
    }
    errorState = false;
    errorText.clear();
    svnMessage.clear();
    if (!m_bSVNInitialised) {
        logger.error(L"Could not obtain status - svn client context not initialised", QUERY_SOURCE);
        setErrorState(L"svn client context not initialised", L"");
        return LIBRARY_ERROR;
    }

    StatusBaton baton;
    baton.logger = &logger;
    svn_error_t* error = nullptr;
    try {
        baton.target = platform::absoluteCanonicalPath(StringUtil::convertToUTF8(record.getPath().getLocalPath()));
    } catch (const platform::SvnError& canonicalError) {
        error = svn_error_create(canonicalError.aprStatus(), nullptr, canonicalError.what());
    }
    if (!error)
        error = queryStatus(baton.target, baton);
    if (error) {
        const std::wstring message = messageOf(error);
        svn_error_clear(error);
        logger.error(L"svn status operation failed", QUERY_SOURCE);
        logger.errorf(QUERY_SOURCE, L"Status of %s unknown: %s", path.c_str(), message.c_str());
        setErrorState(L"svn status operation failed", message);
        return LIBRARY_ERROR;
    }
    if (baton.found)
        storeStatus(record, baton.status);
    return SUCCESS;
}

// Runs the query, repeating it while the working copy is busy; each attempt in a sub-pool of
// its own.
svn_error_t* SvnAdapterImpl::queryStatus(const std::string& target, StatusBaton& baton)
{
    for (int attempt = 1;; ++attempt) {
        platform::AprPool queryPool(pool->get());
        logger.debugf(QUERY_SOURCE, L"Calling svn_client_status2 for path %s",
                      StringUtil::convertFromUTF8(target).c_str());
        baton.found = false;
        baton.status = STATUS_NONE;
        svn_error_t* error = clientStatus(target.c_str(), svnWcStatusFunc2CB, &baton, clientContext, queryPool);
        if (!error || !isBusy(error) || attempt >= retry.attempts)
            return error;
        logger.debugf(QUERY_SOURCE, L"Working copy busy, attempt %d of %d: %s", attempt, retry.attempts,
                      messageOf(error).c_str());
        svn_error_clear(error);
        if (retry.waitBeforeRetry)
            retry.waitBeforeRetry();
        else
            std::this_thread::sleep_for(retry.pause);
    }
}

void SvnAdapterImpl::setErrorState(const std::wstring& text, const std::wstring& message)
{
    LogTracer tracer(ERROR_STATE_SOURCE, &logger);
    errorState = true;
    errorText = text;
    svnMessage = message;
    logger.debug(errorText, ERROR_STATE_SOURCE);
    logger.debug(svnMessage, ERROR_STATE_SOURCE);
}

std::vector<SvnAdapter::PathState> SvnAdapterImpl::getFileObjectStates(const std::vector<std::wstring_view>& paths)
{
    std::vector<PathState> states(paths.size());
    std::vector<bool> answered(paths.size(), false);
    if (m_bSVNInitialised && folderQueryMinimum_ > 0) {
        std::vector<std::size_t> order(paths.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return writtenFolderOf(paths[a]) < writtenFolderOf(paths[b]);
        });
        for (std::size_t begin = 0; begin < order.size();) {
            const std::wstring_view folder = writtenFolderOf(paths[order[begin]]);
            std::size_t end = begin + 1;
            while (end < order.size() && writtenFolderOf(paths[order[end]]) == folder)
                ++end;
            if (end - begin >= folderQueryMinimum_ && !folder.empty())
                answerFromFolder(paths, order.data() + begin, order.data() + end, states, answered);
            begin = end;
        }
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (answered[i])
            continue;
        TrackedObjectRecord record{std::wstring(paths[i])};
        states[i].result = getFileObjectState(record);
        states[i].status = record.getRevisionInfo().getStatus();
    }
    return states;
}

// Answers the paths of one folder from one query of its immediate entries. What it cannot answer
// for certain stays unanswered and is asked path by path: a path whose query target lies in
// another folder, every path when the query fails (its single queries then fail, or retry, as
// they always did), and a path the query did not report when the folder does not list every
// entry (a folder missing from disk, for one).
void SvnAdapterImpl::answerFromFolder(const std::vector<std::wstring_view>& paths, const std::size_t* first,
                                      const std::size_t* last, std::vector<PathState>& states,
                                      std::vector<bool>& answered)
{
    FolderBaton baton;
    baton.logger = &logger;
    for (const std::size_t* index = first; index != last; ++index) {
        if (paths[*index].empty())
            continue;
        std::string target = queryTargetOf(paths[*index]);
        if (target.empty())
            continue;
        std::string folder = canonicalFolderOf(target);
        if (baton.folder.empty())
            baton.folder = std::move(folder);
        else if (folder != baton.folder)
            continue;
        baton.wanted.emplace(std::move(target), *index);
    }
    if (baton.folder.empty() || baton.wanted.size() < std::max<std::size_t>(folderQueryMinimum_, 1))
        return;
    if (svn_error_t* error = queryFolder(baton)) {
        logger.debugf(QUERY_SOURCE, L"Status of the folder %s unknown, its paths are asked one by one: %s",
                      StringUtil::convertFromUTF8(baton.folder).c_str(), messageOf(error).c_str());
        svn_error_clear(error);
        return;
    }
    for (const auto& [index, status] : baton.found) {
        states[index] = {SUCCESS, status};
        answered[index] = true;
    }
    if (!baton.listsEverything)
        return;
    for (const auto& [target, index] : baton.wanted) {
        if (!answered[index]) {
            states[index] = {SUCCESS, STATUS_NONE};
            answered[index] = true;
        }
    }
}

// The folder and its immediate entries, asked again while the working copy is busy.
svn_error_t* SvnAdapterImpl::queryFolder(FolderBaton& baton)
{
    for (int attempt = 1;; ++attempt) {
        platform::AprPool queryPool(pool->get());
        logger.debugf(QUERY_SOURCE, L"Calling svn_client_status2 for the entries of %s",
                      StringUtil::convertFromUTF8(baton.folder).c_str());
        baton.found.clear();
        baton.listsEverything = false;
        svn_error_t* error = clientStatus(baton.folder.c_str(), folderEntryCB, &baton, clientContext, queryPool,
                                          svn_depth_immediates);
        if (!error || !isBusy(error) || attempt >= retry.attempts)
            return error;
        logger.debugf(QUERY_SOURCE, L"Working copy busy, attempt %d of %d: %s", attempt, retry.attempts,
                      messageOf(error).c_str());
        svn_error_clear(error);
        if (retry.waitBeforeRetry)
            retry.waitBeforeRetry();
        else
            std::this_thread::sleep_for(retry.pause);
    }
}
