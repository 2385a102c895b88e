#include "lookglass/dialogs/DialogPlacement.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int growth = 20;

// Moved into the screen's free area where it would reach past it; a dialog larger than the
// area keeps its top-left corner inside.
QRect withinScreen(QRect placed, const QScreen* screen)
{
    if (!screen)
        return placed;
    const QRect area = screen->availableGeometry();
    placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
    return placed;
}

QRect centredOver(const QWidget& window, const QSize& size)
{
    QRect placed(QPoint(0, 0), size);
    if (window.isVisible())
        placed.moveCenter(window.frameGeometry().center());
    else if (const QScreen* screen = window.screen())
        placed.moveCenter(screen->availableGeometry().center());
    return withinScreen(placed, window.screen());
}

// A dialog filled after it was placed (the options the editor shows) may grow as it is shown,
// from its top-left corner: at its first showing, before it reaches the screen, it is centred
// again at the size it then has.
class CentreWhenShown : public QObject {
public:
    CentreWhenShown(QDialog& dialog, QWidget& window) : QObject(&dialog), window_(&window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && window_) {
            auto* dialog = static_cast<QDialog*>(watched);
            dialog->removeEventFilter(this);
            // The layouts' pending requests first, which would otherwise grow it after it shows.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QSize settled = dialog->size().expandedTo(dialog->minimumSizeHint());
            dialog->setGeometry(centredOver(*window_, settled));
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

// The parent may be a page inside the window, which has no place of its own on the screen: the
// dialog centres over the window it belongs to.
void placeOverParent(QDialog& dialog, QWidget* parent)
{
    if (!parent)
        return;
    QWidget* window = parent->window();
    dialog.setGeometry(centredOver(*window, QSize(dialog.width() + growth, dialog.height() + growth)));
    dialog.installEventFilter(new CentreWhenShown(dialog, *window));
}

void resizeHeightAboutMiddle(QDialog& dialog, int height)
{
    QRect placed = dialog.geometry();
    const int middle = placed.center().y();
    placed.setHeight(height);
    placed.moveTop(middle - height / 2);
    dialog.setGeometry(withinScreen(placed, dialog.screen()));
}
