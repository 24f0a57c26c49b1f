/*
 * Checks that video shared by other programs turns into taps, first without a daemon and then end
 * to end. The first tests call tapNameFor, serversChanged and frameArrived directly on the test's
 * thread, so results can be checked as soon as the call returns. The last one runs a PipeWire
 * daemon with GStreamer programs as sources; lists and frames then arrive on other threads, and
 * the test has to wait for each state. Taps are counted for the whole process, so a controller
 * must take its own down before the next test counts.
 */
#include "io/video-in/SyphonController.h"

#include "control/routing/PLTapSend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/testing/PLPipeWireDaemon.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A null image gives 0, which is near none of the colours tested, so a missing picture fails the
// comparison instead of reading outside the image.
QRgb centre(const std::shared_ptr<PLMTLTextureImage>& frame)
{
    const QImage img = CreateCGImageRefFromPLMTLTextureImage(frame);
    return img.isNull() ? 0 : img.pixel(img.width() / 2, img.height() / 2);
}

// Allows 2 steps per channel for rounding on the way through video and texture: 0x20 matches 0x22
// but not 0x23. Alpha is not compared.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 && std::abs(qBlue(a) - qBlue(b)) <= 2;
}

PLPWVideoSource source(const char* uuid, const char* app, const char* name)
{
    return {QString::fromLatin1(uuid), QString::fromLatin1(app), QString::fromLatin1(name), 0};
}

// Asks by type over all taps, so the answer does not depend on any one controller's receiver list.
QStringList syphonTaps()
{
    return PLTapSend::tapNamesMatchingType(PLTapType::SyphonReceived);
}

// The colour is written as alpha, red, green, blue: "0xff20c040" comes back as qRgb(0x20, 0xc0,
// 0x40).
QString gstPipeline(const char* colour, const char* sink = "pipewiresink")
{
    return QStringLiteral("videotestsrc pattern=solid-color foreground-color=%1 ! video/x-raw,format=BGRx,width=96,height=64 ! %2")
        .arg(QLatin1String(colour), QLatin1String(sink));
}

} // namespace

