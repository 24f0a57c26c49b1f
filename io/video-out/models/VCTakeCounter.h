#pragma once
// What one take of the movie recorder did with the frames the recorded tap made while it ran:
// kept for the movie or thinned by the recording rate, and of the kept ones, written or lost. A
// frame is lost when the ring was full as it came, when its read-back failed on the writer's queue,
// or when the encoder's queue refused it; every one is counted, so that made == thinned + written
// + lost once the file is finished.
//
// Threads: every count is one relaxed atomic, so the render thread may count (no lock, no
// allocation, no log); begin() on main before frames flow, end() when the stop is carried out.
#include <QString>

#include <atomic>

struct VCTakeCounts {
    long made = 0;       // frames the tap made during the take
    long thinned = 0;    // left out by the recording rate, not lost
    long written = 0;    // in the file
    long refused = 0;    // the ring was full
    long failed = 0;     // no pixel buffer, no read-back or no exporter on the writer's queue
    long encoderDropped = 0;   // the encoder's queue was full (or the frame came too late for it)
    long lost() const { return refused + failed + encoderDropped; }
    long kept() const { return made - thinned; }   // a refused frame counts as kept: the rate never saw it
    bool operator==(const VCTakeCounts&) const = default;
    // "3 of 600 frames lost (ring full 1, read-back 0, encoder 2)", for the take's log line.
    QString lossSummary() const;
};

class VCTakeCounter {
public:
    void begin();
    bool running() const { return running_.load(std::memory_order_acquire); }
    void end() { running_.store(false, std::memory_order_release); }

    // Each frame of the take once: refused by the full ring (render thread), or taken by the frame
    // step into the take, kept for the writer or thinned. Frames the step sees after the stop are
    // no take's, so the counts are final once the stop was carried out and the writer drained.
    void frameRefused()
    {
        made_.fetch_add(1, std::memory_order_relaxed);
        refused_.fetch_add(1, std::memory_order_relaxed);
    }
    void frameKept() { made_.fetch_add(1, std::memory_order_relaxed); }
    void frameThinned()
    {
        made_.fetch_add(1, std::memory_order_relaxed);
        thinned_.fetch_add(1, std::memory_order_relaxed);
    }
    // A kept frame the writer could not append.
    void frameFailed() { failed_.fetch_add(1, std::memory_order_relaxed); }
    // The encoder's own counts for this take's file.
    void setEncoder(long written, long dropped)
    {
        written_.store(written, std::memory_order_relaxed);
        encoderDropped_.store(dropped, std::memory_order_relaxed);
    }

    VCTakeCounts counts() const;

private:
    std::atomic<bool> running_{false};
    std::atomic<long> made_{0}, thinned_{0}, written_{0}, refused_{0}, failed_{0}, encoderDropped_{0};
};
