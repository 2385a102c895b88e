#include "lookglass/browser/HistoryBrowserWidget.h"

HistoryBrowserWidget::HistoryBrowserWidget(QWidget* parent) : QWidget(parent) {}

HistoryBrowserWidget::~HistoryBrowserWidget() = default;

void HistoryBrowserWidget::refresh() {}

void HistoryBrowserWidget::showPath(const FileLocation&) {}
