/*
 * Runs PLPipeWire against a PipeWire daemon and checks listing, receiving, producing and
 * reconnecting from both ends. Each test starts the daemon, waits until the connection is
 * available, finds a source by its names and hands it to consume(), whose handler stores what
 * arrives in a Seen that the test polls. The sources are GStreamer pipelines run as peers, or
 * OtherProgram's subclasses, which speak to libpipewire directly so that a link can be refused,
 * cut or mended on demand. Handlers run outside the test's thread, so what they share with it sits
 * behind a mutex or an atomic.
 */
#include "platform/pipewire/PLPipeWire.h"

#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLPipeWireDaemon.h"
#include "platform/testing/PLWaitFor.h"

#include <gtest/gtest.h>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

namespace {

// The daemon is built in SetUp() but started by each test, because one test needs to see the
// connection before any daemon runs.
class PLPipeWireTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown(), where
    // resetting the two empty pointers does nothing.
    void SetUp() override
    {
        if (!PLPipeWireDaemon::installed())
            FAIL() << "pipewire is not installed (scripts/setup installs it)";
        daemon = std::make_unique<PLPipeWireDaemon>();
    }
    void TearDown() override
    {
        // The connection goes first, so that it closes while its daemon still exists.
        connection.reset();
        daemon.reset();
    }
    void startDaemon() { ASSERT_TRUE(daemon->start()) << daemon->errors().toStdString(); }
    // Needs startDaemon() first. create() returns before the connection is up, so available() is
    // polled for up to 10 s; a test that wants to watch the unavailable state calls create()
    // itself.
    void connect()
    {
        connection = PLPipeWire::create(QStringLiteral("MirxTest"));
        ASSERT_TRUE(PLWaitFor([&] { return connection->available(); }, 10s));
    }
    // Gives a copy of the first source with this application name, or nullopt when none is listed,
    // so the same call serves for waiting until a program appears and until it is gone.
    std::optional<PLPWVideoSource> sourceOf(const QString& app)
    {
        for (const auto& s : connection->sources())
            if (s.appName == app)
                return s;
        return std::nullopt;
    }

