#pragma once

#include <cstdint>

// Result codes as the system's peers exchange them. They travel as numbers (in D-Bus error
// names and log lines), so their values must stay exactly these.
namespace platform {

using HRESULT = std::int32_t;

constexpr HRESULT hresult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = hresult(0x80004005);
inline constexpr HRESULT E_INVALIDARG = hresult(0x80070057);
inline constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000E);
inline constexpr HRESULT E_NOINTERFACE = hresult(0x80004002);
inline constexpr HRESULT E_POINTER = hresult(0x80004003);
inline constexpr HRESULT E_NOTIMPL = hresult(0x80004001);
inline constexpr HRESULT E_UNEXPECTED = hresult(0x8000FFFF);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresult(0x80040154);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = hresult(0x80080005);
inline constexpr HRESULT RPC_S_SERVER_UNAVAILABLE = hresult(0x800706BA);
inline constexpr HRESULT RPC_S_CALL_FAILED = hresult(0x800706BE);
inline constexpr HRESULT RPC_E_TIMEOUT = hresult(0x8001011F);
inline constexpr HRESULT RPC_X_BAD_STUB_DATA = hresult(0x800706F7);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult(0x80040111);

constexpr bool succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool failed(HRESULT hr) { return hr < 0; }

} // namespace platform
