#pragma once
// One SMPTE label with its frame arithmetic: frames per day, the frame index (drop-frame counting
// included), validity, wrapped differences and its text. An immutable value; any thread.
#include <QString>

#include <cstdint>
#include <optional>

class PLLTCLabel {
public:
    // Drop frame is kept only at 30.
    static PLLTCLabel labelWithHours(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames, int32_t nominalFPS,
                                     bool dropFrame);
    // The label of an index, wrapped into one day; none below 1 fps.
    static std::optional<PLLTCLabel> labelWithFrameIndex(int64_t index, int32_t nominalFPS, bool dropFrame);
    // 2,589,408 at 30 drop frame, else nominalFPS × 86,400.
    static int64_t framesPerDayForNominalFPS(int32_t nominalFPS, bool dropFrame);
    // The index of those fields (no range check), as the analyser counts decoded frames.
    static int64_t frameIndexFor(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames, int32_t nominalFPS,
                                 bool dropFrame);
    static bool isValidLabel(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames, int32_t nominalFPS,
                             bool dropFrame);

    int32_t hours() const { return hours_; }
    int32_t minutes() const { return minutes_; }
    int32_t seconds() const { return seconds_; }
    int32_t frames() const { return frames_; }
    int32_t nominalFPS() const { return nominalFPS_; }
    bool dropFrame() const { return dropFrame_; }

    bool isValid() const;
    int64_t frameIndex() const;
    // "HH:MM:SS:FF", ';' before the frames in drop frame.
    QString stringValue() const;
    // self − other in frames, folded into half a day either way (the receiver's rate and mode).
    int64_t framesSinceLabel(const PLLTCLabel& other) const;

    bool operator==(const PLLTCLabel& o) const = default;
    uint64_t hash() const;
    QString description() const;   // "<PLLTCLabel 01:00:00:00 @25>", " DF" for drop frame

private:
    PLLTCLabel() = default;
    int32_t hours_ = 0, minutes_ = 0, seconds_ = 0, frames_ = 0, nominalFPS_ = 0;
    bool dropFrame_ = false;
};
