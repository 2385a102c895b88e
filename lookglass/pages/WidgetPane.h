#pragma once

// A page of the main window: it reloads what it shows when asked (its tool-bar button, F5).
class WidgetPane {
public:
    virtual ~WidgetPane() = default;
    virtual void refresh() = 0;

protected:
    WidgetPane() = default;
    WidgetPane(const WidgetPane&) = default;
    WidgetPane& operator=(const WidgetPane&) = default;
};
