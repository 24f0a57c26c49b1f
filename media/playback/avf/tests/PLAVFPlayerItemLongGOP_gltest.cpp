#include "media/playback/avf/PLAVFPlayerItem.h"

#include "AVFTestMovies.h"
#include "media/playback/avf/PLAVFNativeVideoOutput.h"
#include "media/playback/avf/PLAVFPlayerBackend.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <QHash>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

using namespace avftest;

namespace {

// 10 s, 30 fps, 160 x 90 H.264 movies with B-frames and one key frame every `gop` frames (no
// scene cuts), whose frame N shows N in binary as ten 16-pixel bars across the top 16 rows.
constexpr int kLongFrames = 300;
constexpr int kW = 160, kH = 90, kBits = 10;

// White where bit X/16 of the frame number N is set.
const char* const kBitExpression = "255*mod(floor(N/pow(2,floor(X/16))),2)";

// The lavfi source of the counter pictures.
QString counterSource()
{
    return QStringLiteral("color=black:size=%1x%2:rate=30,format=rgb24,geq="
                          "r='if(lt(Y,16),%3,X)':g='if(lt(Y,16),%3,Y+N)':b='if(lt(Y,16),%3,128)'")
        .arg(kW)
        .arg(kH)
        .arg(QLatin1String(kBitExpression));
}

// Without B-frames each packet gives its own picture at once, as a decoder on one thread does.
QString gopMovie(int gop, bool bFrames = true)
{
    static std::mutex lock;
    static QHash<QString, QString> made;
    std::lock_guard g(lock);
    const QString name = QStringLiteral("gop-%1%2.mp4").arg(gop).arg(bFrames ? "" : "-nob");
    if (made.contains(name))
        return made.value(name);
    const QString src = counterSource();
    QString out = movieDir().filePath(name);
    if (!runFFmpeg({"-f", "lavfi", "-i", src, "-frames:v", QString::number(kLongFrames), "-c:v", "libx264", "-qp",
                    "0", "-g", QString::number(gop), "-keyint_min", QString::number(gop), "-sc_threshold", "0",
                    "-bf", bFrames && gop > 2 ? "2" : "0", "-pix_fmt", "yuv420p", out}))
        out.clear();
    made.insert(name, out);
    return out;
}

// The frame number the bars of a texture show; -1 for no texture, -2 when unreadable.
int barFrameOf(const std::shared_ptr<PLMTLTextureImage>& image)
{
    if (!image)
        return -1;
    const int w = image->width(), h = image->height();
    if (w < kW || h < 16)
        return -2;
    // Only the middle row of the bars: reading back a whole 1080p picture at every pull would
    // slow the pulls of a busy machine below the movie's rate.
    std::vector<unsigned char> px(size_t(kW) * 4);
    if (!image->texture()->getBytes(px.data(), kW * 4, QRect(0, 8, kW, 1)))
        return -2;
    int n = 0;
    for (int b = 0; b < kBits; ++b)
        if (px[size_t(b * 16 + 8) * 4 + 1] > 127)
            n |= 1 << b;
    return n;
}

// An item of a long-GOP movie on a hand-moved host clock, with the default cache.
struct LongGOPItem {
    std::atomic<double> now{50.0};
    std::shared_ptr<PLAVFPlayerItem> item;
    std::shared_ptr<PLAVFNativeVideoOutput> output = std::make_shared<PLAVFNativeVideoOutput>();
    QString message;

    bool start(const QString& path)
    {
        PLAVFPlayerItem::Settings s;
        s.hostSeconds = [this] { return now.load(); };
        item = PLAVFPlayerItem::create(path, 0, &message, s);
        if (!item || !item->start(output, &message))
            return false;
        output->attachToPlayerItem(item);
        return true;
    }
    static double at(int frame) { return (frame + 0.5) / 30.0; }
    // The frame shown at the clock's now, waiting until it is `expected` or the wait runs out.
    int shown(int expected)
    {
        int last = -1;
        PLWaitFor([&] {
            if (auto frame = output->videoFrameForItemTime(output->itemTimeForHostTime(now)))
                last = barFrameOf(frame);
            return last == expected;
        });
        return last;
    }
    // Plays frames [first, last] in steps of `step` at that rate from the anchor at `first`;
    // the frames shown, in order.
    std::vector<int> play(int first, int last, int step, double rate)
    {
        const double start = now;
        item->setRate(rate, at(first), start);
        std::vector<int> seen;
        for (int n = first; step > 0 ? n <= last : n >= last; n += step) {
            now = start + (n - first) / 30.0 / rate;
            seen.push_back(shown(n));
        }
        return seen;
    }
};

std::vector<int> range(int first, int last, int step)
{
    std::vector<int> r;
    for (int n = first; step > 0 ? n <= last : n >= last; n += step)
        r.push_back(n);
    return r;
}

} // namespace

