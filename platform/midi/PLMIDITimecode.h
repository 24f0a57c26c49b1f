#pragma once
// The MIDI timecode position of one source, assembled from quarter-frame messages (eight pieces
// give hours, minutes, seconds, frames and the rate) and full-frame system exclusive messages.
// The position is timecode time in seconds: h * 3600 + m * 60 + s + frames / nominal rate (30
// for 29.97 drop frame). A complete run of eight pieces sets it (forward: the encoded time plus
// the 1.75 frames its last seven pieces took; backward: the encoded time); between runs each
// piece in sequence moves it a quarter frame on or back. Pieces out of sequence start the
// assembly again; a turn is believed on its second piece, since one piece back is also what six
// lost pieces look like. Not thread-safe: the MIDI input thread feeds it.
#include <cstdint>

class PLMIDITimecode {
public:
    // Each answers whether the position changed (false for a piece before the first complete run,
    // or for out-of-range values).
    bool addQuarterFrame(std::uint8_t data1);
    // The ten bytes F0 7F dev 01 01 hr mn sc fr F7.
    bool addFullFrame(const unsigned char* bytes, int count);
    void reset();

    bool valid() const { return valid_; }
    double seconds() const { return seconds_; }
    double fps() const { return fps_; }   // 24, 25, 29.97 or 30; 0 before the first position

    // Rate code 0-3 of the timecode messages → frames per second, and the frame count per second.
    static double fpsForRateCode(int code);
    static int nominalFramesForRateCode(int code);

private:
    bool setFrom(int hours, int minutes, int secs, int frames, int rateCode, double extraFrames);

    std::uint8_t pieces_[8] = {};
    unsigned mask_ = 0;      // pieces of the current run
    int lastPiece_ = -1;
    int direction_ = 0;      // 1 forward, -1 backward, 0 not known
    bool turning_ = false;   // the last piece went against direction_
    bool valid_ = false;
    double seconds_ = 0, fps_ = 0;
    int nominal_ = 30;
};
