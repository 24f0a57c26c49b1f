#include "platform/midi/PLMIDIJackBackend.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/basics/PLJackClient.h"
#include "platform/basics/PLJackCycleFrames.h"
#include "platform/basics/PLLogLimiter.h"
#include "platform/midi/PLMIDIClockGridFrames.h"
#include "platform/midi/PLMIDIInputQueue.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <mutex>
#include <pthread.h>
#include <semaphore.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMaxShortName = 100;

PLLogLimiter& logLimiter()
{
    static PLLogLimiter l(8, std::chrono::seconds(60), std::chrono::seconds(1));
    return l;
}

enum LogKind { kQueueFull = 1, kInputFull = 2 };

void limitedLog(int kind, const char* text)
{
    std::uint64_t left = 0;
    if (!logLimiter().admit(kind, Clock::now(), &left))
        return;
    if (left)
        PLLog("PLMIDI: JACK: %s (%llu more left out)", PLLogBoundedUtf8(text).constData(),
              static_cast<unsigned long long>(left));
    else
        PLLog("PLMIDI: JACK: %s", PLLogBoundedUtf8(text).constData());
}

// A port's short name from any text: no ":" (JACK's separator), bounded.
QString shortPortName(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char(':'), QLatin1Char('-'));
    return s.left(kMaxShortName);
}

} // namespace

struct PLMIDIJackBackend::Session {
    static constexpr int kMaxWaiting = 256;     // stamped messages waiting for their cycle, per port
    static constexpr int kWaitingBytes = 14;    // longer stamped messages go at once
    static constexpr int kMaxGrids = 8;         // clock grids per port; more clocks send stamped ticks
    struct Slot {
        std::atomic<jack_port_t*> port{nullptr};   // published last, read by the process thread
        bool input = false;
        std::uint32_t serial = 0;                  // new each time the slot is taken
        PLMIDIBytesSink sink;                      // inputs; called on the drain thread only
        jack_ringbuffer_t* queue = nullptr;        // outputs: [OutHeader][bytes]...
        // Outputs, process thread only: stamped messages taken from the queue that wait for their
        // cycle, in stamp order (made with the queue, reset when the slot is taken).
        struct Waiting {
            std::uint64_t stamp;
            std::uint8_t length;
            std::uint8_t bytes[kWaitingBytes];
        };
        Waiting* waiting = nullptr;
        int waitingCount = 0;
        // Outputs: timing clock grids, one per owner, written by the connection's senders (one at
        // a time; a sequence lock, odd while it writes), read by the process thread, which keeps
        // the last whole copy and the index of the next tick.
        struct Grid {
            std::atomic<std::uint64_t> owner{0};   // senders only: whose entry this is
            std::atomic<std::uint32_t> seq{0};
            std::atomic<std::uint64_t> id{0}, serial{0}, anchor{0}, interval{0}, until{0};
            std::atomic<std::uint64_t> format{0}, startSeconds{0};   // kind | frames << 8 | rateCode << 16; a double's bits
            std::atomic<std::uint64_t> exactInterval{0};             // a double's bits
            // Process thread only: the copy and its place on the frames.
            PLMIDIClockGrid copy;
            PLMIDIClockGridFrames place;
        };
        Grid grids[kMaxGrids];
    };
    // A message waiting to be sent: its length and host-time stamp (ns; 0: at once).
    struct OutHeader {
        std::uint32_t length;
        std::uint64_t stamp;
    };
    // An input event on its way from the process thread to the drain thread.
    struct Record {
        std::uint16_t slot;
        std::uint32_t serial;
        std::uint32_t length;
        std::uint64_t arrival;   // the event's frame, in ns of the server's sample rate
    };
    static constexpr int kMaxTicksPerCycle = 64;
    static constexpr std::size_t kInputBytes = 1 << 20;