// However far a target lies past its key frame, the decoder climbs to it from there instead of
// seeking back to the key frame again: paused seeks, play from a seek, a loop's re-anchoring and
// reverse play all show their frames, for every key frame spacing.
TEST(PLAVFPlayerItemGL, LongGroupsOfPicturesShowEveryTarget)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    for (const int gop : {1, 30, 120, 250}) {
        SCOPED_TRACE(testing::Message() << "key frame every " << gop);
        const QString path = gopMovie(gop);
        ASSERT_FALSE(path.isEmpty()) << "the ffmpeg tool could not make the movie";
        {
            SCOPED_TRACE("paused seeks");
            LongGOPItem f;
            ASSERT_TRUE(f.start(path)) << f.message.toStdString();
            // Forward and backward jumps, within a group and across groups, to its last frame.
            for (const int target : {37, 91, 119, 245, 3, 200, 249, 121, kLongFrames - 1}) {
                SCOPED_TRACE(target);
                f.item->setRate(0, LongGOPItem::at(target), f.now);
                EXPECT_EQ(f.shown(target), target);
            }
            f.item->stop();
        }
        {
            SCOPED_TRACE("play from 2 s, then a loop over [2, 3] s");
            LongGOPItem f;
            ASSERT_TRUE(f.start(path)) << f.message.toStdString();
            for (int pass = 0; pass < 3; ++pass) {
                SCOPED_TRACE(pass);
                EXPECT_EQ(f.play(60, 89, 1, 1), range(60, 89, 1));
            }
            f.item->stop();
        }
        {
            SCOPED_TRACE("reverse");
            LongGOPItem f;
            ASSERT_TRUE(f.start(path)) << f.message.toStdString();
            EXPECT_EQ(f.play(280, 180, -1, -1), range(280, 180, -1));
            EXPECT_EQ(f.play(150, 60, -3, -3), range(150, 60, -3));
            f.item->stop();
        }
    }
}

// The backend's frame for an item time, which waits only a moment for the decoder, gets a
// target far past its key frame.
TEST(PLAVFPlayerItemGL, TheBackendHandsOutAFrameFarPastItsKeyFrame)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    const QString path = gopMovie(250);
    ASSERT_FALSE(path.isEmpty()) << "the ffmpeg tool could not make the movie";
    auto backend = std::make_shared<PLAVFPlayerBackend>();
    std::atomic<bool> loaded{false};
    std::optional<PLError> error;
    backend->loadURL(path, [&](const std::optional<PLError>& e) {
        error = e;
        loaded = true;
    });
    ASSERT_TRUE(PLWaitFor([&] { return loaded.load(); }));
    ASSERT_FALSE(error);
    for (const int target : {119, 249, 37, 200}) {
        SCOPED_TRACE(target);
        std::atomic<bool> done{false};
        std::shared_ptr<PLMTLTextureImage> frame;
        backend->videoFrameForItemTime(PLTime::fromSeconds(LongGOPItem::at(target)),
                                       [&](std::shared_ptr<PLMTLTextureImage> f) {
                                           frame = std::move(f);
                                           done = true;
                                       });
        ASSERT_TRUE(PLWaitFor([&] { return done.load(); }));
        EXPECT_EQ(barFrameOf(frame), target);
    }
    backend->prepareToBeDeleted();
}

