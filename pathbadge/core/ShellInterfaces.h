#pragma once

#include "platform/base/HResult.h"

#include <string>
#include <vector>

// The file manager's view of the extension, as the system's own interfaces: the host layer (the
// file-manager module) translates its calls into these, so every decision is made here, in plain
// C++ that tests drive without a file manager.
namespace pathbadge {

// Hands the handler the items the user selected, first item first.
class IShellExtInit {
public:
    virtual ~IShellExtInit() = default;
    virtual platform::HRESULT Initialize(const std::vector<std::wstring>& selectedPaths) = 0;
};

// One entry of the submenu a context-menu handler adds: a command with its identifier, or a
// separator (which a host without separators leaves out).
struct MenuEntry {
    enum class Kind { Command, Separator };
    Kind kind = Kind::Command;
    unsigned id = 0;
    std::wstring label;
    bool enabled = true;
};

// The host's menu as a context-menu handler fills it: one popup item inserted at a position.
class ContextMenuSink {
public:
    virtual ~ContextMenuSink() = default;
    virtual void insertPopup(unsigned position, const std::wstring& title, const std::vector<MenuEntry>& entries) = 0;
};

// The flag of QueryContextMenu that asks for the default item only.
inline constexpr unsigned CMF_DEFAULTONLY = 0x1;

// Adds the handler's commands to an item's context menu and carries out the one chosen.
class IContextMenu {
public:
    virtual ~IContextMenu() = default;
    // Returns, as its code, how many command identifiers from `first` on the entries use.
    virtual platform::HRESULT QueryContextMenu(ContextMenuSink& menu, unsigned index, unsigned first, unsigned last,
                                               unsigned flags) = 0;
    // `verb` is the chosen entry's identifier minus `first`; a verb with a high word is a verb
    // text, which the handler does not know.
    virtual platform::HRESULT InvokeCommand(unsigned verb) = 0;
    virtual platform::HRESULT GetCommandString() = 0;
};

// What the host draws on an item that a tracking job tracks.
class IShellIconOverlayIdentifier {
public:
    virtual ~IShellIconOverlayIdentifier() = default;
    // S_OK when the item at `path` is to carry the overlay, else S_FALSE.
    virtual platform::HRESULT IsMemberOf(const std::wstring& path, unsigned attributes) = 0;
    // The picture: an icon file (here the icon theme's name of the emblem) and its index.
    virtual platform::HRESULT GetOverlayInfo(std::wstring& iconFile, int& index, unsigned& flags) = 0;
    virtual platform::HRESULT GetPriority(int& priority) = 0;
};

// The flags of GetOverlayInfo: the icon file and the index are given.
inline constexpr unsigned ISIOI_ICONFILE = 0x1;
inline constexpr unsigned ISIOI_ICONINDEX = 0x2;

} // namespace pathbadge
