/*
 * Plays and records through a PulseAudio server and brings its streams back after the server or a
 * device was gone. PulseAudio's main loop thread runs the audio and info callbacks; other threads
 * take its lock, send a request and wait for the loop's signals up to a deadline. A notifier
 * thread, woken by server events or by a timeout, reconnects the context, returns streams to their
 * devices and calls the change handler. Streams share ownership of Impl, so the loop outlives
 * them. Lock order is the main loop first, then Notify::lock.
 */
#include "platform/audio/PLPulseBackend.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

const QString kUIDPrefix = QStringLiteral("pulse:");
// The number after this prefix is the server's index of a sink input: "pulse-input:42" is sink
// input 42.
const QString kAppPrefix = QStringLiteral("pulse-input:");
constexpr auto kLookAgain = std::chrono::milliseconds(500);
// The longest wait for one answer of the server: one that does not answer is taken as gone.
constexpr pa_usec_t kAnswerWait = 5 * PA_USEC_PER_SEC;

QString uidOf(const char* name) { return kUIDPrefix + QString::fromUtf8(name ? name : ""); }

} // namespace

struct PLPulseBackend::Impl {
    // A stream that connects itself again to a new context.
    struct Reconnectable {
        virtual void reconnect() = 0;
        // After a change of the server's devices: back onto its own device when that is there.
        // True while it still plays elsewhere, so that it is looked at again.
        virtual bool follow() = 0;
    };

    // Under the main loop's lock: waits for the loop's signals until kAnswerWait has passed.
    class Deadline {
    public:
        // The event takes a point in time, not a span, so the wait is added to the present. It
        // fires on the loop's thread and signals, which ends a wait that no answer would end.
        // Create and destroy a Deadline with the lock held.
        explicit Deadline(pa_threaded_mainloop* loop) : loop_(loop), api_(pa_threaded_mainloop_get_api(loop))
        {
            timeval tv;
            pa_gettimeofday(&tv);
            event_ = api_->time_new(api_, pa_timeval_add(&tv, kAnswerWait), &Deadline::fired, this);
        }
        ~Deadline()
        {
            if (event_)
                api_->time_free(event_);
        }
        Deadline(const Deadline&) = delete;
        Deadline& operator=(const Deadline&) = delete;
        // One signal; false once the time is over.
        bool wait()
        {
            // The lock is given up while waiting and taken back before returning. A signal meant
            // for another caller ends the wait too, so the awaited condition has to be tested
            // again after each true.
            if (!passed_)
                pa_threaded_mainloop_wait(loop_);
            return !passed_;
        }

    private:
        static void fired(pa_mainloop_api*, pa_time_event*, const timeval*, void* arg)
        {
            auto* self = static_cast<Deadline*>(arg);
            self->passed_ = true;
            pa_threaded_mainloop_signal(self->loop_, 0);
        }
        pa_threaded_mainloop* loop_;
        pa_mainloop_api* api_;
        pa_time_event* event_ = nullptr;
        bool passed_ = false;   // the main loop's thread sets it under its lock
    };

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;          // under the main loop's lock
    std::vector<Reconnectable*> streams;   // under the main loop's lock
    // True from a completed connection until its loss is noticed. isAvailable(), openPulse() and
    // the notifier read it without the main loop's lock, hence atomic. While connecting, context
    // is already set and this is still false.
    std::atomic<bool> ready{false};
    QByteArray clientName, server;
    // Keeps the log to one line per outage although the server is tried again and again; the line
    // about its return is written only when this is set.
    bool toldMissing = false;   // under the main loop's lock

    // What the notifier thread shares with the backend. Its own block: a change handler may let go
    // of the backend's last owner, so the backend can end on the notifier thread, which then only
    // touches this block until it sees `stopping`.
    struct Notify {
        std::mutex lock;   // handler, changed, stopping
        std::condition_variable wake;
        std::function<void()> handler;
        bool changed = false, stopping = false;
    };
    const std::shared_ptr<Notify> n = std::make_shared<Notify>();
    std::thread notifier;

