#pragma once

#include <optional>
#include <string>

namespace hubworks {

// The path as a log line can show it: control characters (which the repository cannot store
// and a terminal would act on) and bytes that are not UTF-8 (a Latin-1 name) become "\xNN".
std::string printablePath(const std::string& path);

// Why no repository can hold the name (a control character, bytes that are not UTF-8);
// nothing when it can.
std::optional<std::string> whyNameNotStorable(const std::string& path);

// Why the item at `path` cannot be recorded, as a reason for the log ("its name holds the
// control character 0x01"); nothing when it can. Looks at the name and, on disk, at the kind
// of the item and whether a file can be read.
std::optional<std::string> whyNotStorable(const std::string& path);

} // namespace hubworks