namespace {

// A real-time run of an item: pulls at about 60 Hz, as the display does, for `seconds` from the
// first frame handed out (the climb from a key frame to the first one is not the pace); the
// frames handed out, each checked against the frame the playhead stood on at its pull.
struct RealTimeRun {
    int newFrames = 0;
    int wrongFrames = 0;
    // Pulls after the first frame at which the playhead stood on another frame than the one
    // shown last: the most new frames the pulls could have shown (fewer than the movie's when a
    // busy machine delays the pulls themselves).
    int chances = 0;
    // The new frames a run of `seconds` at `fps` should show, as far as its pulls allow.
    double due(double seconds, double fps) const { return std::min(seconds * fps, double(chances)); }
};

// `reanchor(itemTime)` may set a new anchor (a loop's wrap, a palindrome's turn) before a pull.
RealTimeRun pullInRealTime(const std::shared_ptr<PLAVFPlayerItem>& item, PLAVFNativeVideoOutput& output,
                           double seconds, const std::function<void(double)>& reanchor = {})
{
    RealTimeRun run;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<std::chrono::steady_clock::time_point> until;
    int lastShown = -1;
    for (auto now = std::chrono::steady_clock::now(); until ? now < *until : now < giveUp;
         now = std::chrono::steady_clock::now()) {
        if (reanchor && until)
            reanchor(item->itemTimeForHostTime(item->hostSecondsNow()));
        const PLTime time = output.itemTimeForHostTime(item->hostSecondsNow());
        const double t = time.seconds();
        const int expected = std::min(int(std::floor(t * 30.0 + 0.01)), kLongFrames - 1);
        if (until && expected != lastShown)
            ++run.chances;
        if (auto frame = output.videoFrameForItemTime(time)) {
            const int n = barFrameOf(frame);
            // A decoder behind the playhead (a busy machine) shows the anchor's own frame first,
            // or the key frame it skips to ahead of the playhead.
            const bool landing = !until && (n == int(std::floor(item->anchor().time * 30.0 + 0.01))
                                            || (item->rate() > 0 && n > expected));
            if (!until)
                until = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
            ++run.newFrames;
            if (n != expected && !landing)
                ++run.wrongFrames;
            lastShown = n;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    return run;
}

struct RealTimeItem {
    std::shared_ptr<PLAVFPlayerItem> item;
    std::shared_ptr<PLAVFNativeVideoOutput> output = std::make_shared<PLAVFNativeVideoOutput>();
    QString message;
    bool start(const QString& path)
    {
        item = PLAVFPlayerItem::create(path, 0, &message);
        if (!item || !item->start(output, &message))
            return false;
        output->attachToPlayerItem(item);
        return true;
    }
    ~RealTimeItem()
    {
        if (item)
            item->stop();
    }
};

QString proResMovie()
{
    static std::once_flag once;
    static QString out;
    std::call_once(once, [] {
        const QString src = counterSource();
        const QString path = movieDir().filePath(QStringLiteral("prores.mov"));
        if (runFFmpeg({"-f", "lavfi", "-i", src, "-frames:v", QString::number(kLongFrames), "-c:v", "prores_ks",
                       "-profile:v", "0", path}))
            out = path;
    });
    return out;
}

// A 1080p H.264 movie of the same counter (bars over a moving test picture), lossy as movies
// are, with a key frame every `gop` frames.
QString hdMovie(int gop)
{
    static std::mutex lock;
    static QHash<int, QString> made;
    std::lock_guard g(lock);
    if (made.contains(gop))
        return made.value(gop);
    const QString bars = QStringLiteral("color=black:size=%1x16:rate=30,format=rgb24,"
                                        "geq=r='%2':g='%2':b='%2'")
                             .arg(kW)
                             .arg(QLatin1String(kBitExpression));
    QString out = movieDir().filePath(QStringLiteral("hd-gop-%1.mp4").arg(gop));
    if (!runFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-f", "lavfi", "-i", bars,
                    "-filter_complex", "[0][1]overlay=0:0", "-frames:v", QString::number(kLongFrames), "-c:v",
                    "libx264", "-preset", "veryfast", "-crf", "18", "-g", QString::number(gop), "-keyint_min",
                    QString::number(gop), "-sc_threshold", "0", "-bf", "2", "-pix_fmt", "yuv420p", out}))
        out.clear();
    made.insert(gop, out);
    return out;
}

} // namespace