    // The notifier is ended first, since it uses the loop, the context and the streams. Stopping
    // the loop joins its thread, so the lock must not be held here; after that the context can be
    // dropped without it. The loop is freed last because the context was made on its API.
    ~Impl()
    {
        {
            std::lock_guard g(n->lock);
            n->stopping = true;
        }
        n->wake.notify_all();
        if (notifier.joinable()) {
            if (notifier.get_id() == std::this_thread::get_id())
                notifier.detach();   // ended from its own handler: it leaves once that returns
            else
                notifier.join();
        }
        if (loop)
            pa_threaded_mainloop_stop(loop);
        dropContext();
        if (loop)
            pa_threaded_mainloop_free(loop);
    }

    // The first connection is tried on the caller's thread, which can be held up for as long as
    // kAnswerWait. The notifier starts only afterwards, so two threads never connect at once; if
    // this try failed, the next comes after kLookAgain.
    void start(const QString& name, const QString& serverName)
    {
        clientName = name.toUtf8();
        server = serverName.toUtf8();
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return;
        pa_threaded_mainloop_set_name(loop, "PLPulseAudio");
        if (pa_threaded_mainloop_start(loop) < 0)
            return;
        pa_threaded_mainloop_lock(loop);
        connectContext();
        pa_threaded_mainloop_unlock(loop);
        notifier = std::thread([this, n = n] { notify(n); });
    }

