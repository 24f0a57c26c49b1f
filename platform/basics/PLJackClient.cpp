#include "platform/basics/PLJackClient.h"

#include "platform/basics/PLJackErrorLog.h"
#include "platform/basics/PLJackTable.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <jack/jack.h>

#include <QMap>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <csignal>
#include <semaphore.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr auto kLookAgain = std::chrono::milliseconds(PLJackClient::kLookAgainMs);
// How soon the table of connections is looked at again after a port went.
constexpr auto kSettleAgain = std::chrono::milliseconds(5);
// How long quitting waits for the client's thread when libjack hangs in a call to a stalled
// server; past that the thread is left to end by itself.
constexpr auto kQuitWait = std::chrono::seconds(5);
// A call of libjack's that has not returned by then is taken as hung (libjack can hang for good
// in closing a client whose server stopped: its own lock is left held by a thread of its own
// that ended).
constexpr auto kStuckAfter = std::chrono::seconds(5);
// How long a lost client's threads of libjack's are given to end by themselves before it is
// closed. One that meets the loss ends within milliseconds of the server; the process thread
// often never learns of it (it waits for a cycle that never comes) and is cancelled there.
constexpr auto kThreadsEndWait = std::chrono::seconds(1);
// A server that runs can refuse one open while another server on the machine starts or stops
// (libjack's registry of servers is shared). The first answer chooses the audio devices, so it
// is asked again a few times while the server's socket is there; a stale socket costs this much.
constexpr int kFirstOpenTries = 5;
constexpr auto kFirstOpenPause = std::chrono::milliseconds(100);