// Reverse play on a real-time clock hands out frames at the pace forward play does at the same
// speed, each the right one, whatever the key frame spacing: the decoder works through each
// group of pictures below the playhead as a block ahead of it, instead of seeking back again
// with every frame the playhead crosses.
TEST(PLAVFPlayerItemGL, ReversePlayKeepsThePaceOfForwardPlay)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    struct Case {
        const char* name;
        QString path;
        std::vector<double> speeds;
        double headroom = 1;   // forward plays this much faster, as the pace to keep a second
    };
    // Small pictures decode in no time: those cases show the order of decoding, whatever the
    // machine's load; the 1080p one that the decoder keeps up at the speed forward play keeps.
    // Reverse decodes a little more than it shows (the frame threads' depth of pictures past
    // each block's top, a seek per block), and forward play at the movie's rate never shows
    // more than that rate, however little the decoder has to spare: so the 1080p reference is
    // forward play a third faster, taken back to the same speed, which a busy machine shows
    // short of by as much as it lacks.
    const std::vector<Case> movies{{"h264 gop 1", gopMovie(1), {1, 0.5, 2}},
                                   {"h264 gop 30", gopMovie(30), {1, 0.5, 2}},
                                   {"h264 gop 120", gopMovie(120), {1, 0.5, 2}},
                                   {"h264 gop 250", gopMovie(250), {1, 0.5, 2}},
                                   {"prores", proResMovie(), {1, 2}},
                                   {"1080p h264 gop 30", hdMovie(30), {1}, 1.3}};
    for (const Case& movie : movies) {
        SCOPED_TRACE(movie.name);
        ASSERT_FALSE(movie.path.isEmpty()) << "the ffmpeg tool could not make the movie";
        for (const double speed : movie.speeds) {
            SCOPED_TRACE(testing::Message() << "speed " << speed);
            const double seconds = 1.0;
            RealTimeRun forward, reverse;
            {
                RealTimeItem f;
                ASSERT_TRUE(f.start(movie.path)) << f.message.toStdString();
                f.item->setRate(speed * movie.headroom, 0.4, f.item->hostSecondsNow() + 0.1);
                forward = pullInRealTime(f.item, *f.output, seconds);
            }
            {
                RealTimeItem r;
                ASSERT_TRUE(r.start(movie.path)) << r.message.toStdString();
                r.item->setRate(-speed, 9.6, r.item->hostSecondsNow() + 0.1);
                reverse = pullInRealTime(r.item, *r.output, seconds);
            }
            EXPECT_EQ(forward.wrongFrames, 0);
            EXPECT_EQ(reverse.wrongFrames, 0);
            // Forward play short of its frames at the headroom's speed: the decoder has less to
            // spare than reverse needs. Reverse then decodes the group of pictures below towards a
            // playhead that comes down and meets it partway; the frames above that meeting are
            // lost once per group (a third of a second of them with a decoder barely faster than
            // the movie), with every frame decoded once and the decoder never idle.
            const bool starved = movie.headroom > 1 && forward.newFrames < forward.due(seconds, 30 * speed * movie.headroom) * 0.9;
            const double share = starved ? 0.75 : 0.9;
            EXPECT_GE(reverse.newFrames, std::min(forward.newFrames / movie.headroom, reverse.due(seconds, 30 * speed)) * share)
                << "forward " << forward.newFrames << " frames at " << movie.headroom << " times the speed, reverse "
                << reverse.newFrames << " in " << reverse.chances << " chances" << (starved ? ", the decoder without headroom" : "");
        }
    }
}

// A reverse loop over [2, 3) s and a palindrome over [2, 4) s keep showing frames on every leg,
// driven as the player drives an item: told the loop, and re-anchored at each turn.
TEST(PLAVFPlayerItemGL, ReverseLoopsAndPalindromesKeepTheirPace)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    for (const QString& path : {hdMovie(30), gopMovie(250)}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_FALSE(path.isEmpty());
        {
            SCOPED_TRACE("reverse loop");
            RealTimeItem r;
            ASSERT_TRUE(r.start(path)) << r.message.toStdString();
            r.item->setLoop(2.0, 3.0, PLAVFPlayerItem::LoopMode::Loop);
            r.item->setRate(-1, 2.99, r.item->hostSecondsNow());
            double last = 2.99;
            const RealTimeRun run = pullInRealTime(r.item, *r.output, 3.0, [&](double t) {
                if (t > last + 0.5)   // wrapped: the player re-anchors where its clock stands
                    r.item->setRate(-1, t, r.item->hostSecondsNow());
                last = t;
            });
            EXPECT_EQ(run.wrongFrames, 0);
            EXPECT_GE(run.newFrames, run.due(3.0, 30) * 0.8) << run.newFrames << " in " << run.chances << " chances";
        }
        {
            SCOPED_TRACE("palindrome");
            RealTimeItem r;
            ASSERT_TRUE(r.start(path)) << r.message.toStdString();
            r.item->setLoop(2.0, 4.0, PLAVFPlayerItem::LoopMode::Palindrome);
            double rate = 1, last = 2.0;
            r.item->setRate(rate, 2.0, r.item->hostSecondsNow());
            const RealTimeRun run = pullInRealTime(r.item, *r.output, 4.0, [&](double t) {
                // Turned: the item's time runs back from a point until the player re-anchors.
                if ((rate > 0 && t < last) || (rate < 0 && t > last)) {
                    rate = -rate;
                    r.item->setRate(rate, t, r.item->hostSecondsNow());
                }
                last = t;
            });
            EXPECT_EQ(run.wrongFrames, 0);
            EXPECT_GE(run.newFrames, run.due(4.0, 30) * 0.8) << run.newFrames << " in " << run.chances << " chances";
        }
    }
}

