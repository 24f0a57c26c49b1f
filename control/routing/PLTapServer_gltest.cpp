/*
 * Drives a published tap from end to end over a PipeWire daemon that the test starts itself. One
 * thread keeps feeding the tap frames of a single colour, a second connection watches which nodes
 * are listed, and a GStreamer process records four frames whose size and middle pixel are then
 * checked. The same tap is afterwards renamed, switched off and on, and deleted, and each step is
 * confirmed by what the second connection sees. Other programs and threads react in their own
 * time, so the checks poll with a time limit.
 */
#include "control/routing/PLTapSend.h"

#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/pipewire/PLPipeWire.h"
#include "platform/testing/PLPipeWireDaemon.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Gives a copy of the first source with exactly this name. Nothing is also the normal answer while
// a node is not announced yet, so callers poll.
std::optional<PLPWVideoSource> listedAs(const std::shared_ptr<PLPipeWire>& c, const QString& name)
{
    for (const auto& s : c->sources())
        if (s.serverName == name)
            return s;
    return std::nullopt;
}

// The id of the first port pw-link lists (-o outputs, -i inputs) whose name starts with `prefix`.
QString portID(const char* direction, const QString& prefix)
{
    // No start, no end within 10 seconds and no match all give a null string, which the polling
    // caller takes as "not yet".
    PLChildProcess p;
    if (!p.start(QStringLiteral("pw-link"), {QString::fromLatin1(direction), QStringLiteral("-I")}) || !p.waitForFinished(10000))
        return {};
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        // Only the first space separates id and name, because port names may hold spaces
        // themselves: "42 Pub Out:x" gives id "42" and name "Pub Out:x".
        const qsizetype space = t.indexOf(QLatin1Char(' '));
        if (space > 0 && t.mid(space + 1).startsWith(prefix))
            return t.left(space);
    }
    return {};
}

// Feeds the tap new frames of one colour, as a producer on its own thread would.
class Feeder {
public:
    Feeder(std::shared_ptr<PLTapSend> tap, QRgb colour) : tap_(std::move(tap))
    {
        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(colour);
        // Started in the body, when all the members the loop uses are initialised. The thread has
        // its own copy of the image, so img may go out of scope.
        thread_ = std::thread([this, img] {
            while (!stop_.load()) {
                if (auto t = CreateTextureFromCGImage(img)) {
                    // Every frame is a new texture with a higher time (1, 2, 3, ...), although the
                    // colour stays the same.
                    t->setTime(double(++n_));
                    tap_->setBuffer(t);
                }
                std::this_thread::sleep_for(15ms);
            }
        });
    }
    ~Feeder()
    {
        stop_ = true;
        // The loop uses this object's members, so it must have ended before they go; destroying a
        // thread that is still joinable would also end the program.
        thread_.join();
    }

private:
    std::shared_ptr<PLTapSend> tap_;
    std::atomic<bool> stop_{false};
    int n_ = 0;
    std::thread thread_;
};

} // namespace

TEST(PLTapServer, APublishedTapReachesOtherProgramsUnderItsNameUntilItStops)
{
    REQUIRE_GPU();
    ASSERT_TRUE(PLPipeWireDaemon::installed()) << "pipewire is not installed (scripts/setup installs it)";
    PLPipeWireDaemon daemon;
    ASSERT_TRUE(daemon.start()) << daemon.errors().toStdString();
    const auto tap = PLTapSend::create(QStringLiteral("Pub Out"), PLTapType::Layer);
    ASSERT_TRUE(tap);
    Feeder feeder(tap, qRgb(0x30, 0xa0, 0x50));
    tap->setEnableSyphon(true);
    auto other = PLPipeWire::create(QStringLiteral("OtherProgram"));
    ASSERT_TRUE(PLWaitFor([&] { return listedAs(other, QStringLiteral("Pub Out")).has_value(); }, 15s))
        << "frames read back: " << tap->syphonFramesSent();
    EXPECT_EQ(listedAs(other, QStringLiteral("Pub Out"))->appName, QStringLiteral("Mirx6"));

    // GStreamer's pipewiresrc, linked to the node with pw-link (there is no session manager).
    const QString out = daemon.path() + QStringLiteral("/frames.rgb");
    // With num-buffers=4 the pipeline ends by itself, so the end of the process below means that
    // the file is complete.
    auto* gst = daemon.peer(QStringLiteral("pipewiresrc num-buffers=4 ! videoconvert ! video/x-raw,format=RGB ! filesink location=") + out);
    ASSERT_TRUE(gst);
    QString from, to;
    // The ports of both programs must exist before they can be linked, and either may appear
    // first.
    ASSERT_TRUE(PLWaitFor([&] {
        from = portID("-o", QStringLiteral("Pub Out:"));
        to = portID("-i", QStringLiteral("gst-launch-1.0:"));
        return !from.isEmpty() && !to.isEmpty();
    }, 15s)) << "ports " << from.toStdString() << " -> " << to.toStdString();
    ASSERT_EQ(PLChildProcess::execute(QStringLiteral("pw-link"), {from, to}, 10000), 0);
    ASSERT_TRUE(PLWaitFor([&] { return !gst->isRunning(); }, 20s)) << "four frames reach the file";
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Four frames of 64 x 48 pixels at 3 bytes make 36864 bytes. A row is 192 bytes, a multiple of
    // 4, so GStreamer adds no padding.
    ASSERT_EQ(bytes.size(), 4 * 64 * 48 * 3);
    // Row 24, column 32 of the first frame: (1536 + 32) * 3 = byte 4704.
    const int mid = (24 * 64 + 32) * 3;
    EXPECT_NEAR(uint8_t(bytes[mid]), 0x30, 3);
    EXPECT_NEAR(uint8_t(bytes[mid + 1]), 0xa0, 3);
    EXPECT_NEAR(uint8_t(bytes[mid + 2]), 0x50, 3);

    // Renamed: the node follows; switched off, it goes; on again, it is back; deleted, it goes.
    tap->setName(QStringLiteral("Pub Renamed"));
    EXPECT_TRUE(PLWaitFor([&] {
        return listedAs(other, QStringLiteral("Pub Renamed")) && !listedAs(other, QStringLiteral("Pub Out"));
    }, 15s));
    tap->setEnableSyphon(false);
    EXPECT_TRUE(PLWaitFor([&] { return other->sources().isEmpty(); }, 10s));
    // Frames were sent before, but the count reads 0 once publishing is off.
    EXPECT_EQ(tap->syphonFramesSent(), 0);
    tap->setEnableSyphon(true);
    EXPECT_TRUE(PLWaitFor([&] { return listedAs(other, QStringLiteral("Pub Renamed")).has_value(); }, 15s));
    // Called on the class, not on this tap, yet it turns this tap's own switch off too.
    PLTapSend::disableSyphon();
    EXPECT_FALSE(tap->enableSyphon());
    EXPECT_TRUE(PLWaitFor([&] { return other->sources().isEmpty(); }, 10s));
    // Publishing must be on again here, or the empty list after the deletion would prove nothing.
    tap->setEnableSyphon(true);
    EXPECT_TRUE(PLWaitFor([&] { return !other->sources().isEmpty(); }, 15s));
    tap->prepareToBeDeleted();
    EXPECT_TRUE(PLWaitFor([&] { return other->sources().isEmpty(); }, 10s)) << "a deleted tap publishes nothing";
}
