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

#if defined(__SANITIZE_ADDRESS__)
// The Subversion and APR libraries keep character-set converters and an allocator of their own
// for the life of the process and never release them; the leak checker would report them at the
// end of every program that touches a repository.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:iconv_open\nleak:__gconv_open\nleak:apr_allocator_create\n";
}
#endif