    // The program's one client, on the connection this session belongs to.
    std::shared_ptr<PLJackClient> jack;
    std::uint64_t generation = 0;
    std::atomic<jack_client_t*> rawClient{nullptr};   // of that generation, for the cycle times
    int processID = -1;
    std::atomic<std::uint64_t> cycleStart{0}, cycleEnd{0};
    // Process thread only: the server's frame count, carried past its 32-bit wrap.
    std::uint64_t frames64 = 0;
    PLJackCycleFrames cycleFrames;
    std::atomic<std::uint64_t> missedCycles{0};   // written by the process thread only
    Slot ports_[kMaxPorts];
    std::mutex lock;   // used, serials, sinks, port registration; the drain thread calls sinks under it
    bool used[kMaxPorts] = {};
    // Ports of closed slots, unconnected and renamed, that the next port of their direction takes
    // again ([0] inputs, [1] outputs): libjack's notification thread walks the client's port list
    // with no lock while it handles a latency notice, and a port unregistered meanwhile is freed
    // under that walk (a crash). They go only with the connection.
    jack_port_t* spares[2][kMaxPorts] = {};
    int spareCount[2] = {};
    std::uint32_t nextSpareName = 0;
    std::uint32_t nextSerial = 0;
    // Set when the backend closes for good: the ports still open then go with the client's close,
    // not one by one through the server (one that stopped answering would hold each close).
    std::atomic<bool> closing{false};

    // The process thread must neither allocate nor lock: it writes input into this ring and the
    // drain thread ("PLMIDIJackInput") hands it on. It wakes no one (a post is a syscall whenever
    // the drain thread waits): the drain thread looks at the ring every kInputLookNs, well within a
    // cycle, and the semaphore is posted only to stop it.
    static constexpr long kInputLookNs = 1000000;
    jack_ringbuffer_t* input = jack_ringbuffer_create(kInputBytes);
    sem_t stopDrain;
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> inputDropped{0};
    std::thread drain;

    Session(std::shared_ptr<PLJackClient> client, std::uint64_t gen) : jack(std::move(client)), generation(gen)
    {
        sem_init(&stopDrain, 0, 0);
        drain = std::thread([this] { drainInput(); });
        with([this](jack_client_t* c) { rawClient.store(c, std::memory_order_release); });
        processID = jack->addProcess(&Session::process, this);
        jack->setProcessGeneration(processID, generation);
    }

    ~Session()
    {
        // The spares stay with the client, which lets go of them as it closes: unregistered here
        // one after another they would meet libjack's walk of the ports again.
        jack->removeProcess(processID);
        stopping.store(true);
        sem_post(&stopDrain);
        if (drain.joinable())
            drain.join();
        sem_destroy(&stopDrain);
        jack_ringbuffer_free(input);
        for (Slot& s : ports_) {
            if (s.queue)
                jack_ringbuffer_free(s.queue);
            delete[] s.waiting;
        }
    }

    // The connection is gone (the server stopped): its ports with it.
    bool lost() const { return jack->generation() != generation; }

    // Runs f with the client while the connection is there.
    template <class F>
    bool with(F&& f)
    {
        return jack->withClient(generation, [&](jack_client_t* c) { f(c); });
    }

    // This cycle in host time (CLOCK_MONOTONIC ns), where stamped output is placed by frame.
    struct CycleWindow {
        bool known = false;
        bool timed = false;                 // the server's own cycle times, not a guess from now
        bool late = false;                  // timed, and the client came to it after its end
        std::int64_t start = 0, end = 0;   // host ns
        double firstFrame = 0;              // the server's frame count at the cycle's start
        double framesPerNs = 0;             // the nominal sample rate, per ns
        jack_nframes_t serverFrame = 0;     // timed: the server's first frame of the cycle it read
    };

    CycleWindow cycleWindow(jack_nframes_t cycleFrames) const
    {
        CycleWindow w;
        jack_client_t* c = rawClient.load(std::memory_order_acquire);
        if (!c)
            return w;
        // JACK's clock may not be ours: carry its times over by the distance between the two now,
        // read between two of ours (the narrowest of a few tries), so that the thread losing the
        // CPU between the reads does not move the cycle and every tick placed by it.
        const auto monotonicNs = [] {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        };
        std::int64_t hostNow = monotonicNs(), shift = 0, widest = INT64_MAX;
        for (int i = 0; i < 4 && widest > 5000; ++i) {
            const std::int64_t before = hostNow;
            const std::int64_t jackNs = std::int64_t(jack_get_time()) * 1000;
            hostNow = monotonicNs();
            if (hostNow - before < widest) {
                widest = hostNow - before;
                shift = before + (hostNow - before) / 2 - jackNs;
            }
        }
        jack_nframes_t frames = 0;
        jack_time_t current = 0, next = 0;
        float period = 0;
        w.known = true;
        if (jack_get_cycle_times(c, &frames, &current, &next, &period) == 0 && next > current) {
            w.start = std::int64_t(current) * 1000 + shift;
            w.end = std::int64_t(next) * 1000 + shift;
            w.timed = true;
            w.serverFrame = frames;
            w.late = hostNow > w.end;
            return w;
        }
        // No cycle times (JACK resets them after a lost cycle): the cycle starts about now. Sending
        // what is due later at once would put it early.
        const jack_nframes_t rate = jack_get_sample_rate(c);
        w.start = hostNow;
        w.end = hostNow + (rate ? std::int64_t(cycleFrames) * 1000000000 / rate : 1);
        return w;
    }

