// Eight layer audio stages (MediaPlayerAudioController, each with a provider playing a stereo
// 48 kHz sine of its own frequency from a pre-rendered table) mixed into one JACK output device
// with 128-frame buffers, on a dummy-driver server this bench starts (and stops, also on failure).
// The device is an outside JACK client of this process (the sink) that reads the mix and finds a
// marked onset of layer 1, timed against when the provider wrote it. The baseline, running beside
// it in the same cycles: a bare JACK client summing the same pre-rendered streams into its ports.
// Printed: the xruns, both callbacks' time as a share of the period (median, p99), the latency, and
// last the ratio of the two median callback times.
//     build/bench/audio_layers/bench_audio_layers [--seconds N, default 60]
// Our callback is timed around our client's whole process work: two timing steps are added to the
// shared JACK client, one before the audio back end's and one after it.
#include "bench/common/BenchFolders.h"
#include "bench/common/BenchArgs.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "audio/PLAudioProvider.h"
#include "audio/PLBuiltInAudioDevicesController.h"
#include "media/players/MediaPlayerAudioController.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/audio/PLJackBackend.h"
#include "platform/basics/PLJackClient.h"
#include "platform/foundation/PLExitWork.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLayers = 8;
constexpr int kChannels = 2;
constexpr double kRate = 48000;
constexpr uint32_t kPeriod = 128;
constexpr uint32_t kTableFrames = 48000;   // one second: whole-hertz sines loop on it seamlessly
// Eight sines stay below the threshold, a mark on top of them above it; one layer's sine with a
// mark stays below full scale, so its stage's limiter leaves it alone.
constexpr float kSineLevel = 0.03f;
constexpr float kMarkLevel = 0.8f;
constexpr float kMarkThreshold = 0.45f;
constexpr int kMaxMarks = 4096;
constexpr auto kMarkEvery = std::chrono::milliseconds(100);

using Clock = std::chrono::steady_clock;

// SIGINT or SIGTERM: the run ends early through the same teardown, clients closed before the server.
volatile std::sig_atomic_t gStopRequested = 0;

// The eight streams, planar: table[layer][channel][frame].
struct Streams {
    std::vector<float> samples = std::vector<float>(size_t(kLayers) * kChannels * kTableFrames);
    Streams()
    {
        for (int l = 0; l < kLayers; ++l)
            for (int c = 0; c < kChannels; ++c) {
                const double hz = 110 + 55 * l + c;   // the right channel a hertz higher
                float* p = channel(l, c);
                for (uint32_t i = 0; i < kTableFrames; ++i)
                    p[i] = float(kSineLevel * std::sin(2 * M_PI * hz * i / kRate));
            }
    }
    float* channel(int layer, int c) { return samples.data() + (size_t(layer) * kChannels + c) * kTableFrames; }
    const float* channel(int layer, int c) const { return samples.data() + (size_t(layer) * kChannels + c) * kTableFrames; }
};

// Durations of process cycles in nanoseconds, kept while recording (one writer: a process thread).
struct CycleTimes {
    explicit CycleTimes(size_t capacity) : ns(capacity) {}
    void add(Clock::duration d)
    {
        if (!recording.load(std::memory_order_relaxed))
            return;
        const size_t i = count.load(std::memory_order_relaxed);
        if (i < ns.size()) {
            ns[i] = uint32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
            count.store(i + 1, std::memory_order_release);
        }
    }
    // The q-quantile in microseconds of what was kept.
    double quantileUs(double q) const
    {
        std::vector<uint32_t> v(ns.begin(), ns.begin() + long(count.load()));
        if (v.empty())
            return 0;
        const size_t k = std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5));
        std::nth_element(v.begin(), v.begin() + long(k), v.end());
        return v[k] / 1000.0;
    }
    std::vector<uint32_t> ns;
    std::atomic<size_t> count{0};
    std::atomic<bool> recording{false};
};

