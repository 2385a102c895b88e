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