// Where jackd listens for clients; there while a server of that name runs (or died uncleanly).
bool serverSocketExists(const QString& serverName)
{
    QByteArray name = serverName.toUtf8();
    if (name.isEmpty())
        name = qgetenv("JACK_DEFAULT_SERVER");
    if (name.isEmpty())
        name = "default";
    const QByteArray path = "/dev/shm/jack_" + name + "_" + QByteArray::number(getuid()) + "_0";
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The calling thread's id, asked of the kernel once (no lock, no allocation).
pid_t thisThread()
{
    static thread_local pid_t self = 0;
    if (!self)
        self = gettid();
    return self;
}

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the client's thread last saw of the table: each input port of ours and the ports joined
// to it. The process thread reads it without a lock: a version that is odd while it is written,
// and the same before and after a read that counts.
class InputTable {
public:
    static constexpr int kPorts = 512;
    static constexpr int kSources = 2048;

    // The client's thread, the client there (it asks the server and allocates). True when the
    // table has caught up with ports that went: every port joined to one of ours is there, an
    // output port.
    bool take(jack_client_t* client)
    {
        std::vector<std::pair<jack_port_t*, std::vector<jack_port_t*>>> seen;
        bool settled = true;
        PLJackForEachInput(
            client, [&](jack_port_t* port) { seen.emplace_back(port, std::vector<jack_port_t*>()); },
            [&](jack_port_t*, jack_port_t* src) {
                settled = settled && PLJackIsLiveOutput(src);
                seen.back().second.push_back(src);   // null: gone since, never readable on this look
            });
        // Written only when it changed: a cycle that meets a write reads again, and most wakes
        // change nothing.
        if (holds(seen))
            return settled;
        publish([&] {
            int n = 0, used = 0;
            cut_.store(false, std::memory_order_relaxed);
            for (const auto& [port, from] : seen) {
                if (n == kPorts || used + int(from.size()) > kSources) {
                    cut_.store(true, std::memory_order_relaxed);
                    break;
                }
                entries_[n].port.store(port, std::memory_order_relaxed);
                entries_[n].first.store(used, std::memory_order_relaxed);
                entries_[n].count.store(int(from.size()), std::memory_order_relaxed);
                for (jack_port_t* src : from)
                    sources_[used++].store(src, std::memory_order_relaxed);
                ++n;
            }
            count_.store(n, std::memory_order_relaxed);
        });
        return settled;
    }
    // The client's thread: nothing seen (a new client's ports are not those of the last).
    void clear()
    {
        publish([&] {
            count_.store(0, std::memory_order_relaxed);
            cut_.store(false, std::memory_order_relaxed);
        });
    }

    // Process thread: whether every port seen joined to `port` is an output port still. The
    // cycle's table may join it to them yet, whatever the notices of their going said; and, once
    // a port went anywhere since the look, as many are joined to it as were seen (a join since
    // then is not vouched for). Ports past what the table holds are taken on trust.
    // `quiet`: no port anywhere went since the look, so what was joined since is an output still.
    bool vouchesFor(jack_port_t* port, bool quiet) const
    {
        return read([&] {
            for (int i = 0, n = count_.load(std::memory_order_relaxed); i < n; ++i)
                if (entries_[i].port.load(std::memory_order_relaxed) == port)
                    return vouches(entries_[i], quiet);
            // A port of ours not looked at yet waits for the next look (a few milliseconds) once
            // a port went.
            return quiet || cut_.load(std::memory_order_relaxed);
        });
    }
    // libjack's notification thread (atomics only): whether `src` may be joined to one of ours,
    // and whether `port` may be one of ours (also while the table is being written).
    bool mayHaveSource(jack_port_t* src) const
    {
        return !read([&] {
            for (int i = 0, n = count_.load(std::memory_order_relaxed); i < n; ++i) {
                const int first = entries_[i].first.load(std::memory_order_relaxed), count = entries_[i].count.load(std::memory_order_relaxed);
                for (int k = 0; k < count && first >= 0 && first + k < kSources; ++k)
                    if (sources_[first + k].load(std::memory_order_relaxed) == src)
                        return false;
            }
            return true;
        });
    }
    bool mayHavePort(jack_port_t* port) const
    {
        return !read([&] {
            for (int i = 0, n = count_.load(std::memory_order_relaxed); i < n; ++i)
                if (entries_[i].port.load(std::memory_order_relaxed) == port)
                    return false;
            return !cut_.load(std::memory_order_relaxed);
        });
    }
private:
    struct Entry {
        std::atomic<jack_port_t*> port{nullptr};
        std::atomic<int> first{0}, count{0};
    };

    // A read that met a write is made again, a few times: the write is short, and a cycle that
    // gave up would drop its input. A writer held off the CPU all that while leaves the read
    // unvouched.
    template <class F>
    bool read(F&& verdict) const
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const std::uint32_t v = version_.load(std::memory_order_acquire);
            if (v & 1)
                continue;
            const bool ok = verdict();
            std::atomic_thread_fence(std::memory_order_acquire);
            if (version_.load(std::memory_order_relaxed) == v)
                return ok;
        }
        return false;
    }

    // The client's thread (the only writer): whether the table holds just what was seen.
    bool holds(const std::vector<std::pair<jack_port_t*, std::vector<jack_port_t*>>>& seen) const
    {
        if (count_.load(std::memory_order_relaxed) != int(seen.size()))
            return false;
        int i = 0;
        for (const auto& [port, from] : seen) {
            const Entry& e = entries_[i++];
            if (e.port.load(std::memory_order_relaxed) != port || e.count.load(std::memory_order_relaxed) != int(from.size()))
                return false;
            const int first = e.first.load(std::memory_order_relaxed);
            for (int k = 0; k < int(from.size()); ++k)
                if (sources_[first + k].load(std::memory_order_relaxed) != from[k])
                    return false;
        }
        return true;
    }

    template <class F>
    void publish(F&& write)
    {
        const std::uint32_t v = version_.load(std::memory_order_relaxed);
        version_.store(v + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        write();
        version_.store(v + 2, std::memory_order_release);
    }

    // jack_port_flags reads the server's shared table: no lock, no allocation, no wait.
    bool vouches(const Entry& e, bool quiet) const
    {
        const int first = e.first.load(std::memory_order_relaxed), count = e.count.load(std::memory_order_relaxed);
        if (first < 0 || count < 0 || first > kSources - count)
            return false;   // read while it was written: the version tells
        for (int k = 0; k < count; ++k) {
            if (!PLJackIsLiveOutput(sources_[first + k].load(std::memory_order_relaxed)))
                return false;
        }
        // The cycle's own count of joins (libjack reads its current table, no wait on this thread).
        return quiet || jack_port_connected(e.port.load(std::memory_order_relaxed)) == count;
    }

    std::atomic<std::uint32_t> version_{0};
    std::atomic<int> count_{0};
    std::atomic<bool> cut_{false};   // more was seen than the table holds
    Entry entries_[kPorts];
    std::atomic<jack_port_t*> sources_[kSources];
};

} // namespace