// When each mark was written (by the provider) and heard (by the sink), in host seconds; one mark
// is out at a time, and the sink's onset belongs to the last one written.
struct Marks {
    std::atomic<bool> armed{false};
    std::atomic<int> produced{0};
    double producedAt[kMaxMarks] = {};
    std::atomic<double> heardAt[kMaxMarks] = {};
    bool lastHeard() const
    {
        const int n = produced.load(std::memory_order_acquire);
        return n == 0 || heardAt[n - 1].load() > 0;
    }
};

// Plays its layer's stream from the table; the first layer's also writes a mark when one is armed.
class TableProvider : public PLAudioProvider {
public:
    TableProvider(const Streams& streams, int layer, Marks* marks) : streams_(streams), layer_(layer), marks_(marks) {}
    std::optional<PLAudioFormat> audioOutputFormat() const override { return std::nullopt; }
    void setAudioOutputFormat(const PLAudioFormat&) override {}
    std::shared_ptr<const PLAudioOutputRouting> audioOutputRouting() const override { return nullptr; }
    void setAudioOutputRouting(const std::shared_ptr<const PLAudioOutputRouting>&) override {}
    bool hasAudio() const override { return true; }
    uint32_t nativeAudioLayoutTag() const override { return MediaPlayerAudioController::kStereoLayoutTag; }

    bool renderAudioToBuffer(PLAudioPCMBuffer& buffer, const PLAudioTime*) override
    {
        const uint32_t frames = buffer.frameLength();
        const uint32_t channels = std::min<uint32_t>(buffer.channelCount(), kChannels);
        for (uint32_t c = 0; c < channels; ++c) {
            const float* src = streams_.channel(layer_, int(c));
            float* dst = buffer.floatChannelData()[c];
            for (uint32_t done = 0; done < frames;) {
                const uint32_t at = (position_ + done) % kTableFrames;
                const uint32_t n = std::min(frames - done, kTableFrames - at);
                std::memcpy(dst + done, src + at, n * sizeof(float));
                done += n;
            }
        }
        position_ = (position_ + frames) % kTableFrames;
        if (marks_ && frames > 0 && marks_->armed.exchange(false)) {
            const int seq = marks_->produced.load();
            const uint32_t k = uint32_t(seq * 37) % frames;   // anywhere in the buffer
            if (seq < kMaxMarks) {
                buffer.floatChannelData()[0][k] += kMarkLevel;
                marks_->producedAt[seq] = PLAudioTime::hostTimeNow() + k / kRate;
                marks_->produced.store(seq + 1, std::memory_order_release);
            }
        }
        return true;
    }

private:
    const Streams& streams_;
    const int layer_;
    Marks* const marks_;
    uint32_t position_ = 0;   // IO thread only
};

// A jackd with the dummy driver under a name of its own; it also ends when this process dies.
class DummyServer {
public:
    explicit DummyServer(QString name) : name_(std::move(name)) {}
    ~DummyServer() { stop(); }
    const QString& name() const { return name_; }
    bool start()
    {
        process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("jackd"), {QStringLiteral("--no-realtime"), QStringLiteral("-n"), name_, QStringLiteral("-d"),
                                                 QStringLiteral("dummy"), QStringLiteral("-r"), QString::number(int(kRate)),
                                                 QStringLiteral("-p"), QString::number(kPeriod)});
        return process_.waitForStarted();
    }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    void stop()
    {
        if (!running())
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

private:
    QString name_;
    QProcess process_;
};