    static void writeGrid(Slot::Grid& e, const PLMIDIClockGrid& g)
    {
        const std::uint32_t seq = e.seq.load(std::memory_order_relaxed);
        e.seq.store(seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        e.id.store(g.owner, std::memory_order_relaxed);
        e.serial.store(g.serial, std::memory_order_relaxed);
        e.anchor.store(g.anchor, std::memory_order_relaxed);
        e.interval.store(g.interval, std::memory_order_relaxed);
        e.until.store(g.until, std::memory_order_relaxed);
        e.format.store(std::uint64_t(g.kind) | std::uint64_t(g.frames) << 8 | std::uint64_t(g.rateCode) << 16,
                       std::memory_order_relaxed);
        e.startSeconds.store(std::bit_cast<std::uint64_t>(g.startSeconds), std::memory_order_relaxed);
        e.exactInterval.store(std::bit_cast<std::uint64_t>(g.exactInterval), std::memory_order_relaxed);
        e.seq.store(seq + 2, std::memory_order_release);
    }

    // The owner's entry takes the grid (a free one for a new owner); serial 0 frees it. False
    // when every entry is taken.
    static bool publishGrid(Slot& slot, const PLMIDIClockGrid& g)
    {
        Slot::Grid* free = nullptr;
        for (Slot::Grid& e : slot.grids) {
            const std::uint64_t owner = e.owner.load(std::memory_order_relaxed);
            if (owner == g.owner) {
                writeGrid(e, g);
                if (!g.serial)
                    e.owner.store(0, std::memory_order_relaxed);
                return true;
            }
            if (!owner && !free)
                free = &e;
        }
        if (!g.serial)
            return true;
        if (!free)
            return false;
        free->owner.store(g.owner, std::memory_order_relaxed);
        writeGrid(*free, g);
        return true;
    }

    static void resetGrids(Slot& slot)
    {
        for (Slot::Grid& e : slot.grids) {
            writeGrid(e, {});
            e.owner.store(0, std::memory_order_relaxed);
            e.copy = {};
            e.place.reset();
        }
    }

    // The grid as last written whole; a copy caught mid-write keeps the one before.
    static void readGrid(Slot::Grid& e)
    {
        const std::uint32_t before = e.seq.load(std::memory_order_acquire);
        if (before & 1)
            return;
        PLMIDIClockGrid g;
        g.owner = e.id.load(std::memory_order_relaxed);
        g.serial = e.serial.load(std::memory_order_relaxed);
        g.anchor = e.anchor.load(std::memory_order_relaxed);
        g.interval = e.interval.load(std::memory_order_relaxed);
        g.until = e.until.load(std::memory_order_relaxed);
        const std::uint64_t format = e.format.load(std::memory_order_relaxed);
        g.kind = PLMIDIClockGrid::Kind(format & 0xFF);
        g.frames = std::uint8_t(format >> 8);
        g.rateCode = std::uint8_t(format >> 16);
        g.startSeconds = std::bit_cast<double>(e.startSeconds.load(std::memory_order_relaxed));
        g.exactInterval = std::bit_cast<double>(e.exactInterval.load(std::memory_order_relaxed));
        std::atomic_thread_fence(std::memory_order_acquire);
        if (e.seq.load(std::memory_order_relaxed) != before)
            return;
        e.copy = g;   // the place sees a new grid start, or go on with the ticks of the one before
    }

    static std::int64_t nextGridTick(Slot::Grid& e, jack_nframes_t frames, const CycleWindow& window)
    {
        return e.place.nextTick(e.copy, {window.firstFrame, frames, window.start, window.end, window.timed, window.framesPerNs});
    }

    // Writes what is due in this cycle: messages without a stamp at once, in the order given;
    // stamped ones at the frame of their stamp (one whose time has passed at once), in stamp order,
    // waiting in the slot's list until their cycle comes.
    static void writeOutput(Slot& slot, void* buf, jack_nframes_t frames, const CycleWindow& window)
    {
        jack_nframes_t last = 0;
        // Room for one event at that frame or after the one before; null when the cycle's buffer is
        // full (the rest goes in the next one).
        const auto reserve = [&](jack_nframes_t frame, std::uint32_t length) {
            frame = std::min(std::max(frame, last), frames ? frames - 1 : 0);
            jack_midi_data_t* room = jack_midi_event_reserve(buf, frame, length);
            if (room)
                last = frame;
            return room;
        };
        // The grids before the queue: a sender queues a seek's full frame before it hands the new
        // grid, so a new grid seen here has its full frame in the queue and it goes out first.
        if (window.known)
            for (Slot::Grid& e : slot.grids)
                readGrid(e);
        OutHeader h{};
        while (jack_ringbuffer_read_space(slot.queue) >= sizeof h) {
            jack_ringbuffer_peek(slot.queue, reinterpret_cast<char*>(&h), sizeof h);
            if (jack_ringbuffer_read_space(slot.queue) < sizeof h + h.length)
                break;
            const bool stamped = h.stamp && window.known && h.length <= kWaitingBytes;
            if (!stamped) {
                jack_midi_data_t* room = reserve(0, h.length);
                if (!room)
                    break;
                jack_ringbuffer_read_advance(slot.queue, sizeof h);
                jack_ringbuffer_read(slot.queue, reinterpret_cast<char*>(room), h.length);
                continue;
            }
            if (slot.waitingCount >= kMaxWaiting)
                break;   // the rest stays in the queue until some went out
            jack_ringbuffer_read_advance(slot.queue, sizeof h);
            int at = slot.waitingCount;
            while (at > 0 && slot.waiting[at - 1].stamp > h.stamp)
                --at;
            std::memmove(&slot.waiting[at + 1], &slot.waiting[at], sizeof(Slot::Waiting) * std::size_t(slot.waitingCount - at));
            slot.waiting[at].stamp = h.stamp;
            slot.waiting[at].length = std::uint8_t(h.length);
            jack_ringbuffer_read(slot.queue, reinterpret_cast<char*>(slot.waiting[at].bytes), h.length);
            ++slot.waitingCount;
        }
        const auto frameOf = [&](std::int64_t at) {
            return at > window.start ? jack_nframes_t((at - window.start) * std::int64_t(frames) / (window.end - window.start)) : 0;
        };
        // Stamped messages and the grid's ticks, merged in time order (a buffer takes events in
        // frame order only).
        int sent = 0, ticks = 0;
        for (;;) {
            std::int64_t tick = -1;
            Slot::Grid* from = nullptr;
            if (window.known && ticks < kMaxTicksPerCycle)
                for (Slot::Grid& e : slot.grids)
                    if (const std::int64_t at = nextGridTick(e, frames, window); at >= 0 && (!from || at < tick)) {
                        tick = at;
                        from = &e;
                    }
            const bool message = sent < slot.waitingCount && std::int64_t(slot.waiting[sent].stamp) < window.end;
            if (from && (!message || tick <= std::int64_t(frameOf(std::int64_t(slot.waiting[sent].stamp))))) {
                jack_midi_data_t bytes[2];
                const std::uint32_t length = PLMIDIClockGridFrames::tickBytes(from->copy, from->place.next, bytes);
                jack_midi_data_t* room = reserve(jack_nframes_t(tick), length);
                if (!room)
                    break;
                std::memcpy(room, bytes, length);
                from->place.sent(window.firstFrame + double(last));
                ++ticks;
                continue;
            }
            if (!message)
                break;
            const Slot::Waiting& w = slot.waiting[sent];
            jack_midi_data_t* room = reserve(frameOf(std::int64_t(w.stamp)), w.length);
            if (!room)
                break;
            std::memcpy(room, w.bytes, w.length);
            ++sent;
        }
        if (sent) {
            slot.waitingCount -= sent;
            std::memmove(&slot.waiting[0], &slot.waiting[sent], sizeof(Slot::Waiting) * std::size_t(slot.waitingCount));
        }
    }

    static void process(jack_nframes_t frames, void* arg)
    {
        auto* s = static_cast<Session*>(arg);
        // Sequentially consistent with closePort (the port's taking, then its read of cycleStart):
        // either this cycle reads the taken port or closePort waits for it.
        s->cycleStart.fetch_add(1);
        CycleWindow window = s->cycleWindow(frames);
        jack_client_t* c = s->rawClient.load(std::memory_order_acquire);
        const jack_nframes_t rate = c ? jack_get_sample_rate(c) : 0;
        if (c) {
            // Counted from the start read as the callback began; the window's times are of the
            // cycle they were read with, which may have begun since.
            const jack_nframes_t read = window.timed ? window.serverFrame : jack_last_frame_time(c);
            jack_nframes_t first = read;
            s->jack->cycleFirstFrame(first);
            s->frames64 = s->cycleFrames.next(first, frames);
            const std::int32_t ahead = std::int32_t(read - jack_nframes_t(s->frames64));
            if (window.late || ahead > 0 || s->cycleFrames.skipped())
                s->missedCycles.store(s->missedCycles.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            // A late callback reads a later cycle's times: the window goes back to this cycle's.
            if (ahead != 0 && window.timed && rate) {
                const std::int64_t ns = std::int64_t(ahead) * 1000000000 / std::int64_t(rate);
                window.start -= ns;
                window.end -= ns;
            }
        }
        window.firstFrame = double(s->frames64);
        window.framesPerNs = double(rate) / 1e9;
        for (int index = 0; index < kMaxPorts; ++index) {
            Slot& slot = s->ports_[index];
            jack_port_t* port = slot.port.load();
            // A port that just went may leave a loop in the server's table: this cycle's input of
            // a port it may be joined to is let go.
            if (!port || (slot.input && !s->jack->inputReadable(port)))
                continue;
            void* buf = jack_port_get_buffer(port, frames);
            if (!buf)
                continue;
            if (slot.input) {
                const jack_nframes_t n = jack_midi_get_event_count(buf);
                for (jack_nframes_t i = 0; i < n; ++i) {
                    jack_midi_event_t e;
                    if (jack_midi_event_get(&e, buf, i) != 0 || e.size == 0)
                        continue;
                    const std::uint64_t frame = s->frames64 + e.time;
                    const std::uint64_t arrival =
                        rate ? frame / rate * 1000000000ull + frame % rate * 1000000000ull / rate : 0;
                    const Record r{std::uint16_t(index), slot.serial, std::uint32_t(e.size), arrival};
                    if (jack_ringbuffer_write_space(s->input) < sizeof r + e.size) {
                        s->inputDropped.fetch_add(1, std::memory_order_relaxed);
                        continue;
                    }
                    jack_ringbuffer_write(s->input, reinterpret_cast<const char*>(&r), sizeof r);
                    jack_ringbuffer_write(s->input, reinterpret_cast<const char*>(e.buffer), e.size);
                }
                continue;
            }
            jack_midi_clear_buffer(buf);
            s->writeOutput(slot, buf, frames, window);
        }
        s->cycleEnd.fetch_add(1, std::memory_order_release);
    }

    void drainInput()
    {
        pthread_setname_np(pthread_self(), "PLMIDIJackInput");
        std::vector<unsigned char> bytes;
        while (!stopping.load()) {
            timespec until{};
            clock_gettime(CLOCK_MONOTONIC, &until);
            until.tv_nsec += kInputLookNs;
            if (until.tv_nsec >= 1000000000) {
                until.tv_nsec -= 1000000000;
                ++until.tv_sec;
            }
            sem_clockwait(&stopDrain, CLOCK_MONOTONIC, &until);
            Record r{};
            while (jack_ringbuffer_read_space(input) >= sizeof r) {
                jack_ringbuffer_peek(input, reinterpret_cast<char*>(&r), sizeof r);
                if (jack_ringbuffer_read_space(input) < sizeof r + r.length)
                    break;   // the rest of the record is there at the next look
                jack_ringbuffer_read_advance(input, sizeof r);
                bytes.resize(r.length);
                jack_ringbuffer_read(input, reinterpret_cast<char*>(bytes.data()), r.length);
                if (r.slot >= kMaxPorts)
                    continue;
                std::lock_guard g(lock);   // closePort waits for a sink call in progress
                const Slot& slot = ports_[r.slot];
                if (used[r.slot] && slot.serial == r.serial && slot.sink) {
                    PLMIDIInputQueue::setArrivalTime(r.arrival);
                    slot.sink(bytes.data(), bytes.size());
                    PLMIDIInputQueue::setArrivalTime(0);
                }
            }
            if (const std::uint64_t n = inputDropped.exchange(0)) {
                const std::string text = std::to_string(n) + " incoming MIDI events dropped: the input ring is full";
                limitedLog(kInputFull, text.c_str());
            }
        }
    }

    // A new port of ours; -1 when none can be made (logged).
    int openPort(const QString& name, bool input, PLMIDIBytesSink sink)
    {
        std::lock_guard g(lock);
        int index = -1;
        for (int i = 0; i < kMaxPorts && index < 0; ++i)
            if (!used[i])
                index = i;
        if (index < 0) {
            PLLog("PLMIDI: JACK: no more than %d ports are open at once; \"%s\" is not opened", kMaxPorts,
                  PLLogBounded(name).constData());
            return -1;
        }
        jack_port_t* port = nullptr;
        const QString base = shortPortName(name);
        const int d = input ? 0 : 1;
        if (!with([&](jack_client_t* client) {
                for (int n = 1; !port && n <= 50; ++n) {
                    const QString candidate = n == 1 ? base : base + QLatin1Char(' ') + QString::number(n);
                    if (jack_port_by_name(client, (QString::fromUtf8(jack_get_client_name(client)) + QLatin1Char(':') + candidate)
                                                      .toUtf8()
                                                      .constData()))
                        continue;
                    const QByteArray wanted = candidate.toUtf8();
                    if (spareCount[d] > 0 && jack_port_rename(client, spares[d][spareCount[d] - 1], wanted.constData()) == 0)
                        port = spares[d][--spareCount[d]];
                    else
                        port = jack_port_register(client, wanted.constData(), JACK_DEFAULT_MIDI_TYPE,
                                                  input ? JackPortIsInput : JackPortIsOutput, 0);
                }
            }))
            return -1;
        if (!port) {
            PLLog("PLMIDI: JACK: port \"%s\" cannot be made", PLLogBounded(name).constData());
            return -1;
        }
        Slot& slot = ports_[index];
        slot.input = input;
        slot.serial = ++nextSerial;
        slot.sink = std::move(sink);
        if (!input) {
            if (!slot.queue) {
                slot.queue = jack_ringbuffer_create(kQueueBytes);
                slot.waiting = new Slot::Waiting[kMaxWaiting];
            }
            jack_ringbuffer_reset(slot.queue);
            slot.waitingCount = 0;
            resetGrids(slot);
        }
        used[index] = true;
        slot.port.store(port, std::memory_order_release);
        return index;
    }

    void closePort(int index)
    {
        if (index < 0 || index >= kMaxPorts)
            return;
        std::lock_guard g(lock);
        Slot& slot = ports_[index];
        jack_port_t* port = slot.port.exchange(nullptr);
        if (!port)
            return;
        // Wait for a cycle that may still hold the port; a stalled server is waited for a second.
        const std::uint64_t started = cycleStart.load();
        for (int i = 0; i < 1000 && !lost() && cycleEnd.load(std::memory_order_acquire) < started; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Kept, unconnected, under a name of its own; a lost connection took it along, and a
        // closing session leaves it to the client's close.
        if (closing.load()) {
            if (slot.input || lost())
                return slotClosed(slot, index);
            // Cleared on every cycle, with nothing left to send, until the client's close takes it:
            // an uncleared port would hand its peers the last cycle's events again. Its slot stays
            // taken.
            jack_ringbuffer_reset(slot.queue);
            slot.waitingCount = 0;
            resetGrids(slot);
            slot.port.store(port, std::memory_order_release);
            return;
        }
        with([&](jack_client_t* client) {
            const int d = slot.input ? 0 : 1;
            if (spareCount[d] == kMaxPorts) {   // only where renames failed: it goes
                jack_port_unregister(client, port);
                return;
            }
            jack_port_disconnect(client, port);
            const QByteArray spare = QByteArrayLiteral("spare ") + QByteArray::number(++nextSpareName);
            if (jack_port_rename(client, port, spare.constData()) != 0)
                PLLog("PLMIDI: JACK: a closed port cannot be renamed; it stays, unconnected, under its name");
            spares[d][spareCount[d]++] = port;
        });
        slotClosed(slot, index);
    }

    void slotClosed(Slot& slot, int index)
    {
        slot.sink = nullptr;
        used[index] = false;
    }

    jack_port_t* port(int index) const { return ports_[index].port.load(std::memory_order_acquire); }

    bool send(int index, const unsigned char* bytes, std::size_t count, std::uint64_t stamp)
    {
        if (lost() || !bytes || count == 0 || count > kQueueBytes / 2)
            return false;
        jack_ringbuffer_t* q = ports_[index].queue;
        const OutHeader h{std::uint32_t(count), stamp};
        if (jack_ringbuffer_write_space(q) < sizeof h + count) {
            limitedLog(kQueueFull, "messages waiting to be sent fill the port; dropped");
            return false;
        }
        jack_ringbuffer_write(q, reinterpret_cast<const char*>(&h), sizeof h);
        jack_ringbuffer_write(q, reinterpret_cast<const char*>(bytes), count);
        return true;
    }
};

namespace {

using Session = PLMIDIJackBackend::Session;

class JackInput : public PLMIDIInputConnection {
public:
    JackInput(std::shared_ptr<Session> s, int slot) : s_(std::move(s)), slot_(slot) {}
    ~JackInput() override { s_->closePort(slot_); }

private:
    std::shared_ptr<Session> s_;
    int slot_;
};

class JackOutput : public PLMIDIOutputConnection {
public:
    JackOutput(std::shared_ptr<Session> s, int slot) : s_(std::move(s)), slot_(slot) {}
    ~JackOutput() override { s_->closePort(slot_); }
    bool send(const unsigned char* bytes, std::size_t count) override { return s_->send(slot_, bytes, count, 0); }
    bool sendAt(const unsigned char* bytes, std::size_t count, std::uint64_t hostNanoseconds) override
    {
        return s_->send(slot_, bytes, count, hostNanoseconds);
    }
    bool setClockGrid(const PLMIDIClockGrid& grid) override
    {
        if (s_->lost())
            return false;
        return grid.owner && Session::publishGrid(s_->ports_[slot_], grid);
    }

private:
    std::shared_ptr<Session> s_;
    int slot_;
};

} // namespace

struct PLMIDIJackBackend::Impl {
    QString client;
    mutable std::mutex lock;   // everything below
    std::shared_ptr<PLJackClient> jack;   // the program's one client, taken on the first look
    std::shared_ptr<Session> session;
    std::uint64_t generation = 0;
    bool reportedMissing = false;
    bool closed = false;   // for good: no client is taken again

    void missing(const char* why)
    {
        if (session || !reportedMissing)
            PLLog("PLMIDI: JACK MIDI not available (%s)", why);
        session.reset();
        reportedMissing = true;
    }

    // The shared client looks for the server; this follows its connection.
    bool refresh()
    {
        if (closed)
            return false;
        if (!jack)
            jack = PLJackClient::acquire(client);
        const std::uint64_t now = jack->generation();
        if (session && session->generation == now)
            return true;
        if (session)
            missing("the JACK server stopped");
        if (!now) {
            missing("no JACK server");
            return false;
        }
        session = std::make_shared<Session>(jack, now);
        reportedMissing = false;
        ++generation;
        return true;
    }

    QList<PLMIDIPortInfo> list(bool sources) const
    {
        QList<PLMIDIPortInfo> out;
        if (!session)
            return out;
        session->with([&](jack_client_t* c) {
            const char** ports = jack_get_ports(c, nullptr, JACK_DEFAULT_MIDI_TYPE, sources ? JackPortIsOutput : JackPortIsInput);
            for (const char** p = ports; p && *p; ++p) {
                jack_port_t* port = jack_port_by_name(c, *p);
                if (!port || jack_port_is_mine(c, port))
                    continue;
                PLMIDIPortInfo info;
                if (splitPortName(QString::fromUtf8(*p), &info) && !isOwnClientName(info.device, client))
                    out.append(info);
            }
            if (ports)
                jack_free(ports);
        });
        return out;
    }
};

PLMIDIJackBackend::PLMIDIJackBackend(const QString& clientName) : d_(std::make_unique<Impl>())
{
    d_->client = clientName.isEmpty() ? QStringLiteral("Mirx6") : clientName;
}

PLMIDIJackBackend::~PLMIDIJackBackend() = default;

std::shared_ptr<PLMIDIJackBackend::Session> PLMIDIJackBackend::session() const
{
    std::lock_guard g(d_->lock);
    return d_->session && !d_->session->lost() ? d_->session : nullptr;
}

QString PLMIDIJackBackend::jackClientName() const
{
    const auto s = session();
    return s ? s->jack->name() : QString();
}

std::uint64_t PLMIDIJackBackend::missedCycles() const
{
    const auto s = session();
    return s ? s->missedCycles.load(std::memory_order_relaxed) : 0;
}

bool PLMIDIJackBackend::refreshAvailability()
{
    std::lock_guard g(d_->lock);
    return d_->refresh();
}

void PLMIDIJackBackend::close()
{
    std::shared_ptr<Session> session;
    std::shared_ptr<PLJackClient> jack;
    {
        std::lock_guard g(d_->lock);
        d_->closed = true;
        if (d_->session)
            d_->session->closing.store(true);
        session = std::move(d_->session);
        jack = std::move(d_->jack);
    }
    // Let go outside the lock: the session's end waits for a cycle, the client's for its close.
}

bool PLMIDIJackBackend::isAvailable() const
{
    return session() != nullptr;
}

std::uint64_t PLMIDIJackBackend::generation() const
{
    std::lock_guard g(d_->lock);
    return d_->generation;
}

QList<PLMIDIPortInfo> PLMIDIJackBackend::sources()
{
    std::lock_guard g(d_->lock);
    return d_->list(true);
}

QList<PLMIDIPortInfo> PLMIDIJackBackend::destinations()
{
    std::lock_guard g(d_->lock);
    return d_->list(false);
}

std::unique_ptr<PLMIDIInputConnection> PLMIDIJackBackend::openSource(const PLMIDIPortInfo& port, PLMIDIBytesSink sink)
{
    const auto s = session();
    if (!s || !sink)
        return nullptr;
    const int slot = s->openPort(QStringLiteral("from ") + port.id, true, std::move(sink));
    if (slot < 0)
        return nullptr;
    auto c = std::make_unique<JackInput>(s, slot);
    int rc = -1;
    s->with([&](jack_client_t* client) { rc = jack_connect(client, port.id.toUtf8().constData(), jack_port_name(s->port(slot))); });
    if (rc != 0 && rc != EEXIST) {
        PLLog("PLMIDI: JACK source %s cannot be connected", PLLogBounded(port.id).constData());
        return nullptr;
    }
    return c;
}

std::unique_ptr<PLMIDIOutputConnection> PLMIDIJackBackend::openDestination(const PLMIDIPortInfo& port)
{
    const auto s = session();
    if (!s)
        return nullptr;
    const int slot = s->openPort(QStringLiteral("to ") + port.id, false, {});
    if (slot < 0)
        return nullptr;
    auto c = std::make_unique<JackOutput>(s, slot);
    int rc = -1;
    s->with([&](jack_client_t* client) { rc = jack_connect(client, jack_port_name(s->port(slot)), port.id.toUtf8().constData()); });
    if (rc != 0 && rc != EEXIST) {
        PLLog("PLMIDI: JACK destination %s cannot be connected", PLLogBounded(port.id).constData());
        return nullptr;
    }
    return c;
}

std::unique_ptr<PLMIDIInputConnection> PLMIDIJackBackend::openVirtualSource(const QString& name, PLMIDIBytesSink sink)
{
    const auto s = session();
    if (!s || !sink)
        return nullptr;
    const int slot = s->openPort(name, true, std::move(sink));
    return slot < 0 ? nullptr : std::make_unique<JackInput>(s, slot);
}

std::unique_ptr<PLMIDIOutputConnection> PLMIDIJackBackend::openVirtualDestination(const QString& name)
{
    const auto s = session();
    if (!s)
        return nullptr;
    const int slot = s->openPort(name, false, {});
    return slot < 0 ? nullptr : std::make_unique<JackOutput>(s, slot);
}

bool PLMIDIJackBackend::isOwnClientName(const QString& device, const QString& clientName)
{
    if (device == clientName)
        return true;
    if (!device.startsWith(clientName + QLatin1Char('-')) || device.size() == clientName.size() + 1)
        return false;
    for (QChar c : QStringView(device).mid(clientName.size() + 1))
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool PLMIDIJackBackend::splitPortName(const QString& jackName, PLMIDIPortInfo* out)
{
    const auto info = PLMIDIPortInfo::fromClientPortName(jackName, jackName);
    if (!info || !out)
        return false;
    *out = *info;
    return true;
}
