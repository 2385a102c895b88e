/*
 * Matches text against ';'-separated wildcard alternatives. Each alternative is tried with a
 * single-pattern matcher that compares letters without regard to case and treats '?' and '*' as
 * wildcards.
 */
#include "platform/base/Wildcard.h"

#include <cwctype>

namespace platform {

namespace {

bool sameLetterIgnoringCase(wchar_t a, wchar_t b)
{
    if (a == b)
        return true;
    const auto wa = static_cast<wint_t>(a);
    const auto wb = static_cast<wint_t>(b);
    // A match after folding either way counts, not only when both characters lower-case to the
    // same value.
    return std::towlower(wa) == std::towlower(wb) || std::towupper(wa) == std::towupper(wb);
}

} // namespace

bool matchesWildcardPattern(std::wstring_view text, std::wstring_view pattern)
{
    // Greedy matching that backtracks only to the latest "*": linear in practice, never
    // exponential, whatever the number of stars.
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t starPattern = std::wstring_view::npos;
    std::size_t starText = 0;
    while (t < text.size()) {
        // A star records its own position and the text position where it began, then matching goes
        // on as if it had consumed nothing.
        if (p < pattern.size() && pattern[p] == L'*') {
            starPattern = p++;
            starText = t;
        } else if (p < pattern.size() && (pattern[p] == L'?' || sameLetterIgnoringCase(pattern[p], text[t]))) {
            ++p;
            ++t;
        } else if (starPattern != std::wstring_view::npos) {
            p = starPattern + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the text.
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

bool matchesWildcardSpec(std::wstring_view text, std::wstring_view spec)
{
    std::size_t start = 0;
    while (true) {
        const std::size_t end = spec.find(L';', start);
        // When no ';' follows, substr with npos takes the rest of the spec. An empty spec or
        // "a;;b" therefore contains an empty alternative, which matches only empty text.
        if (matchesWildcardPattern(text, spec.substr(start, end == std::wstring_view::npos ? end : end - start)))
            return true;
        if (end == std::wstring_view::npos)
            return false;
        start = end + 1;
    }
}

} // namespace platform