    // Joins every source as uuid:appName:serverName for failure messages, so that a timed-out wait
    // shows what was listed instead.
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
    // Guards all the fields below. Tests hold it while they read the fields directly, but must not
    // hold it when calling count(), which takes it again and would deadlock on a plain std::mutex.
    std::mutex lock;
    int width = 0, height = 0;
    PLPWFrame::Format format = PLPWFrame::BGRx;
    std::array<uint8_t, 4> pixel{};
    int frames = 0;
    // Every frame is counted but only the first is recorded. Its first four bytes are copied out,
    // so nothing here points into the frame afterwards; the frame must hold at least one 4-byte
    // pixel.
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

// Another program with a video source node of its own, on a loop of its own. Its frames are
// 64x48 BGRx, each pixel B 0x40, G 0x30, R 0x20, sent whenever a buffer is big enough for one;
// it states no buffer size, leaving that to its consumer (as a GStreamer sink does until its
// pool is up). becomeTakeable() mends what keeps its consumer from linking to it, if anything.
class OtherProgram {
public:
    static constexpr int kWidth = 64, kHeight = 48;
    // Connects once, without a retry, so the daemon has to be running already; on failure core_
    // stays null and the subclasses create no node. The loop's thread is not started here: a
    // subclass calls start() when its node is set up.
    explicit OtherProgram(const char* appName)
    {
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("other", nullptr);
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), pw_properties_new(PW_KEY_APP_NAME, appName, nullptr), 0);
        pw_thread_loop_lock(loop_);
        core_ = pw_context_connect(context_, nullptr, 0);
        pw_thread_loop_unlock(loop_);
    }
    // A subclass has stopped the loop and destroyed its stream or filter by now, as those live on
    // core_. The rest goes in reverse order of creation, the loop last because the context runs on
    // it.
    virtual ~OtherProgram()
    {
        if (core_)
            pw_core_disconnect(core_);
        pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    // True once the subclass has its stream or filter. Tests assert it before they use the
    // program, since the other calls work on that object without checking for null.
    virtual bool connected() const = 0;
    virtual void becomeTakeable() {}
    // Counts frames written into a big enough buffer, not buffers handed over. A count of zero
    // while linked tells that the buffers were too small. It is atomic because the loop's thread
    // increments it while the test reads.
    int framesSent() const { return sent_.load(); }

protected:
    // A format param of the frames, or of JPEG ones, which no consumer of ours takes.
    static const spa_pod* format(spa_pod_builder& b, bool jpeg = false)
    {
        // Size and rate are single values, not ranges, so a consumer must accept exactly 64x48 at
        // 30/1. The pod returned lies in the builder's buffer, which the caller must keep until
        // the pod has been passed on.
        spa_rectangle size{kWidth, kHeight};
        spa_fraction rate{30, 1};
        if (jpeg)
            return static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_mjpg), SPA_FORMAT_VIDEO_size,
                SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
        return static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
    }
    // One row is 64 * 4 = 256 bytes and a frame 256 * 48 = 12288, so an 8192-byte buffer fails the
    // size test and goes out empty, without being counted. The caller queues the buffer back in
    // either case.
    void fill(pw_buffer* b)
    {
        spa_data& d = b->buffer->datas[0];
        constexpr uint32_t stride = kWidth * 4;
        if (d.data && d.chunk && d.maxsize >= stride * kHeight) {
            auto* p = static_cast<uint8_t*>(d.data);
            for (uint32_t i = 0; i < stride * kHeight; i += 4)
                p[i] = 0x40, p[i + 1] = 0x30, p[i + 2] = 0x20, p[i + 3] = 0;
            d.chunk->offset = 0;
            d.chunk->stride = int32_t(stride);
            d.chunk->size = stride * kHeight;
            ++sent_;
        } else if (d.chunk) {
            // A zero chunk size marks the buffer as carrying no data, so that old contents are not
            // taken for a frame.
            d.chunk->size = 0;
        }
    }
public:
    // The serials of the links out of node `output`, as this program's own registry lists them;
    // with `cut` it destroys them too, as a patchbay does when its user cuts a link, and returns
    // once the daemon has done so. Empty when the daemon did not answer.
    QList<QByteArray> linksFrom(uint32_t output, bool cut = false)
    {
        // What the callbacks below fill in. It lives on this call's stack, so both listeners must
        // be removed before the function returns.
        struct Look {
            pw_thread_loop* loop;
            QByteArray output;
            QList<std::pair<uint32_t, QByteArray>> links;
            int seq = -1;
            bool done = false;
        } look{loop_, QByteArray::number(output), {}};
        // Static because a listener stores a pointer to its event table, not a copy. The lambdas
        // capture nothing, which lets them convert to C function pointers, and reach the Look
        // through data.
        static const pw_registry_events registryEvents = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = [](void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
                auto* l = static_cast<Look*>(data);
                const char* from = props ? spa_dict_lookup(props, PW_KEY_LINK_OUTPUT_NODE) : nullptr;
                const char* serial = props ? spa_dict_lookup(props, PW_KEY_OBJECT_SERIAL) : nullptr;
                // Link properties are strings, so the node id was turned into decimal text to
                // compare with. The id is kept for destroying the link and the serial for telling
                // links apart, since the daemon may give a freed id to a new object.
                if (!strcmp(type, PW_TYPE_INTERFACE_Link) && from && l->output == from)
                    l->links.append({id, QByteArray(serial ? serial : "")});
            };
            return e;
        }();
        static const pw_core_events coreEvents = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.done = [](void* data, uint32_t id, int seq) {
                auto* l = static_cast<Look*>(data);
                // Only the answer to the latest sync counts; a done event with another sequence
                // number leaves the wait running.
                if (id == PW_ID_CORE && seq == l->seq) {
                    l->done = true;
                    pw_thread_loop_signal(l->loop, false);
                }
            };
            return e;
        }();
        // The daemon handles requests in order, so once it answers the sync it has also handled
        // what was sent before: the registry's listing the first time, the destroy requests the
        // second. The wait gives up after ten wake-ups of at most one second each.
        const auto roundTrip = [&] {
            look.done = false;
            look.seq = pw_core_sync(core_, PW_ID_CORE, 0);
            for (int second = 0; second < 10 && !look.done; ++second)
                pw_thread_loop_timed_wait(loop_, 1);
            return look.done;
        };
        // Held to the end except inside the timed wait, which releases it so that the loop's
        // thread can run the callbacks. That is why look can be read and walked here without a
        // lock of its own.
        pw_thread_loop_lock(loop_);
        auto* registry = static_cast<pw_registry*>(pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0));
        spa_hook registryListener{}, coreListener{};
        // A new registry announces the objects that already exist as well as later ones, so links
        // made before this call are found too.
        pw_registry_add_listener(registry, &registryListener, &registryEvents, &look);
        pw_core_add_listener(core_, &coreListener, &coreEvents, &look);
        bool answered = roundTrip();
        if (answered && cut) {
            // Nothing takes an entry out of look.links when its link goes, so the serials of the
            // links cut here are still returned and the caller can count them.
            for (const auto& [id, serial] : look.links)
                pw_registry_destroy(registry, id);
            answered = roundTrip();
        }
        // The hooks are unlinked before the registry proxy is destroyed and before look goes out
        // of scope.
        spa_hook_remove(&coreListener);
        spa_hook_remove(&registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        pw_thread_loop_unlock(loop_);
        QList<QByteArray> serials;
        for (const auto& [id, serial] : look.links)
            serials.append(serial);
        return answered ? serials : QList<QByteArray>();
    }

