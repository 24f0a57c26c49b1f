#include "plugins/timecode/models/MTCGenerator.h"

#include "platform/midi/PLMIDIOutputScheduler.h"

#include "platform/midi/PLMIDIQuarterFrame.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

using Labels = PLMIDIQuarterFrame::Labels;

// Serials of all generators' grids: a generator made where an old one was never repeats one.
std::atomic<std::uint64_t> nextGridSerial{1};

int nominalFrames(std::int32_t format)
{
    switch (format) {
    case MTCGenerator::Format24: return 24;
    case MTCGenerator::Format25: return 25;
    default: return 30;
    }
}

// Whole frames of the time at the format's frame count; hours wrap at 24, negative times are 0.
Labels labelsFor(double t, std::int32_t format) { return PLMIDIQuarterFrame::labels(t, nominalFrames(format)); }

PLMIDIMessage::Ptr quarterFrame(std::uint8_t data1, std::uint64_t stamp)
{
    return std::make_shared<const PLMIDIMessage>(0xF1, 0, data1, 0, QByteArray(), stamp);
}

} // namespace

double MTCGenerator::framesPerSecondForFormat(std::int32_t format)
{
    switch (format) {
    case Format24: return 24;
    case Format25: return 25;
    case Format2997:
    case Format2997Drop: return 29.97;
    default: return 30;
    }
}

int MTCGenerator::rateCodeForFormat(std::int32_t format)
{
    switch (format) {
    case Format24: return 0;
    case Format25: return 1;
    case Format30Drop:
    case Format2997Drop: return 2;
    default: return 3;
    }
}

QString MTCGenerator::rateCodeNote(std::int32_t format)
{
    switch (format) {
    case Format30Drop:
        return QStringLiteral("MTC has no 30 fps drop-frame code: sent at 30 fps with the 29.97 drop-frame code.");
    case Format2997:
        return QStringLiteral("MTC has no 29.97 fps code without drop frame: sent at 29.97 fps with the 30 fps code.");
    default: return QString();
    }
}

std::uint8_t MTCGenerator::quarterFrameData(int piece, double seconds, std::int32_t format)
{
    return PLMIDIQuarterFrame::data(piece, seconds, nominalFrames(format), rateCodeForFormat(format));
}

PLMIDIMessage::Ptr MTCGenerator::fullFrameMessage(double seconds, std::int32_t format)
{
    const Labels l = labelsFor(seconds, format);
    const char bytes[] = {char(0xF0), 0x7F, 0x7F, 0x01, 0x01, char((rateCodeForFormat(format) << 5) | l.hours),
                          char(l.minutes), char(l.seconds), char(l.frames), char(0xF7)};
    return PLMIDIMessage::createSysEx(QByteArray(bytes, sizeof bytes));
}

MTCGenerator::MTCGenerator(Send send, HostClock clock, HandGrid handGrid)
    : send_(std::move(send)), clock_(std::move(clock)), handGrid_(std::move(handGrid))
{
}

MTCGenerator::~MTCGenerator() { stop(); }

std::uint64_t MTCGenerator::now() const { return clock_ ? clock_() : PLMIDIOutputScheduler::nowNanoseconds(); }

std::int32_t MTCGenerator::format() const
{
    std::lock_guard g(lock_);
    return format_;
}

void MTCGenerator::setFormat(std::int32_t format)
{
    std::lock_guard g(lock_);
    if (format == format_)
        return;
    const std::uint64_t h = now();
    anchorTime_ = timeAtLocked(h);
    anchorHost_ = h;
    format_ = format;
    if (running_) {
        restartGridLocked(h);
        handGridLocked(h);
    }
}

double MTCGenerator::timeAtLocked(std::uint64_t host) const
{
    if (!running_ || host <= anchorHost_)
        return anchorTime_;
    return anchorTime_ + double(host - anchorHost_) / 1e9;
}

double MTCGenerator::currentTime() const
{
    std::lock_guard g(lock_);
    return timeAtLocked(now());
}

bool MTCGenerator::running() const
{
    std::lock_guard g(lock_);
    return running_;
}

void MTCGenerator::sendFullFrameLocked(double seconds, std::uint64_t host)
{
    (void)host;   // a full frame goes at once: it locates, it is not a tick of the grid
    if (send_)
        if (const auto m = fullFrameMessage(seconds, format_))
            send_(m, gridOwner());
}