struct PLJackClient::Impl {
    struct Slot {
        std::atomic<Process> fn{nullptr};
        void* arg = nullptr;
        std::atomic<std::uint64_t> generation{0};
        bool used = false;   // under the lock
    };

    QString clientName, serverName;

    mutable std::mutex lock;   // client, taking and freeing users, counter
    jack_client_t* client = nullptr;
    std::atomic<std::uint64_t> current{0};   // 0 while there is no live client
    std::atomic<bool> lost{false};
    std::atomic<bool> graphChanged{false};
    std::atomic<std::uint64_t> cycleStart{0}, cycleEnd{0};
    std::uint64_t counter = 0;
    Slot users[kMaxProcesses];
    bool toldMissing = false;   // the client's thread only (and the first look)
    std::atomic<std::int64_t> inLibjackSince{0};   // ms of a call opening or closing the client; 0: none
    std::atomic<bool> closing{false};              // a lost client taken out, not closed yet
    // Ports gone that the table of connections may join to ours, and how many of those it is
    // known to have let go of.
    std::atomic<std::uint64_t> portsGone{0}, portsSettled{0};
    // Joins to our input ports made or undone, noticed, and how many of them the table was taken
    // after: while one is not looked at, any port that goes counts as gone, as one the table holds
    // does.
    std::atomic<std::uint64_t> joinsNoticed{0}, joinsTaken{0};
    // Every port gone on the server, and how many had gone when the table was last taken.
    std::atomic<std::uint64_t> anyGone{0}, anyGoneTaken{0};
    std::atomic<jack_client_t*> notifying{nullptr};   // the client whose notices come
    InputTable inputs;   // what our input ports were last seen joined to
    // libjack's threads of the present client, as seen in our callbacks: its process thread and
    // the one that brings notifications.
    std::atomic<pid_t> processThread{0}, notifyThread{0};
    // Process thread only: the server's first frame of the cycle under way, read as its callback
    // began (see cycleFirstFrame).
    jack_nframes_t firstFrame = 0;
    bool firstFrameKnown = false;

    // Opening and closing take libjack's process-wide lock: timed, so that a hang shows.
    struct Timed {
        explicit Timed(Impl* d) : d_(d) { d_->inLibjackSince.store(nowMs()); }
        ~Timed() { d_->inLibjackSince.store(0); }
        Impl* d_;
    };

    std::mutex listenLock;   // held while listeners are called
    QMap<int, std::function<void()>> listeners;
    int nextListener = 1;

    // libjack's threads wake ours with a post: libjack cancels them asynchronously when the
    // client closes, and a cancel inside a condition variable's notify would leave its inner
    // lock held.
    sem_t wakeUp;
    std::atomic<bool> stopping{false};
    std::mutex doneLock;
    std::condition_variable done;
    bool finished = false;   // under doneLock

    Impl() { sem_init(&wakeUp, 0, 0); }
    ~Impl() { sem_destroy(&wakeUp); }

    // Hot: the process path's code is laid out together, so a cold cycle fetches it in one run.
    [[gnu::hot]] static int process(jack_nframes_t frames, void* arg)
    {
        auto* d = static_cast<Impl*>(arg);
        // Sequentially consistent with the closing thread's reads (see waitForUsersToLeave).
        d->cycleStart.fetch_add(1);
        if (d->processThread.load(std::memory_order_relaxed) != thisThread())
            d->processThread.store(thisThread(), std::memory_order_relaxed);
        // Read before any work runs: a cycle that begins while earlier work of ours still runs is
        // not this callback's.
        jack_client_t* const c = d->notifying.load(std::memory_order_acquire);
        d->firstFrameKnown = c != nullptr;
        if (c)
            d->firstFrame = jack_last_frame_time(c);
        const std::uint64_t g = d->current.load();
        for (Slot& s : d->users) {
            if (g == 0 || s.generation.load(std::memory_order_acquire) != g)
                continue;
            // Sequentially consistent with removeProcess's clearing of fn and its read of cycleStart:
            // either this reads the cleared fn or the remover sees this cycle started.
            if (const Process fn = s.fn.load())
                fn(frames, s.arg);
        }
        d->cycleEnd.fetch_add(1, std::memory_order_release);
        return 0;
    }

