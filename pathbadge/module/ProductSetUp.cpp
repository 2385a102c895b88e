/*
 * Keeps an atomic answer to whether the product is set up, looked at on construction and again
 * whenever the monitor reports a change, before the owner's callback runs.
 */
#include "pathbadge/module/ProductSetUp.h"

#include <sys/stat.h>

#include <filesystem>

namespace pathbadge {

namespace {

bool isThere(const std::string& path)
{
    struct stat status {};
    // An empty path, or any stat failure, counts as absent.
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

std::string folderOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

// The removal's mark lies beside the configuration file.
std::string nameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

} // namespace

// Initializers run in declaration order: the paths first, so lookNow can read them, and the
// monitor last.
ProductSetUp::ProductSetUp(const std::string& configFile, const std::string& removalMark,
                           std::function<void()> onChange)
    : configFile_(configFile)
    , removalMark_(removalMark)
    , setUp_(std::make_shared<std::atomic<bool>>(lookNow()))
    , onChange_(std::move(onChange))
    , monitor_(folderOf(configFile), {nameOf(configFile), nameOf(removalMark)}, [this] { lookAgain(); })
{
}

std::function<bool()> ProductSetUp::question() const
{
    return [setUp = setUp_] { return setUp->load(); };
}

bool ProductSetUp::lookNow() const
{
    return isThere(configFile_) && !isThere(removalMark_);
}

void ProductSetUp::lookAgain()
{
    setUp_->store(lookNow());
    onChange_();
}

} // namespace pathbadge