// A loop and a palindrome over a range that crosses a key frame, played forward and in reverse
// on a real-time clock the way the player drives an item: it tells the item the loop and
// re-anchors at the wrap or the turn a pull late (frames from outside the points are held back
// meanwhile). No wrap or turn holds a picture for longer than about two frame periods, and every
// frame, the first after each wrap or turn too, is the one the loop's clock stands on. The in point
// lies well after its key frame and the out point well after the next, so that neither side is
// reached by decoding on. The cache holds the whole loop, so that from its second pass on no wrap
// or turn waits for the decoder.
// Holds count from halfway through the third pass on: the first starts 29 frames past its key frame,
// and on a busy machine that climb, and the frames it skipped, which the next passes or legs
// decode afresh, keep the decoder behind for longer than the movie's time.
TEST(PLAVFPlayerItemGL, LoopWrapsAndTurnsShowTheFarEndWithoutAHold)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    using Mode = PLAVFPlayerItem::LoopMode;
    const double fd = 1.0 / 30, start = 50 * fd, end = 80 * fd, len = end - start;
    for (const QString& path : {hdMovie(30), gopMovie(120)}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_FALSE(path.isEmpty());
        for (const Mode mode : {Mode::Loop, Mode::Palindrome}) {
            for (const double rate : {1.0, -1.0}) {
                SCOPED_TRACE(testing::Message() << (mode == Mode::Loop ? "loop" : "palindrome") << ", rate " << rate);
                RealTimeItem r;
                ASSERT_TRUE(r.start(path)) << r.message.toStdString();
                r.item->setLoop(start, end, mode);
                // The loop's clock: from `from` at host second `host0`, wrapping within [start, end)
                // or turning at its ends; the time and the direction of play at a host second.
                const double from = rate > 0 ? start + 0.3 : end - 0.3, host0 = r.item->hostSecondsNow() + 0.1;
                const auto loopTime = [&](double host, double* direction) {
                    const double travelled = std::max(0.0, (host - host0) * std::abs(rate)) + (rate > 0 ? from - start : end - from);
                    double d = std::fmod(travelled, len);
                    bool up = rate > 0;
                    if (mode == Mode::Palindrome) {
                        const double u = std::fmod(travelled, 2 * len);
                        d = u < len ? u : u - len;
                        up = (rate > 0) == (u < len);
                    }
                    *direction = up ? 1 : -1;
                    return up ? start + d : end - d;
                };
                r.item->setRate(rate, from, host0);
                int wraps = 0, wrongFrames = 0, wrongAfterWrap = 0, framesAfterWrap = 0;
                bool realignDue = false, sawWrap = false;
                double lastLoopTime = from, lastDirection = rate > 0 ? 1 : -1, longestHold = 0;
                std::optional<std::chrono::steady_clock::time_point> lastNew, lastPull;
                double lastNewHost = 0;
                // A hold is the item's only while this loop pulled on time: a pull the machine left
                // late would show a frame the item had ready as long held.
                bool pulledLate = false;
                int holdsCounted = 0;
                std::optional<double> countFrom;   // halfway through the third pass
                // Wraps or turns at 0.7, 1.7, 2.7, 3.7 and 4.7 s: the last three counted.
                const auto stopAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(5300);
                while (std::chrono::steady_clock::now() < stopAt) {
                    const double host = r.item->hostSecondsNow();
                    double direction = 0;
                    const double shown = loopTime(host, &direction);
                    if (realignDue) {
                        r.item->setRate(direction * std::abs(rate), shown, host);
                        realignDue = false;
                    }
                    const bool wrapped = host > host0
                                         && (direction != lastDirection
                                             || (direction > 0 ? shown < lastLoopTime - fd : shown > lastLoopTime + fd));
                    lastLoopTime = shown;
                    lastDirection = direction;
                    if (wrapped) {
                        if (++wraps == 2)
                            countFrom = host + 0.5 * len / std::abs(rate);
                        realignDue = true;
                        sawWrap = true;
                    }
                    const PLTime time = r.output->itemTimeForHostTime(host);
                    auto frame = time.seconds() >= start - 1e-4 && time.seconds() < end ? r.output->videoFrameForItemTime(time)
                                                                                         : nullptr;
                    const auto now = std::chrono::steady_clock::now();
                    if (now - lastPull.value_or(now) > std::chrono::microseconds(2 * 16667))
                        pulledLate = true;
                    lastPull = now;
                    if (frame) {
                        const int n = barFrameOf(frame);
                        const bool right = n == int(std::floor(shown * 30 + 0.01));
                        // The loop's clock and the item's pulls may straddle a frame's edge by a hair.
                        const bool nearEdge = std::abs(shown * 30 - std::round(shown * 30)) < 0.05;
                        if (!right && !nearEdge)
                            ++wrongFrames;
                        if (sawWrap) {
                            ++framesAfterWrap;
                            if (!right && !nearEdge)
                                ++wrongAfterWrap;
                            sawWrap = false;
                        }
                        if (lastNew && countFrom && lastNewHost >= *countFrom && !pulledLate) {
                            longestHold = std::max(longestHold, std::chrono::duration<double>(now - lastNew.value_or(now)).count());
                            ++holdsCounted;
                        }
                        pulledLate = false;
                        lastNew = now;
                        lastNewHost = host;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(16667));
                }
                EXPECT_GE(wraps, 5);
                EXPECT_GE(framesAfterWrap, wraps - 1);
                EXPECT_EQ(wrongAfterWrap, 0);
                EXPECT_EQ(wrongFrames, 0);
                EXPECT_LT(longestHold, 2.6 * fd) << "longest hold " << longestHold << " s";
                EXPECT_GE(holdsCounted, 10) << "this loop pulled late too often to judge the holds";
            }
        }
    }
}

