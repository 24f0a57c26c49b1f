// The ISF generator kind's load on a GPU: the compile check with its warning and log, and the
// 512 x 512 thumbnail that goes into the thumbnail cache.
#include "media/library/PLISFGeneratorFile.h"

#include "media/library/PLThumbnailCache.h"
#include "media/library/tests/PLLoadedFile.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/testing/PLLogCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test an empty shader cache in a temporary folder, installed as the primary one
// because the file node looks it up through ISFMSLCache::primary(). The earlier primary is put
// back afterwards, so tests do not see each other's compiled shaders or logs.
class ISFGeneratorFileGL : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = ISFMSLCache::primary();
        cache_ = std::make_shared<ISFMSLCache>(cacheDir_.path());
        ISFMSLCache::setPrimary(cache_);
    }
    void TearDown() override { ISFMSLCache::setPrimary(previous_); }

    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = dir_.path() + "/" + name;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
        return path;
    }
    static std::shared_ptr<PLISFGeneratorFile> loaded(const QString& path) { return loadedFile<PLISFGeneratorFile>(path); }

    // The folders are declared before the caches, so they are destroyed last and still exist while
    // the fixture lets go of its cache.
    QTemporaryDir cacheDir_, dir_;
    std::shared_ptr<ISFMSLCache> cache_, previous_;
};

// A failed compile is still a finished load: the status is loaded, and only the flag, the log and
// the missing icon tell the difference.
TEST_F(ISFGeneratorFileGL, AShaderThatDoesNotCompileLoadsWithAWarningAndItsLogAndNoThumbnail)
{
    REQUIRE_GPU();
    // The vec4 call lacks its closing parenthesis. The header is valid JSON, so the description is
    // read although the code does not compile.
    const QString path = write("Broken.fs", "/*{\"DESCRIPTION\": \"half a shader\"}*/\nvoid main() { gl_FragColor = vec4(1.0 }\n");
    PLLogCapture log;
    auto file = loaded(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status(), PLFile::statusLoaded);
    EXPECT_TRUE(file->failedToCompile());
    EXPECT_TRUE(file->showWarning());
    EXPECT_EQ(file->errorDescription(), "ISF failed to compile. See error log file for more details.");
    EXPECT_EQ(file->errorLogURL(), cache_->transpilerErrorLogsDirectory() + "/Broken.txt");
    EXPECT_TRUE(QFileInfo(file->errorLogURL()).isFile());
    EXPECT_TRUE(log.has("ISF generator failed to compile! Error log at"));
    EXPECT_FALSE(file->hasIcon());
    // No icon was set, yet copyLockRetainedIcon() gives a picture, so the size mode has to follow
    // hasIcon() and not the picture returned.
    EXPECT_EQ(file->displaySizeMode(), 0);
    EXPECT_FALSE(file->copyLockRetainedIcon().isNull()) << "the generic shader picture";
    EXPECT_EQ(file->extendedFileDescription(), "Format: ISF\nDescription: half a shader\n");

    // Mended on disk, the next load clears the warning.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("/*{}*/\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    // Five seconds ahead, so the rewritten file has a different modification time even where the
    // file system keeps coarse times or the test runs within one tick.
    f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    f.close();
    file->unload();
    // unload() leaves the node idle; it is queued again by hand so that loadIfNeeded() runs the
    // load on this node.
    file->setStatus(PLFile::statusLoadQueued);
    file->loadIfNeeded();
    EXPECT_FALSE(file->showWarning());
    EXPECT_TRUE(file->errorDescription().isNull());
}

// Covers the icon from drawing to cache: its size, the flattening over black, and its reuse by
// another node.
TEST_F(ISFGeneratorFileGL, AGeneratorGetsA512ThumbnailOfWhatItDrawsOverBlackAndCachesIt)
{
    REQUIRE_GPU();
    const QString path = write("Half Green.fs", R"(/*{"CATEGORIES": ["Color"]}*/
void main()
{
    // Green at half coverage on the left half, nothing on the right.
    gl_FragColor = isf_FragNormCoord.x < 0.5 ? vec4(0.0, 1.0, 0.0, 0.5) : vec4(0.0);
}
)");
    auto file = loaded(path);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->showWarning());
    ASSERT_TRUE(file->hasIcon());
    EXPECT_EQ(file->displaySizeMode(), 1);
    const QImage icon = file->copyLockRetainedIcon();
    EXPECT_EQ(icon.size(), QSize(512, 512));
    // Column 400 of 512 is at about 0.78 across, in the half where the shader returns alpha 0. An
    // alpha of 255 there can only come from the flattening.
    EXPECT_EQ(qAlpha(icon.pixel(400, 256)), 255) << "flattened: opaque everywhere";
    EXPECT_EQ(icon.pixel(400, 256) & 0xffffff, 0u) << "black where the shader draws nothing";
    // Column 100 is at about 0.2, in the green half. Half coverage over black leaves about 128 of
    // 255 if the colour is not premultiplied, so the bound of 100 leaves room for rounding.
    EXPECT_GT(qGreen(icon.pixel(100, 256)), 100);
    EXPECT_LT(qRed(icon.pixel(100, 256)), 20);

    // Asks the cache directly, to show that the load stored the picture and did not just set it on
    // the node.
    const QImage cached = PLThumbnailCache::global().cachedThumbForPath(path);
    ASSERT_FALSE(cached.isNull());
    EXPECT_EQ(cached.size(), QSize(512, 512));
    // A second node of the file takes the cached picture.
    auto again = loaded(path);
    ASSERT_TRUE(again && again->hasIcon());
    EXPECT_GT(qGreen(again->copyLockRetainedIcon().pixel(100, 256)), 100);
}

TEST_F(ISFGeneratorFileGL, AConstantColourShaderMakesAThumbnailOfThatColour)
{
    REQUIRE_GPU();
    auto file = loaded(write("Red.fs", "/*{}*/\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n"));
    ASSERT_TRUE(file && file->hasIcon());
    const QImage icon = file->copyLockRetainedIcon();
    EXPECT_EQ(icon.size(), QSize(512, 512));
    // Two opposite corners and the centre, so a picture that is only partly filled fails. The
    // bounds allow small colour conversion errors.
    for (const QPoint p : {QPoint(0, 0), QPoint(256, 256), QPoint(511, 511)}) {
        const QRgb c = icon.pixel(p);
        EXPECT_GT(qRed(c), 240) << p.x() << "," << p.y();
        EXPECT_LT(qGreen(c) + qBlue(c), 20) << p.x() << "," << p.y();
    }
}

} // namespace
