/*
 * Checks the timing table, picture size and frame decoding of GIF items. Most cases build tiny
 * files with gifBytes, store them through the fixture's write and open them with
 * playerItemWithURL, so reading, scanning and timing run together. One test calls scanGIF
 * directly, and one takes its file from the shared fixtures.
 */
#include "media/library/PLGIFPlayerItem.h"

#include "media/library/tests/PLMediaFixtures.h"
#include "platform/testing/PLLogCapture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A GIF of 1 x 1 frames on a `w` x `h` screen; each delay is a graphic control block's
// hundredths of a second, or -1 for a frame without one.
QByteArray gifBytes(const QList<int>& delays, int w = 4, int h = 3)
{
    QByteArray b = "GIF89a";
    b += char(w & 0xff);
    b += char(w >> 8);
    b += char(h & 0xff);
    b += char(h >> 8);
    b += char(0x80);   // a global table of two colours
    b += char(0);
    b += char(0);
    // The length is passed explicitly because these bytes contain zeros, at which a plain literal
    // would end.
    b += QByteArray("\x00\x00\x00\xff\xff\xff", 6);
    for (int d : delays) {
        if (d >= 0) {
            // With the delay this makes eight bytes: introducer, label, size 4, flags, delay low
            // and high byte, transparent index, terminator.
            b += QByteArray("\x21\xf9\x04\x00", 4);
            b += char(d & 0xff);
            b += char(d >> 8);
            b += QByteArray("\x00\x00", 2);
        }
        b += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        b += QByteArray("\x02\x02\x44\x01\x00", 5);
    }
    b += char(0x3b);
    return b;
}

class GIFPlayerItemTest : public ::testing::Test {
protected:
    PLMediaFixtures fixtures;
    // The QFile closes as write returns, so the bytes are flushed before an item opens the path.
    // Writing the same name again replaces the old contents, which lets the loops reuse one name.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = fixtures.folder() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(GIFPlayerItemTest, FrameTimesFollowTheDelayRules)
{
    struct Case {
        const char* name;
        QList<int> delays;
        QList<qint64> starts;   // units of 1/600 s
        qint64 duration;
    };
    // In the first row the delays become 12, 60 and 60 units, so the frames start at 0, 12 and 72
    // and end at 132. In the third, the opening frame gets 60 units and 3 hundredths add 18,
    // giving 78.
    const Case cases[] = {
        {"declared 0.02, 0.1 and 0 s", {2, 10, 0}, {0, 12, 72}, 132},
        {"no block takes the previous delay", {5, -1, -1}, {0, 30, 60}, 90},
        {"no block on the first frame is 0.1 s", {-1, 3}, {0, 60}, 78},
        {"one frame", {4}, {0}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = PLGIFPlayerItem::playerItemWithURL(write("t.gif", gifBytes(c.delays)));
        ASSERT_TRUE(item);
        const auto ranges = item->frameRanges();
        ASSERT_EQ(ranges.size(), c.starts.size());
        for (int i = 0; i < ranges.size(); ++i)
            EXPECT_EQ(ranges[i].start, c.starts[i]) << i;
        EXPECT_EQ(item->durationUnits(), c.duration);
        EXPECT_DOUBLE_EQ(item->fps(), double(c.starts.size()) / (double(c.duration) / 600));
        EXPECT_EQ(item->presentationSize(), QSizeF(4, 3));
    }
}

TEST_F(GIFPlayerItemTest, ACutOffFileKeepsTheWholeFrames)
{
    QByteArray bytes = gifBytes({5, 5, 5});
    // Removes the trailer, the last terminator and two data bytes. The sub-block then claims two
    // bytes that are not there, so the scan drops the third frame.
    bytes.chop(4);   // into the last frame's data
    auto item = PLGIFPlayerItem::playerItemWithURL(write("cut.gif", bytes));
    EXPECT_EQ(item->frameCount(), 2);
}

TEST_F(GIFPlayerItemTest, NotAGifGivesNoFramesAndKeepsTheDefaults)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The empty file never reaches the scan, the text is long enough but has the wrong signature,
    // and the last ends after 8 of the 13 header bytes.
    const Case cases[] = {{"empty", {}}, {"text", "GIF is a nice format"}, {"header only", QByteArray("GIF89a\x04\x00", 8)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PLLogCapture log;
        auto item = PLGIFPlayerItem::playerItemWithURL(write("bad.gif", c.bytes));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->frameCount(), 0);
        EXPECT_EQ(item->presentationSize(), QSizeF(1, 1));
        EXPECT_DOUBLE_EQ(item->fps(), 8.0);
        EXPECT_TRUE(item->newImageForFrameIndex(0).isNull());
    }
    EXPECT_FALSE(PLGIFPlayerItem::playerItemWithURL(QString()));
}

TEST_F(GIFPlayerItemTest, ScanningStopsAtTheFrameBound)
{
    QList<int> many(50, 1);
    EXPECT_EQ(PLGIFPlayerItem::scanGIF(gifBytes(many), 10).delays.size(), 10);
}

TEST_F(GIFPlayerItemTest, AFileMadeByFFmpegDecodesItsFrames)
{
    const QString path = fixtures.gif(5);
    ASSERT_FALSE(path.isEmpty()) << fixtures.lastError().toStdString();
    auto item = PLGIFPlayerItem::playerItemWithURL(path);
    ASSERT_EQ(item->frameCount(), 5);
    EXPECT_EQ(item->presentationSize(), QSizeF(64, 48));
    EXPECT_NEAR(item->durationSeconds(), 0.5, 0.001);
    EXPECT_NEAR(item->fps(), 10.0, 0.001);
    EXPECT_EQ(item->frameStartTimesSeconds().value(4), 0.4);
    const QImage last = item->newImageForFrameIndex(4);
    ASSERT_FALSE(last.isNull());
    EXPECT_EQ(last.size(), QSize(64, 48));
    EXPECT_TRUE(item->newImageForFrameIndex(5).isNull());
    EXPECT_TRUE(item->newImageForFrameIndex(-1).isNull());
}

TEST_F(GIFPlayerItemTest, AHugeScreenIsListedButNotDecoded)
{
    // 65535 x 65535 is 4,294,836,225 pixels, past the limit of 67,108,864. The frame itself is 1 x
    // 1, so it is the screen size that rules out decoding.
    auto item = PLGIFPlayerItem::playerItemWithURL(write("huge.gif", gifBytes({5}, 65535, 65535)));
    ASSERT_EQ(item->frameCount(), 1);
    EXPECT_EQ(item->presentationSize(), QSizeF(65535, 65535));
    EXPECT_TRUE(item->newImageForFrameIndex(0).isNull());
}

} // namespace
