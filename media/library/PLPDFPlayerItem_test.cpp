/*
 * Checks PLPDFPlayerItem through its public calls, against PDF files of known page count and size
 * and against files that hold no usable PDF. Each test writes its files through its own
 * PLMediaFixtures, makes the item with playerItemWithURL and reads back what it lists and renders.
 * Broken input is expected to give an item without pages, not a null item.
 */
#include "media/library/PLPDFPlayerItem.h"

#include "media/library/tests/PLMediaFixtures.h"
#include "platform/testing/PLLogCapture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(PDFPlayerItem, PagesLastAnEighthOfASecondEach)
{
    PLMediaFixtures fixtures;
    const QString path = fixtures.pdf("ten.pdf", 10, 612, 792);
    ASSERT_FALSE(path.isEmpty());
    auto item = PLPDFPlayerItem::playerItemWithURL(path);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->frameCount(), 10);
    // Ten pages of 75 units make 750 units, and 750 / 600 is 1.25 s.
    EXPECT_DOUBLE_EQ(item->durationSeconds(), 1.25);
    EXPECT_DOUBLE_EQ(item->fps(), 8.0);
    EXPECT_EQ(item->presentationSize(), QSizeF(612, 792));
    EXPECT_EQ(item->frameRanges()[3].start, 3 * 75);
    const QImage page = item->newImageForFrameIndex(9);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), QSize(612, 792));
    EXPECT_EQ(QColor(page.pixel(10, 10)), QColor(Qt::white));
    EXPECT_TRUE(item->newImageForFrameIndex(10).isNull());
}

TEST(PDFPlayerItem, AHugePageRendersWithinTheBound)
{
    PLMediaFixtures fixtures;
    // At 72 dpi this page would need 14400 x 14400 = 207,360,000 pixels, over the bound of
    // 67,108,864, so its picture must come out smaller.
    auto item = PLPDFPlayerItem::playerItemWithURL(fixtures.pdf("huge.pdf", 1, 14400, 14400));
    ASSERT_EQ(item->frameCount(), 1);
    const QImage page = item->newImageForFrameIndex(0);
    ASSERT_FALSE(page.isNull());
    EXPECT_LE(qint64(page.width()) * page.height(), PLPDFPlayerItem::kMaxPagePixels);
}

TEST(PDFPlayerItem, UnreadableDocumentsHaveNoPages)
{
    PLMediaFixtures fixtures;
    const QByteArray cases[] = {QByteArray(), QByteArray("%PDF-1.4\nnot really"), QByteArray(1000, 'x')};
    for (const QByteArray& bytes : cases) {
        const QString path = fixtures.folder() + "/bad.pdf";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closed before the item is made, so that the bytes have left QFile's buffer.
        f.close();
        PLLogCapture log;
        auto item = PLPDFPlayerItem::playerItemWithURL(path);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->frameCount(), 0);
        EXPECT_EQ(item->presentationSize(), QSizeF(1, 1));
        EXPECT_TRUE(item->newImageForFrameIndex(0).isNull());
    }
}

} // namespace
