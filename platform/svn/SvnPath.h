#pragma once

#include <string>
#include <string_view>

namespace platform {

// The library's canonical internal form of a local path: no trailing "/" (but for the root),
// no doubled "/", no "." segments. The library aborts or fails on any other form, so every
// path handed to it goes through here first. An empty path stays empty. Throws SvnError for
// a path that cannot be made canonical.
std::string canonicalPath(std::string_view path);

// The canonical form of `path` made absolute against the current folder, with ".." segments
// resolved: the form in which the library reports the paths of a status query.
std::string absoluteCanonicalPath(std::string_view path);

// Whether `path` is already in the canonical form.
bool isCanonicalPath(std::string_view path);

} // namespace platform
