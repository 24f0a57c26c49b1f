#include "media/playback/avf/PLAVFKeyFrameIndex.h"

#include "AVFTestMovies.h"
#include "media/playback/avf/PLAVFDemuxer.h"

#include <gtest/gtest.h>

using namespace avftest;

// The key frames' times are their pictures' times, with B-frames too (whose packets the index
// holds by decode time, two frames earlier here): a key frame is neither reported early nor
// skipped by a question for a time just before it.
TEST(PLAVFKeyFrameIndex, KeyFramesAreAtTheirPicturesTimes)
{
    for (const int bFrames : {0, 2}) {
        SCOPED_TRACE(testing::Message() << bFrames << " B-frames");
        const QString path = movieDir().filePath(QStringLiteral("keys-bf%1.mp4").arg(bFrames));
        ASSERT_TRUE(runFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30", "-frames:v", "120", "-c:v",
                               "libx264", "-g", "30", "-keyint_min", "30", "-sc_threshold", "0", "-bf",
                               QString::number(bFrames), "-pix_fmt", "yuv420p", path}));
        QString message;
        auto demux = PLAVFDemuxer::open(path, 0, 10, &message);
        ASSERT_TRUE(demux) << message.toStdString();
        const PLAVFKeyFrameIndex keys(demux->stream, demux->frameDuration);
        EXPECT_NEAR(keys.decodeDelay(), bFrames / 30.0, 1e-6);
        const struct {
            double at, before, after;
        } cases[] = {{0.0, 0.0, 1.0}, {1.99, 1.0, 2.0}, {2.0, 2.0, 3.0}, {2.01, 2.0, 3.0}, {2.97, 2.0, 3.0}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "at " << c.at);
            EXPECT_NEAR(keys.atOrBefore(c.at), c.before, 1e-6);
            EXPECT_NEAR(keys.after(c.at + 1e-4), c.after, 1e-6);
        }
    }
}
