/*
 * Takes image nodes through typing, loading, decoding, unloading and refreshing, with pictures
 * written to the fixture folder. A test makes a node from a path, gives it a queued status by hand
 * and calls loadIfNeeded, then checks the outcome straight after. The queued status picks the
 * route: statusLoadQueued stops at the header and thumbnail, statusLoadAndCacheQueued goes on to
 * decode. The decode limit comes from the user defaults and the canvas's texture size, which the
 * whole process shares, so a test that changes them must see them put back.
 */
#include "media/library/PLImageFile.h"

#include "app/canvas/Canvas.h"
#include "media/library/PLThumbnailCache.h"
#include "media/library/tests/PLMediaFixtures.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QFile>
#include <QImageReader>
#include <gtest/gtest.h>

namespace {

using S = PLFile::Status;

// CRC-32 as PNG chunks need it: reflected, started at all ones and inverted at the end. A reader
// may reject a chunk whose sum is wrong, so the made-up header needs a true one.
quint32 crc32Of(const QByteArray& bytes)
{
    quint32 c = 0xFFFFFFFFu;
    for (char ch : bytes) {
        c ^= quint8(ch);
        // 0u - (c & 1u) is all ones when the low bit is set and zero when it is not, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG that declares w x h pixels but carries a single row of data: the header is all there is.
QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    // PNG stores its integers with the highest byte first, whatever the machine's own order: 30000
    // becomes 00 00 75 30.
    auto be32 = [](quint32 v) {
        QByteArray b;
        for (int shift = 24; shift >= 0; shift -= 8)
            b.append(char((v >> shift) & 0xff));
        return b;
    };
    auto chunk = [&](const QByteArray& type, const QByteArray& data) {
        // The length counts the data alone, while the checksum covers the type and the data.
        const QByteArray body = type + data;
        return be32(quint32(data.size())) + body + be32(crc32Of(body));
    };
    QByteArray ihdr = be32(w) + be32(h);
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);   // 8-bit RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
           chunk("IEND", {});
}

class ImageFileTest : public ::testing::Test {
protected:
    PLMediaFixtures fixtures;
    // FileMaxImageSize is not reset here; the test that sets it removes it itself.
    void TearDown() override
    {
        UserDefaults::standardUserDefaults().removeObjectForKey("FileMaxImageSizeMode");
        Canvas::setMax2DTextureSize(16384);
    }
    static std::shared_ptr<PLImageFile> node(const QString& path)
    {
        return std::dynamic_pointer_cast<PLImageFile>(PLImageFile::fileClass().createWithPath(path));
    }
    static void run(const std::shared_ptr<PLImageFile>& file, qint64 queued)
    {
        if (!file) {
            ADD_FAILURE() << "no image node";
            return;
        }
        file->setStatus(queued);
        file->loadIfNeeded();
    }
};

TEST_F(ImageFileTest, ThumbnailsHaveALongerSideOf512)
{
    struct Case {
        QSize image, thumb;
    };
    // 512 / 4000 * 3000 gives 384. A smaller picture is enlarged: 100 x 50 becomes 512 x 256.
    // Without a width there is no proportion to keep, and the result is a default QSize, which is
    // -1 x -1 and not 0 x 0.
    const Case cases[] = {{{4000, 3000}, {512, 384}}, {{3000, 4000}, {384, 512}}, {{700, 700}, {512, 512}},
                          {{100, 50}, {512, 256}},    {{0, 10}, {}}};
    for (const Case& c : cases)
        EXPECT_EQ(PLImageFile::thumbnailSizeForImageSize(c.image), c.thumb) << c.image.width() << "x" << c.image.height();
}

TEST_F(ImageFileTest, KindAcceptsWhatQtReadsWithoutCase)
{
    const PLFileClass& c = PLImageFile::fileClass();
    EXPECT_TRUE(c.canInitWithPath("/p/SHOT.PNG"));
    EXPECT_TRUE(c.canInitWithPath("/p/shot.jpeg"));
    EXPECT_FALSE(c.canInitWithPath("/p/shot"));
    EXPECT_FALSE(c.canInitWithPath("/p/notes.txt"));
    EXPECT_EQ(c.mdSearchKindString, "(kMDItemContentType = \"public.image\"cd)");
}

TEST_F(ImageFileTest, LoadReadsTheHeaderAndMakesTheThumbnail)
{
    const QString path = fixtures.image("photo.png", 400, 300);
    ASSERT_FALSE(path.isEmpty());
    auto file = node(path);
    ASSERT_TRUE(file);
    int finished = 0;
    // The observer refers to the local counter, so it must be removed before the test returns;
    // until then use EXPECT and not ASSERT, which would leave early.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        PLFileDidFinishLoadNotification, file.get(), [&finished](const PLNotification&) { ++finished; });
    run(file, S::statusLoadQueued);
    EXPECT_EQ(file->status(), S::statusLoaded);
    EXPECT_EQ(file->size(), QSizeF(400, 300));
    EXPECT_EQ(file->fileDescription(), "Size: 400 x 300");
    EXPECT_TRUE(file->extendedFileDescription().startsWith("Resolution: 400 x 300\nFormat: "));
    EXPECT_EQ(file->image().size(), QSize(512, 384));
    EXPECT_FALSE(PLThumbnailCache::global().cachedThumbForPath(path).isNull());
    EXPECT_TRUE(file->imageRep().isNull());   // only the cache step decodes
    EXPECT_TRUE(PLWaitFor([&] { return finished == 1; }));
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ImageFileTest, TheCacheStepDecodesWithinTheLimitAndTheUnloadDropsIt)
{
    const QString path = fixtures.image("big.jpg", 3000, 2000, "JPEG");
    ASSERT_FALSE(path.isEmpty());
    UserDefaults::standardUserDefaults().setInteger(2, "FileMaxImageSizeMode");   // the GPU's limit
    Canvas::setMax2DTextureSize(1024);
    auto file = node(path);
    run(file, S::statusLoadAndCacheQueued);
    EXPECT_EQ(file->status(), S::statusCached);
    // 1024 / 3000 * 2000 is 682.67, and the fraction is cut off, not rounded. The size the node
    // reports then follows the decoded picture and no longer the header.
    EXPECT_EQ(file->imageRep().size(), QSize(1024, 682));
    EXPECT_EQ(file->size(), QSizeF(1024, 682));
    {
        auto g = file->writeGuard();
        file->unload();
    }
    EXPECT_EQ(file->status(), S::statusIdle);
    EXPECT_TRUE(file->imageRep().isNull());
}

TEST_F(ImageFileTest, TheLimitModesDecideTheLargerSide)
{
    const QString path = fixtures.image("wide.png", 800, 400);
    UserDefaults& d = UserDefaults::standardUserDefaults();
    struct Case {
        qint64 mode;
        int expectedWidth;
    };
    d.setInteger(300, "FileMaxImageSize");
    // The last case stays at 800 because a limit above the picture's own size does not enlarge it.
    const Case cases[] = {{0, 80}, {1, 300}, {5, 800}};   // the canvas (80 x 60 without one), the fixed size, the GPU
    for (const Case& c : cases) {
        d.setInteger(c.mode, "FileMaxImageSizeMode");
        EXPECT_EQ(PLImageFile::imageRepForPath(path).width(), c.expectedWidth) << c.mode;
    }
    d.removeObjectForKey("FileMaxImageSize");
}

TEST_F(ImageFileTest, AHugePictureIsTypedAndLoadedButNeverDecodedWhole)
{
    const QString path = fixtures.folder() + "/huge.png";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 900,000,000 pixels against a bound of 67,108,864. A PNG has no part in the shrinking that
    // JPEGs get, so even the request for 100 pixels below is refused.
    f.write(pngHeaderOnly(30000, 30000));
    f.close();
    ASSERT_EQ(QImageReader(path).size(), QSize(30000, 30000));
    ASSERT_TRUE(PLFile::classForFileAtPath(path));
    EXPECT_EQ(PLFile::classForFileAtPath(path)->type, PLFile::typeImage);

    PLLogCapture log;
    auto file = node(path);
    run(file, S::statusLoadAndCacheQueued);
    EXPECT_EQ(file->size(), QSizeF(30000, 30000));
    EXPECT_EQ(file->fileDescription(), "Size: 30000 x 30000");
    EXPECT_TRUE(log.has("too large to decode"));
    EXPECT_TRUE(file->imageRep().isNull());
    EXPECT_EQ(file->status(), S::statusLoaded);
    EXPECT_TRUE(PLImageFile::imageRepForPath(path, 100).isNull());
}

TEST_F(ImageFileTest, ABigJpegShrinksWhileItDecodes)
{
    const QString path = fixtures.image("photo6000.jpg", 6000, 4000, "JPEG");
    ASSERT_FALSE(path.isEmpty());
    const QImage rep = PLImageFile::imageRepForPath(path, 1920);
    // A null image is 0 x 0 and would pass the size check below.
    ASSERT_FALSE(rep.isNull());
    EXPECT_LE(std::max(rep.width(), rep.height()), 1920);
}

TEST_F(ImageFileTest, APreferenceChangeRefreshesOnlyCachedFiles)
{
    const QString path = fixtures.image("pref.png", 40, 30);
    struct Case {
        qint64 status;
        bool refreshed;
    };
    const Case cases[] = {{S::statusNew, false}, {S::statusLoaded, false}, {S::statusCached, true}};
    for (const Case& c : cases) {
        auto file = node(path);
        // Set by hand with no load behind it: the refresh is decided by the status, so no picture
        // needs decoding.
        file->setStatus(c.status);
        const quint64 before = file->refreshGeneration();
        NotificationCenter::defaultCenter().post(PLImageFilePrefsChangedNotification);
        EXPECT_EQ(file->refreshGeneration() != before, c.refreshed) << c.status;
        file->prepareToBeDeleted();
    }
}

TEST_F(ImageFileTest, AnUnreadablePictureHasNoBitmapAndStaysLoaded)
{
    const QString path = fixtures.folder() + "/broken.png";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x89PNG garbage");
    f.close();
    auto file = node(path);
    run(file, S::statusLoadAndCacheQueued);
    // The failed decode leaves the load's result standing, so the node ends as loaded and not as
    // cached.
    EXPECT_EQ(file->status(), S::statusLoaded);
    EXPECT_TRUE(file->imageRep().isNull());
    EXPECT_FALSE(file->hasIcon());
}

} // namespace
