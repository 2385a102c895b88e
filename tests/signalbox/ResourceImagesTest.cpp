/*
 * Checks that each image the program loads by resource path resolves after initSignalboxResources
 * and decodes to a non-null image with an alpha channel; a failure reports the offending path.
 */
#include "signalbox/Resources.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(SignalboxImages, EveryImageTheProgramNamesIsCompiledIn)
{
    // The resource files must be registered before any ":/" path resolves; without this call every
    // QImage below would be null.
    initSignalboxResources();
    for (const char* name : {":/images/tray.png", ":/images/tray2.png", ":/images/tray3.png", ":/images/tray4.png",
                             ":/images/info-create.png", ":/images/info-delete.png", ":/images/info-change.png",
                             ":/images/info-rename.png", ":/images/apply.png"}) {
        const QImage image(name);
        EXPECT_FALSE(image.isNull()) << name;
        EXPECT_TRUE(image.hasAlphaChannel()) << name;
    }
}

} // namespace
