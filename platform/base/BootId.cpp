/*
 * Reads the first line of the kernel's boot id file; a file that cannot be read leaves the string
 * empty.
 */
#include "platform/base/BootId.h"

#include <fstream>

namespace platform {

std::string currentBootId()
{
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(file, id);
    return id;
}

} // namespace platform
