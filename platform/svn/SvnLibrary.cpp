#include "platform/svn/SvnLibrary.h"

#include "platform/svn/SvnError.h"

#include <apr_general.h>
#include <mutex>
#include <svn_error.h>

namespace platform {

namespace {

void initialiseOnce()
{
    // APR is never terminated: pools owned by static objects may outlive main().
    const apr_status_t status = apr_initialize();
    if (status != APR_SUCCESS)
        throw SvnError("APR initialisation failed", status);
    svn_error_set_malfunction_handler(svn_error_raise_on_malfunction);
}

} // namespace

void initialiseSvnLibrary()
{
    static std::once_flag once;
    std::call_once(once, initialiseOnce);
}

} // namespace platform
