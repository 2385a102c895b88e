#pragma once

// What a core server or Watchpost ends with when Chronodex runs in another session of the user:
// not 0, so that the bus answers the start at once instead of at its time-out, and a status the
// units do not restart for (their RestartPreventExitStatus=, which the build reads from here).
inline constexpr int EXIT_RUNS_IN_ANOTHER_SESSION = 75;
