/*
 * Turns SIGTERM and SIGINT into reads on a signalfd. The constructor blocks both signals for the
 * calling thread and opens a non-blocking descriptor for them, and take reads one pending signal
 * from it.
 */
#include "platform/base/StopSignals.h"

#include "platform/base/SystemError.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

namespace {
sigset_t stopSignalSet()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}
} // namespace

StopSignals::StopSignals()
{
    const sigset_t signals = stopSignalSet();
    // pthread_sigmask returns its error number instead of setting errno.
    if (const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr); error != 0)
        throw SystemError("block the stop signals", "", error);
    fd_ = FileDescriptor(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!fd_.valid())
        throw SystemError("open a signal descriptor", "", errno);
}

StopSignals::~StopSignals()
{
    const sigset_t signals = stopSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

int StopSignals::take()
{
    signalfd_siginfo info{};
    const ssize_t got = ::read(fd_.get(), &info, sizeof info);
    // A failed read, including EAGAIN when nothing is pending, gives 0.
    return got == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

} // namespace platform
