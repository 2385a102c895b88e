/*
 * Starts Xvfb in the background and learns the display number it chose through a pipe passed with
 * -displayfd. DISPLAY then names that display until destruction. The destructor stops the server
 * before it restores or unsets DISPLAY.
 */
#include "VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace chxtest {

namespace {

constexpr auto START_LIMIT = std::chrono::seconds(30);

// Xvfb writes the number of the display it took, once it accepts clients.
std::string readDisplayNumber(int readEnd)
{
    // One deadline covers every poll and read, and each poll waits only for the time still left.
    const auto deadline = std::chrono::steady_clock::now() + START_LIMIT;
    std::string text;
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("Xvfb did not start within 30 s");
        pollfd descriptor{readEnd, POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw std::system_error(errno, std::generic_category(), "poll Xvfb");
        char buffer[64];
        const ssize_t count = ::read(readEnd, buffer, sizeof buffer);
        // A read of 0 means every writing end has closed, which here means Xvfb has ended.
        if (count <= 0)
            throw std::runtime_error("Xvfb ended before it was ready");
        text.append(buffer, static_cast<std::size_t>(count));
    }
    // For example, the text "99\n" yields "99", which the constructor turns into the name ":99".
    return text.substr(0, text.find('\n'));
}

} // namespace

VirtualDisplay::VirtualDisplay(int width, int height)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    try {
        // -noreset keeps the server from resetting when its last client disconnects; -nolisten tcp
        // leaves it with local connections only.
        server_ = std::make_unique<BackgroundProgram>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24",
                                     "-nolisten", "tcp", "-noreset"},
            pipeEnds[1]);
    } catch (...) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        throw;
    }
    // Only Xvfb may hold the writing end, so that its end reads as the end of the pipe.
    ::close(pipeEnds[1]);
    try {
        name_ = ":" + readDisplayNumber(pipeEnds[0]);
    } catch (...) {
        ::close(pipeEnds[0]);
        throw;
    }
    ::close(pipeEnds[0]);
    // The old DISPLAY is saved only when it is set, so the destructor can tell whether to restore
    // it or unset it.
    if (const char* old = std::getenv("DISPLAY"))
        savedDisplay_ = old;
    ::setenv("DISPLAY", name_.c_str(), 1);
}

VirtualDisplay::~VirtualDisplay()
{
    server_.reset();
    if (savedDisplay_)
        ::setenv("DISPLAY", savedDisplay_->c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

} // namespace chxtest
