#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

class QMenu;
class QMouseEvent;
class TrayInfoPopup;

// The icon in the panel's notification area: shows the still icon or, while changes are
// recorded, cycles through the animation frames; carries the tool tip and the context menu;
// reports clicks; and owns the notice pop-up that lists recent changes until a few seconds
// after the last one.
class TrayIcon : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString toolTip READ toolTip WRITE setToolTip)
    Q_PROPERTY(QPixmap icon READ icon WRITE setIcon)

public:
    struct Timing {
        std::chrono::milliseconds animationStep{500};
        std::chrono::milliseconds noticeDuration{5000};
    };

    // The panel shows at most this many characters of the tool tip.
    static constexpr int MaxToolTipLength = 63;

    TrayIcon(const QPixmap& icon, const QList<QPixmap>& frames, const QString& toolTip, QMenu* menu,
             Timing timing);
    TrayIcon(const QPixmap& icon, const QList<QPixmap>& frames, const QString& toolTip, QMenu* menu);
    ~TrayIcon() override;

    QString toolTip() const { return toolTip_; }
    QPixmap icon() const { return currentPixmap; }

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return animating; }

    // Appends one notice (rich text) to the notice pop-up, opening it with an empty list when
    // it is closed, and keeps it open until the notice duration after the last notice.
    void showInfo(const QString& richText);

    bool isInstalled() const { return d != nullptr; }
    TrayInfoPopup& infoPopup() const { return *infoPopup_; }

signals:
    void clicked(const QPoint& globalPosition, int button);
    void doubleClicked(const QPoint& globalPosition);
    void closed();

public slots:
    void setIcon(const QPixmap& icon);
    void setToolTip(const QString& text);
    void show();
    void hide();
    void newTrayOwner();
    void timerCloseInfoPopup();
    void timerDoAnimation();

protected:
    bool event(QEvent* event) override;

private:
    class TrayIconPrivate;

    void update();
    bool mouseReleased(const QMouseEvent& event);
    bool mouseDoubleClicked(const QMouseEvent& event);

    QMenu* menu;
    QPixmap pixmap;
    QPixmap currentPixmap;
    QList<QPixmap> frames;
    qsizetype frameIndex = 0;
    bool animating = false;
    QTimer animationTimer;
    QString toolTip_;
    std::unique_ptr<TrayInfoPopup> infoPopup_;
    QTimer closeTimer;
    Timing timing;
    std::unique_ptr<TrayIconPrivate> d;
};
