/*
 * Checks where TrayPopupGeometry places the pop-ups inside a screen's available area, over five
 * areas, among them one left of the origin and a narrow 320 x 240 one. The notice and each
 * question stand at the right edge one pixel in, questions stacked upwards in 95-pixel rows by
 * their count. The recording notice is sized from a height-for-width function, widened when its
 * text does not fit and cut to the area, and is always kept inside it.
 */
#include "signalbox/TrayPopupGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>

using signalbox::TrayPopupGeometry;

namespace {

// One available area and the name its test cases get.
struct Area {
    const char* what;
    QRect available;
};

class PopupsInTheCorner : public testing::TestWithParam<Area> {};

TEST_P(PopupsInTheCorner, NoticeSitsInTheBottomRightCornerOnePixelFromTheEdges)
{
    const QRect area = GetParam().available;
    const QRect notice = TrayPopupGeometry::infoPopup(area);
    EXPECT_EQ(notice.size(), QSize(200, 70));
    // QRect::right() is left + width - 1, so on 1024 x 768 the notice spans 823 to 1022
    // horizontally and 697 to 766 vertically.
    EXPECT_EQ(notice.right(), area.right() - 1);
    EXPECT_EQ(notice.bottom(), area.bottom() - 1);
}

TEST_P(PopupsInTheCorner, QuestionsStackOneRowOf95PixelsAboveAnother)
{
    const QRect area = GetParam().available;
    for (int count = 1; count <= 3; ++count) {
        const QRect question = TrayPopupGeometry::askPopup(area, count);
        EXPECT_EQ(question.size(), QSize(200, 95)) << count;
        EXPECT_EQ(question.right(), area.right() - 1) << count;
        // On 1024 x 768 (bottom 767), count 1 gives top 577 and count 3 gives top 387.
        EXPECT_EQ(question.top(), area.bottom() - (count + 1) * 95) << count;
    }
}

// A notice that recording stopped is as high as its text at the width it gets: short, long
// (wider then) and longer than any screen (cut at the area's height), always inside the area.
TEST_P(PopupsInTheCorner, RecordingNoticeStandsWhollyInsideTheAreaAtTheHeightOfItsText)
{
    const QRect area = GetParam().available;
    struct Text {
        const char* what;
        int area; // pixels of text
    };
    // Each text is given as a pixel area: height = area / width, so 380 * 60 at width 200 is 114
    // pixels; 1 << 30 is taller than any area here at any of its widths.
    for (const Text text : {Text{"three lines", 380 * 60}, Text{"many lines", 380 * 900}, Text{"endless", 1 << 30}}) {
        // Integer division, so a wider notice is lower.
        const auto heightForWidth = [&text](int width) { return text.area / width; };
        const QRect notice = TrayPopupGeometry::noticePopup(area, heightForWidth);
        EXPECT_TRUE(area.contains(notice)) << text.what;
        EXPECT_EQ(notice.right(), area.right() - 1) << text.what;
        EXPECT_EQ(notice.bottom(), area.bottom() - 1) << text.what;
        // The preferred width, cut to one less than the area's width on a narrow screen.
        const int preferred = std::min(TrayPopupGeometry::NoticeWidth, area.width() - 1);
        const bool fits = heightForWidth(preferred) < area.height();
        // Text that fits keeps the preferred width; otherwise the notice takes the full width
        // minus one pixel.
        EXPECT_EQ(notice.width(), fits ? preferred : area.width() - 1) << text.what;
        // The height follows the text at the chosen width but never exceeds the area's height
        // minus one.
        EXPECT_EQ(notice.height(), std::min(heightForWidth(notice.width()), area.height() - 1)) << text.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PopupsInTheCorner, testing::Values(
    Area{"whole screen", QRect(0, 0, 1024, 768)},
    Area{"panel at the bottom", QRect(0, 0, 1920, 1040)},
    Area{"panel at the top", QRect(0, 32, 1280, 992)},
    Area{"second screen to the left", QRect(-1600, 0, 1600, 900)},
    Area{"narrow screen", QRect(0, 0, 320, 240)}),
    [](const testing::TestParamInfo<Area>& param) {
        std::string name = param.param.what;
        // Test names may hold only letters, digits and underscores, so spaces become underscores.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(PopupsInTheCorner, PanelAtTheBottomLeavesTheNoticeDirectlyAboveIt)
{
    // A 1920 x 1080 screen whose bottom 40 pixels belong to the panel.
    const QRect notice = TrayPopupGeometry::infoPopup(QRect(0, 0, 1920, 1040));
    // right = 1919 - 1 = 1918, so left = 1918 - 199 = 1719; bottom = 1039 - 1 = 1038, so top =
    // 1038 - 69 = 969.
    EXPECT_EQ(notice, QRect(1719, 969, 200, 70));
}

} // namespace
