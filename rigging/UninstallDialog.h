#pragma once

#include "rigging/AppDataRemoval.h"
#include "rigging/InstallSession.h"

#include <string>

// The uninstall dialog: keep the history and the configuration (the default) or delete them.
namespace rigging {

inline constexpr const wchar_t* UNINSTALL_DIALOG_TITLE = L"Uninstall Chronodex";
inline constexpr std::size_t KEEP_DATA_CHOICE = 0;
inline constexpr std::size_t DELETE_DATA_CHOICE = 1;

// The folders that deleting removes and those it leaves, with why, one line each.
std::wstring dataRemovalListText(const AppDataRemoval& removal);

// The dialog's text: the question, then the list.
std::wstring uninstallDialogText(const AppDataRemoval& removal);

// Asks through the session's user interface; true when the user chose to delete.
bool askToDeleteData(const InstallSession& session, const AppDataRemoval& removal);

} // namespace rigging
