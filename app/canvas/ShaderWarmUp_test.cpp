/*
 * Checks the window arithmetic and the once-only clearing, neither of which needs a GPU device.
 * The defaults live in a temporary folder, but the cache is the folder cacheDirectory() returns,
 * so the test deletes what is in it. No compiler is registered here, so the built-in emptying of
 * the folder is what runs.
 */
#include "app/canvas/ShaderWarmUp.h"

#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

TEST(ShaderWarmUpTest, ProgressWindowIsCentredOnTheScreen)
{
    // The second row is a screen to the right of the main one, so its x origin has to carry over:
    // 1920 + 640 - 275 = 2285.
    const struct { QRectF screen; QRectF frame; } rows[] = {
        {{0, 0, 1920, 1080}, {685, 394, 550, 292}},
        {{1920, 0, 1280, 1024}, {2285, 366, 550, 292}},
        {{}, {-275, -146, 550, 292}},   // no main screen counts as a zero frame
    };
    for (const auto& r : rows)
        EXPECT_EQ(ShaderWarmUp::progressWindowFrame(r.screen), r.frame) << r.screen.width();
}

TEST(ShaderWarmUpTest, TheCacheIsClearedOncePerInstallation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UserDefaults defaults(dir.filePath("Defaults.plist"));
    const QString cache = ShaderWarmUp::cacheDirectory();
    ASSERT_TRUE(QDir().mkpath(cache + "/sub"));
    auto put = [&](const QString& name) {
        QFile f(cache + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("compiled");
    };
    put("blur.bin");
    put("sub/edge.bin");

    EXPECT_TRUE(ShaderWarmUp::clearCacheOnceIfNeeded(defaults));
    EXPECT_EQ(defaults.objectForKey("kISFMSLCacheAutoClearSem"), QVariant(qint64(1)));
    EXPECT_TRUE(QDir(cache).isEmpty());
    EXPECT_TRUE(QDir(cache).exists()) << "only the contents go";

    put("kept.bin");
    defaults.reload();   // the next launch
    // False only if the marker outlived the reload.
    EXPECT_FALSE(ShaderWarmUp::clearCacheOnceIfNeeded(defaults));
    EXPECT_TRUE(QFile::exists(cache + "/kept.bin"));

    defaults.setObject(QStringLiteral("1"), "kISFMSLCacheAutoClearSem");   // not the number 1
    // A marker of the wrong type counts as none, so the clearing runs again.
    EXPECT_TRUE(ShaderWarmUp::clearCacheOnceIfNeeded(defaults));
    EXPECT_FALSE(QFile::exists(cache + "/kept.bin"));
}
