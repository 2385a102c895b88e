// The version slider with its lit end pieces, driven through its window as the user drags.
#include "lookglass/widgets/QVersionSlider.h"

#include "WidgetDriving.h"

#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// value and middleValue are the slider's and its middle piece's values; lowerLit and upperLit say
// which end piece is selected.
struct Expected {
    int value;
    int middleValue;
    bool lowerLit;
    bool upperLit;
};

// Checks each lit flag both through the slider and through the end piece itself. The middle must
// count as selected exactly when neither end is lit.
void expectState(const QVersionSlider& slider, const Expected& expected)
{
    EXPECT_EQ(slider.value(), expected.value);
    EXPECT_EQ(slider.middle()->value(), expected.middleValue);
    EXPECT_EQ(slider.isLowerEndSelected(), expected.lowerLit);
    EXPECT_EQ(slider.lowerEnd()->isSelected(), expected.lowerLit);
    EXPECT_EQ(slider.isUpperEndSelected(), expected.upperLit);
    EXPECT_EQ(slider.upperEnd()->isSelected(), expected.upperLit);
    EXPECT_EQ(slider.middle()->isSelected(), !expected.lowerLit && !expected.upperLit); // its handle shows
}

// With range 0 to 9, any value above the maximum is held as 10 and lights the upper end. Any value
// below the minimum is held as -1 and lights the lower end. The middle is clamped to 9 or 0.
TEST(VersionSlider, ValuesBeyondTheRangeLightAnEndAndComeBack)
{
    QVersionSlider slider;
    slider.setMinimum(0);
    slider.setMaximum(9);
    QSignalSpy changes(&slider, &QVersionSlider::valueChanged);

    slider.setValue(12);
    expectState(slider, {10, 9, false, true});
    slider.setValue(-1);
    expectState(slider, {-1, 0, true, false});
    slider.setValue(4);
    expectState(slider, {4, 4, false, false});

    ASSERT_EQ(changes.size(), 3); // only the middle's own changes
    // The emitted values are the middle's 9 and 0, never the held 10 or -1.
    EXPECT_EQ(changes[0][0].toInt(), 9);
    EXPECT_EQ(changes[1][0].toInt(), 0);
    EXPECT_EQ(changes[2][0].toInt(), 4);
}

// Puts the slider inside a 300 by 60 top-level window, so mouse events can go through the window
// as a user's do and reach whichever piece lies under the point.
class SliderWindow : public ::testing::Test {
protected:
    SliderWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        slider = new QVersionSlider;
        layout->addWidget(slider);
        window.resize(300, 60);
        chxtest::showAndExpose(window);
        slider->setMinimum(0);
        slider->setMaximum(9);
    }

    // Mouse events are sent to the window handle, so points within a piece are mapped to window
    // coordinates first.
    QPoint inWindow(QWidget* piece, QPoint position) const { return piece->mapTo(&window, position); }
    QWindow* handle() const { return window.windowHandle(); }

    QWidget window;
    QVersionSlider* slider;
};

TEST_F(SliderWindow, EndPiecesStayNarrowAndTheMiddleTakesTheRest)
{
    EXPECT_LE(slider->lowerEnd()->width(), 10);
    EXPECT_LE(slider->upperEnd()->width(), 10);
    // The three pieces fill the slider's width with nothing left over.
    EXPECT_EQ(slider->lowerEnd()->width() + slider->middle()->width() + slider->upperEnd()->width(), slider->width());
}

// Starting lit at -1, a drag from the lower end into the middle unlights it, sets the middle to 0
// with its slider down, and goes on to 9. Releasing ends every grab.
TEST_F(SliderWindow, DraggingOutOfTheLitLowerEndCarriesOnWithTheMiddleHandle)
{
    slider->setValue(-1);
    QSignalSpy changes(slider, &QVersionSlider::valueChanged);
    QOutOfRangeSlider* lowerEnd = slider->lowerEnd();

    QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, inWindow(lowerEnd, lowerEnd->rect().center()));
    EXPECT_TRUE(slider->isLowerEndSelected()); // a press alone selects nothing

    // Two pixels past the lower end's right edge lies inside the middle.
    QTest::mouseMove(handle(), inWindow(lowerEnd, QPoint(lowerEnd->width() + 2, lowerEnd->height() / 2)));
    ASSERT_GE(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toInt(), 0);
    EXPECT_FALSE(slider->isLowerEndSelected());
    EXPECT_TRUE(slider->middle()->isSelected());
    EXPECT_TRUE(slider->middle()->isSliderDown());

    QRangeVersionSlider* middle = slider->middle();
    const QPoint farRight = inWindow(middle, QPoint(middle->width() - 2, middle->height() / 2));
    QTest::mouseMove(handle(), farRight);
    EXPECT_EQ(slider->value(), 9);
    EXPECT_EQ(changes.last()[0].toInt(), 9);

    QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier, farRight);
    EXPECT_FALSE(middle->isSliderDown());
    EXPECT_FALSE(middle->isGrabbed());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

// Starting at 20, held as 10: a drag that leaves the upper end to its right, away from the middle,
// neither unlights it nor emits a value.
TEST_F(SliderWindow, MovingWithinTheLitEndKeepsItLit)
{
    slider->setValue(20);
    QSignalSpy changes(slider, &QVersionSlider::valueChanged);
    QOutOfRangeSlider* upperEnd = slider->upperEnd();

    QTest::mousePress(handle(), Qt::LeftButton, Qt::NoModifier, inWindow(upperEnd, upperEnd->rect().center()));
    QTest::mouseMove(handle(), inWindow(upperEnd, QPoint(upperEnd->width() + 5, upperEnd->height() / 2)));
    QTest::mouseRelease(handle(), Qt::LeftButton, Qt::NoModifier,
                        inWindow(upperEnd, QPoint(upperEnd->width() + 5, upperEnd->height() / 2)));
    EXPECT_TRUE(slider->isUpperEndSelected()); // the pointer moved away from the middle
    EXPECT_EQ(slider->value(), 10);
    EXPECT_TRUE(changes.isEmpty());
}

} // namespace
