#pragma once

#include <apr_errno.h>
#include <stdexcept>
#include <string>
#include <vector>

struct svn_error_t;

namespace platform {

// A failed Subversion or APR call. what() is the chain of messages, outermost first, joined
// by ": ". aprStatus() is the outermost error code; hasCause() searches the whole chain.
class SvnError : public std::runtime_error {
public:
    // Copies the chain; the caller keeps ownership of `error`.
    explicit SvnError(const svn_error_t* error);
    // An APR failure without a Subversion error: `what` followed by APR's text for `status`.
    SvnError(const std::string& what, apr_status_t status);

    apr_status_t aprStatus() const noexcept { return codes_.empty() ? APR_SUCCESS : codes_.front(); }
    const std::vector<std::string>& messages() const noexcept { return messages_; }
    bool hasCause(apr_status_t code) const noexcept;

private:
    SvnError(std::vector<std::string> messages, std::vector<apr_status_t> codes);

    std::vector<std::string> messages_;
    std::vector<apr_status_t> codes_;
};

// The message chain of `error` as SvnError::what() gives it, without tracing links.
std::string svnErrorText(const svn_error_t* error);

// Throws SvnError when `error` is set, clearing it first; does nothing otherwise.
void checkSvn(svn_error_t* error);

} // namespace platform