    // Under the main loop's lock (or with the loop stopped).
    void dropContext()
    {
        if (!context)
            return;
        // The callbacks are taken off first: disconnecting changes the state, and stateChanged()
        // would otherwise be called in the middle of the teardown.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // Under the main loop's lock: a new connection to the server, the streams again on it.
    bool connectContext()
    {
        dropContext();
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), clientName.constData());
        if (!context)
            return false;
        pa_context_set_state_callback(context, &Impl::stateChanged, this);
        pa_context_set_subscribe_callback(context, &Impl::subscribed, this);
        // NOAUTOSPAWN makes the connect fail when no server runs; without it a retry could start a
        // daemon. An empty server name leaves the choice of server to the library.
        if (pa_context_connect(context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            Deadline deadline(loop);
            while (true) {
                const pa_context_state_t st = pa_context_get_state(context);
                if (st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st) || !deadline.wait())
                    break;
            }
        }
        if (pa_context_get_state(context) != PA_CONTEXT_READY) {
            if (!toldMissing)
                PLLog("PLAudio: Pulse: no server (%s); looking for one every %lld ms", pa_strerror(pa_context_errno(context)),
                      static_cast<long long>(kLookAgain.count()));
            toldMissing = true;
            dropContext();
            return false;
        }
        // Sink inputs are subscribed to as well, so the change handler also runs when a program
        // starts or stops playing, not just when devices change.
        pa_operation_unref(pa_context_subscribe(
            context,
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER
                                   | PA_SUBSCRIPTION_MASK_SINK_INPUT),
            nullptr, nullptr));
        ready.store(true);
        if (toldMissing)
            PLLog("PLAudio: Pulse: the server is there");
        toldMissing = false;
        // The old pa_stream objects belonged to the lost context and cannot be used on this one,
        // so each stream makes a new one. Each call may wait for the server in turn.
        for (Reconnectable* s : streams)
            s->reconnect();
        return true;
    }

    static void stateChanged(pa_context* c, void* arg)
    {
        // exchange() makes the loss of a good connection count once, however many bad states
        // follow. During a connection attempt `ready` is false, so a failure there writes nothing
        // here and only signals the waiter in connectContext().
        auto* d = static_cast<Impl*>(arg);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) && d->ready.exchange(false)) {
            PLLog("PLAudio: Pulse: the server went away; streams wait for it");
            d->toldMissing = true;   // callbacks run under the main loop's lock, as every use of it
            d->poke();
        }
        pa_threaded_mainloop_signal(d->loop, 0);
    }
    static void subscribed(pa_context*, pa_subscription_event_type_t, uint32_t, void* arg) { static_cast<Impl*>(arg)->poke(); }

    // Runs with the main loop's lock held and takes Notify::lock inside it. That is why notify()
    // lets go of Notify::lock before it takes the main loop's: the opposite order could deadlock.
    void poke()
    {
        {
            std::lock_guard g(n->lock);
            n->changed = true;
        }
        n->wake.notify_all();
    }

    // `this` is used only while the block says the backend is not stopping.
    void notify(const std::shared_ptr<Notify> n)
    {
        pthread_setname_np(pthread_self(), "PLPulseNotify");
        std::unique_lock g(n->lock);
        bool away = false;   // a stream plays away from its device
        while (true) {
            n->wake.wait_for(g, kLookAgain, [&n] { return n->stopping || n->changed; });
            if (n->stopping)
                return;
            bool tell = n->changed;
            // Cleared before the work below, so an event that arrives during it causes another
            // pass.
            n->changed = false;
            if (!ready.load() || tell || away) {
                g.unlock();
                pa_threaded_mainloop_lock(loop);
                away = false;
                // In both branches the call stands left of ||, so it is made even when the flag is
                // already true. A new connection counts as a change, since the device list may
                // differ. When the server has just gone, `changed` makes the handler run even if
                // connecting fails.
                if (!ready.load())
                    tell = connectContext() || tell;
                else
                    for (Reconnectable* s : streams)
                        away = s->follow() || away;   // a move the server refused or did not answer is tried again
                pa_threaded_mainloop_unlock(loop);
                g.lock();
            }
            if (!tell)
                continue;
            // A copy is called without the lock, so the handler may itself set another handler or
            // end the backend. One that is replaced meanwhile can still finish its call.
            std::function<void()> h = n->handler;
            g.unlock();
            if (h)
                h();
            h = nullptr;   // its captures may hold the backend's last owner: let go outside the lock
            g.lock();
        }
    }

    // Runs an operation to its end under the main loop's lock; false without a server.
    template <class Start>
    bool run(Start&& start)
    {
        // `start` is called with the lock held and returns the operation; its callback has to
        // signal the loop, or the wait lasts until the deadline. The result tells whether a
        // request was sent, not whether the answer was complete: after a timeout the caller's
        // struct holds what had arrived by then.
        pa_threaded_mainloop_lock(loop);
        pa_operation* op = ready.load() && context ? start() : nullptr;
        if (op) {
            Deadline deadline(loop);
            while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                if (!deadline.wait()) {
                    pa_operation_cancel(op);   // no callback into the caller's frame after this
                    break;
                }
            pa_operation_unref(op);
        }
        pa_threaded_mainloop_unlock(loop);
        return op != nullptr;
    }

    struct Query {
        Impl* d;
        QList<PLAudioDeviceInfo> devices;
        QString defaultSink, defaultSource;
    };

    // Called once for each sink, then once more with eol set and no info; a negative eol reports
    // an error. The signal makes run() look at the operation's state again.
    static void sinkInfo(pa_context*, const pa_sink_info* i, int eol, void* arg)
    {
        auto* q = static_cast<Query*>(arg);
        if (!eol && i) {
            PLAudioDeviceInfo info;
            info.uid = uidOf(i->name);
            info.name = QString::fromUtf8(i->description ? i->description : i->name);
            info.outputChannels = i->sample_spec.channels;
            info.sampleRates = {double(i->sample_spec.rate)};
            info.virtualDevice = !(i->flags & PA_SINK_HARDWARE);
            q->devices.append(info);
        }
        pa_threaded_mainloop_signal(q->d->loop, 0);
    }
    static void sourceInfo(pa_context*, const pa_source_info* i, int eol, void* arg)
    {
        auto* q = static_cast<Query*>(arg);
        if (!eol && i) {
            PLAudioDeviceInfo info;
            info.uid = uidOf(i->name);
            info.name = QString::fromUtf8(i->description ? i->description : i->name);
            info.inputChannels = i->sample_spec.channels;
            info.sampleRates = {double(i->sample_spec.rate)};
            // A sink's monitor is listed as an input too. It counts as virtual even when the sink
            // is hardware, because it carries what is played there.
            info.virtualDevice = i->monitor_of_sink != PA_INVALID_INDEX || !(i->flags & PA_SOURCE_HARDWARE);
            if (const char* sysfs = pa_proplist_gets(i->proplist, "sysfs.path"))
                info.sysfsPath = QString::fromUtf8(sysfs);
            q->devices.append(info);
        }
        pa_threaded_mainloop_signal(q->d->loop, 0);
    }
    static void serverInfo(pa_context*, const pa_server_info* i, void* arg)
    {
        auto* q = static_cast<Query*>(arg);
        if (i) {
            // A missing default stays an empty uid; uidOf() would turn null into the bare prefix.
            q->defaultSink = i->default_sink_name ? uidOf(i->default_sink_name) : QString();
            q->defaultSource = i->default_source_name ? uidOf(i->default_source_name) : QString();
        }
        pa_threaded_mainloop_signal(q->d->loop, 0);
    }

    struct Apps {
        Impl* d;
        QList<PLAudioApplicationInfo> apps;
        // Parallel to apps: sinkInputInfo() appends to both or to neither, so a position found in
        // one is valid in the other.
        QList<std::uint32_t> sinks;   // each app's sink
        QString monitor;              // of one sink, asked for by index
    };
    static void sinkInputInfo(pa_context*, const pa_sink_input_info* i, int eol, void* arg)
    {
        auto* q = static_cast<Apps*>(arg);
        if (!eol && i) {
            PLAudioApplicationInfo a;
            a.id = kAppPrefix + QString::number(i->index);
            const char* name = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_NAME);
            a.name = QString::fromUtf8(name ? name : (i->name ? i->name : ""));
            const char* pid = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_ID);
            // 0 when the client gave no process id or one that is not a number.
            a.processID = pid ? QByteArray(pid).toLongLong() : 0;
            if (a.processID != qint64(getpid())) {   // our own sound is not another program's
                q->apps.append(a);
                q->sinks.append(i->sink);
            }
        }
        pa_threaded_mainloop_signal(q->d->loop, 0);
    }
    static void monitorOfSink(pa_context*, const pa_sink_info* i, int eol, void* arg)
    {
        auto* q = static_cast<Apps*>(arg);
        if (!eol && i && i->monitor_source_name)
            q->monitor = QString::fromUtf8(i->monitor_source_name);
        pa_threaded_mainloop_signal(q->d->loop, 0);
    }

    Query defaults()
    {
        Query q{this, {}, {}, {}};
        run([&] { return pa_context_get_server_info(context, &Impl::serverInfo, &q); });
        return q;
    }
};