    // libjack's threads: atomics and a post only, so that a cancel anywhere in here is harmless.
    void poke()
    {
        if (processThread.load(std::memory_order_relaxed) != thisThread())
            notifyThread.store(thisThread(), std::memory_order_relaxed);
        graphChanged.store(true);
        sem_post(&wakeUp);
    }
    static void shutdown(void* arg)
    {
        auto* d = static_cast<Impl*>(arg);
        d->current.store(0);   // no user reaches the dying client from now on
        d->lost.store(true);
        d->poke();
    }
    // Other programs' ports come and go all through a show: only one that may be joined to ours
    // holds our inputs back until the table is taken again.
    static void portRegistered(jack_port_id_t id, int registered, void* arg)
    {
        auto* d = static_cast<Impl*>(arg);
        if (!registered) {
            d->anyGone.fetch_add(1, std::memory_order_acq_rel);
            if (d->mayJoinOurs(id))
                d->portsGone.fetch_add(1, std::memory_order_acq_rel);
        }
        d->poke();
    }
    static void portConnected(jack_port_id_t a, jack_port_id_t b, int, void* arg)
    {
        auto* d = static_cast<Impl*>(arg);
        if (d->isOurInput(a) || d->isOurInput(b))
            d->joinsNoticed.fetch_add(1, std::memory_order_acq_rel);
        d->poke();
    }
    // libjack's notification thread: atomics only, no read of libjack's shared tables, which a
    // close on another thread may be letting go of (libjack asserts there). jack_port_by_id only
    // checks the number's range.
    bool mayJoinOurs(jack_port_id_t id) const
    {
        if (joinsNoticed.load(std::memory_order_acquire) != joinsTaken.load(std::memory_order_acquire))
            return true;
        jack_client_t* c = notifying.load(std::memory_order_acquire);
        jack_port_t* port = c ? jack_port_by_id(c, id) : nullptr;
        return !port || inputs.mayHaveSource(port);
    }
    // One of ours the table holds; a port of ours it does not hold yet is not read until it does.
    bool isOurInput(jack_port_id_t id) const
    {
        jack_client_t* c = notifying.load(std::memory_order_acquire);
        jack_port_t* port = c ? jack_port_by_id(c, id) : nullptr;
        return !port || inputs.mayHavePort(port);
    }
    static int graphOrder(void* arg)
    {
        static_cast<Impl*>(arg)->poke();
        return 0;
    }

    // The client's thread: what our input ports are joined to now; whether the server's table has
    // caught up with ports that went.
    bool lookAtInputs()
    {
        std::lock_guard g(lock);
        if (!client || !current.load() || lost.load())
            return true;
        const std::uint64_t joins = joinsNoticed.load(std::memory_order_acquire), gone = anyGone.load(std::memory_order_acquire);
        const bool settled = inputs.take(client);
        joinsTaken.store(joins, std::memory_order_release);
        anyGoneTaken.store(gone, std::memory_order_release);
        return settled;
    }
    static void clientRegistered(const char*, int, void* arg) { static_cast<Impl*>(arg)->poke(); }

