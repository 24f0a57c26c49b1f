/*
 * Checks the X11 capture against live X servers: windows of a known colour are drawn over a
 * separate connection, then read back through window grabs, screen grabs and a screen stream.
 * Tests that go through capture() use the default display, while those that need exact screen
 * pixels or a still screen start a PrivateXvfb and hand its display name to both the capture and
 * the test window. Changes made by another client arrive with a delay, so such checks poll instead
 * of looking once. Stream callbacks may run beside the test body, so what they share with it is
 * atomic or guarded by a mutex.
 */
#include "platform/x11capture/PLX11Capture.h"
#include "platform/x11capture/PLX11TestWindow.h"
#include "platform/foundation/PLPollUntil.h"

#include <cstring>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

namespace {

// A failed open is reported here with its reason, but EXPECT does not end the test, so callers
// must still assert the pointer before using it.
std::shared_ptr<PLX11Capture> capture()
{
    QString why;
    auto c = PLX11Capture::open({}, &why);
    EXPECT_TRUE(c) << why.toStdString();
    return c;
}

// Asks for the window list anew on each call, so polling this sees titles and mapping change. An
// empty result means the window is not in the list.
std::optional<PLX11WindowInfo> listed(PLX11Capture& c, uint32_t w)
{
    for (const auto& i : c.windowList())
        if (i.window == w)
            return i;
    return std::nullopt;
}

bool xdotool(const QStringList& args)
{
    // Blocks until the tool exits. A tool that cannot be started or that crashes gives a negative
    // code, so it counts as failure too.
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// An X server of the test's own, where no other test's window draws.
class PrivateXvfb {
public:
    // Leaves display_ empty if all 20 tries fail, so a test must check display() before
    // connecting: an empty name would mean the default display.
    PrivateXvfb()
    {
        for (int tries = 0; tries < 20 && display_.isEmpty(); ++tries) {
            // bounded(9000) gives 0 to 8999, so the display number runs from 1000 to 9999.
            const int n = 1000 + int(QRandomGenerator::global()->bounded(9000));
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
            // Either file marks the number as taken. Skipping it still uses up one of the tries.
            if (QFileInfo::exists(socket) || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            server_.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                                   QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            // No event loop here: QProcess's state moves on only in its waits.
            if (server_.waitForStarted(5000) && PLPollUntil([&] { return QFileInfo::exists(socket) || server_.waitForFinished(0); }, 10)
                && server_.state() == QProcess::Running)
                display_ = QStringLiteral(":%1").arg(n);
            else
                stop();
        }
    }
    ~PrivateXvfb() { stop(); }
    const QString& display() const { return display_; }

private:
    // Also runs between tries, because a QProcess cannot be started again while its last process
    // is running.
    void stop()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        if (!server_.waitForFinished(5000))
            server_.kill();
        // Collects the process after kill(). If it has already finished, this returns at once.
        server_.waitForFinished(5000);
    }
    QProcess server_;
    QString display_;
};

} // namespace

TEST(PLX11Capture, ListsAndGrabsAWindowOfKnownColour)
{
    auto c = capture();
    ASSERT_TRUE(c);
    // The size fixes the pixels read below: (32, 24) is the middle and (63, 47) the last pixel of
    // a 64 by 48 window.
    PLX11TestWindow win(QStringLiteral("MirxCapTest"), QStringLiteral("Red One"), 0xd02010, 40, 50, 64, 48);
    ASSERT_TRUE(win.ok());
    const auto info = listed(*c, win.window());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->appName, QStringLiteral("MirxCapTest"));
    EXPECT_EQ(info->title, QStringLiteral("Red One"));
    EXPECT_EQ(info->bounds, QRect(40, 50, 64, 48));
    EXPECT_TRUE(info->onscreen);

    QImage img;
    // The colour is part of the condition, so an image taken before the window is painted is
    // simply tried again. QImage::pixel returns ARGB, hence 0xff above the 0xd02010 asked for.
    ASSERT_TRUE(PLPollUntil([&] { return !(img = c->grabWindow(win.window())).isNull() && img.pixel(32, 24) == 0xffd02010u; }, 5));
    EXPECT_EQ(img.size(), QSize(64, 48));
    EXPECT_EQ(img.pixel(0, 0), 0xffd02010u);
    EXPECT_EQ(img.pixel(63, 47), 0xffd02010u);

