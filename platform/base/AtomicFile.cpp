/*
 * Writes the new content to a hidden temporary file in the target's folder, syncs and closes it,
 * then renames it over the target so the file changes in one step. writeAll loops over short
 * writes, and syncFolder flushes the folder entry after the rename. Any failure up to the rename
 * unlinks the temporary file and rethrows, so the target keeps its old content.
 */
#include "platform/base/AtomicFile.h"

#include "platform/base/FileDescriptor.h"
#include "platform/base/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

void writeAll(int fd, const std::string& content, const std::string& path)
{
    std::size_t written = 0;
    while (written < content.size()) {
        // write may take fewer bytes than asked; the loop resumes at the offset already written,
        // and EINTR retries the same call.
        const ssize_t count = ::write(fd, content.data() + written, content.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw SystemError("write", path, errno);
        }
        written += static_cast<std::size_t>(count);
    }
}

void syncFolder(const fs::path& folder)
{
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be synced still holds the renamed file; only durability suffers.
    if (fd.valid())
        ::fsync(fd.get());
}

} // namespace

void replaceFileAtomically(const fs::path& file, const std::string& content)
{
    // A bare file name has an empty parent, so the current folder is used.
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw SystemError("create folder", folder.string(), error.value());

    // The temporary file sits in the target's own folder so that the rename never crosses
    // filesystems; the leading dot hides it from plain listings.
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkstemp(temporary.data()));
    if (!fd.valid())
        throw SystemError("create temporary file", temporary, errno);
    ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);

    try {
        struct stat existing {};
        // When the target does not exist, stat fails and the temporary file keeps the mode mkstemp
        // gave it.
        if (::stat(file.c_str(), &existing) == 0 && ::fchmod(fd.get(), existing.st_mode & 07777) != 0)
            throw SystemError("keep the mode of", file.string(), errno);
        writeAll(fd.get(), content, temporary);
        if (::fsync(fd.get()) != 0)
            throw SystemError("sync", temporary, errno);
        // Close is checked before the rename because an error can first be reported there.
        if (fd.close() != 0)
            throw SystemError("close", temporary, errno);
        if (::rename(temporary.c_str(), file.c_str()) != 0)
            throw SystemError("replace", file.string(), errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // Runs only after a successful rename, and its failure is ignored.
    syncFolder(folder);
}

} // namespace platform