namespace {

// Plays if render_ is set and records otherwise, so exactly one of the two callbacks must be
// given. stream_ is replaced at each connect, while the wanted device, the format and time_ stay:
// after a reconnect the sample time goes on where it stopped.
class PulseStream : public PLAudioStream, public PLPulseBackend::Impl::Reconnectable {
public:
    PulseStream(std::shared_ptr<PLPulseBackend::Impl> d, PLAudioStreamFormat format, PLAudioRenderCallback render,
                PLAudioCaptureCallback capture)
        : d_(std::move(d)), format_(format), render_(std::move(render)), capture_(std::move(capture))
    {
    }
    // Takes the loop's lock, so a stream must not be destroyed in its own render or capture
    // callback: these run on the loop's thread, where PulseAudio forbids taking it.
    ~PulseStream() override
    {
        pa_threaded_mainloop_lock(d_->loop);
        std::erase(d_->streams, this);
        release();
        pa_threaded_mainloop_unlock(d_->loop);
    }

    // Under the main loop's lock, not on its thread. The server moves a stream whose device goes
    // to its default (or ends it); this brings it back when the device returns.
    bool follow() override
    {
        // A capture of one program is bound to that sink input and not to a device of choice, so
        // there is nothing to bring it back to.
        if (!d_->context || monitorOf_ != PA_INVALID_INDEX)
            return false;
        const bool live = stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
        const char* now = live ? pa_stream_get_device_name(stream_) : nullptr;
        const QString current = now ? uidOf(now) : QString();
        if (live && (uid_.isEmpty() || current == uid_)) {
            if (movedAway_ && current == uid_) {   // the server moved it back itself
                movedAway_ = false;
                PLLog("PLAudio: Pulse: the stream is back on \"%s\"", PLLogBounded(uid_).constData());
            }
            return false;
        }
        // Say the stream wants "pulse:usb" and the server moved it to "pulse:hdmi". The first pass
        // logs that and asks for "usb"; a refusal returns true, so the notifier asks again after
        // kLookAgain, without a second log line. A yes clears movedAway_ and returns false.
        if (live && !uid_.isEmpty() && current != uid_) {
            if (!movedAway_)
                PLLog("PLAudio: Pulse: \"%s\" is gone; the stream uses \"%s\" until it is back", PLLogBounded(uid_).constData(),
                      PLLogBounded(current).constData());
            movedAway_ = true;
            // Back when it is there again: the server says no while it is not.
            const QByteArray name = uid_.mid(kUIDPrefix.size()).toUtf8();
            const std::uint32_t index = pa_stream_get_index(stream_);
            // The callback writes into this frame, so a move without an answer must be cancelled
            // before m goes.
            Moved m{d_.get(), false, false};
            pa_operation* op = render_ ? pa_context_move_sink_input_by_name(d_->context, index, name.constData(), &PulseStream::moved, &m)
                                       : pa_context_move_source_output_by_name(d_->context, index, name.constData(), &PulseStream::moved, &m);
            if (op) {
                // Ended without an answer when the server goes meanwhile.
                PLPulseBackend::Impl::Deadline deadline(d_->loop);
                while (!m.done && pa_operation_get_state(op) == PA_OPERATION_RUNNING && deadline.wait()) {
                }
                if (!m.done)
                    pa_operation_cancel(op);
                pa_operation_unref(op);
            }
            if (m.ok) {
                movedAway_ = false;
                PLLog("PLAudio: Pulse: the stream is back on \"%s\"", PLLogBounded(uid_).constData());
            }
            return movedAway_;
        }
        // An ended stream cannot be revived, so a new one is connected, on the default if its own
        // device is not there. In that case a later pass finds it on another device and starts the
        // move back.
        if (!live)
            reconnect();   // the server ended it with its device
        return false;
    }

