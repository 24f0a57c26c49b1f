// The image-filter generators' icons on a GPU: each drawn at 512 x 512 over black, cached under
// the filter's name.
#include "media/library/PLCIGeneratorFile.h"

#include "media/library/PLThumbnailCache.h"
#include "media/library/tests/PLLoadedFile.h"
#include "platform/gpu/tests/GpuTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(CIGeneratorFileGL, EachGeneratorIsDrawnAsItsIconAndCachedUnderItsName)
{
    REQUIRE_GPU();
    PLThumbnailCache::global().clearThumbnailCache();
    const struct Row {
        const char* name;
        QPoint at;
        QRgb color;
    } rows[] = {
        // The default colour is red; the default checkerboard has white and black squares of 80
        // from (150, 150), image y up: row 511 is image y 0.
        {"CIConstantColorGenerator", {256, 256}, qRgb(255, 0, 0)},
        {"CICheckerboardGenerator", {160, 511 - 160}, qRgb(255, 255, 255)},
        {"CICheckerboardGenerator", {240, 511 - 160}, qRgb(0, 0, 0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto file = loadedFile<PLCIGeneratorFile>(r.name);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->hasIcon());
        EXPECT_EQ(file->displaySizeMode(), 1);
        const QImage icon = file->copyLockRetainedIcon();
        EXPECT_EQ(icon.size(), QSize(512, 512));
        EXPECT_EQ(icon.pixel(r.at), r.color) << r.at.x() << "," << r.at.y();
        const QImage cached = PLThumbnailCache::global().cachedThumbForPath(r.name, PLCIGeneratorFile::thumbnailDate());
        ASSERT_FALSE(cached.isNull());
        EXPECT_EQ(cached.size(), QSize(512, 512));
    }
}

} // namespace
