#pragma once

#include "pathbadge/core/MenuCommand.h"
#include "pathbadge/core/SerialWorker.h"

#include <atomic>
#include <functional>
#include <memory>

class TrackingJobManagerDelegate;

namespace pathbadge {

class HelperLauncher;

// Carries out the context menu's commands on a thread of its own, one after another, so that
// the host never waits for the core server or Lookglass; results and failures are shown by
// the helper program. Starting to track runs on a timer thread of its own, half a second later.
class MenuCommandWorker : public MenuCommandRunner {
public:
    MenuCommandWorker(std::shared_ptr<HelperLauncher> helper);
    ~MenuCommandWorker() override;

    void run(const MenuCommand& command) override;
    // Drops queued commands and waits for the one in hand. Idempotent.
    void stop();

private:
    struct Context;

    static void execute(Context& context, const MenuCommand& command);
    static void changeInclusion(Context& context, const MenuCommand& command);

    std::shared_ptr<HelperLauncher> helper_;
    std::atomic<bool> stopped_{false};
    SerialWorker<Context> worker_;
};

} // namespace pathbadge