    // What it connects to again after the server was gone.
    void want(const QString& uid, std::uint32_t monitorOf)
    {
        // This is the device asked for, even when openPulse() had to fall back to the default;
        // follow() learns from it where the stream belongs.
        uid_ = uid;
        monitorOf_ = monitorOf;
    }

    // Under the main loop's lock, on a new connection: its device again, else the default.
    void reconnect() override
    {
        // The default is tried only for a stream that named a device: without a name the first try
        // was the default already, and a capture of one program must not turn into a recording of
        // the default input.
        if (!connect(uid_, monitorOf_) && !uid_.isEmpty() && monitorOf_ == PA_INVALID_INDEX && !connect(QString()))
            PLLog("PLAudio: Pulse: a stream cannot be opened again");
    }

    // Under the main loop's lock: no callback after this.
    void release()
    {
        if (!stream_)
            return;
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    // Under the main loop's lock.
    bool connect(const QString& uid, std::uint32_t monitorOf = PA_INVALID_INDEX)
    {
        // When this returns false, stream_ may be left set but not ready; the next connect() or
        // the destructor releases it.
        release();
        if (!d_->context)
            return false;
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, std::uint32_t(format_.sampleRate), std::uint8_t(format_.channels)};
        stream_ = pa_stream_new(d_->context, render_ ? "Mirx output" : "Mirx input", &sampleFormat, nullptr);
        if (!stream_)
            return false;
        pa_stream_set_state_callback(stream_, &PulseStream::stateChanged, this);
        const std::uint32_t frameBytes = std::uint32_t(format_.channels) * sizeof(float);
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);   // the server's choice where we have none
        // With 1024 stereo frames frameBytes is 8, so the playback target and the record fragment
        // are 8192 bytes and the smallest request is 4096.
        attr.tlength = attr.fragsize = format_.maxFrames * frameBytes;
        attr.minreq = format_.maxFrames * frameBytes / 2;
        const QByteArray device = uid.mid(kUIDPrefix.size()).toUtf8();
        const char* dev = uid.isEmpty() ? nullptr : device.constData();
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY);
        int rc;
        if (render_) {
            pa_stream_set_write_callback(stream_, &PulseStream::writable, this);
            rc = pa_stream_connect_playback(stream_, dev, &attr, flags, nullptr, nullptr);
        } else {
            pa_stream_set_read_callback(stream_, &PulseStream::readable, this);
            // Has to come before the connect call. It limits the recording to one sink input;
            // without it the monitor would deliver everything the sink plays.
            if (monitorOf != PA_INVALID_INDEX)
                pa_stream_set_monitor_stream(stream_, monitorOf);
            rc = pa_stream_connect_record(stream_, dev, &attr, flags);
        }
        if (rc < 0)
            return false;
        // Waiting gives up the lock, so the loop can call writable() or readable() meanwhile: the
        // first render or capture call may come before openOutput() or openInput() returns.
        PLPulseBackend::Impl::Deadline deadline(d_->loop);
        while (true) {
            const pa_stream_state_t st = pa_stream_get_state(stream_);
            if (st == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(st) || !deadline.wait())
                return false;
        }
    }

    PLAudioStreamFormat format() const override { return format_; }
    // Can differ from uid_ after a move or a fallback. Like isRunning(), it takes the loop's lock
    // and so must not be called from a render or capture callback.
    QString currentDeviceUID() const override
    {
        pa_threaded_mainloop_lock(d_->loop);
        const char* name = stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY ? pa_stream_get_device_name(stream_) : nullptr;
        const QString uid = name ? uidOf(name) : QString();
        pa_threaded_mainloop_unlock(d_->loop);
        return uid;
    }
    bool isRunning() const override
    {
        pa_threaded_mainloop_lock(d_->loop);
        const bool r = stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
        pa_threaded_mainloop_unlock(d_->loop);
        return r;
    }

