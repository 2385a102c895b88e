#pragma once

#include <string>

namespace hubworks {

// The one form in which the server takes a path a caller sent (a local path or a "file://"
// URL): absolute and canonical, with doubled "/", "." segments and a trailing "/" removed, so
// that the repository library never meets another form. Empty for a path the server refuses:
// an empty or relative one, or one with a ".." segment.
std::string localPath(const std::wstring& text);

} // namespace hubworks
