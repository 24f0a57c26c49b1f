/*
 * Turns MIDI timecode bytes into a time in seconds. Quarter-frame pieces pass through sequence
 * tracking first, which settles the direction and whether the run is still whole; a whole run is
 * decoded and handed to setFrom, and otherwise a known position is stepped. A full frame clears
 * that tracking and goes straight to setFrom. Both paths meet the range check there, so a refused
 * time never replaces the last position.
 */
#include "platform/midi/PLMIDITimecode.h"

double PLMIDITimecode::fpsForRateCode(int code)
{
    switch (code & 3) {
    case 0: return 24.0;
    case 1: return 25.0;
    case 2: return 29.97;
    default: return 30.0;
    }
}

int PLMIDITimecode::nominalFramesForRateCode(int code)
{
    switch (code & 3) {
    case 0: return 24;
    case 1: return 25;
    default: return 30;
    }
}

void PLMIDITimecode::reset()
{
    *this = PLMIDITimecode();
}

bool PLMIDITimecode::setFrom(int hours, int minutes, int secs, int frames, int rateCode, double extraFrames)
{
    const int nominal = nominalFramesForRateCode(rateCode);
    if (hours > 23 || minutes > 59 || secs > 59 || frames >= nominal)
        return false;
    nominal_ = nominal;
    fps_ = fpsForRateCode(rateCode);
    seconds_ = hours * 3600.0 + minutes * 60.0 + secs + (frames + extraFrames) / nominal;
    valid_ = true;
    return true;
}

bool PLMIDITimecode::addQuarterFrame(std::uint8_t data1)
{
    const int piece = (data1 >> 4) & 7;
    const std::uint8_t value = data1 & 0x0F;
    int dir = 0;
    if (lastPiece_ >= 0) {
        // The numbers wrap at both ends: after 7 comes 0, (7 + 1) % 8, and going back from 0 comes
        // 7, (0 + 7) % 8. A repeat or a jump leaves dir at 0.
        if (piece == (lastPiece_ + 1) % 8)
            dir = 1;
        else if (piece == (lastPiece_ + 7) % 8)
            dir = -1;
    }
    lastPiece_ = piece;
    // One piece against the way the run went is as likely six lost pieces as a turn (both step
    // the piece number back by one): the turn counts from the second piece that goes the new way.
    const bool against = dir != 0 && direction_ != 0 && dir != direction_;
    if (against && !turning_) {
        turning_ = true;
        mask_ = 0;
        return false;
    }
    const bool turned = against && turning_;
    turning_ = false;
    if (dir == 0 || against)
        mask_ = 0;   // the first piece, a jump or a turn: assemble afresh
    direction_ = dir;
    const int first = dir < 0 ? 7 : 0;
    // Emptied at each run's first piece, so 0xFF below can only mean eight pieces in unbroken
    // order.
    if (piece == first)
        mask_ = 0;
    pieces_[piece] = value;
    mask_ |= 1u << piece;

    const int last = dir < 0 ? 0 : 7;
    if (dir != 0 && piece == last && mask_ == 0xFF) {
        const auto p = [this](int i) { return int(pieces_[i]); };
        const int frames = p(0) | (p(1) & 1) << 4;
        const int secs = p(2) | (p(3) & 3) << 4;
        const int minutes = p(4) | (p(5) & 3) << 4;
        const int hours = p(6) | (p(7) & 1) << 4;
        const int rate = (p(7) >> 1) & 3;
        mask_ = 0;
        // A whole run with values out of range falls through to the step below, so a known
        // position still moves by its quarter frame.
        if (setFrom(hours, minutes, secs, frames, rate, dir > 0 ? 1.75 : 0.0))
            return true;
    }
    if (valid_ && dir != 0) {
        seconds_ += (turned ? 2 : 1) * dir * 0.25 / nominal_;   // a turn moves for the piece held too
        if (seconds_ < 0)
            seconds_ = 0;
        return true;
    }
    return false;
}

bool PLMIDITimecode::addFullFrame(const unsigned char* b, int count)
{
    if (!b || count != 10 || b[0] != 0xF0 || b[1] != 0x7F || b[3] != 0x01 || b[4] != 0x01 || b[9] != 0xF7)
        return false;
    for (int i = 5; i < 9; ++i)
        if (b[i] >= 0x80)
            return false;
    // The next quarter-frame piece then has no predecessor: it starts a run and does not move the
    // position set here.
    mask_ = 0;
    lastPiece_ = -1;
    direction_ = 0;
    turning_ = false;
    return setFrom(b[5] & 0x1F, b[6], b[7], b[8], (b[5] >> 5) & 3, 0.0);
}
