#include "lookglass/widgets/QInfoFader.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int boxWidth = 200;
constexpr int boxHeight = 80;
constexpr qreal roundness = 10;
constexpr int textPointSize = 14;

} // namespace

QInfoFader::QInfoFader(QWidget* parent)
    : QWidget(parent), timer(this)
{
    connect(&timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void QInfoFader::setFadeDuration(int milliseconds)
{
    fadeDuration_ = std::clamp(milliseconds, 1, fadeScale);
}

void QInfoFader::showMessage(const QString& message, int holdMilliseconds)
{
    hideMessage();
    if (QWidget* parent = parentWidget())
        setGeometry((parent->width() - boxWidth) / 2, (parent->height() - boxHeight) / 2, boxWidth, boxHeight);
    else
        resize(boxWidth, boxHeight);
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
        QFont font;
        font.setPointSize(textPointSize);
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter, text);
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