// A plain client of the C API on the bench's server, with its ports and process function.
class RawClient {
public:
    ~RawClient() { close(); }
    bool open(const char* name, const QString& server)
    {
        const QByteArray s = server.toUtf8();
        jack_status_t status{};
        client_ = jack_client_open(name, jack_options_t(JackNoStartServer | JackServerName), &status, s.constData());
        if (client_)
            jack_on_shutdown(client_, [](void* arg) { static_cast<RawClient*>(arg)->lost_.store(true); }, this);
        return client_ != nullptr;
    }
    bool addPorts(const char* base, unsigned long flags)
    {
        for (int c = 0; c < kChannels; ++c)
            if (!(ports_[c] = jack_port_register(client_, (std::string(base) + std::to_string(c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                 flags, 0)))
                return false;
        return true;
    }
    // Before the server stops: libjack does not survive two clients of one process losing it.
    void close()
    {
        if (!client_)
            return;
        if (!lost_.load())
            jack_deactivate(client_);
        jack_client_close(client_);
        client_ = nullptr;
    }
    jack_client_t* client() const { return client_; }
    QString name() const { return QString::fromUtf8(jack_get_client_name(client_)); }
    float* buffer(int c, jack_nframes_t frames) const { return static_cast<float*>(jack_port_get_buffer(ports_[c], frames)); }

private:
    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[kChannels] = {};
    std::atomic<bool> lost_{false};
};

// The outside client the layers play into: finds the marks, counts the server's xruns.
struct Sink {
    RawClient jack;
    Marks* marks = nullptr;
    std::atomic<bool> recording{false};
    std::atomic<int> xruns{0};
    std::atomic<float> peak{0};
    bool above = false;   // process thread only: the last sample was a mark's

    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<Sink*>(arg);
        const double now = PLAudioTime::hostTimeNow();
        const float* left = self->jack.buffer(0, frames);
        if (!left)
            return 0;
        float p = 0;
        for (jack_nframes_t i = 0; i < frames; ++i) {
            p = std::max(p, std::fabs(left[i]));
            const bool high = left[i] > kMarkThreshold;
            const int seq = self->marks->produced.load(std::memory_order_acquire) - 1;
            if (high && !self->above && seq >= 0 && self->marks->heardAt[seq].load() == 0)
                self->marks->heardAt[seq].store(now + i / kRate);
            self->above = high;
        }
        self->peak.store(p);
        return 0;
    }
    static int xrun(void* arg)
    {
        auto* self = static_cast<Sink*>(arg);
        if (self->recording.load())
            self->xruns.fetch_add(1);
        return 0;
    }
};

// The baseline: sums the eight pre-rendered streams into its two output ports.
struct BareClient {
    RawClient jack;
    const Streams* streams = nullptr;
    CycleTimes* times = nullptr;
    uint32_t position = 0;   // process thread only

    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<BareClient*>(arg);
        const Clock::time_point start = Clock::now();
        for (int c = 0; c < kChannels; ++c) {
            float* out = self->jack.buffer(c, frames);
            if (!out)
                continue;
            std::fill(out, out + frames, 0.0f);
            for (int l = 0; l < kLayers; ++l) {
                const float* src = self->streams->channel(l, c);
                for (jack_nframes_t done = 0; done < frames;) {
                    const uint32_t at = (self->position + done) % kTableFrames;
                    const uint32_t n = std::min(frames - done, kTableFrames - at);
                    for (uint32_t i = 0; i < n; ++i)
                        out[done + i] += src[at + i];
                    done += n;
                }
            }
        }
        self->position = (self->position + frames) % kTableFrames;
        self->times->add(Clock::now() - start);
        return 0;
    }
};

// Around the audio back end's process work on the shared client.
struct OurTiming {
    CycleTimes* times = nullptr;
    Clock::time_point start;   // process thread only
    static void begin(jack_nframes_t, void* arg) { static_cast<OurTiming*>(arg)->start = Clock::now(); }
    static void end(jack_nframes_t, void* arg)
    {
        auto* self = static_cast<OurTiming*>(arg);
        self->times->add(Clock::now() - self->start);
    }
};

template <class F>
bool waitFor(F&& done, std::chrono::milliseconds limit)
{
    const Clock::time_point giveUp = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > giveUp || gStopRequested)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

double seconds(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            return std::max(1.0, std::atof(argv[i + 1]));
    return 60;
}

