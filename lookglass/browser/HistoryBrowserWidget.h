#pragma once

#include "lookglass/pages/WidgetPane.h"

#include "zbcommon/FileLocation.h"

#include <QWidget>

// The history browser page: a tracked folder as it was at any version or date.
class HistoryBrowserWidget : public QWidget, public WidgetPane {
    Q_OBJECT
public:
    explicit HistoryBrowserWidget(QWidget* parent = nullptr);
    ~HistoryBrowserWidget() override;

    void refresh() override;
    // Browses to a path another program or page asked for.
    void showPath(const FileLocation& path);
};
