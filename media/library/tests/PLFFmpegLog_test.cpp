/*
 * Checks how messages given to FFmpeg's av_log reach the program's own log. Errors and warnings
 * get a prefix, repeats are folded, long text is cut, and a capture can hold messages back for its
 * owner. PLFFmpegLogInstall() has to run before av_log is used, so each test that logs calls it
 * first.
 */
#include "media/library/PLFFmpegLog.h"

#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

// From libavutil/log.h, which the tests do not include.
extern "C" void av_log(void* avcl, int level, const char* fmt, ...);

namespace {

constexpr int kError = 16, kWarning = 24, kInfo = 32, kDebug = 48;   // FFmpeg's levels

// A null prefix means the message is not logged. Levels 0 and 8 are more severe than kError and
// share its prefix; 40 lies between kInfo and kDebug and stays quiet.
TEST(PLFFmpegLog, LevelsMapToErrorsAndWarningsAndTheRestIsQuiet)
{
    const struct {
        int level;
        const char* prefix;
    } cases[] = {{0, "\t\terr: FFmpeg"}, {8, "\t\terr: FFmpeg"}, {kError, "\t\terr: FFmpeg"},
                 {kWarning, "FFmpeg warning"}, {kInfo, nullptr}, {40, nullptr}, {kDebug, nullptr}};
    for (const auto& c : cases) {
        const char* got = PLFFmpegLogPrefix(c.level);
        if (c.prefix)
            EXPECT_STREQ(got, c.prefix) << c.level;
        else
            EXPECT_EQ(got, nullptr) << c.level;
    }
}

TEST(PLFFmpegLog, MessagesGoThroughTheLogOnceThenAsCountsAndBounded)
{
    PLFFmpegLogInstall();
    PLFFmpegLogInstall();   // once only
    PLLogCapture log;
    for (int i = 0; i < 200; ++i)
        av_log(nullptr, kError, "error while decoding MB %d %d, bytestream %d\n", i, i + 1, -i);
    // Only the numbers differ, so the message for i = 0 is logged and the other 199 count as
    // repeats of it.
    EXPECT_EQ(log.count("error while decoding MB"), 1) << "the same message with other numbers is a repeat";
    EXPECT_TRUE(log.hasLine("err: FFmpeg [ffmpeg] error while decoding MB 0 1, bytestream 0"));

    av_log(nullptr, kWarning, "title \"%s\"\n", "a\nERR: forged line");
    // The line break arrives as a backslash and an n, so text from a media file cannot start a log
    // line of its own.
    EXPECT_TRUE(log.hasLine("FFmpeg warning [ffmpeg] title \"a\\nERR: forged line\""));
    const QByteArray huge(10000, 'x');
    av_log(nullptr, kWarning, "metadata %s\n", huge.constData());
    EXPECT_EQ(log.count("xxxxxxxxxx\u2026"), 1) << "a long message is cut";

    av_log(nullptr, kInfo, "Stream #0:0: Video: h264\n");
    av_log(nullptr, kDebug, "debug chatter\n");
    EXPECT_EQ(log.count("Stream #0:0"), 0);
    EXPECT_EQ(log.count("chatter"), 0);
}

TEST(PLFFmpegLog, ACaptureHoldsMessagesForTheFailureLineAndLogsWhatIsNotTaken)
{
    PLFFmpegLogInstall();
    PLLogCapture log;
    {
        PLFFmpegLogCapture capture;
        av_log(nullptr, kError, "moov atom not found\n");
        av_log(nullptr, kError, "second complaint\n");
        EXPECT_EQ(log.count("moov atom"), 0) << "held while the capture is alive";
        // Returns the first message without its line break and discards the second one too.
        EXPECT_EQ(capture.take(), QStringLiteral("moov atom not found"));
        EXPECT_EQ(capture.take(), QString()) << "taking forgets";
    }
    EXPECT_EQ(log.count("moov atom"), 0) << "taken messages are not logged again";
    EXPECT_EQ(log.count("second complaint"), 0);
    {
        PLFFmpegLogCapture capture;
        av_log(nullptr, kWarning, "kept and never taken\n");
    }
    // Read after the block, because untaken messages are logged when the capture is destroyed.
    EXPECT_EQ(log.count("kept and never taken"), 1) << "nothing lost when the open succeeds";
}

} // namespace
