#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The working copies a repository leaves in the tracked folders: each tracked folder holds the
// administrative folder ".svn" of its checkout. Once the repository is deleted they belong to
// nothing, and a folder that holds one can never be tracked again.
namespace rigging {

// The UUID of the repository in `repository`, or nothing when it is no readable repository.
std::optional<std::string> repositoryUuid(const std::filesystem::path& repository);

// The administrative folder of a working copy of the repository `uuid` at the root of `folder`:
// "<folder>/.svn" when it is a real folder (neither `folder` nor ".svn" a symbolic link) and the
// working copy it administers names that repository; nothing otherwise (no working copy, another
// repository's, or one that cannot be read).
std::optional<std::filesystem::path> workingCopyAdministrationOf(const std::filesystem::path& folder,
                                                                 const std::string& uuid);

} // namespace rigging
