// The images compiled into Lookglass and the busy animation beside the program.
#include <QImage>
#include <QMovie>

#include <gtest/gtest.h>

namespace {

// One expected image: its file name under the ":/images/" resource prefix and its size in pixels.
struct ImageCase {
    const char* name;
    int width;
    int height;
};

// Each entry is loaded from the compiled resources below and checked against the width and height
// listed here.
const ImageCase everyImage[] = {
    {"add.png", 22, 22},          {"apply.png", 22, 22},       {"back.png", 16, 16},
    {"configure.png", 48, 48},    {"delete.png", 22, 22},      {"dialog-tag.png", 32, 32},
    {"downarrow.png", 16, 16},    {"folder_clock.png", 48, 48}, {"folder_config.png", 48, 48},
    {"folder_magic.png", 48, 48}, {"forward.png", 16, 16},     {"history.png", 32, 32},
    {"info-change.png", 16, 16},  {"info-create.png", 16, 16}, {"info-delete.png", 16, 16},
    {"info-pause.png", 11, 11},   {"info-rename.png", 16, 16}, {"info-resume.png", 11, 11},
    {"logo_name.png", 267, 64},   {"logo_red.png", 16, 16},    {"logo_window.png", 32, 32},
    {"no_track.png", 16, 16},     {"no_track_transparent.png", 16, 16},
    {"open.png", 22, 22},         {"parentdir.png", 16, 16},   {"pause.png", 22, 22},
    {"proginfo.png", 48, 48},     {"redo.png", 22, 22},        {"rep_move.png", 48, 48},
    {"restore.png", 32, 32},      {"resume.png", 22, 22},      {"tag.png", 32, 32},
    {"track.png", 16, 16},        {"track_transparent.png", 16, 16},
    {"tray.png", 16, 16},         {"tray2.png", 16, 16},       {"tray3.png", 16, 16},
    {"tray4.png", 16, 16},        {"uparrow.png", 16, 16},     {"view.png", 32, 32},
};

TEST(ResourceImages, EveryImageIsCompiledInWithItsSize)
{
    // Pins the table at 40 entries, so adding an image to the table or removing one also means
    // changing this count.
    EXPECT_EQ(std::size(everyImage), 40u);
    for (const ImageCase& image : everyImage) {
        SCOPED_TRACE(image.name);
        const QImage loaded(QStringLiteral(":/images/") + QString::fromLatin1(image.name));
        ASSERT_FALSE(loaded.isNull());
        EXPECT_EQ(loaded.size(), QSize(image.width, image.height));
        // Every image but logo_red.png is expected to carry an alpha channel, and logo_red.png is
        // expected to have none.
        EXPECT_EQ(loaded.hasAlphaChannel(), std::string(image.name) != "logo_red.png");
    }
}

TEST(ResourceImages, BusyAnimationBesideTheProgramPlays)
{
    // The macro is a string literal joined to the file name at compile time. The animation is read
    // from the file system, not from the resources.
    QMovie movie(QStringLiteral(CHX_LOOKGLASS_PROGRAM_DIR "/waitanim.mng"));
    ASSERT_TRUE(movie.isValid());
    // Frame 0 is captured and then the next frame is compared with it. This shows the file has at
    // least two frames and that they differ. The size is checked on the captured first frame.
    ASSERT_TRUE(movie.jumpToFrame(0));
    const QImage first = movie.currentImage();
    ASSERT_TRUE(movie.jumpToNextFrame());
    EXPECT_EQ(first.size(), QSize(16, 16));
    EXPECT_NE(movie.currentImage(), first);
}

} // namespace