protected:
    // Called at the end of a subclass constructor, when the node is complete and its callbacks
    // have everything they use.
    void start() { pw_thread_loop_start(loop_); }
    // Joins the loop's thread, so it must be called without the loop's lock held. Subclass
    // destructors call it first; in the base destructor it would come after their stream or filter
    // was gone.
    void stop() { pw_thread_loop_stop(loop_); }

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    std::atomic<int> sent_{0};
};

// A stream, as most programs make: offering our frames, or (jpegFirst) only JPEG until becomeTakeable().
class SizelessSource : public OtherProgram {
public:
    // The lock is held while the stream is built, and start() follows after it is released. If the
    // base could not connect, stream_ stays null and connected() reports it.
    explicit SizelessSource(bool jpegFirst = false) : OtherProgram("Sizeless")
    {
        pw_thread_loop_lock(loop_);
        if (core_) {
            stream_ = pw_stream_new(core_, "Sizeless",
                                    pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                                      PW_KEY_MEDIA_CATEGORY, "Source", nullptr));
            static const pw_stream_events events = [] {
                pw_stream_events e{};
                e.version = PW_VERSION_STREAM_EVENTS;
                e.process = onProcess;
                return e;
            }();
            // Added before the stream connects, so that no event of it is missed.
            pw_stream_add_listener(stream_, &listener_, &events, this);
            uint8_t buffer[512];
            spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
            const spa_pod* params[1] = {format(b, jpegFirst)};
            // The flag has buffers mapped, which gives fill() a data pointer to write through.
            // Only a format is passed and no buffer parameters, which is what leaves the size to
            // the consumer. There is no autoconnect flag either, so the stream does not ask to be
            // linked.
            pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, PW_STREAM_FLAG_MAP_BUFFERS, params, 1);
        }
        pw_thread_loop_unlock(loop_);
        start();
    }
    ~SizelessSource() override
    {
        // Once the thread has been joined no onProcess() can be running, so the hook and the
        // stream can be taken down without the lock.
        stop();
        if (stream_) {
            spa_hook_remove(&listener_);
            pw_stream_destroy(stream_);
        }
    }
    bool connected() const override { return stream_ != nullptr; }
    // Offers the raw BGRx format in place of the JPEG one on the same stream. The node keeps its
    // identity, so a consumer that is still trying can link to the source it was given at the
    // start.
    void becomeTakeable() override
    {
        pw_thread_loop_lock(loop_);
        uint8_t buffer[512];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod* params[1] = {format(b)};
        pw_stream_update_params(stream_, params, 1);
        pw_thread_loop_unlock(loop_);
    }

