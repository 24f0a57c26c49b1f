#include "platform/audio/PLJackBackend.h"
#include "platform/basics/PLJackClient.h"
#include "platform/basics/PLJackTable.h"
#include "platform/audio/tests/PLAudioJackTestReader.h"

#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <optional>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString kClient = QStringLiteral("MirxAudioTest");

// A 440 Hz sine of amplitude 0.5 on every channel; counts its calls.
PLAudioRenderCallback sine(int channels, std::atomic<int>* calls)
{
    return [channels, calls, phase = 0.0](float* out, std::uint32_t frames, std::uint64_t) mutable {
        for (std::uint32_t i = 0; i < frames; ++i) {
            const float v = float(0.5 * std::sin(phase));
            phase += 2 * M_PI * 440 / 48000;
            for (int c = 0; c < channels; ++c)
                out[i * std::uint32_t(channels) + std::uint32_t(c)] = v;
        }
        ++*calls;
    };
}

PLAudioDeviceInfo deviceWithUID(const QList<PLAudioDeviceInfo>& list, const QString& uid)
{
    for (const PLAudioDeviceInfo& d : list)
        if (d.uid == uid)
            return d;
    return {};
}

// A name of this process's own on a shared server ("MirxAudioReader-4711").
QString ownName(const char* base) { return QStringLiteral("%1-%2").arg(QLatin1String(base)).arg(getpid()); }

// The cases share the server the test run started (JACK_DEFAULT_SERVER) with other test
// programs: jackd servers started side by side break each other's start, so only the case that
// stops its server has one of its own. Each looks for its own clients by name.
class JackAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        reader = makeReader("MirxAudioReader");
        if (!reader->ok())
            GTEST_SKIP() << "no JACK server runs (JACK_DEFAULT_SERVER=" << qgetenv("JACK_DEFAULT_SERVER").constData() << ")";
        backend = std::make_unique<PLJackBackend>(kClient);
        backend->setDevicesChangedHandler([this] { ++changes; });
    }
    void TearDown() override
    {
        backend.reset();
        reader.reset();
    }
    static std::unique_ptr<PLAudioJackTestReader> makeReader(const char* base)
    {
        return std::make_unique<PLAudioJackTestReader>(ownName(base).toUtf8().constData());
    }
    QString readerUID() const { return QStringLiteral("jack:") + reader->clientName(); }

    std::unique_ptr<PLAudioJackTestReader> reader;
    std::unique_ptr<PLJackBackend> backend;
    std::atomic<int> changes{0};
};

TEST_F(JackAudio, ListsOtherClientsAsDevicesAndLeavesItselfOut)
{
    ASSERT_TRUE(backend->isAvailable());
    std::atomic<int> calls{0};
    auto stream = backend->openOutput({readerUID(), 2, 0, 0}, sine(2, &calls));
    ASSERT_TRUE(stream);   // so our client has ports the list must leave out
    const QList<PLAudioDeviceInfo> list = backend->devices();
    const PLAudioDeviceInfo system = deviceWithUID(list, QStringLiteral("jack:system"));
    EXPECT_EQ(system.name, "system");
    EXPECT_GE(system.inputChannels, 1);
    EXPECT_GE(system.outputChannels, 1);
    EXPECT_FALSE(system.virtualDevice);
    ASSERT_EQ(system.sampleRates.size(), 1);
    const PLAudioDeviceInfo r = deviceWithUID(list, readerUID());
    EXPECT_EQ(r.outputChannels, PLAudioJackTestReader::kPorts);
    EXPECT_EQ(r.inputChannels, 0);
    EXPECT_TRUE(r.virtualDevice);
    for (const PLAudioDeviceInfo& d : list)
        EXPECT_NE(d.name, backend->jackClientName());
    EXPECT_EQ(backend->defaultOutputUID(), "jack:system");
    EXPECT_EQ(backend->defaultInputUID(), "jack:system");

    // A client coming and going changes the list and tells the handler.
    const int before = changes;
    auto late = makeReader("MirxAudioLate");
    const QString lateUID = QStringLiteral("jack:") + late->clientName();
    EXPECT_TRUE(PLWaitFor([&] { return changes > before && !deviceWithUID(backend->devices(), lateUID).uid.isEmpty(); }));
    late.reset();
    EXPECT_TRUE(PLWaitFor([&] { return deviceWithUID(backend->devices(), lateUID).uid.isEmpty(); }));
}

