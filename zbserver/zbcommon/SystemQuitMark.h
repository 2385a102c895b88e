#pragma once

#include <filesystem>

// Whether the core server was quit on purpose (by the user, the removal or the tray), so that what
// only follows the system (Watchpost's reports, its periodic catch-ups) does not start it again
// behind the user's back, while a server that ended without being asked (a crash, a kill) is still
// started again by the next report. The mark is a file of the per-user runtime folder, named after
// the data folder: the quit sets it, the next start of a core server clears it, and the end of the
// user's last session takes it away with the folder.
namespace SystemQuitMark {

std::filesystem::path fileOf(const std::filesystem::path& dataFolder);

// Each throws nothing: a mark that cannot be written or read counts as no mark (the server is
// then started as before).
void set(const std::filesystem::path& dataFolder);
void clear(const std::filesystem::path& dataFolder);
bool isSet(const std::filesystem::path& dataFolder);

} // namespace SystemQuitMark
