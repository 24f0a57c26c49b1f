/*
 * Sends due messages on the calling thread and keeps later ones in a map sorted by stamp, which
 * one worker thread empties. lock_ guards the targets, the queue and the flags but is released
 * around every send. Meanwhile sending_ names the target the worker is serving, and sent_
 * announces the end of that send to removeTarget.
 */
#include "platform/midi/PLMIDIOutputScheduler.h"

#include <ctime>
#include <pthread.h>

PLMIDIOutputScheduler::PLMIDIOutputScheduler() = default;

PLMIDIOutputScheduler::~PLMIDIOutputScheduler()
{
    {
        std::lock_guard g(lock_);
        // Set under the lock so that the worker cannot miss it between its check and its wait.
        // Messages still queued are dropped unsent.
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::uint64_t PLMIDIOutputScheduler::nowNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}

std::uint64_t PLMIDIOutputScheduler::addTarget(Send send)
{
    std::lock_guard g(lock_);
    const std::uint64_t id = nextTarget_++;
    targets_[id].send = std::move(send);
    return id;
}

void PLMIDIOutputScheduler::removeTarget(std::uint64_t target)
{
    Send gone;
    std::unique_lock g(lock_);
    // A target's own send must not call this on the worker thread: it would wait for itself.
    sent_.wait(g, [&] { return sending_ != target; });
    for (auto it = queue_.begin(); it != queue_.end();)
        it = it->second.target == target ? queue_.erase(it) : std::next(it);
    auto t = targets_.find(target);
    if (t != targets_.end()) {
        gone = std::move(t->second.send);   // released outside the lock
        targets_.erase(t);
    }
    g.unlock();
}

bool PLMIDIOutputScheduler::sendAt(std::uint64_t target, const unsigned char* bytes, std::size_t count,
                                   std::uint64_t hostNanoseconds)
{
    if (!bytes || !count)
        return false;
    std::unique_lock g(lock_);
    auto t = targets_.find(target);
    if (t == targets_.end() || stopping_)
        return false;
    if (hostNanoseconds == 0 || hostNanoseconds <= nowNanoseconds()) {
        // Straight on, outside the lock (a slow device holds up no one else).
        Send send = t->second.send;
        g.unlock();
        return send(bytes, count);
    }
    if (queue_.size() >= kMaxWaiting)
        return false;
    // The serial keeps keys with equal stamps distinct, so neither message displaces the other.
    // The bytes are copied, as the caller's buffer need not outlive the call.
    queue_.emplace(Key{hostNanoseconds, nextSerial_++}, Item{target, QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(count))});
    // Checked under the lock, so two callers cannot both start a thread.
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    g.unlock();
    // The new message may be due before the one the worker is sleeping for.
    changed_.notify_all();
    return true;
}

std::size_t PLMIDIOutputScheduler::waiting() const
{
    std::lock_guard g(lock_);
    return queue_.size();
}

void PLMIDIOutputScheduler::run()
{
    pthread_setname_np(pthread_self(), "PLMIDIOutSched");
    std::unique_lock g(lock_);
    while (!stopping_) {
        if (queue_.empty()) {
            changed_.wait(g);
            continue;
        }
        const auto first = queue_.begin();
        const std::uint64_t now = nowNanoseconds();
        if (first->first.at > now) {
            // A wake-up may come early or for a new message, so the loop looks at the front of the
            // queue again.
            changed_.wait_for(g, std::chrono::nanoseconds(first->first.at - now));
            continue;
        }
        const Item item = std::move(first->second);
        queue_.erase(first);
        auto t = targets_.find(item.target);
        if (t == targets_.end())
            continue;
        Send send = t->second.send;
        sending_ = item.target;
        g.unlock();
        send(reinterpret_cast<const unsigned char*>(item.bytes.constData()), std::size_t(item.bytes.size()));
        g.lock();
        // Target ids start at 1, so 0 matches none.
        sending_ = 0;
        sent_.notify_all();
    }
}