private:
    // Runs on the loop's thread, as the stream was connected without the realtime flag. With no
    // free buffer this cycle is skipped; a dequeued buffer is queued back even when no frame
    // fitted, or the stream would run out of them.
    static void onProcess(void* data)
    {
        auto* self = static_cast<SizelessSource*>(data);
        if (pw_buffer* b = pw_stream_dequeue_buffer(self->stream_)) {
            self->fill(b);
            pw_stream_queue_buffer(self->stream_, b);
        }
    }

    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
};

// A source node listed before it has its output port (as a program still setting up has), so
// the daemon's link factory refuses a link to it until becomeTakeable() adds the port.
class PortlessSource : public OtherProgram {
public:
    // Like SizelessSource but with a filter, whose ports are added one by one, so the node can be
    // on the daemon's list while it has none.
    PortlessSource() : OtherProgram("Portless")
    {
        pw_thread_loop_lock(loop_);
        if (core_) {
            filter_ = pw_filter_new(core_, "Portless",
                                    pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                                      PW_KEY_MEDIA_CATEGORY, "Source", nullptr));
            static const pw_filter_events events = [] {
                pw_filter_events e{};
                e.version = PW_VERSION_FILTER_EVENTS;
                e.process = onProcess;
                return e;
            }();
            pw_filter_add_listener(filter_, &listener_, &events, this);
            // No parameters and no port yet: this alone puts the node on the daemon's list.
            pw_filter_connect(filter_, PW_FILTER_FLAG_NONE, nullptr, 0);
        }
        pw_thread_loop_unlock(loop_);
        start();
    }
    ~PortlessSource() override
    {
        stop();
        if (filter_) {
            spa_hook_remove(&listener_);
            pw_filter_destroy(filter_);
        }
    }
    bool connected() const override { return filter_ != nullptr; }
    // Its output port goes, as when a program tears its output down to set it up again; the
    // daemon destroys the links of it.
    void losePort()
    {
        pw_thread_loop_lock(loop_);
        // port_ is cleared before the port is removed, so it does not name a port that is going
        // away. The loop's lock keeps onProcess() out meanwhile, and without a port the call does
        // nothing.
        if (port_)
            pw_filter_remove_port(std::exchange(port_, nullptr));
        pw_thread_loop_unlock(loop_);
    }
    // Adds the output port with the BGRx format. port_ holds one port at a time, so after the
    // first call another one belongs after losePort(), as the relinking test does it.
    void becomeTakeable() override
    {
        pw_thread_loop_lock(loop_);
        uint8_t buffer[512];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        const spa_pod* params[1] = {format(b)};
        // The pointer returned is the port's handle for dequeueing, queueing and removing. Zero
        // bytes of user data are asked for, so it is used for nothing else.
        port_ = pw_filter_add_port(filter_, PW_DIRECTION_OUTPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                                   pw_properties_new(PW_KEY_PORT_NAME, "output", nullptr), params, 1);
        pw_thread_loop_unlock(loop_);
    }

private:
    // The filter may be run while it has no port, before becomeTakeable() or after losePort(),
    // hence the check ahead of the dequeue.
    static void onProcess(void* data, spa_io_position*)
    {
        auto* self = static_cast<PortlessSource*>(data);
        if (!self->port_)
            return;
        if (pw_buffer* b = pw_filter_dequeue_buffer(self->port_)) {
            self->fill(b);
            pw_filter_queue_buffer(self->port_, b);
        }
    }

    pw_filter* filter_ = nullptr;
    spa_hook listener_{};
    void* port_ = nullptr;   // the loop's
};

} // namespace