    // No lock held: opening waits for the server.
    bool open()
    {
        static std::once_flag once;
        std::call_once(once, [] { jack_set_error_function(PLJackErrorLine); });
        jack_status_t status{};
        const QByteArray name = clientName.toUtf8(), server = serverName.toUtf8();
        jack_client_t* c = nullptr;
        {
            Timed timed(this);
            PLJackQuiet quiet;   // while no server runs, every look fails
            c = serverName.isEmpty() ? jack_client_open(name.constData(), JackNoStartServer, &status)
                                     : jack_client_open(name.constData(), jack_options_t(JackNoStartServer | JackServerName),
                                                        &status, server.constData());
        }
        if (!c) {
            if (!toldMissing)
                PLLog("PLJack: no server runs; looking for one every %lld ms (libjack: status 0x%x)",
                      static_cast<long long>(kLookAgain.count()), unsigned(status));
            toldMissing = true;
            return false;
        }
        jack_set_process_callback(c, &Impl::process, this);
        jack_on_shutdown(c, &Impl::shutdown, this);
        jack_set_port_registration_callback(c, &Impl::portRegistered, this);
        jack_set_client_registration_callback(c, &Impl::clientRegistered, this);
        jack_set_graph_order_callback(c, &Impl::graphOrder, this);
        jack_set_port_connect_callback(c, &Impl::portConnected, this);
        notifying.store(c, std::memory_order_release);
        joinsNoticed.fetch_add(1);   // nothing of this client was looked at yet
        portsSettled.store(portsGone.load());
        // A cycle of the last client that its close cancelled never counted its end; no process
        // thread of ours runs now.
        cycleEnd.store(cycleStart.load());
        processThread.store(0);
        notifyThread.store(0);
        // Activated outside our lock: its first cycles find no generation and run nobody's work.
        if (jack_activate(c) != 0) {
            PLLog("PLJack: the client cannot be activated");
            Timed timed(this);
            jack_client_close(c);
            return false;
        }
        {
            std::lock_guard g(lock);
            client = c;
            lost.store(false);
            current.store(++counter);
        }
        if (toldMissing)
            PLLog("PLJack: server \"%s\" is there", PLLogBounded(serverName.isEmpty() ? QStringLiteral("default") : serverName).constData());
        toldMissing = false;
        return true;
    }

    // Under the lock: the client, no longer anyone's to use.
    jack_client_t* take()
    {
        current.store(0);
        notifying.store(nullptr, std::memory_order_release);   // its late notices count every port
        inputs.clear();
        jack_client_t* c = client;
        closing.store(c != nullptr);
        client = nullptr;
        return c;
    }

    // Any lock or none: libjack's own waits are in here.
    void closeTaken(jack_client_t* c)
    {
        if (!c)
            return;
        Timed timed(this);
        PLJackQuiet quiet(lost.load());   // a client whose server went away only complains
        if (!lost.load())
            jack_deactivate(c);
        jack_client_close(c);   // its threads have ended when this returns
        lost.store(false);
        closing.store(false);
    }

