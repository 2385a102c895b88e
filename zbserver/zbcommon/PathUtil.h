#pragma once

#include "zbcommon/FileLocation.h"

#include <string>

// Where the system's files are: the configuration file, the data directory (which also holds
// the log files) and new temporary folders. Folders are returned ending with "/".
class PathUtil {
public:
    // The configuration file: the "configfile" setting, else ~/.local/share/Chronodex/zb.xml
    // (after $XDG_DATA_HOME); empty when neither is known. Found once, then kept.
    static std::wstring getConfigFilePath();
    // Fixes the configuration file path; settings and default are no longer consulted.
    static void setConfigFilePath(const std::wstring& path);
    // The folder of the configuration file, created when missing. Without any configuration
    // path it is "/" (not kept, so a later known path takes over).
    static std::wstring getDataDirectory();
    // Whether the configuration file exists; the first answer stays for the process.
    static bool configFileExists();
    // The file "uninstalled" beside the configuration file, which a removal that keeps the
    // history leaves and an installation takes away: while it is there, Chronodex is not set up
    // for the user although its configuration is. Empty when no configuration path is known.
    static std::wstring getRemovalMarkPath();
    // A new empty folder under the temporary folder, or an empty text after three failed tries.
    static std::wstring createTempDirectory();
    // Where the core server keeps the copies of past versions it writes for `view`:
    // $XDG_CACHE_HOME/Chronodex/views/ (else ~/.cache/Chronodex/views/), one subfolder per call.
    // Not created here; empty when no home folder is known.
    static std::wstring getViewCopiesDirectory();

    // The folder of the running program's file (/proc/self/exe, so a program started by its
    // bare name still finds its siblings); empty when it cannot be read.
    static FileLocation getProgramDirectory();
    // The installed names of the user guide and the sibling programs.
    static std::wstring getUserGuideFileName();
    static std::wstring getTrayProgramFileName();
    static std::wstring getGuiProgramFileName();
    // A data file of the installation (the user guide, the busy animation) for the programs in
    // `programFolder`: in its data folder (<prefix>/share/chronodex, found from the program
    // folder), else beside the programs, where the build tree keeps it.
    static std::wstring getDataFilePath(const std::wstring& programFolder, const std::wstring& fileName);
    // The running program's data file `fileName`; empty while the program folder is unknown.
    static FileLocation getDataFilePath(const std::wstring& fileName);
    static FileLocation getUserGuidePath();
    // The sibling programs in the program folder; empty while the folder is unknown.
    static FileLocation getTrayProgramPath();
    static FileLocation getGuiProgramPath();

    // Forgets every cached answer, so that tests start as a new process would.
    static void forgetCachedPaths();
};