// Other programs name their video: the tap's name, which is also its library item's path, takes
// no "/" or NUL from them and never starts with ".".
TEST(SyphonController, AProgramsNamesMakeAPlainTapName)
{
    struct Case {
        const char* app;
        const char* name;
        const char* expected;
    };
    // Dots are replaced only at the start of the joined name: ".." and "x" join to "..-x" and
    // become "__-x", while the dots inside "a/../b" stay. An empty program name leaves the dash in
    // front.
    const Case cases[] = {
        {"App", "Server", "App-Server"},
        {"/home/u/Movies/a", "b.mov", "_home_u_Movies_a-b.mov"},
        {"..", "x", "__-x"},
        {"", "x", "-x"},
        {"App", "a/../b", "App-a_.._b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyphonReceiver::tapNameFor(source("1", c.app, c.name)), QString::fromLatin1(c.expected)) << c.app << " " << c.name;
    // Built from QString parts because a C string in the table above would end at the NUL.
    EXPECT_EQ(SyphonReceiver::tapNameFor({QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("b") + QChar(0) + "c", 0}),
              QStringLiteral("A-b_c"));
}

// The directory's bookkeeping on its own: no daemon, so receivers have taps but no streams.
TEST(SyphonController, ReceiversFollowTheSourceListByUUID)
{
    // Without a connection no observer is registered, so the lists come only from the calls below.
    SyphonController c(nullptr);
    c.serversChanged({source("1", "App", "Server"), source("2", "App", "Server"), source("3", "Mirx6", "Main Output")});
    EXPECT_EQ(syphonTaps(), (QStringList{"App-Server", "App-Server 2"})) << "the same names made unique; our own never";
    EXPECT_EQ(c.receivers().size(), 2);
    EXPECT_EQ(c.findReceiverWithUUIDString(QStringLiteral("3")), nullptr);
    EXPECT_EQ(c.findReceiverWithUUIDString(QString()), nullptr);
    const auto first = c.findReceiverWithUUIDString(QStringLiteral("1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sTap()->type(), PLTapType::SyphonReceived);

    struct Rename {
        const char* to;
        const char* expected;   // the first receiver's tap name afterwards
    };
    // The second receiver keeps "App-Server 2" throughout: its source has not changed, so it does
    // not move to "App-Server" while that name is free, and the first can take it back.
    const Rename renames[] = {
        {"Renamed", "App-Renamed"},
        {"Server", "App-Server"},   // free again: "App-Server" went with the rename
    };
    for (const Rename& r : renames) {
        // Every call passes the full list, since a source left out counts as gone and loses its
        // receiver.
        c.serversChanged({source("1", "App", r.to), source("2", "App", "Server"), source("3", "Mirx6", "Main Output")});
        EXPECT_EQ(c.findReceiverWithUUIDString(QStringLiteral("1")), first) << "a renamed source keeps its receiver";
        EXPECT_EQ(first->sTap()->name(), QString::fromLatin1(r.expected));
    }
    // "App-Server 2" is taken by the second receiver: that rename is refused.
    c.serversChanged({source("1", "App", "Server 2"), source("2", "App", "Server"), source("3", "Mirx6", "Main Output")});
    EXPECT_EQ(first->sTap()->name(), QStringLiteral("App-Server"));

    // A source that stops: its tap first loses its frame, then leaves the list.
    REQUIRE_GPU();
    // The test holds the receiver and its tap itself, so both can be examined after the controller
    // has dropped them.
    const auto second = c.findReceiverWithUUIDString(QStringLiteral("2"));
    const auto tap = second->sTap();
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Copies the pixels, 8 rows of 32 bytes. On a little-endian machine Format_RGB32 lies in
    // memory as blue, green, red, unused, which is what BGRx says.
    const QByteArray bytes(reinterpret_cast<const char*>(red.constBits()), red.sizeInBytes());
    second->frameArrived({reinterpret_cast<const uint8_t*>(bytes.constData()), 8, 8, int(red.bytesPerLine()), PLPWFrame::BGRx});
    ASSERT_TRUE(tap->allocAndSafelyGetBuffer());
    EXPECT_TRUE(near(centre(tap->allocAndSafelyGetBuffer()), qRgb(255, 0, 0)));
    // Starts as true so that the check also fails if no notification for this tap ever comes.
    bool frameWhenGone = true;
    const auto token = NotificationCenter::defaultCenter().addObserver(PLTapSendArrayChangedNotification, nullptr,
                                                                       [&](const PLNotification& n) {
                                                                           if (n.object == tap.get())
                                                                               frameWhenGone = tap->allocAndSafelyGetBuffer() != nullptr;
                                                                       });
    // The refused "Server 2" was still recorded as the source's last name, so this list counts as
    // a rename too; it asks for the name the tap already has.
    c.serversChanged({source("1", "App", "Server"), source("3", "Mirx6", "Main Output")});
    // The observer captures locals by reference and must go before they do.
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_FALSE(frameWhenGone);
    EXPECT_TRUE(tap->deleted());
    EXPECT_EQ(c.findReceiverWithUUIDString(QStringLiteral("2")), nullptr);
    EXPECT_EQ(syphonTaps(), QStringList{"App-Server"});

    // A frame that arrives after its receiver was taken down publishes nothing.
    second->frameArrived({reinterpret_cast<const uint8_t*>(bytes.constData()), 8, 8, int(red.bytesPerLine()), PLPWFrame::BGRx});
    // The count stays at the one frame from before: with the tap gone, frameArrived returns before
    // it uploads anything.
    EXPECT_EQ(second->framesPublished(), 1);
    // An unknown UUID and a null one both change nothing; the first receiver is still listed.
    c.deleteReceiverWithUUIDString(QStringLiteral("unknown"));
    c.deleteReceiverWithUUIDString(QString());
    EXPECT_EQ(c.receivers().size(), 1);
}

TEST(SyphonController, AProgramsVideoBecomesATapOfItsColourAndGoesWithIt)
{
    REQUIRE_GPU();
    ASSERT_TRUE(PLPipeWireDaemon::installed()) << "pipewire is not installed (scripts/setup installs it)";
    PLPipeWireDaemon daemon;
    ASSERT_TRUE(daemon.start()) << daemon.errors().toStdString();
    SyphonController c(PLPipeWire::create(QStringLiteral("Mirx6")));
    ASSERT_TRUE(PLWaitFor([&] { return c.available(); }, 10s));

    auto* green = daemon.peer(gstPipeline("0xff20c040"));
    // The two programs offer their video through differently configured sinks, and both must be
    // found as sources.
    auto* blue = daemon.peer(gstPipeline("0xff2040c0", "pipewiresink mode=provide"));
    ASSERT_TRUE(green && blue);
    // The tap is made before its receiver is listed: both, so that each receiver is checked below.
    ASSERT_TRUE(PLWaitFor([&] { return syphonTaps().size() == 2 && c.receivers().size() == 2; }, 15s))
        << syphonTaps().join(", ").toStdString();
    // Both sources give the same program and source name, so only the added number tells their
    // taps apart.
    EXPECT_EQ(syphonTaps(), (QStringList{"gst-launch-1.0-gst-launch-1.0", "gst-launch-1.0-gst-launch-1.0 2"}));
    for (const auto& r : c.receivers()) {
        const auto tap = r->sTap();
        // Waits for several frames, since the rate checked below cannot come from a single one.
        ASSERT_TRUE(PLWaitFor([&] { return r->framesPublished() > 2; }, 15s)) << tap->name().toStdString();
        EXPECT_TRUE(r->linked());
        const QRgb seen = centre(tap->allocAndSafelyGetBuffer());
        // Which program is listed first is not fixed, so either colour will do here; after green
        // is dropped, the one left must be blue.
        EXPECT_TRUE(near(seen, qRgb(0x20, 0xc0, 0x40)) || near(seen, qRgb(0x20, 0x40, 0xc0))) << std::hex << seen;
        EXPECT_GT(tap->tapFPS(), 0.0) << "each frame is stamped, so it counts as new";
    }

    daemon.dropPeer(green);
    ASSERT_TRUE(PLWaitFor([&] { return syphonTaps().size() == 1; }, 10s));
    // Waiting for the tap is enough: a receiver leaves the list before its tap is removed, the
    // reverse of the order in which they are made.
    const auto left = c.receivers();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(near(centre(left.first()->sTap()->allocAndSafelyGetBuffer()), qRgb(0x20, 0x40, 0xc0)));

    // The daemon goes: no sources, no taps; it comes back, and so do they.
    daemon.stop();
    ASSERT_TRUE(PLWaitFor([&] { return syphonTaps().isEmpty(); }, 10s));
    EXPECT_FALSE(c.available());
    ASSERT_TRUE(daemon.start());
    ASSERT_TRUE(PLWaitFor([&] { return c.available(); }, 10s));
    ASSERT_TRUE(daemon.peer(gstPipeline("0xffc04020")));
    // A receiver and its tap exist before the first frame, so the wait asks for a published frame
    // before the colour is read.
    ASSERT_TRUE(PLWaitFor([&] {
        const auto rs = c.receivers();
        return rs.size() == 1 && rs.first()->framesPublished() > 0;
    }, 15s));
    EXPECT_TRUE(near(centre(c.receivers().first()->sTap()->allocAndSafelyGetBuffer()), qRgb(0xc0, 0x40, 0x20)));

    // At quit: every receiver goes and no later source makes one.
    c.shutDown();
    EXPECT_TRUE(c.receivers().isEmpty());
    EXPECT_TRUE(syphonTaps().isEmpty());
    ASSERT_TRUE(daemon.peer(gstPipeline("0xff404040")));
    // The condition never holds, so this waits the full time: the new source gets a chance to be
    // announced, and there is no event to wait for if all is well.
    PLWaitFor([] { return false; }, 500ms);
    // Runs out the controller's queue, so a list handed over during the wait would have been
    // handled before the check.
    c.sync();
    EXPECT_TRUE(c.receivers().isEmpty());
}
