#pragma once
// Plays stamped MIDI at its host time (CLOCK_MONOTONIC ns) for a system that sends only at once
// (the ALSA sequencer through RtMidi): one thread ("PLMIDIOutSched", started on the first message
// that waits) sleeps until the next stamp and hands the bytes to their target, in stamp order (the
// order given for equal stamps). A message without a stamp, or whose time has passed, goes at
// once, as on JACK. At most kMaxWaiting messages wait at once; more are refused.
// Threads: any. A target's send runs on the caller's thread (nothing waits for it) or on the
// scheduler's; removeTarget waits for a send of it under way, and none follows.
#include <QByteArray>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class PLMIDIOutputScheduler {
public:
    static constexpr std::size_t kMaxWaiting = 4096;
    using Send = std::function<bool(const unsigned char* bytes, std::size_t count)>;

    PLMIDIOutputScheduler();
    ~PLMIDIOutputScheduler();
    PLMIDIOutputScheduler(const PLMIDIOutputScheduler&) = delete;
    PLMIDIOutputScheduler& operator=(const PLMIDIOutputScheduler&) = delete;

    std::uint64_t addTarget(Send send);
    void removeTarget(std::uint64_t target);
    // At once when the stamp is 0 or past (the send's result), else queued (true; false when the
    // queue is full or there is no such target).
    bool sendAt(std::uint64_t target, const unsigned char* bytes, std::size_t count, std::uint64_t hostNanoseconds);
    std::size_t waiting() const;

    static std::uint64_t nowNanoseconds();

private:
    struct Key {
        std::uint64_t at, serial;
        bool operator<(const Key& o) const { return at != o.at ? at < o.at : serial < o.serial; }
    };
    struct Item {
        std::uint64_t target;
        QByteArray bytes;
    };
    struct Target {
        Send send;
    };
    void run();

    mutable std::mutex lock_;   // everything below
    std::condition_variable changed_;
    std::map<std::uint64_t, Target> targets_;
    std::map<Key, Item> queue_;
    std::uint64_t nextTarget_ = 1, nextSerial_ = 1;
    std::uint64_t sending_ = 0;   // target whose send runs on the thread now
    std::condition_variable sent_;
    bool stopping_ = false;
    std::thread thread_;
};
