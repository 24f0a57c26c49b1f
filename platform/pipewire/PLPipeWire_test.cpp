#include "platform/pipewire/PLPipeWire.h"

#include "platform/testing/PLPipeWireDaemon.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <thread>
#include <mutex>

using namespace std::chrono_literals;

namespace {

class PLPipeWireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PLPipeWireDaemon::installed())
            FAIL() << "pipewire is not installed (scripts/setup installs it)";
        daemon = std::make_unique<PLPipeWireDaemon>();
    }
    void TearDown() override
    {
        connection.reset();
        daemon.reset();
    }
    void startDaemon() { ASSERT_TRUE(daemon->start()) << daemon->errors().toStdString(); }
    void connect()
    {
        connection = PLPipeWire::create(QStringLiteral("MirxTest"));
        ASSERT_TRUE(PLWaitFor([&] { return connection->available(); }, 10s));
    }
    std::optional<PLPWVideoSource> sourceOf(const QString& app)
    {
        for (const auto& s : connection->sources())
            if (s.appName == app)
                return s;
        return std::nullopt;
    }

    QString listed()
    {
        QStringList out;
        for (const auto& s : connection->sources())
            out << s.uuid + QLatin1Char(':') + s.appName + QLatin1Char(':') + s.serverName;
        return out.join(QLatin1String(", "));
    }

    std::unique_ptr<PLPipeWireDaemon> daemon;
    std::shared_ptr<PLPipeWire> connection;
};

// What the handler saw first: the frame's size, format and its first pixel's bytes.
struct Seen {
    std::mutex lock;
    int width = 0, height = 0;
    PLPWFrame::Format format = PLPWFrame::BGRx;
    std::array<uint8_t, 4> pixel{};
    int frames = 0;
    void take(const PLPWFrame& f)
    {
        std::lock_guard g(lock);
        if (frames++ == 0) {
            width = f.width, height = f.height, format = f.format;
            std::copy(f.data, f.data + 4, pixel.begin());
        }
    }
    int count()
    {
        std::lock_guard g(lock);
        return frames;
    }
};

} // namespace

TEST_F(PLPipeWireTest, ProgramsVideoIsListedLinkedAndReadInItsOwnFormat)
{
    startDaemon();
    connect();
    struct Case {
        const char* sink;
        const char* format;
        PLPWFrame::Format expected;
        std::array<uint8_t, 4> pixel;   // of foreground colour 0xff203040 (R 0x20, G 0x30, B 0x40)
    };
    // Default pipewiresink is a program's output stream, mode=provide a source node of its own.
    const Case cases[] = {
        {"pipewiresink", "BGRx", PLPWFrame::BGRx, {0x40, 0x30, 0x20, 0}},
        {"pipewiresink mode=provide", "RGBA", PLPWFrame::RGBA, {0x20, 0x30, 0x40, 0xff}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sink);
        auto* peer = daemon->peer(QStringLiteral("videotestsrc pattern=solid-color foreground-color=0xff203040 ! "
                                                 "video/x-raw,format=%1,width=64,height=48 ! %2")
                                      .arg(QLatin1String(c.format), QLatin1String(c.sink)));
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(PLWaitFor([&] { return sourceOf(QStringLiteral("gst-launch-1.0")).has_value(); }, 15s))
            << listed().toStdString();
        const auto source = *sourceOf(QStringLiteral("gst-launch-1.0"));
        EXPECT_FALSE(source.uuid.isEmpty());
        EXPECT_EQ(source.serverName, QStringLiteral("gst-launch-1.0")) << "gst names its node after the program";
        Seen seen;
        auto consumer = connection->consume(source, [&](const PLPWFrame& f) { seen.take(f); });
        ASSERT_NE(consumer, nullptr);
        ASSERT_TRUE(PLWaitFor([&] { return seen.count() >= 3; }, 15s)) << "linked: " << consumer->linked();
        EXPECT_TRUE(consumer->linked());
        {
            std::lock_guard g(seen.lock);
            EXPECT_EQ(seen.width, 64);
            EXPECT_EQ(seen.height, 48);
            EXPECT_EQ(seen.format, c.expected);
            EXPECT_EQ(seen.pixel[0], c.pixel[0]);
            EXPECT_EQ(seen.pixel[1], c.pixel[1]);
            EXPECT_EQ(seen.pixel[2], c.pixel[2]);
            if (c.expected == PLPWFrame::RGBA) {
                EXPECT_EQ(seen.pixel[3], c.pixel[3]);
            }
        }
        consumer.reset();
        const int after = seen.count();
        daemon->dropPeer(peer);
        EXPECT_TRUE(PLWaitFor([&] { return !sourceOf(QStringLiteral("gst-launch-1.0")); }, 10s));
        EXPECT_EQ(seen.count(), after) << "no frame reaches a closed consumer";
    }
}

