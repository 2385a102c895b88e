/*
 * Turns a Subversion error chain, or a bare APR status, into an exception holding one message per
 * distinct link and the code of every link.
 */
#include "platform/svn/SvnError.h"

#include <algorithm>
#include <array>
#include <svn_error.h>

namespace platform {

namespace {

// One link's text: its own message, else the library's generic text for its code.
std::string linkMessage(const svn_error_t* link)
{
    std::array<char, 512> buffer{};
    // The returned text may point into this buffer, so it is copied to a string before the buffer
    // goes out of scope.
    const char* text = svn_err_best_message(link, buffer.data(), buffer.size());
    return text ? text : "";
}

struct Chain {
    std::vector<std::string> messages;
    std::vector<apr_status_t> codes;
};

Chain readChain(const svn_error_t* error)
{
    Chain chain;
    for (const svn_error_t* link = error; link; link = link->child) {
        // Every link's code is kept, even when its message is dropped as a repeat, so hasCause
        // also sees the codes of tracing links.
        chain.codes.push_back(link->apr_err);
        std::string text = linkMessage(link);
        // Debug builds of the library add tracing links that repeat the message they wrap.
        if (chain.messages.empty() || chain.messages.back() != text)
            chain.messages.push_back(std::move(text));
    }
    return chain;
}

std::string joined(const std::vector<std::string>& messages)
{
    std::string text;
    for (const auto& message : messages) {
        if (!text.empty())
            text += ": ";
        text += message;
    }
    return text;
}

std::string aprText(apr_status_t status)
{
    std::array<char, 256> buffer{};
    return apr_strerror(status, buffer.data(), buffer.size());
}

} // namespace

SvnError::SvnError(const svn_error_t* error)
    : SvnError(readChain(error).messages, readChain(error).codes)
{
}

SvnError::SvnError(const std::string& what, apr_status_t status)
    : SvnError({what, aprText(status)}, {status})
{
}

SvnError::SvnError(std::vector<std::string> messages, std::vector<apr_status_t> codes)
    : std::runtime_error(joined(messages)), messages_(std::move(messages)), codes_(std::move(codes))
{
}

bool SvnError::hasCause(apr_status_t code) const noexcept
{
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

std::string svnErrorText(const svn_error_t* error)
{
    return joined(readChain(error).messages);
}

void checkSvn(svn_error_t* error)
{
    if (!error)
        return;
    // The exception copies the chain first, so the error can be cleared before the throw.
    SvnError exception(error);
    svn_error_clear(error);
    throw exception;
}

} // namespace platform