// The same colour is sent in two byte orders, so a consumer that converted or mislabelled the
// format would fail one of the cases: BGRx starts with 0x40, RGBA with 0x20.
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
        // The program is listed some time after it starts, and the lookup below relies on this
        // wait having seen it.
        ASSERT_TRUE(PLWaitFor([&] { return sourceOf(QStringLiteral("gst-launch-1.0")).has_value(); }, 15s))
            << listed().toStdString();
        const auto source = *sourceOf(QStringLiteral("gst-launch-1.0"));
        EXPECT_FALSE(source.uuid.isEmpty());
        EXPECT_EQ(source.serverName, QStringLiteral("gst-launch-1.0")) << "gst names its node after the program";
        Seen seen;
        // seen is declared before consumer, so on any early return the consumer is destroyed first
        // and its handler does not outlive what it writes to.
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
            // The fourth byte is compared only where it is alpha; in BGRx it is padding with no
            // defined value.
            if (c.expected == PLPWFrame::RGBA) {
                EXPECT_EQ(seen.pixel[3], c.pixel[3]);
            }
        }
        consumer.reset();
        // Read after the consumer is closed, so any later rise in the count would be a frame
        // delivered too late.
        const int after = seen.count();
        daemon->dropPeer(peer);
        // Both cases look for the same program name, so the first must be off the list before the
        // second starts, or its old entry could be found instead.
        EXPECT_TRUE(PLWaitFor([&] { return !sourceOf(QStringLiteral("gst-launch-1.0")); }, 10s));
        EXPECT_EQ(seen.count(), after) << "no frame reaches a closed consumer";
    }
}

TEST_F(PLPipeWireTest, NotAvailableUntilTheDaemonRunsAndAgainAfterItRestarts)
{
    connection = PLPipeWire::create(QStringLiteral("MirxTest"));
    std::mutex lock;
    QList<int> sizes;
    // The observer writes to locals of this test under the mutex, as it may be called while the
    // test reads them.
    const int id = connection->addSourcesObserver([&](const QList<PLPWVideoSource>& list) {
        std::lock_guard g(lock);
        sizes.append(int(list.size()));
    });
    // Checked before the daemon starts: without a connection, consume() gives a null consumer
    // rather than one that waits.
    EXPECT_FALSE(connection->available());
    EXPECT_EQ(connection->consume(PLPWVideoSource{}, [](const PLPWFrame&) {}), nullptr);

    startDaemon();
    ASSERT_TRUE(PLWaitFor([&] { return connection->available(); }, 10s)) << "it tries again by itself";
    ASSERT_NE(daemon->peer(QStringLiteral("videotestsrc ! video/x-raw,format=BGRx,width=32,height=32 ! pipewiresink")), nullptr);
    ASSERT_TRUE(PLWaitFor([&] { return connection->sources().size() == 1; }, 15s));
    Seen seen;
    auto consumer = connection->consume(connection->sources().first(), [&](const PLPWFrame& f) { seen.take(f); });
    ASSERT_TRUE(PLWaitFor([&] { return seen.count() > 0; }, 15s));

    // The consumer is deliberately still open here, so that the connection is lost underneath it.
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
    // The connection lives on until TearDown(), while the list and mutex the observer refers to
    // end with this function, so it has to be removed here.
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
        // Held across consume() so that a handler called at once waits until consumer has been
        // assigned; otherwise it could move out an empty pointer and close nothing.
        std::lock_guard g(lock);
        consumer = connection->consume(connection->sources().first(), [&](const PLPWFrame&) {
            ++calls;
            std::lock_guard g2(lock);
            closed = std::move(consumer);
            closed.reset();   // on the loop's thread, inside its own frame
        });
    }
    ASSERT_TRUE(PLWaitFor([&] { return calls.load() > 0; }, 15s));
    // The condition is never true, so this is a plain pause, long enough for further frames to
    // show up as extra calls.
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
        // RGB32 stores 0xffRRGGBB as a 32-bit word, which on a little-endian machine lies in
        // memory as D0 90 20 FF. The receiver below therefore expects blue first.
        frame.fill(qRgb(0x20, 0x90, 0xd0));
        while (!stop.load()) {
            producer->push(frame);
            std::this_thread::sleep_for(10ms);
        }
    });
    // A second connection with its own program name stands in for the receiving program, so the
    // frames pass through the daemon.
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
    // The pusher uses producer, so it is stopped and joined before the producer is destroyed.
    stop = true;
    pusher.join();
    producer.reset();
    EXPECT_TRUE(PLWaitFor([&] { return other->sources().isEmpty(); }, 10s)) << "the node goes with its producer";
}

