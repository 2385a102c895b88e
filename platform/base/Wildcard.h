#pragma once

#include <string_view>

namespace platform {

// Matches `text` against a list of wildcard patterns: "*" stands for any run of characters
// (including none, and including "/"), "?" for exactly one character, letters match regardless
// of case, and ";" separates alternative patterns, any of which may match. Nothing else is
// special; an empty alternative matches only the empty text.
bool matchesWildcardSpec(std::wstring_view text, std::wstring_view spec);

// The same for a single pattern (";" is an ordinary character here).
bool matchesWildcardPattern(std::wstring_view text, std::wstring_view pattern);

} // namespace platform
