#pragma once

#include <string>

// The event log of a service: syslog, which reaches the user's journal.
namespace platform {

// Whether the service manager (systemd) started this process as a unit.
bool startedByServiceManager();

// One informational entry under the service's name.
void reportServiceEvent(const std::string& serviceName, const std::string& message);

} // namespace platform
