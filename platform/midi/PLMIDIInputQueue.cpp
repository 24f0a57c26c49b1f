/*
 * push copies a packet into a locked deque and wakes State::run, which takes packets out one at a
 * time and calls the handler with the lock released, so a slow handler does not hold up a push.
 * The queue object and its thread share State. Packets pushed before start wait for it; after
 * stop, push refuses and start does nothing.
 */
#include "platform/midi/PLMIDIInputQueue.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {
// One value per thread: what a backend sets is not visible to the input thread, so Packet::arrival
// carries it across.
thread_local std::uint64_t tArrival = 0;
}

std::uint64_t PLMIDIInputQueue::arrivalTime()
{
    return tArrival;
}

void PLMIDIInputQueue::setArrivalTime(std::uint64_t nanoseconds)
{
    tArrival = nanoseconds;
}

struct PLMIDIInputQueue::State {
    struct Packet {
        std::shared_ptr<PLMIDIInputStream> stream;
        std::vector<unsigned char> bytes;
        std::uint64_t arrival = 0;
    };
    Handler handler;
    std::mutex lock;   // packets, stopped, started
    std::condition_variable wake;
    std::deque<Packet> packets;
    bool stopped = false, started = false;
    std::atomic<std::uint64_t> dropped{0};
    std::thread thread;
    std::atomic<std::thread::id> threadId{};

    // The thread holds the state, so a stop from its own handler leaves nothing dangling.
    static void run(std::shared_ptr<State> s)
    {
        pthread_setname_np(pthread_self(), "PLMIDIInput");
        s->threadId.store(std::this_thread::get_id());
        for (;;) {
            Packet p;
            {
                std::unique_lock g(s->lock);
                s->wake.wait(g, [&] { return s->stopped || !s->packets.empty(); });
                if (s->stopped)
                    return;
                p = std::move(s->packets.front());
                s->packets.pop_front();
            }
            tArrival = p.arrival;
            s->handler(*p.stream, p.bytes.data(), p.bytes.size());
            tArrival = 0;
        }
    }
};

PLMIDIInputQueue::PLMIDIInputQueue(Handler handler) : s_(std::make_shared<State>())
{
    s_->handler = std::move(handler);
}

PLMIDIInputQueue::~PLMIDIInputQueue()
{
    stop();
}

void PLMIDIInputQueue::start()
{
    std::lock_guard g(s_->lock);
    if (s_->started || s_->stopped)
        return;
    s_->started = true;
    // Made under the lock, so a concurrent stop either finds the thread to join or keeps it from
    // being made.
    s_->thread = std::thread(&State::run, s_);
}

void PLMIDIInputQueue::stop()
{
    std::thread t;
    {
        std::lock_guard g(s_->lock);
        s_->stopped = true;
        s_->packets.clear();
        // Moved out under the lock, so of two stops only one joins; the join waits outside it,
        // because run needs the lock to see stopped.
        t = std::move(s_->thread);
    }
    s_->wake.notify_all();
    if (!t.joinable())
        return;
    if (t.get_id() == std::this_thread::get_id())
        t.detach();
    else
        t.join();
}

bool PLMIDIInputQueue::push(const std::shared_ptr<PLMIDIInputStream>& stream, const unsigned char* bytes,
                            std::size_t count)
{
    if (!stream || !bytes || count == 0 || count > kMaxPacketBytes) {
        s_->dropped.fetch_add(1);
        return false;
    }
    {
        std::lock_guard g(s_->lock);
        // The packet in hand has left the deque and does not count towards the limit.
        if (s_->stopped || s_->packets.size() >= std::size_t(kMaxPackets)) {
            s_->dropped.fetch_add(1);
            return false;
        }
        s_->packets.push_back({stream, std::vector<unsigned char>(bytes, bytes + count), tArrival});
    }
    s_->wake.notify_one();
    return true;
}

std::uint64_t PLMIDIInputQueue::takeDroppedCount()
{
    // Read and zeroed in one step, so a drop counted meanwhile stays for the next call.
    return s_->dropped.exchange(0);
}

bool PLMIDIInputQueue::isInputThread() const
{
    // Before run stores its id, the default id matches no running thread.
    return s_->threadId.load() == std::this_thread::get_id();
}
