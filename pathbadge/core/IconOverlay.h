#pragma once

#include "pathbadge/core/Membership.h"
#include "pathbadge/core/ShellInterfaces.h"

#include <functional>
#include <optional>
#include <string>

class FileLocation;
class TrackingJob;
class TrackingJobManagerDelegate;

namespace pathbadge {

// The theme icon that marks tracked items ("emblem-chronodex"); the host adds its emblem name.
inline constexpr const wchar_t* OVERLAY_ICON_NAME = L"emblem-chronodex";
inline constexpr const char* EMBLEM_NAME = "chronodex";
inline constexpr int OVERLAY_PRIORITY = 10;

// The overlay identifier: an item carries the overlay when the job that holds it tracks it and
// records it (it lies in no checkout of the user's own, which is left out).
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

    // Whether this user has the product set up (a configuration file); nothing is asked otherwise.
    bool isProductSetUp() const { return configFileExists_(); }

    // IsMemberOf's decision, telling a failed call apart from a plain no.
    Membership membershipOf(const std::wstring& path);

    // The core server's answer for an item: the job that holds it (id 0 when none does), or
    // nothing when the server could not be asked.
    std::optional<TrackingJob> askJobHolding(const FileLocation& location);
    // The user's checkout the item lies in, which the job holding it leaves out (empty: none),
    // or nothing when the server could not be asked.
    std::optional<std::wstring> askLeftOutCheckout(const FileLocation& location);
    // Whether the job that holds the item tracks it: the job folder itself does, excluded items
    // and the working-copy administration do not (the menu's rules). An item it tracks carries
    // the overlay unless it lies in a checkout of the user's own that the job leaves out.
    static bool carriesOverlay(const TrackingJob& job, const FileLocation& location);

private:
    TrackingJobManagerDelegate& jobs_;
    std::function<bool()> configFileExists_;
};

} // namespace pathbadge
