#pragma once

#include <nautilus-extension.h>

#include <optional>
#include <string>

namespace pathbadge {

// The local path of a file the file manager shows; nothing for an item that is gone, not
// local, or whose name is not UTF-8 (such items cannot be tracked or asked about).
std::optional<std::wstring> localPathOf(NautilusFileInfo* file);

} // namespace pathbadge
