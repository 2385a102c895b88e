// The information page and its link labels: the version shown and sent, and which press and
// release opens what.
#include "ModalSteps.h"
#include "TestEnvironment.h"
#include "WidgetDriving.h"

#include "lookglass/pages/InfoView.h"
#include "lookglass/pages/QLinkLabel.h"

#include "zbcommon/PathUtil.h"

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Each test gets a fresh InfoView, shown and exposed, whose opener records every target a link
// asks for in opened, so tests count and compare targets instead of launching anything.
class InfoPageTest : public ::testing::Test {
protected:
    InfoPageTest()
    {
        page.setOpener([this](const QUrl& target) { opened.append(target); });
        page.resize(480, 435);
        chxtest::showAndExpose(page);
    }

    QLinkLabel* link(const char* text) { return page.findChild<QLinkLabel*>(QString::fromLatin1(text)); }
    // The press always lands at (2,2) inside pressed; only the release widget and point vary, so a
    // test can release outside the label it pressed, e.g. at (-40,300).
    void pressAndRelease(QWidget* pressed, QWidget* released, QPoint at = QPoint(2, 2))
    {
        QTest::mousePress(pressed, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QTest::mouseRelease(released, Qt::LeftButton, Qt::NoModifier, at);
    }

    InfoView page;
    QList<QUrl> opened;
};

TEST_F(InfoPageTest, TheVersionIsShownAndSentToTheUpdateCheck)
{
    page.showVersion(1, 5, 11);
    EXPECT_EQ(chxtest::formChild<QLabel>(&page, "versionLabel")->text(), QStringLiteral("1.5.11"));
    chxtest::click(link("Check for updates online"));
    ASSERT_EQ(opened.size(), 1);
    // The expected address is the site address, a path, and the three numbers from showVersion
    // joined by dots: (1,5,11) gives "ver=1.5.11".
    EXPECT_EQ(opened[0].toString(), InfoView::productSiteAddress() + QStringLiteral("/en/download/check-version?ver=1.5.11"));

    // Negative parts are not refused; each is printed with its sign, giving "-1.-1.-1".
    page.showVersion(-1, -1, -1);
    EXPECT_EQ(chxtest::formChild<QLabel>(&page, "versionLabel")->text(), QStringLiteral("-1.-1.-1"));
}

TEST_F(InfoPageTest, EachLinkOpensItsTarget)
{
    chxtest::click(link("Go to online support"));
    chxtest::click(link("Open user guide"));
    chxtest::click(chxtest::formChild<QToolButton>(&page, "logoButton"));
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0].toString(), InfoView::productSiteAddress() + QStringLiteral("/en/support"));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(QString::fromStdWString(PathUtil::getUserGuidePath().toString())));
    EXPECT_TRUE(opened[1].toLocalFile().endsWith(QStringLiteral("/UserGuide.html")));
    EXPECT_EQ(opened[2].toString(), InfoView::productSiteAddress());
    // With no trailing slash, appending "/en/support" to the site address yields exactly one slash
    // between them.
    EXPECT_FALSE(InfoView::productSiteAddress().endsWith(QLatin1Char('/')));
}

TEST_F(InfoPageTest, APressOnALinkOpensWhereverItIsReleasedAndOnlyThen)
{
    QLinkLabel* support = link("Go to online support");
    // The release at (-40,300) is outside the label, yet the link opens once: a press and release
    // on the same label is what counts.
    pressAndRelease(support, support, QPoint(-40, 300));
    EXPECT_EQ(opened.size(), 1);

    QWidget* elsewhere = chxtest::formChild<QLabel>(&page, "labelTextTitel");
    // A press begun on another label and released on the link opens nothing, so opened stays at
    // one.
    pressAndRelease(elsewhere, support);
    EXPECT_EQ(opened.size(), 1);

    // A release with no press before it opens nothing either.
    QTest::mouseRelease(support, Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(InfoPageTest, LinksLookLikeLinksAndRefreshChangesNothing)
{
    QLinkLabel* guide = link("Open user guide");
    EXPECT_TRUE(guide->font().underline());
    EXPECT_EQ(guide->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(guide->foregroundRole(), QPalette::Link);
    const QString version = chxtest::formChild<QLabel>(&page, "versionLabel")->text();
    // refresh keeps the version text and opens nothing.
    page.refresh();
    EXPECT_EQ(chxtest::formChild<QLabel>(&page, "versionLabel")->text(), version);
    EXPECT_TRUE(opened.isEmpty());
}

// The guide the link promises is in the build tree beside the program, and covers what a new
// user needs; where it is missing, the link says so instead of doing nothing.
TEST(UserGuide, TheGuideBesideTheProgramCoversTheEverydayTasks)
{
    // The guide is looked for beside the Lookglass program named by CHX_LOOKGLASS_PROGRAM, not
    // beside this test program.
    const std::filesystem::path guide = std::filesystem::path(CHX_LOOKGLASS_PROGRAM).parent_path() / "UserGuide.html";
    const std::string text = chxtest::TestEnvironment::readFile(guide);
    for (const char* heading : {"What Chronodex does", "Tracking a folder", "Browsing the history",
                                "Viewing and restoring", "Tags", "The tray icon", "The file manager's menu",
                                "Where the logs are", "Removing Chronodex"})
        EXPECT_NE(text.find(std::string("<h2>") + heading + "</h2>"), std::string::npos) << heading;

    InfoView page; // beside this test program there is no guide
    chxtest::showAndExpose(page);
    // OK is queued before the click so the box the click raises is answered and the test does not
    // wait on it; seen() then holds exactly that one box.
    chxtest::ModalSteps modals;
    modals.press(QStringLiteral("OK"));
    chxtest::click(page.findChild<QLinkLabel*>(QStringLiteral("Open user guide")));
    ASSERT_EQ(modals.seen().size(), 1);
    EXPECT_TRUE(modals.seen()[0].text.contains(QString::fromStdWString(PathUtil::getUserGuidePath().toString())
                                               + QStringLiteral(" was not found.")))
        << modals.seen()[0].text.toStdString();
}

} // namespace
