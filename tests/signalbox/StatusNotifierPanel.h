#pragma once

#include "FakeStatusNotifierWatcher.h"

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace chxtest {

// One picture of an item's icon as the protocol carries it: ARGB32 pixels, big-endian.
struct PanelPixmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> argb;
};

// One entry of an exported menu as a panel reads it.
struct PanelMenuEntry {
    std::string label;
    std::string type; // "separator" or empty
    bool enabled = true;
};

// The panel's side of the protocol: reads what an item publishes and clicks it. The calls are
// blocking; the program that serves the item must keep running its event loop meanwhile.
class StatusNotifierPanel {
public:
    StatusNotifierPanel(const std::string& busAddress, StatusNotifierItemAddress item);

    std::string toolTipTitle();
    std::vector<PanelPixmap> iconPixmaps();
    std::vector<PanelMenuEntry> menu();

    void activate(int x, int y);
    void secondaryActivate(int x, int y);
    void contextMenu(int x, int y);

private:
    sdbus::Variant property(const std::string& name);

    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> item_;
    StatusNotifierItemAddress address_;
};

} // namespace chxtest
