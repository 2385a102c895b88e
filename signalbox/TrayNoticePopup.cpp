/*
 * Keeps an ordered list of keyed notices and renders them all into a read-only text view with no
 * scroll bars. After each change the pop-up sizes itself to the wrapped text and is placed through
 * TrayPopupGeometry. A press on the frame, on the view's viewport or on the label dismisses it.
 */
#include "signalbox/TrayNoticePopup.h"

#include "signalbox/TrayPopupGeometry.h"
#include "signalbox/TrayPopupWindow.h"

#include <QMouseEvent>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

using signalbox::TrayPopupGeometry;

namespace {
// More would not fit any screen; the oldest go first.
constexpr std::size_t MAX_NOTICES = 8;
} // namespace

TrayNoticePopup::TrayNoticePopup()
{
    ui.setupUi(this);
    signalbox::makeNonActivatingPopup(*this);
    QTextEdit& view = *ui.noticeView;
    view.setReadOnly(true);
    view.setFocusPolicy(Qt::NoFocus);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setLineWrapMode(QTextEdit::WidgetWidth);
    // A long path has no blank to break at.
    view.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The viewport and the label receive the presses themselves, so the filters route those
    // presses to dismiss.
    view.viewport()->installEventFilter(this);
    ui.label->installEventFilter(this);
}

void TrayNoticePopup::showNotice(const QString& key, const QString& richText)
{
    // A notice with the same key is replaced where it stands and keeps its position. A new key is
    // appended, and a ninth notice drops the oldest.
    const auto same = std::find_if(notices_.begin(), notices_.end(), [&key](const auto& notice) { return notice.first == key; });
    if (same != notices_.end()) {
        same->second = richText;
    } else {
        notices_.emplace_back(key, richText);
        if (notices_.size() > MAX_NOTICES)
            notices_.erase(notices_.begin());
    }
    render();
    place();
    show();
}

void TrayNoticePopup::withdrawNotice(const QString& key)
{
    const auto removed = std::erase_if(notices_, [&key](const auto& notice) { return notice.first == key; });
    // An unknown key leaves the pop-up unchanged, whether it is visible or not.
    if (removed == 0)
        return;
    if (notices_.empty()) {
        dismiss();
        return;
    }
    render();
    // The pop-up is not shown here, so a hidden pop-up stays hidden after a withdrawal.
    place();
}

void TrayNoticePopup::dismiss()
{
    hide();
    notices_.clear();
    ui.noticeView->clear();
}

void TrayNoticePopup::render()
{
    ui.noticeView->clear();
    for (const auto& notice : notices_)
        ui.noticeView->append(notice.second);
}

int TrayNoticePopup::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins() + layout()->contentsMargins();
    const QTextEdit& view = *ui.noticeView;
    // The view's frame is counted on both sides, hence twice the frame width.
    const int viewChrome = 2 * view.frameWidth();
    // Measured on a copy: the view's own document, not yet laid out before the pop-up is first
    // shown, answered for a narrower width then.
    const std::unique_ptr<QTextDocument> document(view.document()->clone());
    document->setTextWidth(width - margins.left() - margins.right() - viewChrome);
    // The height is rounded up so the last line of text is not clipped; for example, 40.2 becomes
    // 41.
    const int textHeight = static_cast<int>(std::ceil(document->size().height()));
    return margins.top() + margins.bottom() + ui.label->sizeHint().height() + layout()->spacing() + textHeight + viewChrome;
}

void TrayNoticePopup::place()
{
    const QRect available = TrayPopupGeometry::primaryAvailableArea();
    if (available.isEmpty()) {
        // Without a screen, only the height is fitted to the current width, and the position is
        // left as it is.
        resize(width(), heightForWidth(width()));
        return;
    }
    setGeometry(TrayPopupGeometry::noticePopup(available, [this](int width) { return heightForWidth(width); }));
}

void TrayNoticePopup::mousePressEvent(QMouseEvent* event)
{
    dismiss();
    event->accept();
}

bool TrayNoticePopup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        dismiss();
        // Returning true consumes the press, so the view or label does not handle it as well.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