// Whole frames arrive from a source that leaves the buffer size to us: the buffers are made big
// enough for its format, not the daemon's two of 8 KiB that no frame of it fits in.
TEST_F(PLPipeWireTest, AProgramThatStatesNoBufferSizeIsStillReceivedWhole)
{
    startDaemon();
    connect();
    // Declared before consumer, so the consumer closes while the source is still there.
    SizelessSource program;
    ASSERT_TRUE(program.connected());
    ASSERT_TRUE(PLWaitFor([&] { return sourceOf(QStringLiteral("Sizeless")).has_value(); }, 15s)) << listed().toStdString();
    Seen seen;
    auto consumer = connection->consume(*sourceOf(QStringLiteral("Sizeless")), [&](const PLPWFrame& f) { seen.take(f); });
    ASSERT_NE(consumer, nullptr);
    ASSERT_TRUE(PLWaitFor([&] { return seen.count() >= 3; }, 15s))
        << "linked: " << consumer->linked() << ", frames that fitted: " << program.framesSent();
    // Taken after consumer was declared, so it is released before the consumer is destroyed at the
    // end of the scope. In the other order a handler waiting for this lock could hold up the
    // closing.
    std::lock_guard g(seen.lock);
    EXPECT_EQ(seen.width, SizelessSource::kWidth);
    EXPECT_EQ(seen.height, SizelessSource::kHeight);
    EXPECT_EQ(seen.format, PLPWFrame::BGRx);
    EXPECT_EQ(seen.pixel[0], 0x40);
    EXPECT_EQ(seen.pixel[1], 0x30);
    EXPECT_EQ(seen.pixel[2], 0x20);
}