TEST_F(JackAudio, ASinePlaysAtItsLevelAndFollowsItsDevice)
{
    PLLogCapture log;
    std::atomic<int> calls{0};
    auto stream = backend->openOutput({readerUID(), 2, 44100, 0}, sine(2, &calls));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->format().sampleRate, 48000);   // the server's rate, said once
    EXPECT_EQ(stream->format().channels, 2);
    EXPECT_EQ(stream->format().maxFrames, PLJackBackend::kMaxFrames);
    EXPECT_EQ(log.count("not 44100 Hz"), 1);
    EXPECT_TRUE(PLWaitFor([&] { return reader->hears(0.5f); })) << reader->peak(0) << " " << reader->peak(1);
    EXPECT_EQ(stream->currentDeviceUID(), readerUID());

    // Its device goes: the default plays it meanwhile; back when the device is.
    const QString uid = readerUID();
    ASSERT_EQ(uid, "jack:" + ownName("MirxAudioReader"));
    reader.reset();
    EXPECT_TRUE(PLWaitFor([&] { return stream->currentDeviceUID() == "jack:system"; }));
    EXPECT_EQ(log.count("is gone; the stream uses \"jack:system\""), 1);
    reader = makeReader("MirxAudioReader");
    ASSERT_EQ(readerUID(), uid);
    EXPECT_TRUE(PLWaitFor([&] { return stream->currentDeviceUID() == uid && reader->hears(0.5f); }));
    EXPECT_EQ(log.count("is back on"), 1);
    // A cycle may still be running while the stream closes; none may run once it is closed.
    stream.reset();
    const int closed = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // a score of cycles
    EXPECT_EQ(calls.load(), closed);
}

// Two backends of one process share its JACK client: their streams' ports must not meet.
TEST_F(JackAudio, TwoBackendsPlayIntoOneDeviceSideBySide)
{
    const auto level = [](float v, std::atomic<int>* calls) {
        return [v, calls](float* out, std::uint32_t frames, std::uint64_t) {
            std::fill(out, out + 2 * frames, v);
            ++*calls;
        };
    };
    PLJackBackend other(kClient);
    std::atomic<int> calls{0}, otherCalls{0};
    auto a = backend->openOutput({readerUID(), 2, 0, 0}, level(0.25f, &calls));
    auto b = other.openOutput({readerUID(), 2, 0, 0}, level(0.5f, &otherCalls));
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_TRUE(PLWaitFor([&] { return reader->hears(0.75f, 0.01f); })) << reader->peak(0) << " " << reader->peak(1);
}

// A planar render writes the ports themselves: each plane on its own port, every cycle's frames
// written over what the port held.
TEST_F(JackAudio, APlanarStreamPlaysEachPlaneOnItsOwnPort)
{
    std::atomic<int> calls{0};
    std::atomic<bool> wrongSize{false};
    auto stream = backend->openPlanarOutput({readerUID(), 2, 0, 0}, [&](float* const* planes, std::uint32_t frames, std::uint64_t) {
        wrongSize = wrongSize || frames == 0 || frames > PLJackBackend::kMaxFrames;
        std::fill(planes[0], planes[0] + frames, calls % 2 ? 0.25f : -0.25f);
        std::fill(planes[1], planes[1] + frames, 0.5f);
        ++calls;
    });
    ASSERT_TRUE(stream);
    EXPECT_TRUE(backend->rendersPlanar());
    EXPECT_EQ(stream->currentDeviceUID(), readerUID());
    EXPECT_TRUE(PLWaitFor([&] { return std::fabs(reader->peak(0) - 0.25f) < 0.01f && std::fabs(reader->peak(1) - 0.5f) < 0.01f; }))
        << reader->peak(0) << " " << reader->peak(1);
    EXPECT_FALSE(wrongSize);
    // A cycle may still be running while the stream closes; none may run once it is closed.
    stream.reset();
    const int closed = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // a score of cycles
    EXPECT_EQ(calls.load(), closed);
}

