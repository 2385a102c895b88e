#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// The file of the running program (/proc/self/exe), whatever name it was started by; empty
// when it cannot be read.
std::filesystem::path runningProgramPath();

// The version a program file carries in its ELF note (written at build time by the CMake
// function chx_embed_version): major, minor, patch, tweak.
using EmbeddedVersion = std::array<std::int32_t, 4>;

// The note: owner name "Chronodex", this type, four 32-bit numbers.
inline constexpr std::uint32_t versionNoteType = 0x43485856;
inline constexpr char versionNoteOwner[] = "Chronodex";

// The version embedded in the ELF file at `path`; nothing for a file that is not a readable
// 64-bit ELF file or carries no version note.
std::optional<EmbeddedVersion> readEmbeddedVersion(const std::filesystem::path& path);

} // namespace platform
