/*
 * Finds the program's files. The configuration path is read once, from the settings key or else
 * under the XDG data home, and kept under one mutex with the data directory and whether the
 * configuration file exists. Later calls return those answers until forgetCachedPaths clears all
 * three; setConfigFilePath replaces only the path. The data directory and the removal mark are cut
 * from the configuration path at its last slash. Data files, the user guide and the sibling
 * programs are found from the running program's folder.
 */
#include "zbcommon/PathUtil.h"

#include "platform/base/ProgramFile.h"
#include "platform/base/SettingsFile.h"
#include "platform/base/TextEncoding.h"
#include "platform/base/WideFormat.h"
#include "platform/base/XdgDirectories.h"
#include "zbcommon/FileUtil.h"

#include <cerrno>
#include <filesystem>
#include <chrono>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

// The caches are shared by every thread of the program, hence the lock.
struct PathCache {
    std::mutex mutex;
    std::wstring configFilePath;
    std::wstring dataDirectory;
    std::optional<bool> configFileExists;
};

PathCache& cache()
{
    // A function-local static is built once, even when threads race on the first call.
    static PathCache instance;
    return instance;
}

// The caller must hold paths.mutex. An empty cached path means "not found yet", so a lookup that
// found nothing is tried again on the next call.
std::wstring readConfigFilePathLocked(PathCache& paths)
{
    if (!paths.configFilePath.empty())
        return paths.configFilePath;
    if (const auto key = platform::SettingsKey::open()) {
        if (const auto value = key->readText("configfile"))
            paths.configFilePath = platform::fromUtf8(*value);
    }
    // A missing setting and one whose text is empty both fall back to the data-home default.
    if (paths.configFilePath.empty()) {
        const auto dataHome = platform::dataHome();
        if (!dataHome.empty())
            paths.configFilePath = platform::fromUtf8((dataHome / "Chronodex/zb.xml").string());
    }
    return paths.configFilePath;
}

FileLocation siblingOfProgram(const std::wstring& fileName)
{
    FileLocation folder = PathUtil::getProgramDirectory();
    if (folder.isEmpty())
        return folder;
    const std::wstring text = folder.toString();
    // A slash is added only when the folder text lacks one, so "/opt/x/" and "lookglass" give
    // "/opt/x/lookglass".
    return folder.append(text.back() == L'/' ? fileName : L"/" + fileName);
}

} // namespace

std::wstring PathUtil::getConfigFilePath()
{
    auto& paths = cache();
    std::lock_guard lock(paths.mutex);
    return readConfigFilePathLocked(paths);
}

void PathUtil::setConfigFilePath(const std::wstring& path)
{
    auto& paths = cache();
    std::lock_guard lock(paths.mutex);
    paths.configFilePath = path;
}

std::wstring PathUtil::getDataDirectory()
{
    auto& paths = cache();
    std::lock_guard lock(paths.mutex);
    if (!paths.dataDirectory.empty())
        return paths.dataDirectory;
    const std::wstring configFile = readConfigFilePathLocked(paths);
    if (configFile.empty())
        return L"/";
    // The trailing slash is kept: "/home/u/data/zb.xml" gives "/home/u/data/". A path without a
    // slash gives an empty folder, which is cached and never created.
    const auto slash = configFile.rfind(L'/');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : configFile.substr(0, slash + 1);
    paths.dataDirectory = folder;
    // The folder is created only on the call that first caches it; later calls return the cached
    // text without looking at the disk.
    if (!folder.empty() && !FileUtil::fileExists(folder))
        FileUtil::createDirectory(folder);
    return folder;
}

std::wstring PathUtil::getRemovalMarkPath()
{
    // No lock is held here; getConfigFilePath takes the mutex itself. For example, "/d/zb.xml"
    // gives "/d/uninstalled".
    const std::wstring configFile = getConfigFilePath();
    const auto slash = configFile.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : configFile.substr(0, slash + 1) + L"uninstalled";
}

bool PathUtil::configFileExists()
{
    // The path is read before locking, because getConfigFilePath locks the same non-recursive
    // mutex.
    const std::wstring configFile = getConfigFilePath();
    auto& paths = cache();
    std::lock_guard lock(paths.mutex);
    if (!paths.configFileExists)
        paths.configFileExists = FileUtil::fileExists(configFile);
    return *paths.configFileExists;
}

std::wstring PathUtil::createTempDirectory()
{
    std::wstring base = platform::fromUtf8(platform::tempDirectory().string());
    if (base.empty() || base.back() != L'/')
        base += L'/';
    // The name comes from the clock: 1700000123456 ms gives "zb123456tmp/". mkdir fails when that
    // folder exists, so a clash waits 100 ms for a new name; mode 0700 limits it to the owner.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
        const auto name = platform::formatWide(L"%szb%d%hutmp/", base.c_str(),
                                               static_cast<int>((milliseconds / 1000) % 1000),
                                               static_cast<unsigned short>(milliseconds % 1000));
        if (::mkdir(platform::toUtf8(name).c_str(), 0700) == 0)
            return name;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

std::wstring PathUtil::getViewCopiesDirectory()
{
    const auto cacheHome = platform::cacheHome();
    if (cacheHome.empty())
        return {};
    return platform::fromUtf8((cacheHome / "Chronodex/views/").string());
}

void PathUtil::forgetCachedPaths()
{
    auto& paths = cache();
    std::lock_guard lock(paths.mutex);
    paths.configFilePath.clear();
    paths.dataDirectory.clear();
    paths.configFileExists.reset();
}

FileLocation PathUtil::getProgramDirectory()
{
    const auto program = platform::runningProgramPath();
    if (program.empty())
        return FileLocation();
    return FileLocation(platform::fromUtf8(program.string())).getDirectory();
}

std::wstring PathUtil::getUserGuideFileName()
{
    return L"UserGuide.html";
}

std::wstring PathUtil::getTrayProgramFileName()
{
    return L"signalbox";
}

std::wstring PathUtil::getGuiProgramFileName()
{
    return L"lookglass";
}

std::wstring PathUtil::getDataFilePath(const std::wstring& programFolder, const std::wstring& fileName)
{
    const std::filesystem::path programs(platform::toUtf8(programFolder));
    // lexically_normal folds ".." steps in CHX_DATA_FROM_PROGRAMS. An error from is_regular_file
    // counts as absent, and the fallback path beside the programs is returned without being
    // checked.
    const std::filesystem::path installed = (programs / CHX_DATA_FROM_PROGRAMS / platform::toUtf8(fileName)).lexically_normal();
    std::error_code error;
    if (std::filesystem::is_regular_file(installed, error))
        return platform::fromUtf8(installed.string());
    return platform::fromUtf8((programs / platform::toUtf8(fileName)).string());
}

FileLocation PathUtil::getDataFilePath(const std::wstring& fileName)
{
    const FileLocation folder = getProgramDirectory();
    if (folder.isEmpty())
        return folder;
    return FileLocation(getDataFilePath(folder.toString(), fileName));
}

FileLocation PathUtil::getUserGuidePath()
{
    return getDataFilePath(getUserGuideFileName());
}

FileLocation PathUtil::getTrayProgramPath()
{
    return siblingOfProgram(getTrayProgramFileName());
}

FileLocation PathUtil::getGuiProgramPath()
{
    return siblingOfProgram(getGuiProgramFileName());
}