TEST_F(JackAudio, AnInputStreamCapturesFromTheDefaultDevice)
{
    std::atomic<int> calls{0};
    std::atomic<bool> wrongSize{false};
    const std::uint32_t maxFrames = 8192;
    auto stream = backend->openInput({QString(), 2, 0, 0}, [&](const float* s, std::uint32_t n, std::uint64_t) {
        wrongSize = wrongSize || !s || n == 0 || n > maxFrames;
        ++calls;
    });
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->currentDeviceUID(), "jack:system");
    EXPECT_TRUE(PLWaitFor([&] { return calls > 3; }));
    EXPECT_FALSE(wrongSize);
}

// Other programs: one that plays a 441 Hz sine of 0.5, and one that makes and drops an input port
// every `us` microseconds.
class JackPlayer : public PLAudioJackTestClient {
public:
    explicit JackPlayer(const char* name) { open(name, QString(), {QStringLiteral("play"), QStringLiteral("0.5")}); }
};
class JackChurner : public PLAudioJackTestClient {
public:
    JackChurner(const char* name, int us) { open(name, QString(), {QStringLiteral("churn"), QString::number(us)}); }
};

// Ports and clients made and dropped for a few seconds under the reader and our client: a port
// goes and a new input port (the churner's) takes its number at once, the server giving out the
// lowest free one, while the table of connections of the cycle still joins it to the reader's
// input, or to ours. libjack's buffer lookup goes round such a loop until the stack
// runs out: neither the reader nor we may read a port then, and every close returns.
TEST_F(JackAudio, PortsAndClientsComingAndGoingLeaveTheReaderAndUsPlaying)
{
    std::atomic<int> calls{0}, captured{0};
    // Ours first, so that their numbers are below the churner's and its new ports take them.
    auto first = backend->openOutput({readerUID(), 2, 0, 0}, sine(2, &calls));
    ASSERT_TRUE(first);
    auto churner = std::make_unique<JackChurner>(ownName("MirxAudioChurn").toUtf8().constData(), 300);
    ASSERT_TRUE(churner->ok());
    first.reset();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
        // Our ports into the reader, going a cycle or so after they came.
        for (int i = 0; i < 12; ++i) {
            auto brief = backend->openOutput({readerUID(), 2, 0, 0}, sine(2, &calls));
            ASSERT_TRUE(brief);
            std::this_thread::sleep_for(std::chrono::microseconds(2500 + 500 * ((round + i) % 7)));
        }
        // Ours into the reader again; the player's into ours.
        auto out = backend->openOutput({readerUID(), 2, 0, 0}, sine(2, &calls));
        ASSERT_TRUE(out);
        auto player = std::make_unique<JackPlayer>(ownName("MirxAudioPlayer").toUtf8().constData());
        ASSERT_TRUE(player->ok());
        auto in = backend->openInput({QStringLiteral("jack:") + player->clientName(), 2, 0, 0},
                                     [&](const float*, std::uint32_t, std::uint64_t) { ++captured; });
        ASSERT_TRUE(in);
        const int before = captured;
        PLWaitFor([&] { return reader->hears(0.5f) && captured > before; }, std::chrono::seconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
        // Each goes, and another program's input ports take their numbers.
        out.reset();
        auto other = makeReader("MirxAudioOther");
        player.reset();
        auto another = makeReader("MirxAudioAnother");
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 2));
        in.reset();
        // Two that go one right after the other: the second's close meets the first's going.
        other.reset();
        another.reset();
        ASSERT_TRUE(reader->isRunning()) << reader->errors().constData();
    }
    churner.reset();
    auto out = backend->openOutput({readerUID(), 2, 0, 0}, sine(2, &calls));
    ASSERT_TRUE(out);
    EXPECT_TRUE(PLWaitFor([&] { return reader->hears(0.5f); })) << reader->peak(0) << " " << reader->peak(1);
    EXPECT_TRUE(reader->isRunning()) << reader->errors().constData();
    EXPECT_GT(captured.load(), 0);
}