    // The client's thread: until a timeout or a post, then takes the posts that came with it.
    void waitForWake(std::chrono::milliseconds timeout)
    {
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        const long long ns = deadline.tv_nsec + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
        deadline.tv_sec += time_t(ns / 1000000000);
        deadline.tv_nsec = long(ns % 1000000000);
        while (sem_clockwait(&wakeUp, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR) {
        }
        while (sem_trywait(&wakeUp) == 0) {
        }
    }

    // The client's thread, the server lost: closing cancels the process thread wherever it is,
    // and our users' work there is not made to be unwound, so a cycle still in it is waited for
    // (a second at most). Cycles after it find no generation and call nobody.
    void waitForUsersToLeave()
    {
        const std::uint64_t started = cycleStart.load();
        for (int i = 0; i < 1000 && cycleEnd.load() < started; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // The client's thread, the server lost: libjack's threads of the client meet the loss on their
    // own and end, the process thread after telling the server it stops, holding a lock of
    // libjack's. Closing cancels them wherever they are, and one cancelled in there leaves that
    // lock held and the close waiting for it for good: they are given time to end first.
    void waitForLibjackThreads()
    {
        const auto until = std::chrono::steady_clock::now() + kThreadsEndWait;
        for (const pid_t tid : {processThread.load(), notifyThread.load()})
            while (tid && tgkill(getpid(), tid, 0) == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    void tellListeners()
    {
        std::lock_guard g(listenLock);
        for (const auto& l : std::as_const(listeners))
            l();
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "PLJack");
        while (!stopping.load()) {
            // Looked at again soon while the table may still join a gone port to ours.
            const bool unsettled = portsSettled.load() != portsGone.load();
            if (!graphChanged.load() && !lost.load())
                waitForWake(unsettled ? kSettleAgain : kLookAgain);
            if (stopping.load())
                break;
            PLJackErrorLogFlush();
            bool tell = graphChanged.exchange(false);
            // Not against a server that went: libjack then reads its tables from memory that is
            // being torn down (it has thrown bad_alloc from there).
            if (const std::uint64_t gone = portsGone.load(); !lost.load() && lookAtInputs() && portsSettled.load() != gone)
                portsSettled.store(gone);
            if (lost.load()) {
                PLLog("PLJack: the server went away; looking for it every %lld ms", static_cast<long long>(kLookAgain.count()));
                jack_client_t* c;
                {
                    std::lock_guard g(lock);
                    c = take();
                }
                waitForUsersToLeave();
                waitForLibjackThreads();
                closeTaken(c);   // may hang in libjack for good (isStuck); nothing else waits for it
                tellListeners();
                toldMissing = true;
                tell = true;
            }
            bool none;
            {
                std::lock_guard g(lock);
                none = !client;
            }
            if (none)
                tell = open() || tell;
            if (tell)
                tellListeners();
            PLJackErrorLogFlush();
        }
        // Closed here, not by the destructor: one that gave up waiting for this thread has let go
        // of this state, which the open client's callbacks still reach until the close returns.
        jack_client_t* c;
        {
            std::lock_guard g(lock);
            c = take();
        }
        closeTaken(c);   // libjack's waits outside our lock
        PLJackErrorLogFlush();
        {
            std::lock_guard g(doneLock);
            finished = true;
        }
        done.notify_all();
    }

    // Ends the client's thread, which closes the client as it ends; false when libjack has not
    // come back by kQuitWait (the thread closes it when it does). Again: at once.
    bool stopAndWait()
    {
        stopping.store(true);
        sem_post(&wakeUp);
        std::unique_lock w(doneLock);
        return done.wait_for(w, kQuitWait, [this] { return finished; });
    }
};

namespace {

std::mutex& registryLock()
{
    static std::mutex m;
    return m;
}
QMap<QString, std::weak_ptr<PLJackClient>>& registry()
{
    static QMap<QString, std::weak_ptr<PLJackClient>> r;
    return r;
}

} // namespace

std::shared_ptr<PLJackClient> PLJackClient::acquire(const QString& clientName, const QString& serverName)
{
    // libjack reports errors with strerror on its own threads and cancels those threads when a
    // client closes. glibc loads its message catalog on the first strerror, holding a lock across
    // an open() that is a cancellation point: a thread cancelled there leaves the lock held and
    // the next strerror anywhere waits for ever. Load the catalog here, once, on the caller's thread.
    static const bool catalogLoaded = (void(strerror(ENOENT)), true);
    (void)catalogLoaded;
    std::lock_guard g(registryLock());
    if (auto c = registry().value(serverName).lock())
        return c;
    auto d = std::make_shared<Impl>();
    d->clientName = clientName.left(jack_client_name_size() - 1);
    d->serverName = serverName;
    bool open = d->open();
    for (int tries = 1; !open && tries < kFirstOpenTries && serverSocketExists(serverName); ++tries) {
        std::this_thread::sleep_for(kFirstOpenPause);
        open = d->open();
    }
    PLJackErrorLogFlush();
    std::thread([d] { d->run(); }).detach();   // ended and waited for (bounded) by the destructor
    std::shared_ptr<PLJackClient> c(new PLJackClient(d));
    registry().insert(serverName, c);
    return c;
}

PLJackClient::PLJackClient(std::shared_ptr<Impl> d) : d_(std::move(d)) {}

PLJackClient::~PLJackClient()
{
    {
        std::lock_guard g(registryLock());
        auto it = registry().find(d_->serverName);
        if (it != registry().end() && it->expired())
            registry().erase(it);
    }
    // The thread closes the client as it ends, and keeps its state alive until then.
    if (!d_->stopAndWait())
        PLLog("PLJack: the server does not answer; the client closes when libjack comes back");
}

void PLJackClient::closeForExit()
{
    std::vector<std::shared_ptr<PLJackClient>> open;
    {
        std::lock_guard g(registryLock());
        for (const auto& weak : std::as_const(registry()))
            if (auto c = weak.lock())
                open.push_back(std::move(c));
    }
    for (const auto& c : open)
        if (!c->d_->stopAndWait())
            PLLog("PLJack: the server does not answer; the client closes when libjack comes back");
}

std::uint64_t PLJackClient::generation() const { return d_->current.load(); }

QString PLJackClient::name() const
{
    std::lock_guard g(d_->lock);
    return d_->client ? QString::fromUtf8(jack_get_client_name(d_->client)) : QString();
}

QString PLJackClient::serverName() const { return d_->serverName; }

bool PLJackClient::isOpen() const
{
    std::lock_guard g(d_->lock);
    return d_->client || d_->closing.load();
}

bool PLJackClient::isStuck() const
{
    const std::int64_t since = d_->inLibjackSince.load();
    return since && nowMs() - since > std::chrono::duration_cast<std::chrono::milliseconds>(kStuckAfter).count();
}

bool PLJackClient::inputReadable(jack_port_t* port) const
{
    const bool quiet = d_->anyGone.load(std::memory_order_acquire) == d_->anyGoneTaken.load(std::memory_order_acquire);
    return d_->portsSettled.load(std::memory_order_acquire) == d_->portsGone.load(std::memory_order_acquire) &&
           d_->inputs.vouchesFor(port, quiet);
}

bool PLJackClient::cycleFirstFrame(jack_nframes_t& frame) const
{
    if (!d_->firstFrameKnown)
        return false;
    frame = d_->firstFrame;
    return true;
}

bool PLJackClient::withClient(std::uint64_t generation, const std::function<void(jack_client_t*)>& fn)
{
    std::lock_guard g(d_->lock);
    if (!d_->client || generation == 0 || d_->current.load() != generation)
        return false;
    fn(d_->client);
    PLJackErrorLogFlush();   // what libjack said about fn's calls, next to them in the log
    return true;
}

int PLJackClient::addProcess(Process fn, void* arg)
{
    std::lock_guard g(d_->lock);
    for (int i = 0; i < kMaxProcesses; ++i) {
        Impl::Slot& s = d_->users[i];
        if (s.used)
            continue;
        s.used = true;
        s.generation.store(0);
        s.arg = arg;
        s.fn.store(fn, std::memory_order_release);
        return i;
    }
    PLLog("PLJack: no more than %d users of the client at once", kMaxProcesses);
    return -1;
}

void PLJackClient::setProcessGeneration(int process, std::uint64_t generation)
{
    if (process >= 0 && process < kMaxProcesses)
        d_->users[process].generation.store(generation, std::memory_order_release);
}

void PLJackClient::removeProcess(int process)
{
    if (process < 0 || process >= kMaxProcesses)
        return;
    Impl::Slot& s = d_->users[process];
    {
        std::lock_guard g(d_->lock);
        s.fn.store(nullptr);
        s.generation.store(0, std::memory_order_release);
    }
    // The cycle under way may still run it: waited for without our lock, which the client's
    // thread and every user take. The slot stays taken until then. Also when the connection has
    // just gone: the process thread finishes the cycle it is in before it learns of that.
    const std::uint64_t started = d_->cycleStart.load();
    for (int i = 0; i < 1000 && d_->cycleEnd.load(std::memory_order_acquire) < started; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard g(d_->lock);
    s.arg = nullptr;
    s.used = false;
}

int PLJackClient::addListener(std::function<void()> changed)
{
    std::lock_guard g(d_->listenLock);
    const int id = d_->nextListener++;
    d_->listeners.insert(id, std::move(changed));
    return id;
}

void PLJackClient::removeListener(int listener)
{
    std::lock_guard g(d_->listenLock);
    d_->listeners.remove(listener);
}