namespace {

// A decoder slower than its movie, as on an overloaded machine: each packet takes a while
// longer. It counts its flushes, one for each seek the item makes.
class SlowOutput : public PLAVFNativeVideoOutput {
public:
    explicit SlowOutput(int delayMs) : delayMs_(delayMs) {}
    void flushDecoder() override
    {
        ++flushes;
        PLAVFNativeVideoOutput::flushDecoder();
    }
    bool decodePacket(const AVPacket* packet, const PictureSink& sink) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
        return PLAVFNativeVideoOutput::decodePacket(packet, sink);
    }
    std::atomic<int> flushes{0};

private:
    const int delayMs_;
};

// An item of the 4 s key frame movie on the real clock whose decoder makes 25 pictures a second
// of its 30, so that forward play falls behind and skips to the key frame ahead.
struct SlowItem {
    std::shared_ptr<PLAVFPlayerItem> item;
    std::shared_ptr<SlowOutput> output = std::make_shared<SlowOutput>(40);
    QString message;
    bool start()
    {
        item = PLAVFPlayerItem::create(gopMovie(120), 0, &message);
        if (!item || !item->start(output, &message))
            return false;
        output->attachToPlayerItem(item);
        return true;
    }
    ~SlowItem()
    {
        if (item)
            item->stop();
    }
    double playhead() const { return item->itemTimeForHostTime(item->hostSecondsNow()); }
    // Pulls at 60 Hz for `seconds`: the counters of the frames handed out, each checked against
    // the time it was handed out with.
    std::vector<int> pull(double seconds, int* mislabelled)
    {
        std::vector<int> shown;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                   std::chrono::duration<double>(seconds));
        while (std::chrono::steady_clock::now() < until) {
            if (auto frame = output->videoFrameForItemTime(output->itemTimeForHostTime(item->hostSecondsNow()))) {
                shown.push_back(barFrameOf(frame));
                if (shown.back() != int(std::lround(frame->time() * 30)))
                    ++*mislabelled;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        return shown;
    }
};

} // namespace

// A seek while a slow decoder skips ahead replaces the picture from before it within a moment:
// the first frame handed out after it is the one at the target, or, where the decoder skips to
// the key frame after it, that key frame (seconds before the playhead reaches it); none from
// before the target.
TEST(PLAVFPlayerItemGL, ASeekWithASlowDecoderShowsTheTargetOrTheKeyFrameAfterItAtOnce)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(gopMovie(120).isEmpty()) << "the ffmpeg tool could not make the movie";
    SlowItem s;
    ASSERT_TRUE(s.start()) << s.message.toStdString();
    s.item->setRate(1, 0, s.item->hostSecondsNow());
    int mislabelled = 0;
    s.pull(1.5, &mislabelled);
    // Forward into the next group of pictures, back into the first, and into the last, which has
    // no key frame after it to skip to. Each next key frame is 3 s of play away.
    for (const int target : {150, 30, 250}) {
        SCOPED_TRACE(target);
        s.item->setRate(1, LongGOPItem::at(target), s.item->hostSecondsNow());
        const std::vector<int> shown = s.pull(2.5, &mislabelled);
        ASSERT_FALSE(shown.empty()) << "the picture from before the seek stayed up";
        EXPECT_GE(*std::min_element(shown.begin(), shown.end()), target) << testing::PrintToString(shown);
    }
    EXPECT_EQ(mislabelled, 0);
}

