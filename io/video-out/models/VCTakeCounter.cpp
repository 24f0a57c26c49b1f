/*
 * Resets and reads the counts of one take, and words its losses for the log.
 */
#include "io/video-out/models/VCTakeCounter.h"

QString VCTakeCounts::lossSummary() const
{
    return QStringLiteral("%1 of %2 frames lost (ring full %3, read-back %4, encoder %5)")
        .arg(lost())
        .arg(kept())
        .arg(refused)
        .arg(failed)
        .arg(encoderDropped);
}

void VCTakeCounter::begin()
{
    // Zeroed before the release store below, so a thread that sees running() true cannot add to a
    // count that is then wiped.
    for (auto* c : {&made_, &thinned_, &written_, &refused_, &failed_, &encoderDropped_})
        c->store(0, std::memory_order_relaxed);
    running_.store(true, std::memory_order_release);
}

VCTakeCounts VCTakeCounter::counts() const
{
    // Each count is read by itself, so a copy made mid-take need not add up.
    VCTakeCounts c;
    c.made = made_.load(std::memory_order_relaxed);
    c.thinned = thinned_.load(std::memory_order_relaxed);
    c.written = written_.load(std::memory_order_relaxed);
    c.refused = refused_.load(std::memory_order_relaxed);
    c.failed = failed_.load(std::memory_order_relaxed);
    c.encoderDropped = encoderDropped_.load(std::memory_order_relaxed);
    return c;
}
