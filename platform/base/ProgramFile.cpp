/*
 * Finds the running program's file and reads a build-time version stamp from the ELF note sections
 * of a program file. readEmbeddedVersion checks the ELF header, walks the section header table
 * with positioned reads and loads each note section of reasonable size. It hands each one to
 * findVersionNote, which steps through the notes until one matches the stamp's owner, type and
 * size. Any read or format failure yields no version.
 */
#include "platform/base/ProgramFile.h"

#include "platform/base/FileDescriptor.h"

#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

bool readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t count = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        // End of file and errors both count as failure; a short read continues from where it
        // stopped.
        if (count <= 0)
            return false;
        bytes += count;
        size -= static_cast<std::size_t>(count);
        offset += static_cast<std::uint64_t>(count);
    }
    return true;
}

// Rounds up to a multiple of 4, the padding used for note names and descriptors: 5 becomes 8 and 8
// stays 8.
constexpr std::uint64_t alignedTo4(std::uint64_t size) { return (size + 3) & ~std::uint64_t(3); }

// Searches the notes of one note section or segment for the version note.
std::optional<EmbeddedVersion> findVersionNote(const std::vector<char>& notes)
{
    constexpr std::size_t headerSize = sizeof(Elf64_Nhdr);
    std::size_t pos = 0;
    while (pos + headerSize <= notes.size()) {
        Elf64_Nhdr header;
        std::memcpy(&header, notes.data() + pos, headerSize);
        const std::uint64_t nameStart = pos + headerSize;
        const std::uint64_t descStart = nameStart + alignedTo4(header.n_namesz);
        const std::uint64_t next = descStart + alignedTo4(header.n_descsz);
        // Stops at a note that would run past the section's end, so the name and descriptor read
        // below lie within the buffer.
        if (next > notes.size())
            return std::nullopt;
        const std::string_view name(notes.data() + nameStart, header.n_namesz);
        // sizeof versionNoteOwner counts the terminating NUL, so n_namesz must include it, as note
        // names do.
        if (header.n_type == versionNoteType && name == std::string_view(versionNoteOwner, sizeof versionNoteOwner)
            && header.n_descsz == sizeof(EmbeddedVersion)) {
            EmbeddedVersion version;
            std::memcpy(version.data(), notes.data() + descStart, sizeof version);
            return version;
        }
        pos = static_cast<std::size_t>(next);
    }
    return std::nullopt;
}

} // namespace

fs::path runningProgramPath()
{
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : path;
}

std::optional<EmbeddedVersion> readEmbeddedVersion(const fs::path& path)
{
    // O_NONBLOCK keeps the open from waiting when the path names a FIFO.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        return std::nullopt;
    Elf64_Ehdr header;
    if (!readAt(fd.get(), &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB
        || header.e_shentsize != sizeof(Elf64_Shdr))
        return std::nullopt;

    // A note section is small; anything larger is not one of ours.
    constexpr std::uint64_t largestNoteSection = 1 << 20;
    for (std::uint16_t index = 0; index < header.e_shnum; ++index) {
        Elf64_Shdr section;
        if (!readAt(fd.get(), &section, sizeof section, header.e_shoff + std::uint64_t(index) * sizeof section))
            return std::nullopt;
        if (section.sh_type != SHT_NOTE || section.sh_size > largestNoteSection)
            continue;
        std::vector<char> notes(section.sh_size);
        if (!readAt(fd.get(), notes.data(), notes.size(), section.sh_offset))
            continue;
        if (auto version = findVersionNote(notes))
            return version;
    }
    return std::nullopt;
}

} // namespace platform
