/*
 * Checks the GIF, PDF and Quartz Composer kinds from matching a path or metadata item through
 * loading, caching and unloading. Most tests write a small file into a fixture folder, queue it by
 * setting a status, run the load and then compare status, descriptions, size and icon. The
 * thumbnail cache and the composition warning setting are shared by the whole process, so tests
 * that depend on their content set them first. Log captures must exist before the load whose
 * messages they look for.
 */
#include "media/library/PLGIFFile.h"
#include "media/library/PLPDFFile.h"
#include "media/library/PLQCFile.h"

#include "media/library/PLMediaKindSupport.h"
#include "media/library/PLMediaLoadOperation.h"
#include "media/library/PLThumbnailCache.h"
#include "media/library/tests/PLLoadedFile.h"
#include "media/library/tests/PLMediaFixtures.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/metadata/PLMetadataItem.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/models/CIQCWarning.h"

#include <QFile>
#include <gtest/gtest.h>

#include <atomic>

namespace {

using S = PLFile::Status;

// The record holds a path and no content type, so the kind check has only the extension to go by.
std::shared_ptr<PLMetadataItem> itemWithoutType(const QString& path)
{
    return PLMetadataItem::createWithRecord({{"kMDItemPath", path}});
}

// huge.gif in the fixtures' folder: one 1 x 1 frame on a 30000 x 30000 screen (0x7530 each way);
// empty when it could not be written.
QString hugeGif(PLMediaFixtures& fixtures)
{
    const QString path = fixtures.folder() + "/huge.gif";
    // The length is passed because the data contains zero bytes, at which a plain C string would
    // end. The two parts have 19 and 16 bytes, so 35 must be written for the path to be returned.
    QByteArray bytes("GIF89a\x30\x75\x30\x75\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
    bytes += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 16);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

// The path check ignores case, while the check of an item without a type compares the extension as
// listed. For compositions such an item is refused even with the lower-case ending.
TEST(StaticMediaKinds, ExtensionsAndItems)
{
    EXPECT_TRUE(PLGIFFile::fileClass().canInitWithPath("/g/clip.Gif"));
    EXPECT_FALSE(PLGIFFile::fileClass().canInitWithMetadataItem(*itemWithoutType("/g/clip.Gif")));
    EXPECT_TRUE(PLGIFFile::fileClass().canInitWithMetadataItem(*itemWithoutType("/g/clip.GIF")));
    EXPECT_TRUE(PLPDFFile::fileClass().canInitWithPath("/d/doc.PDF"));
    EXPECT_FALSE(PLPDFFile::fileClass().canInitWithMetadataItem(*itemWithoutType("/d/doc.PDF")));
    EXPECT_TRUE(PLQCFile::fileClass().canInitWithPath("/q/comp.Qtz"));
    EXPECT_FALSE(PLQCFile::fileClass().canInitWithMetadataItem(*itemWithoutType("/q/comp.qtz")));
    EXPECT_EQ(PLGIFFile::fileClass().mdSearchKindString, "(kMDItemContentType = \"com.compuserve.gif\"cd)");
    EXPECT_EQ(PLPDFFile::fileClass().mdSearchKindString, "(kMDItemContentType = \"com.adobe.pdf\"cd)");
}

TEST(StaticMediaKinds, AGifLoadsItsFramesDescriptionsAndIcon)
{
    PLMediaFixtures fixtures;
    const QString path = fixtures.gif(5);
    ASSERT_FALSE(path.isEmpty()) << fixtures.lastError().toStdString();
    int finished = 0;
    auto file = std::dynamic_pointer_cast<PLGIFFile>(PLGIFFile::fileClass().createWithPath(path));
    // Registered before the load, so the notification cannot be missed, and limited to this file
    // as sender.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        PLFileDidFinishLoadNotification, file.get(), [&finished](const PLNotification&) { ++finished; });
    // The queued status tells loadIfNeeded() what to do: this one asks for the load and then the
    // cache step. Both have run when the call returns, as the next check relies on it.
    file->setStatus(S::statusLoadAndCacheQueued);
    file->loadIfNeeded();
    EXPECT_EQ(file->status(), S::statusCached);
    ASSERT_TRUE(file->gifPlayerItem());
    // Five frames at ten per second last 5 / 10 = 0.5 seconds.
    EXPECT_NEAR(file->durationInSeconds(), 0.5, 1e-9);
    EXPECT_NEAR(file->fps(), 10.0, 1e-9);
    EXPECT_EQ(file->size(), QSizeF(64, 48));
    EXPECT_EQ(file->sizingMode(), -1);
    EXPECT_EQ(file->fileDescription(), "Size: 64 x 48");
    EXPECT_EQ(file->extendedFileDescription(),
              "Duration: 0.500000 seconds\nResolution: 64 x 48\nFPS: 10.00\nFormat: GIF");
    EXPECT_TRUE(file->hasIcon());
    EXPECT_FALSE(PLThumbnailCache::global().cachedThumbForPath(path).isNull());
    // The notification may arrive after the load has returned, so the count is waited for rather
    // than read at once.
    EXPECT_TRUE(PLWaitFor([&] { return finished == 1; }));
    NotificationCenter::defaultCenter().removeObserver(token);

    {
        // unload() is called with the file's write guard held. The inner scope releases it before
        // the checks below read the file again.
        auto g = file->writeGuard();
        file->unload();
    }
    EXPECT_FALSE(file->gifPlayerItem());
    EXPECT_EQ(file->status(), S::statusIdle);
}

TEST(StaticMediaKinds, ACachedGifThumbnailReplacesAnIconButAPreviewDoesNot)
{
    PLMediaFixtures fixtures;
    const QString path = fixtures.gif(3);
    ASSERT_FALSE(path.isEmpty());
    // The three possible icons differ in size, so the size alone tells which one won: 10 x 10 for
    // this one, 20 x 15 for the cached one, and the clip's own proportions for a fresh preview.
    QImage mine(10, 10, QImage::Format_RGB32);
    mine.fill(Qt::magenta);

    // No cached thumbnail: the icon it has stays.
    PLThumbnailCache::global().clearThumbnailCache();
    auto first = std::dynamic_pointer_cast<PLGIFFile>(PLGIFFile::fileClass().createWithPath(path));
    first->setIcon(mine);
    first->setStatus(S::statusLoadQueued);
    first->loadIfNeeded();
    EXPECT_EQ(first->image().size(), QSize(10, 10));

    // A cached thumbnail wins over it.
    QImage cached(20, 15, QImage::Format_RGB32);
    cached.fill(Qt::green);
    PLThumbnailCache::global().cacheThumb(cached, path);
    // The first load left the file loaded. It has to be queued again for loadIfNeeded() to run the
    // load a second time.
    first->setStatus(S::statusLoadQueued);
    first->loadIfNeeded();
    EXPECT_EQ(first->image().size(), QSize(20, 15));
}

TEST(StaticMediaKinds, AGifWithoutFramesLoadsButDoesNotCache)
{
    PLMediaFixtures fixtures;
    const QString path = fixtures.folder() + "/broken.gif";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts like a GIF but holds no frame, so the load gets no usable item. Closing the file
    // flushes the bytes before the load reads them.
    f.write("GIF89a nothing");
    f.close();
    PLLogCapture log;
    auto file = loadedFile<PLGIFFile>(path, S::statusLoadAndCacheQueued);
    // Caching was asked for too, but the cache step answers false without an item, so the status
    // stops at loaded.
    EXPECT_EQ(file->status(), S::statusLoaded);
    EXPECT_FALSE(file->gifPlayerItem());
    EXPECT_TRUE(file->extendedFileDescription().isEmpty());
    EXPECT_TRUE(log.has("couldn't read the frames"));
}

TEST(StaticMediaKinds, AGifTooLargeToDecodeIsMissingWithTheReason)
{
    PLMediaFixtures fixtures;
    const QString path = hugeGif(fixtures);
    ASSERT_FALSE(path.isEmpty());
    PLLogCapture log;
    // The refusal must win whether or not caching was asked for. Each round makes its own node, so
    // no state carries over from the first.
    for (const qint64 asked : {qint64(S::statusLoadQueued), qint64(S::statusLoadAndCacheQueued)}) {
        SCOPED_TRACE(asked);
        auto file = loadedFile<PLGIFFile>(path, asked);
        EXPECT_EQ(file->status(), S::statusMissing);
        EXPECT_EQ(file->errorDescription(), "GIF too large (30000 x 30000)");
        EXPECT_EQ(file->size(), QSizeF(0, 0));
        EXPECT_TRUE(file->extendedFileDescription().isEmpty());
        {
            auto g = file->writeGuard();
            file->unload();
        }
        // Null and not merely empty: unload() puts back the state of a file that never failed.
        EXPECT_TRUE(file->errorDescription().isNull());
    }
    EXPECT_TRUE(log.has("GIF too large (30000 x 30000)"));
    // A GIF that decodes has no reason.
    EXPECT_TRUE(loadedFile<PLGIFFile>(fixtures.gif(2), S::statusLoadQueued)->errorDescription().isNull());
}

// Its delegates hear of the refusal once: one that asks for the node again on each change (as a
// clip does) meets the same reason and is not told again, so the loads end.
TEST(StaticMediaKinds, ARefusedGifTellsItsDelegatesOnce)
{
    PLMediaFixtures fixtures;
    const QString path = hugeGif(fixtures);
    ASSERT_FALSE(path.isEmpty());
    // Answers every change by asking for the node again. If each refused load counted as a change,
    // load and notification would feed each other without end.
    struct AsksAgain : PLFileDelegateProtocol {
        std::atomic<int> changed{0};
        qint64 statusForFile(PLFile*) override { return PLFile::statusLoaded; }
        void fileDidChange(PLFile* file) override
        {
            ++changed;
            file->updateStatus();   // the file is there: the node is asked for again
        }
    };
    auto file = std::dynamic_pointer_cast<PLGIFFile>(PLGIFFile::fileClass().createWithPath(path));
    ASSERT_TRUE(file);
    auto d = std::make_shared<AsksAgain>();
    file->addDelegate(d, false);
    PLLogCapture log;
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        file->setStatus(S::statusLoadQueued);
        // Runs the operation directly on this thread, so the load has ended before the checks
        // below.
        PLMediaLoadOperation::create(file)->main();
        EXPECT_EQ(file->errorDescription(), "GIF too large (30000 x 30000)");
        // Still 1 after the second and third load. The load does not clear the old reason at its
        // start, so the same refusal changes nothing that would be reported.
        EXPECT_EQ(d->changed.load(), 1);
    }
    file->removeDelegate(d.get());
}

TEST(StaticMediaKinds, APdfPlaysItsPagesAndShowsItsFirstPage)
{
    PLMediaFixtures fixtures;
    const QString path = fixtures.pdf("ten.pdf", 10, 612, 792);
    auto file = loadedFile<PLPDFFile>(path, S::statusLoadAndCacheQueued);
    EXPECT_EQ(file->status(), S::statusCached);
    // Ten pages at eight per second last 10 / 8 = 1.25 seconds.
    EXPECT_DOUBLE_EQ(file->durationInSeconds(), 1.25);
    EXPECT_DOUBLE_EQ(file->fps(), 8.0);
    EXPECT_EQ(file->size(), QSizeF(612, 792));
    EXPECT_TRUE(file->extendedFileDescription().isEmpty());
    // The longer side, 792, is brought to 512, and 612 * 512 / 792, about 395.6, is rounded to
    // 396.
    EXPECT_EQ(file->image().size(), QSize(396, 512));
    EXPECT_FALSE(PLThumbnailCache::global().cachedThumbForPath(path).isNull());

    // Without pages: loaded, no icon (logged), and the cache step still says yes.
    const QString bad = fixtures.folder() + "/bad.pdf";
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4 broken");
    f.close();
    PLLogCapture log;
    auto broken = loadedFile<PLPDFFile>(bad, S::statusLoadAndCacheQueued);
    EXPECT_TRUE(log.has("quicklook icon failed"));
    EXPECT_FALSE(broken->pdfPlayerItem());
    // Cached although it has no item, because the PDF cache step fails only for a deleted file.
    EXPECT_EQ(broken->status(), S::statusCached);
}

// The warning type is a process-wide setting. It is put to 2, the disabled state, before and after
// each test, so that no test sees what another one chose.
class QCFileTest : public ::testing::Test {
protected:
    void SetUp() override { CIQCWarning::setWarningType(2); }
    void TearDown() override { CIQCWarning::setWarningType(2); }
    // Writes the composition as a binary property list into the fixture folder and returns its
    // path. Its description and category are the texts the load is later expected to show.
    QString composition()
    {
        const QString path = fixtures.folder() + "/comp.qtz";
        PLPropertyList::writeFile(path, QVariantMap{{"description", "Swirls"}, {"category", "Generator"}, {"rootPatch", QVariantMap{}}},
                                  PLPropertyListFormat::Binary);
        return path;
    }
    PLMediaFixtures fixtures;
};

TEST_F(QCFileTest, DisabledByDefaultCompositionsAreMissingAndDoNotLoad)
{
    const QString path = composition();
    auto file = std::dynamic_pointer_cast<PLQCFile>(PLQCFile::fileClass().createWithPath(path));
    ASSERT_TRUE(file);
    // Missing right after creation, before any load. Asking again with updateStatus() does not
    // change that, although the file is on disk.
    EXPECT_EQ(file->status(), S::statusMissing);
    file->updateStatus();
    EXPECT_EQ(file->status(), S::statusMissing);
    EXPECT_TRUE(file->showWarning());
    EXPECT_EQ(file->errorDescription(), "Quartz Composer is disabled. See Mirx Preferences: Rendering.");
    int finished = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        PLFileDidFinishLoadNotification, file.get(), [&finished](const PLNotification&) { ++finished; });
    // Called directly, past the status checks, to show that the load method itself refuses: no
    // description is filled in and no notification is sent.
    file->threadedLoadMethod();
    EXPECT_TRUE(file->extendedFileDescription().isEmpty());
    // The condition is never true, so this waits the full 50 ms and gives a stray notification
    // time to arrive before the count is checked.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(finished, 0);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(QCFileTest, WithAWarningCompositionsLoadTheirDescription)
{
    // Set before the file is created, because a file made while compositions are disabled starts
    // out missing. Type 1 lets it load but still asks for the warning.
    CIQCWarning::setWarningType(1);
    auto file = loadedFile<PLQCFile>(composition());
    EXPECT_EQ(file->status(), S::statusLoaded);
    EXPECT_TRUE(file->showWarning());
    EXPECT_EQ(file->fileDescription(), "Swirls");
    EXPECT_EQ(file->extendedFileDescription(), "Description: Swirls\nCategory: Generator\nFormat: Quartz Composer\n");
    EXPECT_EQ(file->displaySizeMode(), 0);
    // Changed on a file that is already loaded: showWarning() follows the current setting, not the
    // one in force at the load.
    CIQCWarning::setWarningType(0);
    EXPECT_FALSE(file->showWarning());
    EXPECT_TRUE(file->errorDescription().isNull());
}

} // namespace
