// A take through the recorder's models as the plugin wires them: frames into the ring on a
// "render" thread, the frame step keeping or thinning them into the writer, the writer reading
// them back into an exporter, and the take's counts at the end. Every frame the tap made must be
// thinned, in the file, or counted lost.
#include "io/video-out/models/VCFrameRing.h"
#include "io/video-out/models/VCMovieWriter.h"
#include "io/video-out/models/VCTakeCounter.h"

#include "platform/export/PLAVFExporter.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLWaitFor.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

void PrintTo(const VCTakeCounts& c, std::ostream* os)
{
    *os << "made " << c.made << ", thinned " << c.thinned << ", written " << c.written << ", ring full " << c.refused
        << ", read-back " << c.failed << ", encoder " << c.encoderDropped;
}

namespace {

constexpr int W = 64, H = 48;

long framesInFile(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                        "stream=nb_read_frames", "-of", "csv=p=0", path});
    if (!p.waitForFinished(60000))
        return -1;
    bool ok = false;
    const long n = QString::fromLatin1(p.readAllStandardOutput()).trimmed().toLong(&ok);
    return ok ? n : -1;
}

// The exporter the writer appends to: started on a file, not started (it has no pixel buffer to
// give), or gone before the frames reach the writer.
enum class Exporter { Writing, NotStarted, Gone };

struct Case {
    const char* name;
    int frames;
    bool holdStep;      // the step waits until every frame was offered: the ring fills
    int thinEvery;      // every n-th frame left out by the rate (0: none)
    bool sameTime;      // every frame at the same time: the encoder takes the first only
    Exporter exporter;
    VCTakeCounts want;  // made, thinned, written, refused, failed, encoderDropped
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class VCFrameRoad : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(VCFrameRoad, EveryFrameTheTapMadeIsThinnedWrittenOrCountedLost)
{
    REQUIRE_GPU();
    const Case& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.mov"));

    auto exporter = std::make_shared<PLAVFExporter>();
    if (c.exporter == Exporter::Writing) {
        const QVariantMap video{{QStringLiteral("AVVideoCodecKey"), QString::fromLatin1(PLAVFCodec::kJPEG)},
                                {QStringLiteral("AVVideoWidthKey"), W},
                                {QStringLiteral("AVVideoHeightKey"), H},
                                {QStringLiteral("fps"), 0}};
        ASSERT_TRUE(exporter->startExportingToFile(path, {}, video));
    }
    std::weak_ptr<PLAVFExporter> target = exporter;
    if (c.exporter == Exporter::Gone)
        exporter.reset();

    VCTakeCounter counter;
    VCMovieWriter writer(counter);
    std::mutex m;
    std::condition_variable cv;
    bool release = !c.holdStep;
    std::atomic<int> entered{0};
    int seen = 0;   // the step's own
    VCFrameRing ring(counter, [&](VCFrameRing::Arrival& a) {
        entered.fetch_add(1);
        {
            std::unique_lock l(m);
            cv.wait(l, [&] { return release; });
        }
        const int i = seen++;
        if (c.thinEvery > 0 && i % c.thinEvery == c.thinEvery - 1) {
            counter.frameThinned();
            return;
        }
        counter.frameKept();
        writer.write(target, a.frame, c.sameTime ? 0 : qint64(i) * 100, 3000);
    });

    counter.begin();
    const auto frame = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(W, H, Qt::red));
    ASSERT_TRUE(frame);
    std::thread render([&] {
        for (int i = 0; i < c.frames; ++i) {
            // A paced tap leaves the step room; a held one fills the ring.
            if (!c.holdStep)
                PLWaitFor([&] { return ring.waiting() < VCFrameRing::kSlots / 2; }, std::chrono::seconds(5));
            ring.take(frame, i);
            // A held step has the first frame in hand before the others come: the ring's slots
            // are then all the room there is.
            if (i == 0 && c.holdStep)
                PLWaitFor([&] { return entered.load() == 1; }, std::chrono::seconds(5));
        }
    });
    render.join();
    {
        std::lock_guard l(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(PLWaitFor([&] { return ring.waiting() == 0; }, std::chrono::seconds(10)));
    writer.drain();
    counter.end();
    if (const auto e = target.lock()) {
        e->stopExporting();
        e->waitUntilFinished();
        counter.setEncoder(long(e->framesWritten()), long(e->framesDropped()));
    }

    const VCTakeCounts got = counter.counts();
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(got.made, got.thinned + got.written + got.lost()) << c.name;
    if (c.exporter == Exporter::Writing)
        EXPECT_EQ(framesInFile(path), got.written) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Takes, VCFrameRoad,
    ::testing::Values(
        //    name                 frames hold  thin same  exporter              made thin wrote ring  read enc
        Case{"every frame kept", 12, false, 0, false, Exporter::Writing, {12, 0, 12, 0, 0, 0}},
        Case{"thinned by the rate", 12, false, 2, false, Exporter::Writing, {12, 6, 6, 0, 0, 0}},
        // One frame in the held step, the ring's slots full behind it, the rest refused.
        Case{"a full ring", 20, true, 0, false, Exporter::Writing,
             {20, 0, 1 + long(VCFrameRing::kSlots), 19 - long(VCFrameRing::kSlots), 0, 0}},
        Case{"the encoder refuses repeated times", 6, false, 0, true, Exporter::Writing, {6, 0, 1, 0, 0, 5}},
        Case{"no pixel buffer to read back into", 5, false, 0, false, Exporter::NotStarted, {5, 0, 0, 0, 5, 0}},
        Case{"the exporter gone before the writer", 5, false, 0, false, Exporter::Gone, {5, 0, 0, 0, 5, 0}}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string n;
        for (const char* p = info.param.name; *p; ++p)
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

TEST(VCFrameRing, AFullRingOutsideATakeCountsForNoTake)
{
    // Frames come between takes too (a tap's first frames, stragglers after a stop): a ring they
    // fill refuses them, but no take lost them.
    VCTakeCounter counter;
    std::atomic<bool> go{false};
    std::atomic<int> handled{0};
    VCFrameRing ring(counter, [&](VCFrameRing::Arrival&) {
        while (!go.load())
            std::this_thread::yield();
        handled.fetch_add(1);
    });
    const auto image = std::make_shared<PLMTLTextureImage>(nullptr);
    const int offered = int(VCFrameRing::kSlots) * 2 + 2;
    for (int i = 0; i < offered; ++i)
        ring.take(image, i);
    EXPECT_GE(ring.refused(), long(VCFrameRing::kSlots));
    EXPECT_EQ(counter.counts(), VCTakeCounts{});
    counter.begin();
    const long before = ring.refused();
    ring.take(image, offered);   // still full: the take's loss
    EXPECT_EQ(ring.refused(), before + 1);
    EXPECT_EQ(counter.counts().refused, 1);
    EXPECT_EQ(counter.counts().made, 1);
    counter.end();
    go = true;
    ASSERT_TRUE(PLWaitFor([&] { return ring.waiting() == 0; }, std::chrono::seconds(5)));
}
