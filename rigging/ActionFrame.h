#pragma once

#include "rigging/InstallSession.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// What every setup action shares: its result values, its log lines, its boxes and the items of
// its "CustomActionData".
namespace rigging {

inline constexpr std::uint32_t ACTION_SUCCEEDED = 0;
inline constexpr std::uint32_t ACTION_FAILED = 1;

inline constexpr const wchar_t* BOX_TITLE = L"Chronodex";
inline constexpr const wchar_t* CUSTOM_ACTION_DATA = L"CustomActionData";
inline constexpr const wchar_t* ITEM_SEPARATOR = L"<>";

// Longest item, in bytes of its file-system form: an item is a path or a command, and a longer
// one cannot name a file (PATH_MAX counts the terminator). A longer item is refused whole,
// never cut to a shorter path.
inline constexpr std::size_t MAX_ITEM_BYTES = 4095;

// The text cut at every "<>": the pieces between the separators and the rest after the last one,
// in order. "" gives one empty item, "a<>" gives "a" and "", "a<><>b" gives "a", "" and "b".
std::vector<std::wstring> splitCustomActionData(const std::wstring& text);

// The items of the session's "CustomActionData", or nothing after an ERROR line (source
// `source`) when an item is longer than MAX_ITEM_BYTES.
std::optional<std::vector<std::wstring>> readCustomActionData(const InstallSession& session, const wchar_t* source);

// The items an action reads: at least `needed` of them, and each item named in `pathItems` an
// absolute path. Otherwise nothing, after one ERROR line naming the fault; the action then does
// nothing and fails.
std::optional<std::vector<std::wstring>> readActionItems(const InstallSession& session, const wchar_t* source,
                                                         std::size_t needed,
                                                         std::initializer_list<std::size_t> pathItems = {});

// An ERROR line with the action's name as source; the text is written as it stands.
void logError(const wchar_t* source, const std::wstring& text);

// Makes a call to one of the system's programs. A CommunicationException it throws becomes the
// ERROR line "CommunicationException calling <receiver>." and the answer false; other exceptions
// pass.
bool callProgram(const wchar_t* source, const wchar_t* receiver, const std::function<void()>& call);

// A box titled "Chronodex" through the session's user interface.
void showBox(const InstallSession& session, const std::wstring& text, BoxIcon icon);
// The box, then ACTION_FAILED: how an action that tells the user why it failed ends.
std::uint32_t failWithBox(const InstallSession& session, const std::wstring& text, BoxIcon icon = BoxIcon::Error);

using ActionItems = std::vector<std::wstring>;

// A path as the actions' lines and boxes show it.
std::wstring widePath(const std::filesystem::path& path);

// Runs an action's body so that no exception leaves the exported function: one that escapes the
// body becomes an ERROR line and the result ACTION_FAILED. No "ENTERING" line: for the actions
// that write none.
std::uint32_t runGuarded(const wchar_t* source, const std::function<std::uint32_t()>& body);

// The frame of an action: the "ENTERING" line, then the body, guarded as by runGuarded.
std::uint32_t runAction(const wchar_t* source, const std::function<std::uint32_t()>& body);

// The frame of an action that reads its items: the "ENTERING" line, the items read as by
// readActionItems (a fault fails the action before the body runs), then the body with them.
std::uint32_t runActionWithItems(const InstallSession& session, const wchar_t* source, std::size_t needed,
                                 std::initializer_list<std::size_t> pathItems,
                                 const std::function<std::uint32_t(const ActionItems&)>& body);

} // namespace rigging
