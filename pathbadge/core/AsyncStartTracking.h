#pragma once

#include "zbcommon/FileLocation.h"
#include "zbcommon/ThreadPoolTimer.h"

#include <functional>
#include <memory>

class TrackingJobManagerDelegate;

namespace pathbadge {

class HelperLauncher;

// Starts tracking a folder half a second after the command, on a thread of its own, and shows
// the result; the menu has long closed by then. The object owns itself from its start to the
// end of its `fire`.
class AsyncStartTracking : public ThreadPoolTimer {
public:
    using DelegateFactory = std::function<std::unique_ptr<TrackingJobManagerDelegate>()>;
    static constexpr std::uint32_t DELAY_MILLISECONDS = 500;

    // Starts the countdown for `folder`; the result box goes through `helper`.
    static void launch(const FileLocation& folder, std::shared_ptr<HelperLauncher> helper,
                       DelegateFactory makeDelegate = {});

    ~AsyncStartTracking() override;

protected:
    void fire() override;

private:
    AsyncStartTracking(const FileLocation& folder, std::shared_ptr<HelperLauncher> helper, DelegateFactory makeDelegate);
    void startTracking();
    void reportUnexpected(const char* what) noexcept;

    FileLocation folder;
    std::shared_ptr<HelperLauncher> helper_;
    DelegateFactory makeDelegate_;
};

} // namespace pathbadge
