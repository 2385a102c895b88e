/*
 * Builds one horizontal version control from three sliders laid side by side with no spacing: a
 * narrow end piece, the stretching middle that holds the real range, and another end piece.
 * Lighting an end hides the middle's handle and shows that end's handle, and value() then reports
 * one past the range. A drag that starts on a lit end and crosses back towards the middle clears
 * the end. The middle then takes over the drag through a mouse grab and a synthetic press at its
 * own end.
 */
#include "lookglass/widgets/QVersionSlider.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace {

constexpr int endPieceMaximumWidth = 10;
// Where the synthetic press lands on the middle's groove: inside the handle at either end.
constexpr int endPressInset = 4;

// Filled by hand from the slider's getters so that drawSlider can have the style paint only the
// subcontrols it chooses.
QStyleOptionSlider styleOptionOf(const QSlider& slider)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.singleStep = slider.singleStep();
    option.pageStep = slider.pageStep();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    option.upsideDown = slider.invertedAppearance();
    if (slider.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return option;
}

void drawSlider(QSlider& slider, QStyle::SubControls controls)
{
    QPainter painter(&slider);
    QStyleOptionSlider option = styleOptionOf(slider);
    option.subControls = controls;
    option.activeSubControls = QStyle::SC_None;
    slider.style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, &slider);
}

} // namespace

QRangeVersionSlider::QRangeVersionSlider(QVersionSlider* owner_)
    : QSlider(Qt::Horizontal, owner_), owner(owner_)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setTickPosition(QSlider::TicksAbove);
    setMouseTracking(true);
}

void QRangeVersionSlider::pressAtEnd()
{
    grabMouse();
    grabbed = true;
    // A middle value of 0 puts the press at the left end and any other value at the right end:
    // with a width of 300, x is 4 or 296.
    const int x = value() == 0 ? endPressInset : width() - endPressInset;
    // The handle's own height: where it sits depends on the style and the slider's height.
    const QStyleOptionSlider option = styleOptionOf(*this);
    const int y = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this).center().y();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The event is not spontaneous, so mousePressEvent keeps the grab, and the moves the grab
    // routes here carry the handle on.
    mousePressEvent(&press);
}

void QRangeVersionSlider::mousePressEvent(QMouseEvent* event)
{
    // The grab taken in pressAtEnd carries the drag that goes on from the end piece; it is
    // kept for the synthetic press itself and given up with any later press or the release.
    if (grabbed && event->spontaneous())
        releaseGrab();
    QSlider::mousePressEvent(event);
}

void QRangeVersionSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (grabbed)
        releaseGrab();
    QSlider::mouseReleaseEvent(event);
}

void QRangeVersionSlider::releaseGrab()
{
    releaseMouse();
    grabbed = false;
}

void QRangeVersionSlider::paintEvent(QPaintEvent*)
{
    QStyle::SubControls controls = QStyle::SC_SliderGroove;
    // The handle is left out while an end piece is lit, so only one handle shows across the three
    // pieces.
    if (selected)
        controls |= QStyle::SC_SliderHandle;
    if (tickPosition() != QSlider::NoTicks)
        controls |= QStyle::SC_SliderTickmarks;
    drawSlider(*this, controls);
}

QOutOfRangeSlider::QOutOfRangeSlider(bool lowerEnd_, QVersionSlider* owner_)
    : QSlider(Qt::Horizontal, owner_), lowerEnd(lowerEnd_), owner(owner_)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setTickPosition(QSlider::TicksAbove);
    setMaximumWidth(endPieceMaximumWidth);
}

void QOutOfRangeSlider::mousePressEvent(QMouseEvent* event)
{
    // Accepted without QSlider's handling, so a click never moves the end piece.
    event->accept(); // an end piece never moves
}

void QOutOfRangeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void QOutOfRangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    // Moves keep arriving while the button is held, even outside the piece, so x is checked
    // against the piece's own bounds: past the right edge for the lower end, left of 0 for the
    // upper end.
    const bool towardsMiddle = lowerEnd ? x > width() : x < 0;
    if (!towardsMiddle)
        return;
    releaseMouse();
    owner->returnFromEnd();
}

void QOutOfRangeSlider::paintEvent(QPaintEvent*)
{
    // An end piece has no groove: it shows only its handle, and only while lit.
    if (selected)
        drawSlider(*this, QStyle::SC_SliderHandle);
}

QVersionSlider::QVersionSlider(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* layout = new QHBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    lowerEnd_ = new QOutOfRangeSlider(true, this);
    upperEnd_ = new QOutOfRangeSlider(false, this);
    middle_ = new QRangeVersionSlider(this);
    layout->addWidget(lowerEnd_);
    layout->addWidget(middle_);
    layout->addWidget(upperEnd_);
    connect(middle_, &QSlider::valueChanged, this, &QVersionSlider::processValueChanged);
    setLayout(layout);
}

void QVersionSlider::setMinimum(int minimum)
{
    middle_->setMinimum(minimum);
}

void QVersionSlider::setMaximum(int maximum)
{
    middle_->setMaximum(maximum);
}

int QVersionSlider::value() const
{
    // With a range of 1..20 this gives 21 while the upper end is lit and 0 while the lower end is.
    if (upperEndSelected)
        return middle_->maximum() + 1;
    if (lowerEndSelected)
        return middle_->minimum() - 1;
    return middle_->value();
}

void QVersionSlider::setValue(int v)
{
    // A value past either bound lights that end, and the middle's own value stays within its
    // range.
    if (v > middle_->maximum()) {
        selectUpperEnd();
        middle_->setValue(middle_->maximum());
    } else if (v < middle_->minimum()) {
        selectLowerEnd();
        middle_->setValue(0);
    } else {
        clearEnds();
        middle_->setValue(v);
    }
}

void QVersionSlider::selectUpperEnd()
{
    upperEndSelected = true;
    lowerEndSelected = false;
    middle_->setSelected(false);
    upperEnd_->setSelected(true);
    lowerEnd_->setSelected(false);
    repaintAll();
}

void QVersionSlider::selectLowerEnd()
{
    lowerEndSelected = true;
    upperEndSelected = false;
    middle_->setSelected(false);
    upperEnd_->setSelected(false);
    lowerEnd_->setSelected(true);
    repaintAll();
}

void QVersionSlider::clearEnds()
{
    if (!upperEndSelected && !lowerEndSelected)
        return;
    upperEndSelected = false;
    lowerEndSelected = false;
    middle_->setSelected(true);
    upperEnd_->setSelected(false);
    lowerEnd_->setSelected(false);
    repaintAll();
}

void QVersionSlider::returnFromEnd()
{
    clearEnds();
    // Clearing the end leaves the middle's value unchanged, so the middle's valueChanged would not
    // fire; the listener learns the value here.
    emit valueChanged(middle_->value());
    middle_->pressAtEnd();
}

void QVersionSlider::repaintAll()
{
    // setSelected does not repaint, so each piece is updated here after a selection change.
    middle_->update();
    lowerEnd_->update();
    upperEnd_->update();
    update();
}

void QVersionSlider::processValueChanged(int value)
{
    emit valueChanged(value);
}
