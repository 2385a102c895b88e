#pragma once

#include "platform/base/FileDescriptor.h"

namespace platform {

// SIGTERM and SIGINT as readable events of a descriptor, in place of a service's stop control.
// The constructor blocks both signals for the calling thread and every thread it starts later,
// so make it first thing in main; the destructor unblocks them.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable when a stop signal is pending.
    int fd() const { return fd_.get(); }
    // The number of the pending signal (consumed), or 0 when none is pending.
    int take();

private:
    FileDescriptor fd_;
};

} // namespace platform
