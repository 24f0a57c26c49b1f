#include "platform/audio/PLJackBackend.h"

#include "platform/audio/PLJackStreamStamps.h"
#include "platform/basics/PLJackClient.h"
#include "platform/basics/PLJackCycleFrames.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <jack/jack.h>

#include <QMap>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr auto kLookAgain = std::chrono::milliseconds(500);

const QString kUIDPrefix = QStringLiteral("jack:");

QString clientOfPort(const char* name)
{
    const QString s = QString::fromUtf8(name);
    return s.left(s.indexOf(QLatin1Char(':')));
}

// The ports' names of one kind, freed.
QStringList portNames(jack_client_t* client, const char* pattern, unsigned long flags)
{
    QStringList out;
    const char** p = jack_get_ports(client, pattern, JACK_DEFAULT_AUDIO_TYPE, flags);
    for (const char** i = p; i && *i; ++i)
        out.append(QString::fromUtf8(*i));
    if (p)
        jack_free(p);
    return out;
}

QString regexEscaped(const QString& s)
{
    QString out;
    for (const QChar c : s) {
        if (QStringLiteral("\\^$.|?*+()[]{}").contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

struct PLJackBackend::Impl {
    struct Slot {
        std::atomic<bool> live{false};   // published last; the process thread reads its bit in liveSlots
        bool output = true;
        int channels = 0;
        jack_port_t* ports[kMaxChannels] = {};
        PLAudioRenderCallback render;
        PLAudioPlanarRenderCallback planarRender;   // renders into the ports themselves
        PLAudioCaptureCallback capture;
        std::unique_ptr<float[]> scratch;   // kMaxFrames × channels
        PLJackStreamStamps stamps;          // process thread only (restarted while not live)
        // Off the process thread, under the lock:
        bool used = false;
        bool closing = false;   // being closed: left out of new connections
        QString wantedUID;    // empty: the default device
        QString currentUID;   // what its ports are connected to
        bool movedAway = false;   // its own device is gone, it uses another
        int connected = 0;        // of its ports (a device's ports appear one by one)
        PLAudioStreamFormat format;
    };

    std::shared_ptr<PLJackClient> jack;   // the program's one client, shared with MIDI
    // Backends of one process share that client: all but the first put their number before
    // their port names, so that their slots' names never meet.
    const QString portPrefix = [] {
        static std::atomic<int> made{0};
        const int n = made.fetch_add(1);
        return n == 0 ? QString() : QStringLiteral("b%1 ").arg(n + 1);
    }();
    int processID = -1, listenerID = -1;
    mutable std::mutex lock;   // generation, client, streams' non-real-time fields, handler
    std::uint64_t generation = 0;       // of the connection our ports belong to; 0: none
    jack_client_t* client = nullptr;    // only inside with()
    std::atomic<bool> graphChanged{false};
    std::atomic<std::uint64_t> cycleStart{0}, cycleEnd{0};
    // The client of the present connection and its number, set before its process work runs: the
    // process thread reads the server's frame count from it.
    std::atomic<jack_client_t*> processClient{nullptr};
    std::atomic<std::uint64_t> processEpoch{0};
    // Process thread only: the count of the server's frames the streams are timed by, and the
    // connection it counts.
    PLJackCycleFrames cycleFrames;
    std::uint64_t cycleEpoch = 0;
    jack_nframes_t unreadFrame = 0;   // counted on when there is no client to read (none runs then)
    // A bit per live slot: the process thread reads one word, not a line of every slot.
    std::atomic<std::uint64_t> liveSlots{0};
    // Once the backend is closed, the streams that close keep their ports to the client's close,
    // and outputs, a bit each here, are played silent until then (unwritten, a port would repeat
    // its last buffer to its peers).
    std::atomic<bool> closedForGood{false};
    std::atomic<std::uint64_t> silentSlots{0};
    static_assert(kMaxStreams <= 64);
    Slot streams[kMaxStreams];
    // Under the lock: the ports of closed streams, by slot, direction (1 output) and channel, kept
    // registered and unconnected for the slot's next stream, which has the same names. libjack's
    // notification thread walks the client's port list with no lock while it handles a latency
    // notice, and a port unregistered meanwhile is freed under that walk (a crash): ports go only
    // with the client's close or the connection.
    jack_port_t* spares[kMaxStreams][2][kMaxChannels] = {};
    std::function<void()> handler;
    bool toldStuck = false;   // the backend's thread
    bool incomplete = false;  // under the lock: a stream is short of connections

    std::mutex wakeLock;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;

    ~Impl()
    {
        if (jack)
            jack->removeListener(listenerID);
        {
            std::lock_guard g(wakeLock);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        // The kept ports stay with the client, which lets go of them as it closes (when its last
        // user goes): unregistered here one after another they would meet libjack's walk of the
        // ports.
        if (jack)
            jack->removeProcess(processID);
    }

    void start(const QString& clientName, const QString& serverName)
    {
        jack = PLJackClient::acquire(clientName, serverName);
        processID = jack->addProcess(&Impl::process, this);
        listenerID = jack->addListener([this] { poke(); });
        {
            std::lock_guard g(lock);
            sync();
        }
        thread = std::thread([this] { run(); });
    }

    void poke()
    {
        graphChanged.store(true);
        wake.notify_all();   // the client's thread: no lock taken
    }

    // Under the lock: runs f with `client` set while our connection is still the present one.
    template <class F>
    bool with(F&& f)
    {
        return jack->withClient(generation, [&](jack_client_t* c) {
            client = c;
            f();
            client = nullptr;
        });
    }

    // The slot's flag and its bit, set after its fields and cleared before they go.
    void setLive(Slot& s, bool on)
    {
        const std::uint64_t bit = std::uint64_t(1) << (&s - streams);
        s.live.store(on, std::memory_order_release);
        if (on)
            liveSlots.fetch_or(bit, std::memory_order_seq_cst);
        else
            liveSlots.fetch_and(~bit, std::memory_order_seq_cst);
    }

    bool connected() const { return generation != 0 && jack->generation() == generation; }

    // Hot: laid out with the rest of the process path.
    [[gnu::hot]] static void process(jack_nframes_t frames, void* arg)
    {
        auto* d = static_cast<Impl*>(arg);
        d->cycleStart.fetch_add(1, std::memory_order_seq_cst);   // before the slots are read: a close waits for it
        // Buffers are timed by the server's frames: a cycle it went past without us leaves a gap.
        const std::uint64_t epoch = d->processEpoch.load(std::memory_order_acquire);
        if (epoch != d->cycleEpoch) {   // another server's frames
            d->cycleFrames = PLJackCycleFrames();
            d->cycleEpoch = epoch;
        }
        // The cycle's start as read before any of the callback's work: read here, after MIDI's
        // work, it may be the next cycle's.
        jack_client_t* const jackClient = d->processClient.load(std::memory_order_acquire);
        jack_nframes_t at = d->unreadFrame;
        if (jackClient && !d->jack->cycleFirstFrame(at))
            at = jack_last_frame_time(jackClient);
        d->unreadFrame = at + frames;
        const std::uint64_t cycle = d->cycleFrames.next(at, frames);
        for (std::uint64_t live = d->liveSlots.load(std::memory_order_seq_cst); live; live &= live - 1) {
            Slot& s = d->streams[__builtin_ctzll(live)];
            const std::uint64_t sampleTime = s.stamps.stamp(cycle, epoch, frames);
            // A port that just went may leave a loop in the server's table: the stream hears silence.
            bool readable = true;
            for (int c = 0; c < s.channels && readable && !s.output; ++c)
                readable = d->jack->inputReadable(s.ports[c]);
            if (!readable) {
                if (frames <= kMaxFrames) {
                    float* scratch = s.scratch.get();
                    std::fill(scratch, scratch + frames * std::size_t(s.channels), 0.0f);
                    s.capture(scratch, frames, sampleTime);
                }
                continue;
            }
            float* buffers[kMaxChannels];
            bool ok = frames <= kMaxFrames;
            for (int c = 0; c < s.channels && ok; ++c)
                ok = (buffers[c] = static_cast<float*>(jack_port_get_buffer(s.ports[c], frames))) != nullptr;
            if (!ok) {
                for (int c = 0; c < s.channels && s.output; ++c)
                    if (auto* b = static_cast<float*>(jack_port_get_buffer(s.ports[c], frames)))
                        std::fill(b, b + frames, 0.0f);
                continue;
            }
            if (s.planarRender) {
                s.planarRender(buffers, frames, sampleTime);
                continue;
            }
            float* scratch = s.scratch.get();
            const std::size_t ch = std::size_t(s.channels);
            if (s.output) {
                std::fill(scratch, scratch + frames * ch, 0.0f);
                s.render(scratch, frames, sampleTime);
                for (std::size_t c = 0; c < ch; ++c)
                    for (jack_nframes_t i = 0; i < frames; ++i)
                        buffers[c][i] = scratch[i * ch + c];
            } else {
                for (std::size_t c = 0; c < ch; ++c)
                    for (jack_nframes_t i = 0; i < frames; ++i)
                        scratch[i * ch + c] = buffers[c][i];
                s.capture(scratch, frames, sampleTime);
            }
        }
        for (std::uint64_t silent = d->silentSlots.load(std::memory_order_acquire); silent; silent &= silent - 1) {
            const Slot& s = d->streams[__builtin_ctzll(silent)];
            for (int c = 0; c < s.channels; ++c)
                if (auto* b = static_cast<float*>(jack_port_get_buffer(s.ports[c], frames)))
                    std::fill(b, b + frames, 0.0f);
        }
        // This thread is its one writer: no locked instruction needed.
        d->cycleEnd.store(d->cycleEnd.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Under the lock: follows the shared client to its present connection. Ports of a connection
    // that went are gone with it; on a new one the streams' ports are made again before our
    // process work is let run. True when the connection changed.
    bool sync()
    {
        const std::uint64_t now = jack->generation();
        if (now == generation)
            return false;
        for (auto& slot : spares)   // gone with the connection
            for (auto& direction : slot)
                std::fill(std::begin(direction), std::end(direction), nullptr);
        silentSlots.store(0, std::memory_order_release);
        for (Slot& s : streams) {
            setLive(s, false);
            std::fill(std::begin(s.ports), std::end(s.ports), nullptr);
            s.currentUID.clear();
            s.connected = 0;
        }
        generation = now;
        if (now) {
            with([&] {
                processClient.store(client, std::memory_order_release);
                processEpoch.store(now, std::memory_order_release);
                for (int i = 0; i < kMaxStreams; ++i)
                    if (streams[i].used && !streams[i].closing)
                        registerPorts(i);
            });
            jack->setProcessGeneration(processID, now);
            graphChanged.store(true);
        }
        return true;
    }

    // Under the lock, client there: the slot's ports, named "out 3 1" / "in 3 2" (after the prefix),
    // those a closed stream of the slot left taken again.
    bool registerPorts(int index)
    {
        Slot& s = streams[index];
        jack_port_t** kept = spares[index][s.output ? 1 : 0];
        for (int c = 0; c < s.channels; ++c) {
            if (kept[c]) {
                s.ports[c] = std::exchange(kept[c], nullptr);
                continue;
            }
            const QByteArray port = (portPrefix + QStringLiteral("%1 %2 %3").arg(s.output ? "out" : "in").arg(index + 1).arg(c + 1)).toUtf8();
            s.ports[c] = jack_port_register(client, port.constData(), JACK_DEFAULT_AUDIO_TYPE,
                                            s.output ? JackPortIsOutput : JackPortIsInput, 0);
            if (!s.ports[c]) {
                PLLog("PLAudio: JACK: port \"%s\" cannot be made", port.constData());
                for (int k = 0; k < c; ++k)
                    kept[k] = s.ports[k];
                std::fill(std::begin(s.ports), std::end(s.ports), nullptr);
                return false;
            }
        }
        setLive(s, true);
        return true;
    }

    // Under the lock: the ports of a device that a stream's ports connect to, in order.
    QStringList devicePorts(const QString& uid, bool streamIsOutput) const
    {
        if (!client || !uid.startsWith(kUIDPrefix))
            return {};
        const QString pattern = QLatin1Char('^') + regexEscaped(uid.mid(kUIDPrefix.size())) + QLatin1Char(':');
        return portNames(client, pattern.toUtf8().constData(), streamIsOutput ? JackPortIsInput : JackPortIsOutput);
    }

    QString ownName() const { return client ? QString::fromUtf8(jack_get_client_name(client)) : QString(); }

    // Under the lock: the client that owns the first physical port of that direction.
    QString defaultUID(bool output) const
    {
        if (!client)
            return {};
        const QStringList p = portNames(client, nullptr, JackPortIsPhysical | (output ? JackPortIsInput : JackPortIsOutput));
        return p.isEmpty() ? QString() : kUIDPrefix + clientOfPort(p.first().toUtf8().constData());
    }

    // Under the lock: connects a stream to its device, or to the default while its own is away.
    void follow(int index)
    {
        Slot& s = streams[index];
        if (!client || !s.used || !s.live.load())
            return;
        const QString fallback = defaultUID(s.output);
        QString target = s.wantedUID.isEmpty() ? fallback : s.wantedUID;
        QStringList ports = devicePorts(target, s.output);
        if (ports.isEmpty() && target != fallback) {
            target = fallback;
            ports = devicePorts(target, s.output);
        }
        if (ports.isEmpty())
            target.clear();
        const int connectable = std::min(s.channels, int(ports.size()));
        if (target == s.currentUID && connectable == s.connected)
            return;
        if (target != s.currentUID) {
            // One line per move: away from the stream's own device, and back to it.
            if (target.isEmpty())
                PLLog("PLAudio: JACK: \"%s\" is gone and there is no default device; the stream waits",
                      PLLogBounded(s.wantedUID.isEmpty() ? QStringLiteral("default") : s.wantedUID).constData());
            else if (!s.wantedUID.isEmpty() && target != s.wantedUID)
                PLLog("PLAudio: JACK: \"%s\" is gone; the stream uses \"%s\" until it is back",
                      PLLogBounded(s.wantedUID).constData(), PLLogBounded(target).constData());
            else if (s.movedAway)
                PLLog("PLAudio: JACK: the stream is back on \"%s\"", PLLogBounded(target).constData());
            s.movedAway = !target.isEmpty() && !s.wantedUID.isEmpty() && target != s.wantedUID;
        }
        for (int c = 0; c < s.channels; ++c)
            jack_port_disconnect(client, s.ports[c]);
        s.connected = 0;
        for (int c = 0; c < connectable; ++c) {
            const QByteArray ours = jack_port_name(s.ports[c]), theirs = ports[c].toUtf8();
            const int rc = s.output ? jack_connect(client, ours.constData(), theirs.constData())
                                    : jack_connect(client, theirs.constData(), ours.constData());
            s.connected += rc == 0 || rc == EEXIST ? 1 : 0;
        }
        s.currentUID = target;
        if (s.connected < connectable)
            incomplete = true;   // a busy server said no: again on the next look
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "PLJackAudio");
        std::unique_lock w(wakeLock);
        while (!stopping) {
            wake.wait_for(w, kLookAgain, [this] { return stopping || graphChanged.load(); });
            if (stopping)
                break;
            w.unlock();
            bool changed = false;
            std::function<void()> tell;
            if (jack->isStuck() && !toldStuck) {
                PLLog("PLAudio: JACK: libjack does not return from closing the lost client; JACK stays away until the program restarts");
                toldStuck = true;
            }
            {
                std::lock_guard g(lock);
                changed = sync();
                if ((graphChanged.exchange(false) || incomplete) && connected()) {
                    incomplete = false;
                    with([&] {
                        for (int i = 0; i < kMaxStreams; ++i)
                            follow(i);
                    });
                    changed = true;
                }
                tell = handler;
            }
            if (changed && tell)
                tell();
            w.lock();
        }
    }

    // Without our lock: waits until a cycle of that connection that may hold a stream has ended
    // (a stalled server is waited for a second at most).
    void waitForCycle(std::uint64_t of) const
    {
        const std::uint64_t started = cycleStart.load(std::memory_order_acquire);
        for (int i = 0; i < 1000 && of && jack->generation() == of && cycleEnd.load(std::memory_order_acquire) < started; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void close(int index)
    {
        Slot& s = streams[index];
        std::uint64_t of;
        {
            std::lock_guard g(lock);
            setLive(s, false);
            s.closing = true;   // no new connection brings its ports back
            of = generation;
        }
        waitForCycle(of);
        std::lock_guard g(lock);
        if (closedForGood.load() && connected()) {
            // Left to the client's close, the slot taken (and closing, so out of any new
            // connection) until then; no call to the server.
            if (s.output)
                silentSlots.fetch_or(std::uint64_t(1) << index, std::memory_order_release);
            s.render = nullptr;
            s.planarRender = nullptr;
            s.capture = nullptr;
            return;
        }
        s.closing = false;
        with([&] {   // a connection that went took the ports along
            for (int c = 0; c < s.channels; ++c)
                if (s.ports[c]) {
                    jack_port_disconnect(client, s.ports[c]);
                    spares[index][s.output ? 1 : 0][c] = s.ports[c];
                }
        });
        std::fill(std::begin(s.ports), std::end(s.ports), nullptr);
        s.render = nullptr;
        s.planarRender = nullptr;
        s.capture = nullptr;
        s.scratch.reset();
        s.used = false;
        s.currentUID.clear();
        s.connected = 0;
    }

    int open(const PLAudioStreamRequest& r, bool output, PLAudioRenderCallback render, PLAudioCaptureCallback capture,
             PLAudioPlanarRenderCallback planarRender = nullptr)
    {
        std::lock_guard g(lock);
        sync();
        if (r.channels < 1 || r.channels > kMaxChannels) {
            PLLog("PLAudio: JACK: %d channels cannot be opened", r.channels);
            return -1;
        }
        int index = -1;
        if (!with([&] { index = openHere(r, output, std::move(render), std::move(capture), std::move(planarRender)); })) {
            PLLog("PLAudio: JACK: no server; the stream is not opened");
            return -1;
        }
        return index;
    }

    // Under the lock, inside with().
    int openHere(const PLAudioStreamRequest& r, bool output, PLAudioRenderCallback render, PLAudioCaptureCallback capture,
                 PLAudioPlanarRenderCallback planarRender)
    {
        if (!r.deviceUID.isEmpty() && devicePorts(r.deviceUID, output).isEmpty() && defaultUID(output).isEmpty()) {
            PLLog("PLAudio: JACK: no device \"%s\" and no default device", PLLogBounded(r.deviceUID).constData());
            return -1;
        }
        int index = -1;
        for (int i = 0; i < kMaxStreams && index < 0; ++i)
            if (!streams[i].used)
                index = i;
        if (index < 0) {
            PLLog("PLAudio: JACK: no more than %d streams are open at once", kMaxStreams);
            return -1;
        }
        const double rate = jack_get_sample_rate(client);
        if (r.sampleRate > 0 && r.sampleRate != rate)
            PLLog("PLAudio: JACK: the server runs at %g Hz, not %g Hz; the stream runs at %g Hz", rate, r.sampleRate, rate);
        Slot& s = streams[index];
        s.output = output;
        s.channels = r.channels;
        s.render = std::move(render);
        s.planarRender = std::move(planarRender);
        s.capture = std::move(capture);
        if (!s.planarRender)
            s.scratch.reset(new float[std::size_t(kMaxFrames) * std::size_t(r.channels)]());
        s.stamps.restart();
        s.wantedUID = r.deviceUID;
        s.currentUID.clear();
        s.movedAway = false;
        s.connected = 0;
        s.format = {rate, r.channels, kMaxFrames};   // the server may change its buffer size while the stream runs
        s.used = true;
        if (!registerPorts(index)) {
            s.used = false;
            s.scratch.reset();
            return -1;
        }
        follow(index);
        return index;
    }
};

namespace {

class JackStream : public PLAudioStream {
public:
    JackStream(std::shared_ptr<PLJackBackend::Impl> d, int index) : d_(std::move(d)), index_(index) {}
    ~JackStream() override { d_->close(index_); }

    PLAudioStreamFormat format() const override
    {
        std::lock_guard g(d_->lock);
        return d_->streams[index_].format;
    }
    QString currentDeviceUID() const override
    {
        std::lock_guard g(d_->lock);
        return d_->streams[index_].currentUID;
    }
    bool isRunning() const override
    {
        std::lock_guard g(d_->lock);
        return d_->connected() && d_->streams[index_].live.load();
    }

private:
    std::shared_ptr<PLJackBackend::Impl> d_;
    int index_;
};

} // namespace

PLJackBackend::PLJackBackend(const QString& clientName, const QString& serverName) : d_(std::make_shared<Impl>())
{
    d_->start(clientName, serverName);
}

PLJackBackend::~PLJackBackend() = default;

QString PLJackBackend::jackClientName() const { return d_->jack->name(); }

bool PLJackBackend::isAvailable() const { return d_->jack->isConnected(); }

QList<PLAudioDeviceInfo> PLJackBackend::devices()
{
    std::lock_guard g(d_->lock);
    d_->sync();
    QList<PLAudioDeviceInfo> out;
    d_->with([&] {
        jack_client_t* client = d_->client;
        const QString own = d_->ownName();
        const double rate = jack_get_sample_rate(client);
        QMap<QString, qsizetype> at;
        const QStringList ports = portNames(client, nullptr, 0);
        for (const QString& name : ports) {
            const QByteArray utf8 = name.toUtf8();
            const QString owner = clientOfPort(utf8.constData());
            if (owner == own)
                continue;
            jack_port_t* port = jack_port_by_name(client, utf8.constData());
            if (!port)
                continue;
            const int flags = jack_port_flags(port);
            if (!at.contains(owner)) {
                at.insert(owner, out.size());
                PLAudioDeviceInfo info;
                info.uid = kUIDPrefix + owner;
                info.name = owner;
                info.sampleRates = {rate};
                info.virtualDevice = !(flags & JackPortIsPhysical);
                out.append(info);
            }
            PLAudioDeviceInfo& info = out[at.value(owner)];
            if (flags & JackPortIsOutput)
                ++info.inputChannels;
            else if (flags & JackPortIsInput)
                ++info.outputChannels;
        }
    });
    return out;
}

QString PLJackBackend::defaultInputUID()
{
    std::lock_guard g(d_->lock);
    d_->sync();
    QString uid;
    d_->with([&] { uid = d_->defaultUID(false); });
    return uid;
}

QString PLJackBackend::defaultOutputUID()
{
    std::lock_guard g(d_->lock);
    d_->sync();
    QString uid;
    d_->with([&] { uid = d_->defaultUID(true); });
    return uid;
}

void PLJackBackend::close()
{
    d_->closedForGood.store(true);
}

void PLJackBackend::setDevicesChangedHandler(std::function<void()> handler)
{
    std::lock_guard g(d_->lock);
    d_->handler = std::move(handler);
}

std::unique_ptr<PLAudioStream> PLJackBackend::openOutput(const PLAudioStreamRequest& request, PLAudioRenderCallback render)
{
    if (!render)
        return nullptr;
    const int index = d_->open(request, true, std::move(render), nullptr);
    return index < 0 ? nullptr : std::make_unique<JackStream>(d_, index);
}

std::unique_ptr<PLAudioStream> PLJackBackend::openPlanarOutput(const PLAudioStreamRequest& request, PLAudioPlanarRenderCallback render)
{
    if (!render)
        return nullptr;
    const int index = d_->open(request, true, nullptr, nullptr, std::move(render));
    return index < 0 ? nullptr : std::make_unique<JackStream>(d_, index);
}

std::unique_ptr<PLAudioStream> PLJackBackend::openInput(const PLAudioStreamRequest& request, PLAudioCaptureCallback capture)
{
    if (!capture)
        return nullptr;
    const int index = d_->open(request, false, nullptr, std::move(capture));
    return index < 0 ? nullptr : std::make_unique<JackStream>(d_, index);
}