private:
    static void stateChanged(pa_stream*, void* arg) { pa_threaded_mainloop_signal(static_cast<PulseStream*>(arg)->d_->loop, 0); }

    struct Moved {
        PLPulseBackend::Impl* d;
        bool done, ok;
    };
    static void moved(pa_context*, int success, void* arg)
    {
        auto* m = static_cast<Moved*>(arg);
        m->ok = success != 0;
        m->done = true;
        pa_threaded_mainloop_signal(m->d->loop, 0);
    }

    // The main loop's thread: fill what the server asks for, one callback per buffer at most.
    static void writable(pa_stream* s, size_t bytes, void* arg)
    {
        auto* self = static_cast<PulseStream*>(arg);
        const std::size_t frameBytes = std::size_t(self->format_.channels) * sizeof(float);
        // A request for 20480 bytes with 1024 stereo frames per buffer, 8 bytes a frame, gives
        // calls of 1024, 1024 and 512 frames. A rest smaller than one frame is left.
        while (bytes >= frameBytes) {
            void* data = nullptr;
            size_t n = std::min<size_t>(bytes, self->format_.maxFrames * frameBytes);
            if (pa_stream_begin_write(s, &data, &n) < 0 || !data)
                return;
            // Counted from the n that came back, since begin_write may grant less room than was
            // asked for.
            const std::uint32_t frames = std::uint32_t(n / frameBytes);
            // A callback that fills only part of the buffer, or nothing, then plays silence there
            // and not old memory.
            std::memset(data, 0, n);
            self->render_(static_cast<float*>(data), frames, self->time_);
            self->time_ += frames;
            pa_stream_write(s, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
            bytes -= frames * frameBytes;
        }
    }
    static void readable(pa_stream* s, size_t, void* arg)
    {
        auto* self = static_cast<PulseStream*>(arg);
        const std::size_t frameBytes = std::size_t(self->format_.channels) * sizeof(float);
        const void* data = nullptr;
        size_t n = 0;
        // peek gives n == 0 when nothing is queued, which ends the loop without a drop. Null data
        // with n > 0 is a hole in the recording: the callback is not called, but the hole is
        // dropped like a fragment, or the next peek would return it again.
        while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &n) == 0 && n > 0) {
            const std::uint32_t frames = std::uint32_t(n / frameBytes);
            if (data && frames)
                self->capture_(static_cast<const float*>(data), frames, self->time_);
            self->time_ += frames;   // a hole counts as time too
            pa_stream_drop(s);
        }
    }

    std::shared_ptr<PLPulseBackend::Impl> d_;
    PLAudioStreamFormat format_;
    PLAudioRenderCallback render_;
    PLAudioCaptureCallback capture_;
    pa_stream* stream_ = nullptr;
    QString uid_;   // wanted; empty: the default
    bool movedAway_ = false;   // the server moved it off uid_
    std::uint32_t monitorOf_ = PA_INVALID_INDEX;
    std::uint64_t time_ = 0;   // main loop thread
};

} // namespace

