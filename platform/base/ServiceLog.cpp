#include "platform/base/ServiceLog.h"

#include <cstdlib>
#include <syslog.h>

namespace platform {

bool startedByServiceManager()
{
    const char* invocation = std::getenv("INVOCATION_ID");
    return invocation != nullptr && *invocation != '\0';
}

void reportServiceEvent(const std::string& serviceName, const std::string& message)
{
    // openlog keeps the pointer, so the name must outlive the entry: write it as a field instead.
    openlog(nullptr, LOG_PID, LOG_USER);
    syslog(LOG_INFO, "%s: %s", serviceName.c_str(), message.c_str());
    closelog();
}

} // namespace platform