// While a slow decoder skips ahead, anchors that leave the playhead short of the key frame it
// skipped to (the rate moved, a jump within the same group of pictures) keep the skip: the
// decoder does not seek back to climb behind the playhead and then seek to the same key frame
// again through the frames it has kept from there. The frames from it show as they came.
TEST(PLAVFPlayerItemGL, ASkipAheadOutlivesAnchorsShortOfItsKeyFrame)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(gopMovie(120).isEmpty()) << "the ffmpeg tool could not make the movie";
    SlowItem s;
    ASSERT_TRUE(s.start()) << s.message.toStdString();
    s.item->setRate(1, LongGOPItem::at(10), s.item->hostSecondsNow());
    // The first seek, then the skip to the key frame at 4 s, with frames from it kept.
    ASSERT_TRUE(PLWaitFor([&] { return s.output->flushes >= 2 && s.item->cachedFrameCount() >= 3; }))
        << s.output->flushes << " seeks, " << s.item->cachedFrameCount() << " frames";
    ASSERT_LT(s.playhead(), 3.0) << "the skip came too late for the test";
    const int seeks = s.output->flushes;
    int mislabelled = 0;
    struct Anchor {
        const char* what;
        double rate;
        double jump;   // seconds ahead of the playhead
    };
    for (const Anchor& a : {Anchor{"slower", 0.9, 0}, Anchor{"faster", 1.1, 0}, Anchor{"a jump ahead", 1, 0.5}}) {
        SCOPED_TRACE(a.what);
        const double host = s.item->hostSecondsNow();
        s.item->setRate(a.rate, s.item->itemTimeForHostTime(host) + a.jump, host);
        const std::vector<int> shown = s.pull(0.2, &mislabelled);
        EXPECT_EQ(s.output->flushes, seeks) << "seeks again, at " << s.playhead() * 30;
        for (const int n : shown)
            EXPECT_GE(n, 120) << "only the frames of the skip: " << testing::PrintToString(shown);
    }
    EXPECT_LT(s.playhead(), 4.0);
    EXPECT_EQ(mislabelled, 0);
}

// The first jump of a decoder slower than its movie, which is judged so only after a few
// pictures: the jump's own frame, a few past its key frame, comes before that and behind the
// playhead, and the frames decoded after it fall ever further behind. None of those is handed
// out (a late frame repeats the last picture), yet the layer does not freeze: the skip's key
// frame ahead lands at once. Each frame handed out is the one its pull's time calls for, one
// ahead of it, or the jump's own.
TEST(PLAVFPlayerItemGL, AJumpWithASlowDecoderHandsOutNoFrameThePlayheadHasLeft)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(gopMovie(120).isEmpty()) << "the ffmpeg tool could not make the movie";
    const int target = 122;
    SlowItem s;
    ASSERT_TRUE(s.start()) << s.message.toStdString();
    s.item->setRate(1, LongGOPItem::at(target), s.item->hostSecondsNow());
    std::vector<std::pair<int, int>> shown;   // (frame shown, frame of the pull's time)
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        const PLTime time = s.output->itemTimeForHostTime(s.item->hostSecondsNow());
        if (auto frame = s.output->videoFrameForItemTime(time))
            shown.emplace_back(barFrameOf(frame), int(std::floor(time.seconds() * 30 + 0.01)));
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    ASSERT_FALSE(shown.empty()) << "the picture from before the jump stayed up";
    for (const auto& [n, expected] : shown)
        EXPECT_TRUE(n >= expected || n == target) << "frame " << n << " at " << expected << " in "
                                                  << testing::PrintToString(shown);
}

// A decoder a little slower than its movie, on one core, as a layer gets on an overloaded
// machine: each picture comes about a frame's time after the one before, so that decoding on
// from the start it stays just behind the playhead and every picture it hands over is one the
// display has passed. It skips to the key frame ahead instead, soon, and from there shows the
// frames on time. Each frame handed out is the one its pull's time calls for, or one ahead.
TEST(PLAVFPlayerItemGL, ADecoderKeepingPaceJustBehindThePlayheadSkipsAheadSoon)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    const QString movie = gopMovie(30, false);
    ASSERT_FALSE(movie.isEmpty()) << "the ffmpeg tool could not make the movie";
    auto output = std::make_shared<SlowOutput>(34);
    QString message;
    std::shared_ptr<PLAVFPlayerItem> item;
    {
        // One core for the decode thread and the decoder it opens: no frame threads to hold
        // pictures back.
        cpu_set_t before{}, one{};
        ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
        CPU_ZERO(&one);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &before)) {
                CPU_SET(c, &one);
                break;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        item = PLAVFPlayerItem::create(movie, 0, &message);
        const bool started = item && item->start(output, &message);
        sched_setaffinity(0, sizeof before, &before);
        ASSERT_TRUE(started) << message.toStdString();
    }
    output->attachToPlayerItem(item);
    item->setRate(1, 0, item->hostSecondsNow());
    std::vector<std::pair<int, int>> shown;   // (frame shown, frame of the pull's time)
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1700);
    while (std::chrono::steady_clock::now() < until) {
        const PLTime time = output->itemTimeForHostTime(item->hostSecondsNow() + 1 / 60.0);
        if (auto frame = output->videoFrameForItemTime(time))
            shown.emplace_back(barFrameOf(frame), int(std::floor(time.seconds() * 30 + 0.01)));
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    item->stop();
    // From the key frame at 1 s on, the frames up to 1.7 s (fewer: a busy machine's pulls come late).
    EXPECT_GE(shown.size(), 8u) << testing::PrintToString(shown);
    for (const auto& [n, expected] : shown)
        EXPECT_TRUE(n == expected || n == expected + 1) << "frame " << n << " at " << expected << " in "
                                                        << testing::PrintToString(shown);
}