// A link the daemon refuses is said once, with both nodes, and asked for again until it holds:
// here once the source has a port to link to, or offers a format we take.
TEST_F(PLPipeWireTest, ARefusedLinkIsLoggedOnceAndMadeWhenTheSourceCanBeTaken)
{
    startDaemon();
    connect();
    struct Case {
        const char* app;
        // A factory rather than a ready object, so that each program exists only during its own
        // case.
        std::function<std::unique_ptr<OtherProgram>()> make;
    };
    const Case cases[] = {
        {"Portless", [] { return std::make_unique<PortlessSource>(); }},
        {"Sizeless", [] { return std::make_unique<SizelessSource>(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.app);
        auto program = c.make();
        ASSERT_TRUE(program->connected());
        ASSERT_TRUE(PLWaitFor([&] { return sourceOf(QLatin1String(c.app)).has_value(); }, 15s)) << listed().toStdString();
        const PLPWVideoSource source = *sourceOf(QLatin1String(c.app));
        // Starts before consume() so that the first refusal is caught, and is new for each case,
        // so the counts start from zero.
        PLLogCapture log;
        Seen seen;
        auto consumer = connection->consume(source, [&](const PLPWFrame& f) { seen.take(f); });
        ASSERT_NE(consumer, nullptr);
        // Names the source's node id, so a refusal about another node would not satisfy the wait.
        const QByteArray refused = "the link from node " + QByteArray::number(source.nodeID) + " to our node ";
        ASSERT_TRUE(PLWaitFor([&] { return log.has(refused.constData()); }, 10s));
        PLWaitFor([] { return false; }, 1500ms);   // a few tries, each refused again
        EXPECT_EQ(log.count("was refused"), 1);
        EXPECT_FALSE(consumer->linked());
        EXPECT_EQ(seen.count(), 0);

        program->becomeTakeable();
        ASSERT_TRUE(PLWaitFor([&] { return seen.count() >= 3; }, 15s)) << "frames that fitted: " << program->framesSent();
        // Waited for apart from the frames, so the test does not depend on which of the two shows
        // first.
        EXPECT_TRUE(PLWaitFor([&] { return consumer->linked(); }, 5s));
        EXPECT_EQ(log.count("was refused"), 1);
        {
            std::lock_guard g(seen.lock);
            EXPECT_EQ(seen.format, PLPWFrame::BGRx);
            EXPECT_EQ(seen.pixel[0], 0x40);
        }
        consumer.reset();
        // The consumer is closed first, then the program, and the wait makes sure that its node
        // has left the list before the next case.
        program.reset();
        ASSERT_TRUE(PLWaitFor([&] { return !sourceOf(QLatin1String(c.app)); }, 10s));
    }
}

// A link that carried frames and then went, cut from outside or with its source's port, is asked
// for again by itself: a fresh round of tries, whose refusals are told once more (once).
TEST_F(PLPipeWireTest, ALinkThatCarriedFramesAndWentIsMadeAgain)
{
    startDaemon();
    connect();
    PortlessSource program;
    ASSERT_TRUE(program.connected());
    ASSERT_TRUE(PLWaitFor([&] { return sourceOf(QStringLiteral("Portless")).has_value(); }, 15s)) << listed().toStdString();
    const PLPWVideoSource source = *sourceOf(QStringLiteral("Portless"));
    PLLogCapture log;
    Seen seen;
    auto consumer = connection->consume(source, [&](const PLPWFrame& f) { seen.take(f); });
    ASSERT_NE(consumer, nullptr);
    // The first refusal has to be logged before the port is added; it is part of the baseline that
    // the loop below counts from.
    ASSERT_TRUE(PLWaitFor([&] { return log.has("was refused"); }, 10s));
    program.becomeTakeable();
    ASSERT_TRUE(PLWaitFor([&] { return seen.count() >= 3 && consumer->linked(); }, 15s));

    // One way to lose a working link. make() breaks it, and mend() undoes what stands in the way
    // of a new one, which for a link that was merely cut is nothing.
    struct Break {
        const char* what;
        std::function<void()> make;
        bool refusedUntilMended;   // the source cannot be linked to until mend() runs
        std::function<void()> mend;
    };
    const Break breaks[] = {
        {"cut from outside", [&] { ASSERT_EQ(program.linksFrom(source.nodeID, true).size(), 1); }, false, [] {}},
        {"the source's port went", [&] { program.losePort(); }, true, [&] { program.becomeTakeable(); }},
    };
    for (const Break& b : breaks) {
        SCOPED_TRACE(b.what);
        // Serials from the daemon's own list, so that the new link can be told from the old one
        // even if it was given the same id.
        const QList<QByteArray> before = program.linksFrom(source.nodeID);
        ASSERT_EQ(before.size(), 1);
        // Refusals are counted against this baseline. With one logged so far, the cut link must
        // leave the count at 1, and the lost port must bring it to 2 however many tries are
        // refused.
        const int refusals = log.count("was refused");
        b.make();
        if (b.refusedUntilMended) {
            // The new refusal shows that the connection has noticed the loss, so the frame count
            // read next should stand still during the pause.
            ASSERT_TRUE(PLWaitFor([&] { return log.count("was refused") > refusals; }, 10s));
            const int frames = seen.count();
            PLWaitFor([] { return false; }, 1500ms);   // a few tries, each refused again
            EXPECT_EQ(log.count("was refused"), refusals + 1);
            EXPECT_FALSE(consumer->linked());
            EXPECT_EQ(seen.count(), frames);
            b.mend();
        }
        // Read again after the break and the mending, so the three frames waited for have to come
        // on top of everything received earlier.
        const int frames = seen.count();
        ASSERT_TRUE(PLWaitFor([&] { return seen.count() >= frames + 3 && consumer->linked(); }, 15s))
            << "frames that fitted: " << program.framesSent();
        const QList<QByteArray> after = program.linksFrom(source.nodeID);
        ASSERT_EQ(after.size(), 1);
        EXPECT_NE(after, before) << "a new link, not the old one";
        EXPECT_EQ(log.count("was refused"), refusals + (b.refusedUntilMended ? 1 : 0));
    }
}
