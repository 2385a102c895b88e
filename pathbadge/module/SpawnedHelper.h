#pragma once

#include "pathbadge/core/HelperRequest.h"

#include <string>

namespace pathbadge {

// Starts the helper program (the extension's boxes and dialogs, in a process of its own: no
// toolkit is loaded into the file manager) with an argument vector, never through a shell,
// and does not wait for it. Any thread may launch.
class SpawnedHelper : public HelperLauncher {
public:
    explicit SpawnedHelper(std::string program);
    void launch(const HelperRequest& request) override;

private:
    std::string program_;
};

} // namespace pathbadge
