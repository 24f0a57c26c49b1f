// More 1080p layers than the cores decode, played in real time and pulled at each 60 Hz refresh
// as the display does: every layer goes on showing frames, each a fair share of the others',
// and each frame handed out is the one its time says; on a quiet machine and on a busy one.
#include "media/playback/avf/PLAVFDecodeBudget.h"
#include "media/playback/avf/PLAVFNativeVideoOutput.h"
#include "media/playback/avf/PLAVFPlayerItem.h"

#include "AVFTestMovies.h"
#include "platform/basics/PLTime.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

using namespace avftest;

namespace {

constexpr int kW = 1920, kH = 1080, kMovieFrames = 240;
// Each of the ten bars across the top is 192 x 192 pixels, white where its bit of the frame number is set.
constexpr int kBar = 192, kBits = 10;

// Grain over the whole picture, so that each frame costs what a real 1080p frame does to decode.
QString overloadMovie()
{
    static QString path;
    static std::once_flag once;
    std::call_once(once, [] {
        const QString out = movieDir().filePath("overload-1080p.mp4");
        const QString bits = QStringLiteral("255*mod(floor(N/pow(2,floor(X/16))),2)");
        const QString bars = QStringLiteral("color=black:size=160x16:rate=30,format=rgb24,geq=r='%1':g='%1':b='%1'").arg(bits);
        if (runFFmpeg({"-f", "lavfi", "-i", QStringLiteral("color=gray:s=%1x%2:r=30,noise=alls=25:allf=t").arg(kW).arg(kH),
                       "-f", "lavfi", "-i", bars, "-filter_complex",
                       QStringLiteral("[1]scale=%1:%2:flags=neighbor[bars];[0][bars]overlay=0:0:shortest=1")
                           .arg(kBar * kBits)
                           .arg(kBar),
                       "-frames:v", QString::number(kMovieFrames), "-c:v", "libx264", "-preset", "ultrafast", "-crf",
                       "32", "-g", "30", "-pix_fmt", "yuv420p", out}))
            path = out;
    });
    return path;
}

int counterOf(const std::shared_ptr<PLMTLTextureImage>& image)
{
    if (!image || image->width() != kW || image->height() < kBar)
        return -1;
    std::vector<unsigned char> px(size_t(kW) * 4);
    if (!image->texture()->getBytes(px.data(), kW * 4, QRect(0, kBar / 2, kW, 1)))
        return -2;
    int n = 0;
    for (int b = 0; b < kBits; ++b)
        if (px[size_t(b * kBar + kBar / 2) * 4 + 1] > 127)
            n |= 1 << b;
    return n;
}

// The process's decoding runs on a few cores for the test, so that it is overloaded on any
// machine and leaves the others to the rest of the suite.
struct FewCores {
    cpu_set_t before{};
    bool kept = false;
    explicit FewCores(int count)
    {
        if (sched_getaffinity(0, sizeof before, &before) != 0)
            return;
        cpu_set_t few;
        CPU_ZERO(&few);
        for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < count; ++c)
            if (CPU_ISSET(c, &before)) {
                CPU_SET(c, &few);
                ++taken;
            }
        kept = sched_setaffinity(0, sizeof few, &few) == 0;
    }
    ~FewCores()
    {
        if (kept)
            sched_setaffinity(0, sizeof before, &before);
    }
};

// Threads that keep the process's cores busy, as other programs do on a busy machine.
struct Spinners {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    explicit Spinners(int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this] {
                while (!stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~Spinners()
    {
        stop = true;
        for (std::thread& t : threads)
            t.join();
    }
};

void playPastTheCores(int spinners)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(overloadMovie().isEmpty()) << "the ffmpeg tool could not make the movie";
    // The decode threads upload from their own GL contexts: spare surfaces for them, as the
    // display's event loop would make.
    gpu()->reserveSurfaces(20);
    PLLogCapture log;
    const bool wasOver = PLAVFDecodeBudget::over();
    constexpr int kLayers = 14;
    {
        const FewCores few(3);   // the threads made from here on run there
        const Spinners busy(spinners);
        struct Layer {
            std::shared_ptr<PLAVFPlayerItem> item;
            std::shared_ptr<PLAVFNativeVideoOutput> output = std::make_shared<PLAVFNativeVideoOutput>();
            std::set<double> shown;
            std::shared_ptr<PLMTLTextureImage> last;
            double lastPts = -1;
        };
        std::vector<Layer> layers(kLayers);
        for (Layer& l : layers) {
            QString message;
            l.item = PLAVFPlayerItem::create(overloadMovie(), 0, &message);
            ASSERT_TRUE(l.item && l.item->start(l.output, &message)) << message.toStdString();
            l.output->attachToPlayerItem(l.item);
        }
        // One after another, as layers start in a show.
        for (Layer& l : layers) {
            l.item->setRate(1, 0, PLHostTimeSecondsNow());
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (auto next = std::chrono::steady_clock::now(); next < until; next += std::chrono::microseconds(16667)) {
            std::this_thread::sleep_until(next);
            const double host = PLHostTimeSecondsNow() + 1 / 60.0;   // for the refresh ahead
            for (Layer& l : layers)
                if (auto frame = l.output->videoFrameForItemTime(l.output->itemTimeForHostTime(host))) {
                    l.shown.insert(frame->time());
                    l.last = frame;
                    l.lastPts = frame->time();
                }
        }
        size_t fewest = SIZE_MAX, most = 0;
        for (int i = 0; i < kLayers; ++i) {
            const Layer& l = layers[size_t(i)];
            fewest = std::min(fewest, l.shown.size());
            most = std::max(most, l.shown.size());
            if (l.last) {
                EXPECT_EQ(counterOf(l.last), int(std::lround(l.lastPts * 30))) << "layer " << i << "'s last frame";
            }
        }
        std::vector<size_t> counts;
        for (const Layer& l : layers)
            counts.push_back(l.shown.size());
        SCOPED_TRACE(testing::PrintToString(counts) + " frames a layer in 5 s");
        EXPECT_GE(fewest, 8u) << "every layer goes on showing frames";
        EXPECT_LE(most, fewest * 3) << "each layer gets a fair share";
        size_t total = 0;
        for (size_t c : counts)
            total += c;
        EXPECT_GE(fewest * 2 * kLayers, total) << "no layer below half the mean";
        EXPECT_LT(fewest, size_t(5 * 30 * 0.9)) << "the cores were not overloaded: the test shows nothing";
        for (Layer& l : layers)
            l.item->stop();
    }
    // One line for the show, however many layers (none, if a case before left the state over
    // budget and it had not yet lasted out).
    EXPECT_LE(log.count("over budget"), 1);
    if (!wasOver) {
        EXPECT_EQ(log.count("over budget"), 1);
    }
}

} // namespace

TEST(PLAVFOverloadGL, LayersPastWhatTheCoresDecodeShareTheFramesEvenly)
{
    playPastTheCores(0);
}

// A decoder that came back from a skip a frame or two ahead of its playhead was judged late from
// its pace measured low, skipped again at once and showed a few frames a second while the other
// layers took the turns.
TEST(PLAVFOverloadGL, OnABusyMachineEveryLayerStillGetsAFairShare)
{
    playPastTheCores(3);
}
