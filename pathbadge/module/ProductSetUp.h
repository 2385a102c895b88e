#pragma once

#include "pathbadge/module/ConfigFileMonitor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace pathbadge {

// Whether Chronodex is set up for this user, followed while the file manager runs: it is while
// the configuration file exists and no removal has left its mark beside it. An installation
// made, or a removal done, while the file manager is open takes effect without a restart, and
// once Chronodex is removed the module asks nothing. Both files are followed on the main loop
// (inotify through GIO, on their folder, which may not exist yet, and may be removed and made
// again).
class ProductSetUp {
public:
    // `onChange` runs on the main loop after either file changed, once the writes settled.
    ProductSetUp(const std::string& configFile, const std::string& removalMark, std::function<void()> onChange);
    ProductSetUp(const ProductSetUp&) = delete;
    ProductSetUp& operator=(const ProductSetUp&) = delete;

    // The answer as last seen; any thread.
    bool isSetUp() const { return setUp_->load(); }
    // The same answer for parts that may outlive this object (the workers' threads).
    std::function<bool()> question() const;

private:
    void lookAgain();
    bool lookNow() const;

    std::string configFile_;
    std::string removalMark_;
    std::shared_ptr<std::atomic<bool>> setUp_;
    std::function<void()> onChange_;
    ConfigFileMonitor monitor_;
};

} // namespace pathbadge