// Everything on the server, torn down before it stops: the raw clients first, then our stages,
// devices and client (members go in reverse order).
struct Bench {
    explicit Bench(const QString& serverName) : server(serverName) {}
    DummyServer server;
    std::shared_ptr<PLJackClient> jack;
    int timingBegin = -1, timingEnd = -1;
    std::unique_ptr<PLBuiltInAudioDevicesController> devices;
    std::vector<std::shared_ptr<MediaPlayerAudioController>> stages;
    Sink sink;
    BareClient bare;

    ~Bench()
    {
        bare.jack.close();
        sink.jack.close();
        for (const auto& s : stages)
            s->prepareToBeDeleted();
        stages.clear();
        devices.reset();
        if (jack) {
            jack->removeProcess(timingEnd);
            jack->removeProcess(timingBegin);
        }
        QCoreApplication::processEvents();
    }
};

int fail(const char* what)
{
    std::fprintf(stderr, "bench_audio_layers: %s\n", what);
    return 1;
}

int run(double runSeconds)
{
    const QString serverName = QStringLiteral("mirxbench-audio-%1").arg(getpid());
    const QString ourName = QStringLiteral("MirxBenchLayers");
    Streams streams;
    Marks marks;
    const size_t capacity = size_t(runSeconds * kRate / kPeriod * 1.2) + 1024;
    CycleTimes ours(capacity), bareTimes(capacity);
    OurTiming timing{&ours, {}};

    Bench b(serverName);
    if (!b.server.start())
        return fail("jackd does not start");
    if (!waitFor([&] { return !b.server.running() || b.sink.jack.open("MirxBenchSink", serverName); }, std::chrono::seconds(10)) ||
        !b.server.running())
        return fail("the JACK server does not come up");
    b.sink.marks = &marks;
    jack_set_process_callback(b.sink.jack.client(), &Sink::process, &b.sink);
    jack_set_xrun_callback(b.sink.jack.client(), &Sink::xrun, &b.sink);
    if (!b.sink.jack.addPorts("in_", JackPortIsInput) || jack_activate(b.sink.jack.client()) != 0)
        return fail("the sink client cannot start");

    b.bare.streams = &streams;
    b.bare.times = &bareTimes;
    if (!b.bare.jack.open("MirxBenchBare", serverName))
        return fail("the bare client cannot open");
    jack_set_process_callback(b.bare.jack.client(), &BareClient::process, &b.bare);
    if (!b.bare.jack.addPorts("out_", JackPortIsOutput) || jack_activate(b.bare.jack.client()) != 0)
        return fail("the bare client cannot start");

    // Our client: the timing steps go before and after the back end's process work.
    b.jack = PLJackClient::acquire(ourName, serverName);
    b.timingBegin = b.jack->addProcess(&OurTiming::begin, &timing);
    b.devices = std::make_unique<PLBuiltInAudioDevicesController>(std::make_shared<PLJackBackend>(ourName, serverName));
    b.timingEnd = b.jack->addProcess(&OurTiming::end, &timing);
    if (b.timingBegin < 0 || b.timingEnd < 0 || !b.jack->isConnected())
        return fail("our JACK client is not there");
    b.jack->setProcessGeneration(b.timingBegin, b.jack->generation());
    b.jack->setProcessGeneration(b.timingEnd, b.jack->generation());

    const QString uid = QStringLiteral("jack:") + b.sink.jack.name();
    std::shared_ptr<PLAudioDevice> device;
    if (!waitFor(
            [&] {
                device = PLAudioManager::defaultManager().outputDeviceWithUID(uid, QString());
                return device && device->outputFormat() && device->outputFormat()->streamDescription.channelsPerFrame == kChannels;
            },
            std::chrono::seconds(10)))
        return fail("the sink is not an output device");

    for (int l = 0; l < kLayers; ++l) {
        auto stage = MediaPlayerAudioController::create();
        stage->setLayerMode(true);
        stage->setAudioProvider(std::make_shared<TableProvider>(streams, l, l == 0 ? &marks : nullptr));
        stage->setAudioOutputName(device->MirxName());
        if (!stage->outputRunning() || stage->lastAudioDeviceUID() != uid)
            return fail("a layer does not play on the sink");
        b.stages.push_back(stage);
    }
    // The eight sines are heard (ports connected), then a second more to settle.
    if (!waitFor([&] { return b.sink.peak.load() > kSineLevel * 2; }, std::chrono::seconds(10)))
        return fail("the sink does not hear the layers");
    waitFor([] { return false; }, std::chrono::seconds(1));

    b.sink.recording.store(true);
    ours.recording.store(true);
    bareTimes.recording.store(true);
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::milliseconds(int64_t(runSeconds * 1000));
    Clock::time_point nextMark = start;
    while (Clock::now() < end) {
        // The next mark once the last is heard, or given up for lost after two spacings.
        const Clock::time_point now = Clock::now();
        if (now >= nextMark && !marks.armed.load() && (marks.lastHeard() || now >= nextMark + kMarkEvery)) {
            marks.armed.store(true);
            nextMark = now + kMarkEvery;
        }
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!b.server.running())
            return fail("the JACK server went away during the run");
        if (gStopRequested)
            return fail("stopped by a signal");
    }
    ours.recording.store(false);
    bareTimes.recording.store(false);
    b.sink.recording.store(false);
    waitFor([&] { return !marks.armed.load() && marks.lastHeard(); }, std::chrono::milliseconds(500));

    std::vector<double> latencyMs;
    for (int i = 0; i < marks.produced.load(); ++i)
        if (const double heard = marks.heardAt[i].load(); heard > 0)
            latencyMs.push_back((heard - marks.producedAt[i]) * 1000);
    const int matched = int(latencyMs.size());
    std::sort(latencyMs.begin(), latencyMs.end());
    const auto at = [&](double q) { return latencyMs.empty() ? 0.0 : latencyMs[size_t(q * double(latencyMs.size() - 1) + 0.5)]; };

    const double periodUs = kPeriod / kRate * 1e6;
    const double oursMedian = ours.quantileUs(0.5), bareMedian = bareTimes.quantileUs(0.5);
    std::printf("setup: %d layer stages, stereo %.0f Hz, one JACK output device, %u-frame buffers (%.0f us), %.0f s on the dummy driver\n",
                kLayers, kRate, kPeriod, periodUs, runSeconds);
    std::printf("xruns: %d\n", b.sink.xruns.load());
    std::printf("cycles: ours %zu, bare %zu\n", ours.count.load(), bareTimes.count.load());
    std::printf("callback ours: median %.2f us (%.2f%% of the period), p99 %.2f us (%.2f%%)\n", oursMedian, oursMedian / periodUs * 100,
                ours.quantileUs(0.99), ours.quantileUs(0.99) / periodUs * 100);
    std::printf("callback bare: median %.2f us (%.2f%% of the period), p99 %.2f us (%.2f%%)\n", bareMedian, bareMedian / periodUs * 100,
                bareTimes.quantileUs(0.99), bareTimes.quantileUs(0.99) / periodUs * 100);
    std::printf("latency layer to outside client: %d of %d marks heard, median %.3f ms, p99 %.3f ms, max %.3f ms\n", matched,
                marks.produced.load(), at(0.5), at(0.99), latencyMs.empty() ? 0.0 : latencyMs.back());
    benchPrintRatio(bareMedian > 0 ? oursMedian / bareMedian : 0.0,
                    "ratio = median callback time of 8 layer stages into one JACK device / of a bare JACK client summing the same streams");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const double runSeconds = seconds(argc, argv);
    // The stages' defaults go to a folder of the run's own, and no display is needed.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return fail("cannot make a temporary folder");
    benchPrivateFolders(scratch);
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    for (const int sig : {SIGINT, SIGTERM})
        std::signal(sig, [](int) { gStopRequested = 1; });
    return run(runSeconds);
}