PLPulseBackend::PLPulseBackend(const QString& clientName, const QString& server) : d_(std::make_shared<Impl>())
{
    d_->start(clientName, server);
}

PLPulseBackend::~PLPulseBackend() = default;

bool PLPulseBackend::isAvailable() const { return d_->ready.load(); }

QList<PLAudioDeviceInfo> PLPulseBackend::devices()
{
    Impl::Query q{d_.get(), {}, {}, {}};
    d_->run([&] { return pa_context_get_sink_info_list(d_->context, &Impl::sinkInfo, &q); });
    d_->run([&] { return pa_context_get_source_info_list(d_->context, &Impl::sourceInfo, &q); });
    return q.devices;
}

QString PLPulseBackend::defaultInputUID() { return d_->defaults().defaultSource; }

QString PLPulseBackend::defaultOutputUID() { return d_->defaults().defaultSink; }

void PLPulseBackend::setDevicesChangedHandler(std::function<void()> handler)
{
    std::lock_guard g(d_->n->lock);
    d_->n->handler = std::move(handler);
}

namespace {

std::unique_ptr<PLAudioStream> openPulse(const std::shared_ptr<PLPulseBackend::Impl>& d, const PLAudioStreamRequest& r,
                                         PLAudioRenderCallback render, PLAudioCaptureCallback capture,
                                         std::uint32_t monitorOf = PA_INVALID_INDEX)
{
    // A request is not kept for a server that comes later: the notifier looks only after streams
    // that opened once.
    if (!d->ready.load()) {
        PLLog("PLAudio: Pulse: no server; the stream is not opened");
        return nullptr;
    }
    if (r.channels < 1 || r.channels > PLPulseBackend::kMaxChannels) {
        PLLog("PLAudio: Pulse: %d channels cannot be opened", r.channels);
        return nullptr;
    }
    PLAudioStreamFormat f;
    f.channels = r.channels;
    // Values out of range are replaced, not refused: rate 0 becomes 48000, size 0 becomes 1024 and
    // size 20000 becomes 16384. The caller reads the outcome from format().
    f.sampleRate = r.sampleRate >= 1 && r.sampleRate <= PA_RATE_MAX ? r.sampleRate : 48000;
    f.maxFrames = r.framesPerBuffer ? std::min<std::uint32_t>(r.framesPerBuffer, 16384) : 1024;
    auto s = std::make_unique<PulseStream>(d, f, std::move(render), std::move(capture));
    s->want(r.deviceUID, monitorOf);
    pa_threaded_mainloop_lock(d->loop);
    bool ok = s->connect(r.deviceUID, monitorOf);
    pa_threaded_mainloop_unlock(d->loop);
    if (!ok && !r.deviceUID.isEmpty() && monitorOf == PA_INVALID_INDEX) {
        PLLog("PLAudio: Pulse: \"%s\" cannot be opened; the default device is used", PLLogBounded(r.deviceUID).constData());
        pa_threaded_mainloop_lock(d->loop);
        ok = s->connect(QString());
        pa_threaded_mainloop_unlock(d->loop);
    }
    pa_threaded_mainloop_lock(d->loop);
    if (ok)
        d->streams.push_back(s.get());
    else
        PLLog("PLAudio: Pulse: the stream cannot be opened (%s)", d->context ? pa_strerror(pa_context_errno(d->context)) : "no server");
    pa_threaded_mainloop_unlock(d->loop);
    return ok ? std::move(s) : nullptr;
}

} // namespace