// A closed stream's ports stay, unconnected, for the next stream of its slot, which plays through
// them: libjack frees an unregistered port under its own notification thread's walk of the
// client's ports (a crash under port churn), so ports go only with the client. A backend that goes
// while another user holds the client (as MIDI does in the program) leaves them to it; they go
// when the last user lets go and the client closes.
TEST_F(JackAudio, AClosedStreamsPortsStayUnconnectedForTheNextStream)
{
    auto jack = PLJackClient::acquire(kClient);
    const QString ours = backend->jackClientName();
    const QByteArray pattern = (QLatin1Char('^') + ours + QLatin1Char(':')).toUtf8();
    // Our client's output ports: their number, and how many of them are connected.
    const auto outputs = [&] {
        std::pair<int, int> counts{0, 0};
        jack->withClient(jack->generation(), [&](jack_client_t* c) {
            if (const char** names = jack_get_ports(c, pattern.constData(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)) {
                for (const char** n = names; *n; ++n) {
                    ++counts.first;
                    counts.second += jack_port_connected(jack_port_by_name(c, *n)) > 0;
                }
                jack_free(names);
            }
        });
        return counts;
    };
    std::atomic<int> calls{0};
    auto first = backend->openOutput({readerUID(), 2, 0, 0}, sine(2, &calls));
    ASSERT_TRUE(first);
    ASSERT_TRUE(PLWaitFor([&] { return reader->hears(0.5f); }));
    EXPECT_EQ(outputs(), std::make_pair(2, 2));
    first.reset();
    EXPECT_TRUE(PLWaitFor([&] { return outputs() == std::make_pair(2, 0); })) << outputs().first << " " << outputs().second;
    EXPECT_TRUE(PLWaitFor([&] { return !reader->hears(0.5f); }));
    auto again = backend->openOutput({readerUID(), 2, 0, 0}, sine(2, &calls));
    ASSERT_TRUE(again);
    EXPECT_TRUE(PLWaitFor([&] { return reader->hears(0.5f); })) << reader->peak(0) << " " << reader->peak(1);
    EXPECT_EQ(outputs(), std::make_pair(2, 2));
    again.reset();
    backend.reset();
    EXPECT_EQ(outputs(), std::make_pair(2, 0));
    jack.reset();   // the last user: the client closes
    // A client opened now takes the old one's name, which is free again, and finds none of its ports.
    jack = PLJackClient::acquire(kClient);
    EXPECT_EQ(jack->name(), ours);
    EXPECT_EQ(outputs(), std::make_pair(0, 0));
}

// Output ports joined to another client's inputs, each replaced again and again by an input port
// that takes its number (tests/peers/JackAudioPeer.cpp, "swap").
class JackSwapper : public PLAudioJackTestClient {
public:
    JackSwapper(const char* name, const QString& fed) { open(name, QString(), {QStringLiteral("swap"), fed}); }
};

// The ports feeding our input go, and new input ports take their numbers, while the cycle's table
// still joins them to ours: libjack's lookup of our input's buffer would go round that loop. The
// notice of the going comes on another thread, maybe only after the cycle began, so our client
// asks the ports it saw joined to ours themselves: it never lets an input be read while the table
// joins it to a port that is no output (gone, or an input now), and the input goes on hearing.
TEST_F(JackAudio, AnInputIsNotReadWhileTheTableJoinsItToAPortThatWent)
{
    std::atomic<int> captured{0};
    auto in = backend->openInput({QString(), 2, 0, 0}, [&](const float*, std::uint32_t, std::uint64_t) { ++captured; });
    ASSERT_TRUE(in);
    // Work of ours in each cycle: when the table joins our first input port to the swapper's
    // first port (beside the default device's) while that is no output, the client must not let
    // the port be read; asked between two looks that both found it so.
    struct Watch {
        std::shared_ptr<PLJackClient> jack;
        jack_port_t* ours = nullptr;
        jack_port_t* theirs = nullptr;   // its number stays: each replacement takes the lowest free
        std::atomic<int> stale{0}, letRead{0};
        bool joinsNoOutput() const { return jack_port_connected(ours) == 2 && !PLJackIsLiveOutput(theirs); }
        static void run(jack_nframes_t, void* arg)
        {
            auto* w = static_cast<Watch*>(arg);
            if (!w->joinsNoOutput())
                return;
            ++w->stale;
            if (w->jack->inputReadable(w->ours) && w->joinsNoOutput())
                ++w->letRead;
        }
    } watch;
    watch.jack = PLJackClient::acquire(kClient);
    // Ours: the first input port of our client, as the swapper picks it.
    const QByteArray oursPattern = (QLatin1Char('^') + backend->jackClientName() + QLatin1Char(':')).toUtf8();
    // A few seconds, and until a swapper was caught in the act a few times. libjack itself may
    // crash a swapper (its notification thread walks the client's list of ports while the
    // swapping thread changes it), and a loaded server may drop one: a new one takes its place.
    QStringList ended;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
    for (int n = 1; n <= 5 && elapsed() < std::chrono::seconds(20) && (elapsed() < std::chrono::seconds(3) || watch.stale < 5); ++n) {
        const QByteArray name = (ownName("MirxAudioSwapper") + QLatin1Char('-') + QString::number(n)).toUtf8();
        JackSwapper swapper(name.constData(), backend->jackClientName());
        ASSERT_TRUE(swapper.ok()) << swapper.errors().constData();
        const QByteArray theirsName = (swapper.clientName() + QStringLiteral(":out_1")).toUtf8();
        ASSERT_TRUE(PLWaitFor([&] {
            watch.jack->withClient(watch.jack->generation(), [&](jack_client_t* c) {
                const char** ours = jack_get_ports(c, oursPattern.constData(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
                watch.ours = ours && ours[0] ? jack_port_by_name(c, ours[0]) : nullptr;
                if (ours)
                    jack_free(ours);
                watch.theirs = jack_port_by_name(c, theirsName.constData());
            });
            return watch.ours && watch.theirs;
        }));
        const int process = watch.jack->addProcess(&Watch::run, &watch);
        ASSERT_GE(process, 0);
        watch.jack->setProcessGeneration(process, watch.jack->generation());
        while (swapper.isRunning() && elapsed() < std::chrono::seconds(20) &&
               (elapsed() < std::chrono::seconds(3) || watch.stale < 5))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        watch.jack->removeProcess(process);
        if (!swapper.isRunning())
            ended << QString::fromUtf8(swapper.errors());
    }
    EXPECT_GT(watch.stale.load(), 0) << "the table never joined our input to a port that went; swappers that ended: "
                                     << qPrintable(ended.join(QStringLiteral(" | ")));
    EXPECT_EQ(watch.letRead.load(), 0) << "of " << watch.stale.load() << " cycles on such a table";
    const int before = captured;
    EXPECT_TRUE(PLWaitFor([&] { return captured > before + 100; })) << "the input runs on";
}

// A callback that runs past its cycles: the server goes on without us meanwhile, and the stream's
// times go on with the server's frames (a gap), not with our count of callbacks, which would stay
// behind the clock by the cycles missed.
TEST_F(JackAudio, AStreamsTimesKeepToTheServersFramesWhenItsCallbackMissesCycles)
{
    const auto jack = PLJackClient::acquire(kClient);
    jack_client_t* raw = nullptr;   // the backend's own client, for the server's frame clock
    ASSERT_TRUE(jack->withClient(jack->generation(), [&](jack_client_t* c) { raw = c; }));
    struct Cycle {
        std::uint64_t stamp;
        std::uint32_t frames;
        jack_nframes_t server;   // the server's frames, read in the callback
    };
    constexpr int kCycles = 400, kStall = 150;
    static Cycle cycles[kCycles];
    std::atomic<int> count{0};
    auto stream = backend->openOutput({readerUID(), 1, 0, 0}, [&](float*, std::uint32_t frames, std::uint64_t stamp) {
        const int i = count.load(std::memory_order_relaxed);
        if (i >= kCycles)
            return;
        cycles[i] = {stamp, frames, jack_frame_time(raw)};
        count.store(i + 1, std::memory_order_release);
        if (i == kStall)   // past several cycles of the server's
            std::this_thread::sleep_for(std::chrono::microseconds(std::int64_t(5e6 * frames / 48000)));
    });
    ASSERT_TRUE(stream);
    ASSERT_TRUE(PLWaitFor([&] { return count.load(std::memory_order_acquire) == kCycles; }, std::chrono::seconds(20)));
    const std::uint32_t period = cycles[0].frames;
    EXPECT_EQ(cycles[0].stamp, 0u);
    // How far the server's frames are past the stamp, from the first cycle on: the middle of those
    // before the stall and of those well after it (late wake-ups scatter single cycles).
    std::vector<std::int64_t> before, after;
    std::int64_t gap = 0;
    for (int i = 1; i < kCycles; ++i) {
        const std::int64_t step = std::int64_t(cycles[i].stamp - cycles[i - 1].stamp);
        ASSERT_GE(step, cycles[i - 1].frames) << "cycle " << i;   // never back, never a repeat
        gap += step - cycles[i - 1].frames;
        const std::int64_t server = jack_nframes_t(cycles[i].server - cycles[0].server);
        const std::int64_t lead = server - std::int64_t(cycles[i].stamp);
        if (i < kStall)
            before.push_back(lead);
        if (i > kStall + 20)
            after.push_back(lead);
    }
    auto middle = [](std::vector<std::int64_t>& v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    EXPECT_NEAR(double(middle(after)), double(middle(before)), period) << "frames the stamps left out: " << gap;
}

// A server of its own, stopped and started again while a stream plays.
TEST(JackAudioServer, AStreamResumesWhenTheServerIsBack)
{
    PLAudioJackTestServer server(QStringLiteral("mirx-audio-restart-%1").arg(getpid()));
    if (!server.start())
        GTEST_SKIP() << "jackd cannot be started here";
    auto first = std::make_unique<PLAudioJackTestReader>("MirxAudioReader", server.name());
    ASSERT_TRUE(first->ok());
    // Outlives the backend, whose thread may still log as the test ends.
    std::optional<PLLogCapture> log;
    PLJackBackend backend(kClient, server.name());
    std::atomic<int> changes{0};
    backend.setDevicesChangedHandler([&] { ++changes; });
    std::atomic<int> calls{0};
    auto stream = backend.openOutput({QStringLiteral("jack:MirxAudioReader"), 2, 0, 0}, sine(2, &calls));
    ASSERT_TRUE(stream);
    EXPECT_TRUE(PLWaitFor([&] { return first->hears(0.5f); }));

    // libjack does not survive two of a process's clients losing their server (the second close
    // crashes), so the reader leaves first: only the program's own client sees the server go.
    first.reset();
    EXPECT_TRUE(PLWaitFor([&] { return stream->currentDeviceUID() == "jack:system"; }));
    log.emplace();
    server.stop();
    EXPECT_TRUE(PLWaitFor([&] { return !backend.isAvailable(); }));
    EXPECT_FALSE(stream->isRunning());
    EXPECT_TRUE(backend.devices().isEmpty());
    EXPECT_FALSE(backend.openOutput({QString(), 2, 0, 0}, sine(2, &calls)));
    EXPECT_EQ(log->count("no server; the stream is not opened"), 1);
    // libjack keeps one server's state per process: a new server is only met once the lost client
    // is closed. Closing it can hang in libjack for good (its own lock left held by one of its
    // threads that ended); then no client of this process reaches JACK again, and nothing else
    // waits for it.
    const auto jack = PLJackClient::acquire(kClient, server.name());
    ASSERT_TRUE(PLWaitFor([&] { return !jack->isOpen() || jack->isStuck(); }));
    if (jack->isOpen()) {
        EXPECT_FALSE(backend.isAvailable());
        stream.reset();   // bounded: no wait for libjack
        GTEST_SKIP() << "libjack hangs in closing the lost client; the rest cannot be checked in this process";
    }
    EXPECT_EQ(log->count("the server went away"), 1);   // said before the client was closed

    ASSERT_TRUE(server.start()) << server.log().right(2000).constData();
    PLAudioJackTestReader second("MirxAudioReader", server.name());
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(PLWaitFor([&] { return backend.isAvailable() && stream->isRunning(); }));
    const int before = calls;
    EXPECT_TRUE(PLWaitFor([&] { return calls > before && second.hears(0.5f); }))
        << calls.load() << " " << before << " " << second.peak(0) << " " << qPrintable(stream->currentDeviceUID());
    EXPECT_EQ(stream->currentDeviceUID(), "jack:MirxAudioReader");
    EXPECT_GT(changes.load(), 0);
    EXPECT_EQ(log->count("the server went away"), 1);   // one line for the whole outage
    EXPECT_FALSE(log->has("no server runs"));
}

} // namespace
