#pragma once

#include "platform/base/Guid.h"

#include <array>
#include <string_view>

// The fixed identifiers of every interface, class, type library and AppID of the system, kept
// for traceability, and where each class lives on the bus.

using platform::Guid;

// Watchpost
inline constexpr Guid IID_IComEventAdapter = Guid::parse("{6C2E3A27-B618-4463-9D3E-71148F5DAD42}");
inline constexpr Guid CLSID_ComEventAdapter = Guid::parse("{0D3C2C70-0812-4395-848B-8BC78043A47A}");
inline constexpr Guid LIBID_WatchpostLib = Guid::parse("{A3FE9890-FDFE-473C-8C3C-23F72C6E153C}");
inline constexpr Guid APPID_Watchpost = Guid::parse("{EC6BA196-0A12-4704-A97F-F32C28E1E039}");

// Lookglass
inline constexpr Guid IID_IComGUI = Guid::parse("{814EA26F-C089-4762-B676-1E8E632397C1}");
inline constexpr Guid CLSID_ComGUI = Guid::parse("{6881DC3F-D6A7-4F86-B66D-1D4CF65EEC9D}");
inline constexpr Guid LIBID_LookglassLib = Guid::parse("{2FD6F9AF-1A94-4E94-B7DB-179A8AB912A6}");
inline constexpr Guid APPID_Lookglass = Guid::parse("{06CBD1DA-CA2D-4B62-BF9B-FC2B03A62A28}");

// Signalbox
inline constexpr Guid IID_IComTray = Guid::parse("{D5614B5C-178D-4C19-8783-89DAD957F6B8}");
inline constexpr Guid CLSID_ComTray = Guid::parse("{BBBF766F-89A2-4586-A7C9-1F1ADB841ED0}");
inline constexpr Guid LIBID_SignalboxLib = Guid::parse("{61B02F85-56E7-4666-82DE-AAAAA003DCEA}");
inline constexpr Guid APPID_Signalbox = Guid::parse("{21D65095-34C3-4E3F-BDF1-4979772B32C2}");

// Pathbadge (in-process)
inline constexpr Guid IID_IZBShExt = Guid::parse("{0DB7E6E1-C93E-49D3-93DE-E8C2C2EC6D74}");
inline constexpr Guid CLSID_ZBShExt = Guid::parse("{644D1F0C-089F-4520-95A3-ADA8E9B87FED}");
inline constexpr Guid IID_IIconOverlay = Guid::parse("{64428B84-AEA6-44C9-9FED-AF8FF802DE42}");
inline constexpr Guid CLSID_IconOverlay = Guid::parse("{8C2762DA-A5CC-4423-935D-D9B52447EB16}");
inline constexpr Guid LIBID_PathbadgeLib = Guid::parse("{3489A419-CA8B-498F-82C4-7AFF58B38082}");
inline constexpr Guid APPID_Pathbadge = Guid::parse("{9FBF7D25-DB98-4510-B8ED-4C43E93BD3F4}");

// Hubworks, the core server
inline constexpr Guid IID_IComHubworks = Guid::parse("{3A6EE41E-601A-4FC3-9CC1-DDE1BE6A6654}");
inline constexpr Guid CLSID_ComHubworks = Guid::parse("{7964D831-4F59-4961-83AB-1182876D8BE4}");

// Where a local server's class is reached: the well-known name that starts the server, the path
// of the object that serves the class's one interface, and that interface's D-Bus name.
struct ComClassAddress {
    Guid clsid;
    Guid iid;
    std::string_view busName;
    std::string_view objectPath;
    std::string_view interfaceName;
};

inline constexpr ComClassAddress COM_CLASS_ComEventAdapter{
    CLSID_ComEventAdapter, IID_IComEventAdapter, "com.quarnel.Chronodex.Watchpost",
    "/com/quarnel/Chronodex/ComEventAdapter", "com.quarnel.Chronodex.IComEventAdapter"};
inline constexpr ComClassAddress COM_CLASS_ComGUI{
    CLSID_ComGUI, IID_IComGUI, "com.quarnel.Chronodex.Lookglass", "/com/quarnel/Chronodex/ComGUI",
    "com.quarnel.Chronodex.IComGUI"};
inline constexpr ComClassAddress COM_CLASS_ComTray{
    CLSID_ComTray, IID_IComTray, "com.quarnel.Chronodex.Signalbox", "/com/quarnel/Chronodex/ComTray",
    "com.quarnel.Chronodex.IComTray"};
inline constexpr ComClassAddress COM_CLASS_ComHubworks{
    CLSID_ComHubworks, IID_IComHubworks, "com.quarnel.Chronodex.Hubworks",
    "/com/quarnel/Chronodex/ComHubworks", "com.quarnel.Chronodex.IComHubworks"};

inline constexpr std::array<ComClassAddress, 4> COM_LOCAL_SERVER_CLASSES{
    COM_CLASS_ComEventAdapter, COM_CLASS_ComGUI, COM_CLASS_ComTray, COM_CLASS_ComHubworks};

// The address of a local server's class, or null for a class that no local server serves.
constexpr const ComClassAddress* findComClass(const Guid& clsid)
{
    for (const auto& address : COM_LOCAL_SERVER_CLASSES)
        if (address.clsid == clsid)
            return &address;
    return nullptr;
}