namespace {

// A decoder whose threads fill slowly after a seek, as on a busy machine: the key frame's picture
// comes at once, the next only after a hold, and from then on pictures come far faster than the
// movie plays. Armed by hand, so that the first play starts as usual.
class SlowToFillOutput : public PLAVFNativeVideoOutput {
public:
    explicit SlowToFillOutput(int holdMs) : holdMs_(holdMs) {}
    void flushDecoder() override
    {
        packetsSinceFlush_ = 0;
        PLAVFNativeVideoOutput::flushDecoder();
    }
    bool decodePacket(const AVPacket* packet, const PictureSink& sink) override
    {
        if (++packetsSinceFlush_ == 2 && armed)
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs_));
        return PLAVFNativeVideoOutput::decodePacket(packet, sink);
    }
    std::atomic<bool> armed{false};

private:
    const int holdMs_;
    int packetsSinceFlush_ = 0;   // decode thread
};

} // namespace

// A jump forward with a decoder that is quick once its threads have filled, which after the seek
// takes longer than a skip's judgement of lost ground: the wait is no sign of a slow decoder, so
// the layer plays on from the jump's time as soon as the decoder has climbed there, and never
// shows the key frame seconds ahead that a skip would hold. Each hold, from a third of a second
// up, for jumps near a key frame and far past one.
TEST(PLAVFPlayerItemGL, AJumpWhoseDecoderThreadsFillSlowlyPlaysOnWithoutASkip)
{
    ASSERT_TRUE(gpu()) << "OpenGL 4.5 core is not available";
    ASSERT_FALSE(gopMovie(120).isEmpty()) << "the ffmpeg tool could not make the movie";
    struct Case {
        int holdMs;
        int target;   // the next key frame lies at 240, some 3 to 4 s of play ahead
    };
    for (const Case c : {Case{350, 125}, Case{600, 125}, Case{600, 190}}) {
        SCOPED_TRACE(testing::Message() << "hold " << c.holdMs << " ms, jump to frame " << c.target);
        auto output = std::make_shared<SlowToFillOutput>(c.holdMs);
        QString message;
        auto item = PLAVFPlayerItem::create(gopMovie(120), 0, &message);
        ASSERT_TRUE(item && item->start(output, &message)) << message.toStdString();
        output->attachToPlayerItem(item);
        item->setRate(1, LongGOPItem::at(10), item->hostSecondsNow());
        ASSERT_TRUE(PLWaitFor([&] { return output->videoFrameForItemTime(output->itemTimeForHostTime(item->hostSecondsNow())) != nullptr; }));
        output->armed = true;
        item->setRate(1, LongGOPItem::at(c.target), item->hostSecondsNow());
        // Pulls at 60 Hz for 2 s: the frames handed out with the frame of the pull's time.
        std::vector<std::pair<int, int>> shown;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            const PLTime time = output->itemTimeForHostTime(item->hostSecondsNow());
            if (auto frame = output->videoFrameForItemTime(time))
                shown.emplace_back(barFrameOf(frame), int(std::floor(time.seconds() * 30 + 0.01)));
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        int atPlayhead = 0, ahead = 0;
        for (const auto& [n, expected] : shown) {
            ahead += n >= 240 && expected < 240;
            atPlayhead += std::abs(n - expected) <= 1;
        }
        EXPECT_EQ(ahead, 0) << "frames from the key frame ahead: " << testing::PrintToString(shown);
        // Of two seconds less the hold and the climb, at least half a second shown on time (the
        // pulls of a busy machine come late).
        EXPECT_GE(atPlayhead, 15) << testing::PrintToString(shown);
        item->stop();
    }
}
