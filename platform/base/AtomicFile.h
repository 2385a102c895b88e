#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Replaces `file` with `content` so that readers see either the old or the new file, never a
// part of one: the content goes to a temporary file in the same folder, which is synced and
// renamed over the target. The folder is created when missing; an existing file keeps its mode.
// Throws platform::SystemError when any step fails (the target is then left untouched).
void replaceFileAtomically(const std::filesystem::path& file, const std::string& content);

} // namespace platform
