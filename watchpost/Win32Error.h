#pragma once

#include <cstdint>

// The Windows error codes the directory watcher reports, kept as the numbers its callers know.
namespace win32 {

inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr std::uint32_t ERROR_OUTOFMEMORY = 14;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_BAD_PATHNAME = 161;
inline constexpr std::uint32_t ERROR_MAX_THRDS_REACHED = 164;
inline constexpr std::uint32_t ERROR_NOTIFY_ENUM_DIR = 1022; // the change buffer overflowed
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_QUOTA = 1816;
inline constexpr std::uint32_t ERROR_GEN_FAILURE = 31;

// The Windows code closest to an errno value.
std::uint32_t fromErrno(int error);

} // namespace win32