    // Retitled by another client: the list follows.
    ASSERT_TRUE(xdotool({QStringLiteral("set_window"), QStringLiteral("--name"), QStringLiteral("Renamed"),
                         QString::number(win.window())}));
    EXPECT_TRUE(PLPollUntil([&] { auto i = listed(*c, win.window()); return i && i->title == QStringLiteral("Renamed"); }, 5));

    // Released and grabbed again: redirected anew.
    c->releaseWindow(win.window());
    // The second release finds nothing left to release and must not spoil the grab that follows.
    c->releaseWindow(win.window());
    EXPECT_EQ(c->grabWindow(win.window()).pixel(5, 5), 0xffd02010u);

    // Resized: the next grab has the new size.
    win.resize(32, 20);
    EXPECT_TRUE(PLPollUntil([&] { return c->grabWindow(win.window()).size() == QSize(32, 20); }, 5));

    // Unmapped, then gone: no image, and the connection stays sound.
    ASSERT_TRUE(xdotool({QStringLiteral("windowunmap"), QString::number(win.window())}));
    EXPECT_TRUE(PLPollUntil([&] { return c->grabWindow(win.window()).isNull(); }, 5));
    // Unmapping keeps the window in the list and only clears onscreen. Destroying it, as below,
    // takes it off the list.
    const auto unmapped = listed(*c, win.window());
    ASSERT_TRUE(unmapped);
    EXPECT_FALSE(unmapped->onscreen);
    uint32_t gone = 0;
    {
        PLX11TestWindow other(QStringLiteral("MirxCapTest"), QStringLiteral("Other"), 0x00ff00, 0, 0, 8, 8);
        gone = other.window();
        // Grabbed while it still lives, so the capture has already dealt with this window when it
        // disappears at the end of the block.
        EXPECT_TRUE(PLPollUntil([&] { return !c->grabWindow(gone).isNull(); }, 5));
    }
    EXPECT_TRUE(PLPollUntil([&] { return !listed(*c, gone); }, 5));
    EXPECT_TRUE(c->grabWindow(gone).isNull());
    // Requests that name a dead window are answered with X errors, which must not count as a lost
    // connection.
    EXPECT_FALSE(c->connectionLost());
    EXPECT_FALSE(c->screens().isEmpty());
}

// On a server of its own: on the shared one another test's window may open over the pixel read.
TEST(PLX11Capture, ScreenZeroIsReadBackAndStreamed)
{
    // Declared first and so destroyed last: the server outlives the capture, the window and the
    // stream that talk to it.
    PrivateXvfb x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    QString why;
    auto c = PLX11Capture::open(x.display(), &why);
    ASSERT_TRUE(c) << why.toStdString();
    const auto screens = c->screens();
    ASSERT_FALSE(screens.isEmpty());
    PLX11TestWindow win(QStringLiteral("MirxCapTest"), QStringLiteral("Blue"), 0x1030e0, 100, 120, 30, 30, x.display());
    ASSERT_TRUE(win.ok());
    QImage img;
    // Screen pixel (110, 130) lies 10 pixels right of and below the window's corner at (100, 120).
    ASSERT_TRUE(PLPollUntil([&] { img = c->grabScreen(0); return !img.isNull() && img.pixel(110, 130) == 0xff1030e0u; }, 5));
    EXPECT_EQ(img.size(), screens[0].size);
    // An index with no screen behind it gives a null image.
    EXPECT_TRUE(c->grabScreen(7).isNull());

    std::atomic<int> frames{0};
    QSize seen;
    uint32_t blue = 0;
    std::mutex m;
    PLX11ScreenStream stream(c, 0, 60, [&](const PLX11Pixels& p) {
        std::lock_guard g(m);
        seen = QSize(p.width, p.height);
        // In place: B, G, R and a pad byte that means nothing.
        uint32_t px;
        std::memcpy(&px, p.bits + 130 * p.bytesPerRow + 110 * 4, 4);
        blue = px & 0xffffffu;
        ++frames;
    });
    EXPECT_TRUE(PLPollUntil([&] { return frames.load() >= 3; }, 10));
    stream.stop();
    // Once stop() has returned the handler must not run again, so the count has to stay the same
    // over the sleep.
    const int after = frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(frames.load(), after);
    std::lock_guard g(m);
    EXPECT_EQ(seen, screens[0].size);
    EXPECT_EQ(blue, 0x1030e0u);
}