TEST_F(PLPipeWireTest, NotAvailableUntilTheDaemonRunsAndAgainAfterItRestarts)
{
    connection = PLPipeWire::create(QStringLiteral("MirxTest"));
    std::mutex lock;
    QList<int> sizes;
    const int id = connection->addSourcesObserver([&](const QList<PLPWVideoSource>& list) {
        std::lock_guard g(lock);
        sizes.append(int(list.size()));
    });
    EXPECT_FALSE(connection->available());
    EXPECT_EQ(connection->consume(PLPWVideoSource{}, [](const PLPWFrame&) {}), nullptr);

    startDaemon();
    ASSERT_TRUE(PLWaitFor([&] { return connection->available(); }, 10s)) << "it tries again by itself";
    ASSERT_NE(daemon->peer(QStringLiteral("videotestsrc ! video/x-raw,format=BGRx,width=32,height=32 ! pipewiresink")), nullptr);
    ASSERT_TRUE(PLWaitFor([&] { return connection->sources().size() == 1; }, 15s));
    Seen seen;
    auto consumer = connection->consume(connection->sources().first(), [&](const PLPWFrame& f) { seen.take(f); });
    ASSERT_TRUE(PLWaitFor([&] { return seen.count() > 0; }, 15s));

    daemon->stop();
    ASSERT_TRUE(PLWaitFor([&] { return !connection->available(); }, 10s));
    EXPECT_TRUE(connection->sources().isEmpty());
    {
        std::lock_guard g(lock);
        EXPECT_EQ(sizes.value(0), 0) << "the observer first gets the list as it is";
        EXPECT_EQ(sizes.last(), 0) << "a lost daemon lists nothing";
    }
    consumer.reset();   // a consumer of a lost connection closes quietly

    startDaemon();
    EXPECT_TRUE(PLWaitFor([&] { return connection->available(); }, 10s));
    connection->removeSourcesObserver(id);
}

TEST_F(PLPipeWireTest, AConsumerClosedFromItsOwnHandlerStopsThere)
{
    startDaemon();
    connect();
    ASSERT_NE(daemon->peer(QStringLiteral("videotestsrc ! video/x-raw,format=BGRx,width=32,height=32 ! pipewiresink")), nullptr);
    ASSERT_TRUE(PLWaitFor([&] { return connection->sources().size() == 1; }, 15s));
    std::atomic<int> calls{0};
    std::mutex lock;
    std::unique_ptr<PLPWVideoConsumer> consumer;
    std::unique_ptr<PLPWVideoConsumer> closed;
    {
        std::lock_guard g(lock);
        consumer = connection->consume(connection->sources().first(), [&](const PLPWFrame&) {
            ++calls;
            std::lock_guard g2(lock);
            closed = std::move(consumer);
            closed.reset();   // on the loop's thread, inside its own frame
        });
    }
    ASSERT_TRUE(PLWaitFor([&] { return calls.load() > 0; }, 15s));
    PLWaitFor([] { return false; }, 300ms);
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(PLPipeWireTest, AProducedNodeReachesAnotherProgramInItsColour)
{
    startDaemon();
    connect();
    auto producer = connection->produce(QStringLiteral("Mirx Out"));
    std::atomic<bool> stop{false};
    // Pushed from a thread of its own, as a tap's publisher does; never waits on the loop.
    std::thread pusher([&] {
        QImage frame(48, 32, QImage::Format_RGB32);
        frame.fill(qRgb(0x20, 0x90, 0xd0));
        while (!stop.load()) {
            producer->push(frame);
            std::this_thread::sleep_for(10ms);
        }
    });
    auto other = PLPipeWire::create(QStringLiteral("OtherProgram"));
    ASSERT_TRUE(PLWaitFor([&] {
        const auto list = other->sources();
        return std::any_of(list.begin(), list.end(), [](const auto& s) { return s.serverName == QStringLiteral("Mirx Out"); });
    }, 15s));
    PLPWVideoSource ours;
    for (const auto& s : other->sources())
        if (s.serverName == QStringLiteral("Mirx Out"))
            ours = s;
    EXPECT_EQ(ours.appName, QStringLiteral("MirxTest")) << "our own program's name, by which a receiver skips it";
    Seen seen;
    auto consumer = other->consume(ours, [&](const PLPWFrame& f) { seen.take(f); });
    ASSERT_TRUE(PLWaitFor([&] { return seen.count() >= 3; }, 15s)) << "sent " << producer->framesSent();
    {
        std::lock_guard g(seen.lock);
        EXPECT_EQ(seen.width, 48);
        EXPECT_EQ(seen.height, 32);
        EXPECT_EQ(seen.format, PLPWFrame::BGRA);
        EXPECT_EQ(seen.pixel[0], 0xd0);
        EXPECT_EQ(seen.pixel[1], 0x90);
        EXPECT_EQ(seen.pixel[2], 0x20);
    }
    consumer.reset();
    stop = true;
    pusher.join();
    producer.reset();
    EXPECT_TRUE(PLWaitFor([&] { return other->sources().isEmpty(); }, 10s)) << "the node goes with its producer";
}
