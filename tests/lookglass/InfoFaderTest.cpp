// The fading notice in the middle of a view.
#include "lookglass/widgets/QInfoFader.h"

#include "WidgetDriving.h"

#include <QEvent>
#include <QFontMetrics>

#include <cstdlib>
#include <vector>

namespace {

// The alpha of each painting of the fader, consecutive repeats dropped.
class AlphaRecorder : public QObject {
public:
    explicit AlphaRecorder(QInfoFader& fader_) : fader(fader_) { fader.installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && (painted.empty() || painted.back() != fader.alpha()))
            painted.push_back(fader.alpha());
        return false;
    }

    QInfoFader& fader;
    std::vector<int> painted;
};

class FaderOnAView : public ::testing::Test {
protected:
    FaderOnAView()
    {
        view.resize(400, 300);
        chxtest::showAndExpose(view);
    }

    QWidget view;
    QInfoFader fader{&view};
};

TEST_F(FaderOnAView, ANoticeShowsCentredAndFadesOutInElevenSteps)
{
    AlphaRecorder recorder(fader);
    fader.showMessage(QStringLiteral("No tag"), 50);
    EXPECT_EQ(fader.geometry(), QRect(100, 110, 200, 80));
    EXPECT_TRUE(fader.isVisible());
    EXPECT_EQ(fader.alpha(), 255);

    ASSERT_TRUE(chxtest::waitForGui([&] { return !fader.isVisible(); }));
    EXPECT_EQ(recorder.painted, (std::vector<int>{255, 230, 205, 180, 155, 130, 105, 80, 55, 30, 5}));
    EXPECT_EQ(fader.alpha(), 0);
    EXPECT_FALSE(fader.isActive());
}

// Every notice the history browser shows is read whole inside its box, in the middle of the view;
// a text wider than the view wraps within it.
TEST_F(FaderOnAView, TheBoxHoldsItsWholeText)
{
    QFont font;
    font.setPointSize(14);
    const QFontMetrics metrics(font);
    for (const QString& text :
         {QStringLiteral("Folder did not exist\nat selected time"), QStringLiteral("No tag for folder\nat selected time"),
          QStringLiteral("Changes here are not\nbeing recorded now"),
          QStringLiteral("This folder did not exist at that time, and a notice this long wraps in the view.")}) {
        SCOPED_TRACE(text.toStdString());
        fader.showMessage(text, 60000);
        const QRect box = fader.geometry();
        EXPECT_TRUE(QRect(QPoint(0, 0), view.size()).contains(box));
        EXPECT_LE(std::abs(box.center().x() - view.rect().center().x()), 1);
        const QRect inside = fader.rect().adjusted(6, 6, -6, -6);
        const QRect needed = metrics.boundingRect(inside, Qt::AlignCenter | Qt::TextWordWrap, text);
        EXPECT_TRUE(inside.contains(needed)) << "text " << needed.width() << "x" << needed.height() << " in box "
                                            << box.width() << "x" << box.height();
        fader.hideMessage();
    }
}

TEST_F(FaderOnAView, ASecondNoticeDuringTheFadeShowsAtOnceAndHoldsItsOwnTime)
{
    fader.showMessage(QStringLiteral("first"), 0);
    ASSERT_TRUE(chxtest::waitForGui([&] { return fader.alpha() < 255 && fader.isActive(); }));

    fader.showMessage(QStringLiteral("second"), 60000);
    EXPECT_EQ(fader.alpha(), 255);
    EXPECT_TRUE(fader.isVisible());
    EXPECT_EQ(fader.message(), QStringLiteral("second"));
    QTest::qWait(300); // a step of the old fade would have come by now
    EXPECT_EQ(fader.alpha(), 255);

    fader.hideMessage();
    EXPECT_FALSE(fader.isVisible());
    EXPECT_EQ(fader.alpha(), 0);
}

TEST_F(FaderOnAView, FadeDurationsThatCouldNotEndTheFadeAreClamped)
{
    const struct {
        int set;
        int kept;
    } cases[] = {{-5, 1}, {0, 1}, {333, 333}, {8415, 8415}, {9000, 8415}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(fader.setProperty("fadeDuration", c.set));
        EXPECT_EQ(fader.property("fadeDuration").toInt(), c.kept);
    }

    // The shortest fade ends after its first step; the longest takes one alpha step at a time.
    fader.setFadeDuration(0);
    AlphaRecorder recorder(fader);
    fader.showMessage(QStringLiteral("gone"), 0);
    ASSERT_TRUE(chxtest::waitForGui([&] { return !fader.isVisible(); }));
    EXPECT_EQ(recorder.painted, std::vector<int>{255});
}

} // namespace
