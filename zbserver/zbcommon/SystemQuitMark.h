#pragma once

#include <filesystem>
#include <string>

// Whether the core server was quit on purpose (by the user, the removal or the tray), so that what
// only follows the system (Watchpost's reports, its periodic catch-ups) does not start it again
// behind the user's back, while a server that ended without being asked (a crash, a kill) is still
// started again by the next report. The mark is a file of the per-user runtime folder, named after
// the data folder's path, not after what is mounted or made again there: the quit sets it, the
// next start of a core server for that path clears it, and the end of the user's last session
// takes it away with the folder.
namespace SystemQuitMark {

std::filesystem::path fileOf(const std::filesystem::path& dataFolder);

// Each throws nothing: a mark that cannot be written or read counts as no mark (the server is
// then started as before).
// `sessionBus`, the address of the bus of the session where the system was quit, is noted in the
// mark.
void set(const std::filesystem::path& dataFolder, const std::string& sessionBus = {});
void clear(const std::filesystem::path& dataFolder);
bool isSet(const std::filesystem::path& dataFolder);
// Whether the mark is set and the session where the quit was made has not ended (a mark that
// notes no session holds): what another session, waiting to start the system at its log-in,
// goes by. Tries to reach that session's bus, never waiting for it.
bool holdsWhileItsSessionLives(const std::filesystem::path& dataFolder);

} // namespace SystemQuitMark
