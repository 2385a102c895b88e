#pragma once

#include "pathbadge/core/Membership.h"
#include "pathbadge/core/ShellInterfaces.h"

#include <functional>
#include <string>

class TrackingJobManagerDelegate;

namespace pathbadge {

// The theme icon that marks tracked items ("emblem-chronodex"); the host adds its emblem name.
inline constexpr const wchar_t* OVERLAY_ICON_NAME = L"emblem-chronodex";
inline constexpr const char* EMBLEM_NAME = "chronodex";
inline constexpr int OVERLAY_PRIORITY = 10;

// The overlay identifier: an item carries the overlay when the job that holds it tracks it.
// It asks the core server through the delegate it is given, so it belongs to the thread that
// owns that delegate.
class CIconOverlay : public IShellIconOverlayIdentifier {
public:
    // `configFileExists` tells whether the product is set up for this user (the process-wide
    // cached check by default); without it nothing is asked of the core server.
    explicit CIconOverlay(TrackingJobManagerDelegate& jobs, std::function<bool()> configFileExists = {});

    platform::HRESULT IsMemberOf(const std::wstring& path, unsigned attributes) override;
    platform::HRESULT GetOverlayInfo(std::wstring& iconFile, int& index, unsigned& flags) override;
    platform::HRESULT GetPriority(int& priority) override;

    // IsMemberOf's decision, telling a failed call apart from a plain no.
    Membership membershipOf(const std::wstring& path);

private:
    TrackingJobManagerDelegate& jobs_;
    std::function<bool()> configFileExists_;
};

} // namespace pathbadge
