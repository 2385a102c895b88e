#pragma once

#include "ui_TrayInfoPopup.h"

#include <QStringList>
#include <QWidget>

// The notice pop-up: rows of recent changes in the bottom-right corner of the primary screen's
// available area. It never takes the keyboard focus, and it is placed each time it is shown,
// so a panel or screen that changed meanwhile is respected.
class TrayInfoPopup : public QWidget {
    Q_OBJECT

public:
    // Rows kept while notices keep coming; the oldest go first.
    static constexpr int MaxRows = 20;

    TrayInfoPopup();

    void clearRows();
    // Adds one notice (rich text) as the newest row and shows the newest rows.
    void appendRow(const QString& richText);
    const QStringList& rows() const { return rows_; }

    QTextEdit* textView() const { return ui.textEdit; }

    void setVisible(bool visible) override;

private:
    void renderRows();

    Ui::TrayInfoPopupClass ui;
    QStringList rows_;
};
