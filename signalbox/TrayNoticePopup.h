#pragma once

#include "ui_TrayNoticePopup.h"

#include <QFrame>
#include <QString>

#include <utility>
#include <vector>

// Where no notification service runs, the notices that recording stopped or resumed stand in
// this pop-up: in the bottom-right corner of the primary screen's available area, sized to its
// wrapped text and wholly inside that area, until the user clicks it. A notice replaces the
// one shown before under the same key.
class TrayNoticePopup : public QFrame {
    Q_OBJECT

public:
    TrayNoticePopup();

    // Shows `richText` under `key`, in place of the notice of the same key or as the newest.
    void showNotice(const QString& key, const QString& richText);
    // Takes the notice of `key` away (it is shown elsewhere, or no longer true); the pop-up
    // goes with its last notice.
    void withdrawNotice(const QString& key);
    // Hides the pop-up and forgets its notices, as a click does.
    void dismiss();

    QTextEdit* noticeView() const { return ui.noticeView; }
    // The pop-up's height at `width`, for its text wrapped at that width.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void place();

    Ui::TrayNoticePopupClass ui;
    std::vector<std::pair<QString, QString>> notices_; // key, rich text; oldest first
};
