#pragma once

// Where the user's core server serves another session (a second log-in of the same user), this
// session's window cannot work with it: says so in a box and answers true. False otherwise.
bool toldChronodexRunsInAnotherSession();