std::unique_ptr<PLAudioStream> PLPulseBackend::openOutput(const PLAudioStreamRequest& request, PLAudioRenderCallback render)
{
    // A null callback is turned down here, because PulseStream takes a null render_ to mean
    // recording.
    return render ? openPulse(d_, request, std::move(render), nullptr) : nullptr;
}

std::unique_ptr<PLAudioStream> PLPulseBackend::openInput(const PLAudioStreamRequest& request, PLAudioCaptureCallback capture)
{
    return capture ? openPulse(d_, request, nullptr, std::move(capture)) : nullptr;
}

QList<PLAudioApplicationInfo> PLPulseBackend::applications()
{
    Impl::Apps q{d_.get(), {}, {}, {}};
    d_->run([&] { return pa_context_get_sink_input_info_list(d_->context, &Impl::sinkInputInfo, &q); });
    return q.apps;
}

std::unique_ptr<PLAudioStream> PLPulseBackend::openApplicationCapture(const QString& applicationID, const PLAudioStreamRequest& request,
                                                                      PLAudioCaptureCallback capture)
{
    if (!capture || !applicationID.startsWith(kAppPrefix))
        return nullptr;
    bool number = false;
    const std::uint32_t index = applicationID.mid(kAppPrefix.size()).toUInt(&number);
    if (!number)
        return nullptr;
    // The list is asked for anew, because the program may have stopped since applications() was
    // called and its present sink is needed. This process's own sink inputs are left out of the
    // list, so their ids end in the same refusal.
    Impl::Apps q{d_.get(), {}, {}, {}};
    d_->run([&] { return pa_context_get_sink_input_info_list(d_->context, &Impl::sinkInputInfo, &q); });
    const qsizetype at = std::find_if(q.apps.begin(), q.apps.end(), [&](const PLAudioApplicationInfo& a) { return a.id == applicationID; })
        - q.apps.begin();
    if (at >= q.apps.size()) {
        PLLog("PLAudio: Pulse: \"%s\" no longer plays", PLLogBounded(applicationID).constData());
        return nullptr;
    }
    d_->run([&] { return pa_context_get_sink_info_by_index(d_->context, q.sinks[at], &Impl::monitorOfSink, &q); });
    // Stays empty when the sink went in between or the server did not answer.
    if (q.monitor.isEmpty())
        return nullptr;
    PLAudioStreamRequest r = request;
    // The sink's monitor is the device and index narrows it to one program. For "pulse-input:42"
    // on a sink whose monitor is "x.monitor", the device is "pulse:x.monitor" and the index 42.
    r.deviceUID = kUIDPrefix + q.monitor;
    return openPulse(d_, r, nullptr, std::move(capture), index);
}
