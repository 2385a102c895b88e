#pragma once

namespace platform {

// Prepares APR and the Subversion libraries for use by this process. Safe to call from any
// thread, any number of times; only the first call does the work. Installs a malfunction
// handler so that an internal assertion of the library becomes an error returned to the
// caller rather than an abort of the whole process. Throws SvnError when APR cannot start.
void initialiseSvnLibrary();

} // namespace platform
