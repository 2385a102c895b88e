/*
 * Wraps one Subversion client context and the APR pool it lives in. The constructor points the
 * context's callbacks at this object. The log-message callback hands out the message stored by
 * commitWith, and the notification callback collects the files each commit recorded. noteCommit
 * keeps the new revision and runs the hook; callers pass it to the library's commit calls through
 * commitCallback and commitBaton. Call commitWith before each commit, since it resets the revision
 * and the file list. walkStatus and stringArray help callers drive other library calls.
 */
#include "hubworks/SvnClient.h"

#include "platform/svn/SvnError.h"
#include "platform/svn/SvnLibrary.h"
#include "platform/svn/SvnPath.h"

#include <apr_hash.h>
#include <apr_strings.h>
#include <svn_auth.h>
#include <svn_client.h>
#include <svn_config.h>
#include <svn_hash.h>
#include <svn_string.h>
#include <svn_wc.h>

namespace hubworks {

namespace {

// An empty configuration: the user's own Subversion settings (ignores, auto-properties)
// must not change what the server records.
apr_hash_t* emptyConfiguration(apr_pool_t* pool)
{
    apr_hash_t* table = apr_hash_make(pool);
    // Each category gets a fresh, empty configuration, so the library finds one under each name
    // and reads nothing from the user's files.
    for (const char* category : {SVN_CONFIG_CATEGORY_CONFIG, SVN_CONFIG_CATEGORY_SERVERS}) {
        svn_config_t* config = nullptr;
        platform::checkSvn(svn_config_create2(&config, FALSE, FALSE, pool));
        svn_hash_sets(table, category, config);
    }
    return table;
}

svn_auth_baton_t* userNameAuthentication(apr_pool_t* pool)
{
    apr_array_header_t* providers = apr_array_make(pool, 1, sizeof(svn_auth_provider_object_t*));
    svn_auth_provider_object_t* provider = nullptr;
    // Only a user-name provider is registered; no password or prompt providers are.
    svn_auth_get_username_provider(&provider, pool);
    APR_ARRAY_PUSH(providers, svn_auth_provider_object_t*) = provider;
    svn_auth_baton_t* baton = nullptr;
    svn_auth_open(&baton, providers, pool);
    // With the non-interactive parameter set, the library fails instead of waiting for input when
    // it needs credentials.
    svn_auth_set_parameter(baton, SVN_AUTH_PARAM_NON_INTERACTIVE, "");
    return baton;
}

} // namespace

SvnClient::SvnClient()
{
    // The library must be initialised before any pool or context is made, which is why the pool is
    // assigned here and not in the initialiser list.
    platform::initialiseSvnLibrary();
    pool_ = platform::AprPool();
    // The context and every table it holds are allocated in pool_, so they last as long as this
    // object.
    platform::checkSvn(svn_client_create_context2(&context_, emptyConfiguration(pool_), pool_));
    context_->auth_baton = userNameAuthentication(pool_);
    context_->log_msg_func3 = &SvnClient::supplyLogMessage;
    // The batons point at this object, so the callbacks reach its members. This is why copying is
    // deleted.
    context_->log_msg_baton3 = this;
    context_->notify_func2 = &SvnClient::noteCommittedFile;
    context_->notify_baton2 = this;
}

void SvnClient::walkStatus(const std::string& path, bool everyItem, StatusFunction receiver, void* baton,
                           Depth depth) const
{
    // For example, Depth::Immediates maps to svn_depth_immediates, and any value other than Empty
    // or Immediates maps to infinity.
    const svn_depth_t libraryDepth = depth == Depth::Empty        ? svn_depth_empty
                                     : depth == Depth::Immediates ? svn_depth_immediates
                                                                  : svn_depth_infinity;
    // Whatever the library allocates in this scratch pool is gone once walkStatus returns, so the
    // receiver must copy anything it keeps from a status.
    platform::AprPool scratch(pool());
    svn_opt_revision_t working{};
    working.kind = svn_opt_revision_working;
    svn_revnum_t result = 0;
    // check_out_of_date is FALSE, so the repository is not contacted. The working copy is checked,
    // ignored items are reported (no_ignore TRUE), externals are skipped, the depth is not made
    // sticky, and no changelist filter is applied.
    platform::checkSvn(svn_client_status6(&result, context(), platform::canonicalPath(path).c_str(), &working,
                                          libraryDepth, everyItem ? TRUE : FALSE, FALSE, TRUE, TRUE, TRUE,
                                          FALSE, nullptr, receiver, baton, scratch));
}

void SvnClient::forgetWorkingCopies()
{
    // Destroying the context closes the databases it holds open. A new context is created at once
    // because later client calls go through context_->wc_ctx.
    platform::checkSvn(svn_wc_context_destroy(context_->wc_ctx));
    context_->wc_ctx = nullptr;
    platform::checkSvn(svn_wc_context_create(&context_->wc_ctx, nullptr, pool_, pool_));
}

void SvnClient::commitWith(std::string message, std::map<std::string, std::string> revisionProperties)
{
    message_ = std::move(message);
    revisionProperties_ = std::move(revisionProperties);
    // These are reset so that committedRevision and committedFiles describe only commits made
    // after this call.
    committedRevision_ = 0;
    committedFiles_.clear();
}

apr_hash_t* SvnClient::revisionPropertyTable(apr_pool_t* pool) const
{
    // Without properties the answer is nullptr, which the library takes as no extra revision
    // properties.
    if (revisionProperties_.empty())
        return nullptr;
    apr_hash_t* table = apr_hash_make(pool);
    // Names and values are copied into `pool`, so the table depends only on that pool's lifetime.
    for (const auto& [name, value] : revisionProperties_)
        svn_hash_sets(table, apr_pstrdup(pool, name.c_str()),
                      svn_string_ncreate(value.data(), value.size(), pool));
    return table;
}

svn_error_t* SvnClient::supplyLogMessage(const char** message, const char** temporaryFile,
                                         const apr_array_header_t*, void* baton, apr_pool_t* pool)
{
    // The message is copied into the library's pool, and a null temporaryFile tells the library
    // that no file holds the message.
    const auto* self = static_cast<const SvnClient*>(baton);
    *message = apr_pstrdup(pool, self->message_.c_str());
    *temporaryFile = nullptr;
    return SVN_NO_ERROR;
}

svn_error_t* SvnClient::noteCommit(const svn_commit_info_t* info, void* baton, apr_pool_t*)
{
    auto* self = static_cast<SvnClient*>(baton);
    // Only a valid revision is kept. A null info or an invalid revision number leaves the earlier
    // value.
    if (info && SVN_IS_VALID_REVNUM(info->revision)) {
        self->committedRevision_ = info->revision;
        if (self->committedHook_)
            self->committedHook_(info->revision);
    }
    return SVN_NO_ERROR;
}

void SvnClient::noteCommittedFile(void* baton, const svn_wc_notify_t* notification, apr_pool_t*)
{
    // Only files with a path count; folders and path-less notifications are ignored.
    if (notification->kind != svn_node_file || !notification->path)
        return;
    // Deletions and every other action fall to the default case and are not listed.
    switch (notification->action) {
    case svn_wc_notify_commit_modified:
    case svn_wc_notify_commit_added:
    case svn_wc_notify_commit_replaced:
    case svn_wc_notify_commit_copied:
    case svn_wc_notify_commit_copied_replaced:
        static_cast<SvnClient*>(baton)->committedFiles_.emplace_back(notification->path);
        break;
    default: break;
    }
}

apr_array_header_t* stringArray(const std::vector<std::string>& items, apr_pool_t* pool)
{
    // The size given is only a starting capacity, and APR_ARRAY_PUSH grows the array as needed.
    // Each string is copied into `pool`, so the array does not depend on `items`.
    apr_array_header_t* array = apr_array_make(pool, static_cast<int>(items.size()), sizeof(const char*));
    for (const std::string& item : items)
        APR_ARRAY_PUSH(array, const char*) = apr_pstrdup(pool, item.c_str());
    return array;
}

} // namespace hubworks