void MTCGenerator::restartGridLocked(std::uint64_t host)
{
    // The grid starts at the next whole frame with piece 0 of that frame, so the labels a
    // follower assembles are whole frames and no quarter frame is stamped in the past.
    const double fps = framesPerSecondForFormat(format_);
    gridInterval_ = 1e9 / (4.0 * fps);
    anchorTime_ = timeAtLocked(host);
    anchorHost_ = host;
    const double frame = std::ceil(anchorTime_ * fps - 0.000001);
    gridStartTime_ = std::max(0.0, frame / fps);
    gridStartHost_ = host + std::uint64_t(std::llround(std::max(0.0, gridStartTime_ - anchorTime_) * 1e9));
    nextQuarter_ = 0;
    gridSerial_ = nextGridSerial.fetch_add(1);
}

bool MTCGenerator::handGridLocked(std::uint64_t host)
{
    if (!handGrid_ || !gridSerial_)
        return false;
    PLMIDIClockGrid g;
    g.owner = gridOwner();
    g.serial = gridSerial_;
    g.anchor = gridStartHost_;
    g.interval = std::uint64_t(std::llround(gridInterval_));
    g.exactInterval = gridInterval_;
    g.until = host + kGridLease;
    g.kind = PLMIDIClockGrid::QuarterFrames;
    g.frames = std::uint8_t(nominalFrames(format_));
    g.rateCode = std::uint8_t(rateCodeForFormat(format_));
    g.startSeconds = gridStartTime_;
    return handGrid_(g);
}

void MTCGenerator::setCurrentTime(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    std::lock_guard g(lock_);
    const std::uint64_t h = now();
    anchorTime_ = seconds;
    anchorHost_ = h;
    ++sets_;
    if (running_)
        restartGridLocked(h);
    sendFullFrameLocked(seconds, h);
    if (running_)
        handGridLocked(h);   // after the full frame, which its first quarter frame must not pass
}

void MTCGenerator::start()
{
    std::lock_guard g(lock_);
    if (running_)
        return;
    const std::uint64_t h = now();
    running_ = true;
    ++starts_;
    restartGridLocked(h);
    sendFullFrameLocked(anchorTime_, h);
    handGridLocked(h);
}

void MTCGenerator::stop()
{
    std::lock_guard g(lock_);
    if (!running_)
        return;
    const std::uint64_t h = now();
    anchorTime_ = timeAtLocked(h);
    anchorHost_ = h;
    running_ = false;
    if (gridSerial_ && handGrid_)
        handGrid_({gridOwner()});
    gridSerial_ = 0;
}

void MTCGenerator::schedule()
{
    std::lock_guard g(lock_);
    if (!running_ || !send_ || gridInterval_ <= 0)
        return;
    const std::uint64_t h = now();
    // A destination stepping the grid itself sends every quarter frame from it; the stamped ones
    // below are for those that do not (and leave out the connections that do).
    if (handGridLocked(h))
        return;
    const std::uint64_t until = h + kScheduleAhead;
    const auto stampOf = [&](std::uint64_t k) { return gridStartHost_ + std::uint64_t(std::llround(double(k) * gridInterval_)); };
    // After a stall, step over what is past to the next group of eight, where the labels are
    // whole again.
    if (stampOf(nextQuarter_) < h) {
        const auto behind = std::uint64_t(double(h - gridStartHost_) / gridInterval_);
        nextQuarter_ = (behind / 8 + 1) * 8;
    }
    for (int sent = 0; sent < kMaxQuarterFramesPerCall; ++sent) {
        const std::uint64_t stamp = stampOf(nextQuarter_);
        if (stamp > until)
            break;
        const int piece = int(nextQuarter_ % 8);
        // Every piece of a group carries the labels of the frame its first quarter frame starts.
        const std::uint64_t groupFirst = nextQuarter_ - std::uint64_t(piece);
        const double groupTime = gridStartTime_ + double(groupFirst) * gridInterval_ / 1e9;
        send_(quarterFrame(quarterFrameData(piece, groupTime, format_), stamp), gridOwner());
        ++nextQuarter_;
    }
}

std::uint64_t MTCGenerator::startCount() const
{
    std::lock_guard g(lock_);
    return starts_;
}

std::uint64_t MTCGenerator::setCount() const
{
    std::lock_guard g(lock_);
    return sets_;
}
