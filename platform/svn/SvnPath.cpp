/*
 * Each function takes a pool of its own for the library's call and copies the result into a
 * std::string before that pool is destroyed on return.
 */
#include "platform/svn/SvnPath.h"

#include "platform/svn/AprPool.h"
#include "platform/svn/SvnError.h"

#include <svn_dirent_uri.h>

namespace platform {

std::string canonicalPath(std::string_view path)
{
    AprPool pool;
    // Copied so that the library gets a null-terminated string, which a string_view does not
    // promise.
    const std::string text(path);
    const char* canonical = nullptr;
    checkSvn(svn_dirent_internal_style_safe(&canonical, nullptr, text.c_str(), pool, pool));
    return canonical;
}

std::string absoluteCanonicalPath(std::string_view path)
{
    AprPool pool;
    const std::string canonical = canonicalPath(path);
    const char* absolute = nullptr;
    checkSvn(svn_dirent_get_absolute(&absolute, canonical.c_str(), pool));
    return absolute;
}

bool isCanonicalPath(std::string_view path)
{
    AprPool pool;
    const std::string text(path);
    return svn_dirent_is_canonical(text.c_str(), pool);
}

} // namespace platform