// Ticks nobody wants are not grabbed: the stream asks before each read.
TEST(PLX11Capture, UnwantedTicksGrabNothing)
{
    auto c = capture();
    ASSERT_TRUE(c);
    std::atomic<int> asked{0}, handled{0};
    std::atomic<bool> want{false};
    PLX11ScreenStream stream(c, 0, 60, [&](const PLX11Pixels&) { ++handled; }, [&] {
        ++asked;
        return want.load();
    });
    // Five refused ticks show that the stream is running, which gives the zero counts below their
    // meaning.
    ASSERT_TRUE(PLPollUntil([&] { return asked.load() >= 5; }, 10));
    EXPECT_EQ(stream.framesGrabbed(), 0);
    EXPECT_EQ(handled.load(), 0);
    want = true;
    EXPECT_TRUE(PLPollUntil([&] { return handled.load() >= 2; }, 10));
    stream.stop();
    // Compared only after stop(), when no frame can lie between being grabbed and being handled.
    EXPECT_EQ(stream.framesGrabbed(), handled.load());
}

// A screen nobody draws on is not read again: the stream repeats the last frame, until a window
// appears, which the next grab shows. The first tick grabs: there is no frame to repeat yet.
TEST(PLX11Capture, AStillScreenRepeatsItsLastFrameUntilSomethingIsDrawn)
{
    PrivateXvfb x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    QString why;
    auto c = PLX11Capture::open(x.display(), &why);
    ASSERT_TRUE(c) << why.toStdString();
    std::mutex m;
    uint32_t seen = 0;
    std::atomic<bool> have{false};
    std::atomic<int> repeats{0};
    PLX11ScreenStream stream(
        c, 0, 60,
        [&](const PLX11Pixels& p) {
            std::lock_guard g(m);
            // Pixel (210, 210) is inside the green window that opens later at (200, 200) with
            // sides of 20.
            std::memcpy(&seen, p.bits + 210 * p.bytesPerRow + 210 * 4, 4);
            have = true;
        },
        nullptr,
        [&] {
            // Turns a repeat down until the handler has had a frame, and counts only the repeats
            // it accepts.
            if (!have)
                return false;
            ++repeats;
            return true;
        });
    ASSERT_TRUE(PLPollUntil([&] { return repeats.load() >= 5; }, 10));
    EXPECT_GE(stream.framesGrabbed(), 1);
    // The baseline is taken after five repeats, when the first grabs are over. Ten more repeats
    // must then add no grab.
    const int grabbed = stream.framesGrabbed();
    ASSERT_TRUE(PLPollUntil([&] { return repeats.load() >= 15; }, 10));
    EXPECT_EQ(stream.framesGrabbed(), grabbed);

    PLX11TestWindow win(QStringLiteral("MirxCapTest"), QStringLiteral("Green"), 0x20c040, 200, 200, 20, 20, x.display());
    ASSERT_TRUE(win.ok());
    EXPECT_TRUE(PLPollUntil([&] {
        // Locked per poll and released in between. Holding it for the whole wait would keep the
        // handler from storing the new pixel.
        std::lock_guard g(m);
        return (seen & 0xffffffu) == 0x20c040u;
    }, 5));
    EXPECT_GT(stream.framesGrabbed(), grabbed);
    // Still again: repeats go on, grabs stop.
    const int repeated = repeats.load();
    // Drawing the window may cost more than one grab, so five further repeats pass before the new
    // baseline is read.
    ASSERT_TRUE(PLPollUntil([&] { return repeats.load() >= repeated + 5; }, 10));
    const int again = stream.framesGrabbed();
    ASSERT_TRUE(PLPollUntil([&] { return repeats.load() >= repeated + 15; }, 10));
    EXPECT_EQ(stream.framesGrabbed(), again);
    stream.stop();
}

// The rate RandR tells for the current mode, as the xrandr tool reads it (Xvfb: 0.00, no timing).
TEST(PLX11Capture, ScreenRateIsTheCurrentModeRate)
{
    auto c = capture();
    ASSERT_TRUE(c);
    QProcess xrandr;
    xrandr.start(QStringLiteral("xrandr"), {QStringLiteral("--current")});
    ASSERT_TRUE(xrandr.waitForFinished(10000));
    // Negative means no current mode found yet, which keeps a rate of 0.00 apart from a missing
    // one.
    double expected = -1;
    for (const auto& line : QString::fromUtf8(xrandr.readAllStandardOutput()).split(QLatin1Char('\n')))
        for (const auto& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (expected < 0 && word.contains(QLatin1Char('*')))
                expected = QString(word).remove(QLatin1Char('*')).remove(QLatin1Char('+')).toDouble();
    ASSERT_GE(expected, 0);
    ASSERT_FALSE(c->screens().isEmpty());
    EXPECT_NEAR(c->screens()[0].refreshRate, expected, 0.01);
}
