#include "lookglass/widgets/QInfoFader.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int boxWidth = 200;
constexpr int boxHeight = 80;
constexpr qreal roundness = 10;
constexpr int textPointSize = 14;
constexpr int textMargin = 12;
constexpr int textFlags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;

QFont noticeFont()
{
    QFont font;
    font.setPointSize(textPointSize);
    return font;
}

// The box holds its whole text: at least 200 x 80, wider and taller for a longer notice, and
// never wider than the view it stands on (the text then wraps).
QSize boxSizeFor(const QString& text, const QWidget* parent)
{
    const int widest = parent ? std::max(boxWidth, parent->width() - 2 * textMargin) : 4 * boxWidth;
    const QRect needed = QFontMetrics(noticeFont())
                             .boundingRect(QRect(0, 0, widest - 2 * textMargin, 0x7fff), textFlags, text);
    return QSize(std::max(boxWidth, needed.width() + 2 * textMargin), std::max(boxHeight, needed.height() + 2 * textMargin));
}

} // namespace

QInfoFader::QInfoFader(QWidget* parent)
    : QWidget(parent), timer(this)
{
    // Out of sight until a message: a child is shown with its parent, and at Qt's default place
    // (the parent's top-left corner) it would stand over what the user clicks there.
    hide();
    // The notice only tells; what the user clicks through it belongs to the view below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void QInfoFader::setFadeDuration(int milliseconds)
{
    fadeDuration_ = std::clamp(milliseconds, 1, fadeScale);
}

void QInfoFader::showMessage(const QString& message, int holdMilliseconds)
{
    hideMessage();
    const QSize box = boxSizeFor(message, parentWidget());
    if (QWidget* parent = parentWidget())
        setGeometry((parent->width() - box.width()) / 2, (parent->height() - box.height()) / 2, box.width(), box.height());
    else
        resize(box);
    text = message;
    active = true;
    alpha_ = 255;
    timer.setSingleShot(true);
    timer.start(holdMilliseconds);
    show();
}

void QInfoFader::hideMessage()
{
    if (!active)
        return;
    timer.stop();
    alpha_ = 0;
    active = false;
    hide();
}

void QInfoFader::paintEvent(QPaintEvent*)
{
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::NoPen);
        QColor box(Qt::lightGray);
        box.setAlpha(alpha_);
        painter.setBrush(box);
        painter.drawRoundedRect(rect(), roundness, roundness, Qt::RelativeSize);
        QColor ink(Qt::black);
        ink.setAlpha(alpha_);
        painter.setPen(ink);
        painter.setFont(noticeFont());
        painter.drawText(rect().adjusted(textMargin, textMargin, -textMargin, -textMargin), textFlags, text);
    }
    if (active && !timer.isActive())
        stepFade();
}

void QInfoFader::stepFade()
{
    alpha_ -= fadeScale / fadeDuration_;
    if (alpha_ > 0)
        timer.start(stepMilliseconds);
    else
        hideMessage();
}
