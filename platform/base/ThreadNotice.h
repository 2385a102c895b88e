#pragma once

#include "platform/base/FileDescriptor.h"

namespace platform {

// A notice one thread gives and another takes, through an eventfd that an event loop can watch
// for reading. Taking a given notice orders everything the giver wrote before it ahead of what
// the taker reads after it, visibly to the thread sanitizer, which cannot see the locks inside
// uninstrumented libraries.
class ThreadNotice {
public:
    // Throws SystemError when no eventfd can be made.
    ThreadNotice();

    // Any thread; notices given before one take count once. False only when the eventfd
    // refused the write (its counter full), which cannot happen with one notice per take.
    bool give() noexcept;
    // Whether a notice was given since the last take; never blocks.
    bool take() noexcept;

    // Readable while a notice waits.
    int descriptor() const { return fd_.get(); }

private:
    FileDescriptor fd_;
};

} // namespace platform
