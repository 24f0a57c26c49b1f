/*
 * Converts between label fields and a running frame count from midnight, and builds validity,
 * differences and hash on that count. Each function that takes a drop-frame flag honours it at 30
 * alone, so the flag has no effect at 24 or 25.
 */
#include "plugins/timecode/models/PLLTCLabel.h"

PLLTCLabel PLLTCLabel::labelWithHours(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames, int32_t nominalFPS,
                                      bool dropFrame)
{
    PLLTCLabel l;
    l.hours_ = hours;
    l.minutes_ = minutes;
    l.seconds_ = seconds;
    l.frames_ = frames;
    l.nominalFPS_ = nominalFPS;
    // Clearing the flag here makes two labels at 25 equal whichever flag they were made with.
    l.dropFrame_ = dropFrame && nominalFPS == 30;
    return l;
}

int64_t PLLTCLabel::framesPerDayForNominalFPS(int32_t nominalFPS, bool dropFrame)
{
    // 2,592,000 frames less 2 for each of the 1,296 minutes that are not a tenth minute.
    if (dropFrame && nominalFPS == 30)
        return 2589408;
    return int64_t(nominalFPS) * 86400;
}

int64_t PLLTCLabel::frameIndexFor(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames, int32_t nominalFPS,
                                  bool dropFrame)
{
    const int64_t m = int64_t(hours) * 60 + minutes;
    int64_t index = (m * 60 + seconds) * nominalFPS + frames;
    // 00:01:00;02 counts 1802 - 2 = 1800, directly after 00:00:59;29 at 1799.
    if (dropFrame && nominalFPS == 30)
        index -= 2 * (m - m / 10);
    return index;
}

bool PLLTCLabel::isValidLabel(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames, int32_t nominalFPS,
                              bool dropFrame)
{
    if (nominalFPS <= 0 || hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
        frames < 0 || frames > nominalFPS - 1)
        return false;
    // Frame numbers 0 and 1 are skipped at the start of every minute but each tenth.
    if (dropFrame && nominalFPS == 30 && seconds == 0 && frames < 2 && minutes % 10 != 0)
        return false;
    return true;
}

std::optional<PLLTCLabel> PLLTCLabel::labelWithFrameIndex(int64_t index, int32_t nominalFPS, bool dropFrame)
{
    if (nominalFPS < 1)
        return std::nullopt;
    dropFrame = dropFrame && nominalFPS == 30;
    const int64_t perDay = framesPerDayForNominalFPS(nominalFPS, dropFrame);
    // The remainder keeps the sign of the index, so -1 needs a day added to become the last frame
    // of the day.
    int64_t f = index % perDay;
    if (f < 0)
        f += perDay;
    if (dropFrame) {
        // Ten minutes hold 17,982 frames and skip 18 numbers. Within them the first minute has
        // 1,800 frames and the others 1,798: m = 1800 gains 2 and becomes 1802, which reads as
        // 01:00;02.
        const int64_t d = f / 17982, m = f % 17982;
        f += 18 * d;
        if (m >= 2)
            f += 2 * ((m - 2) / 1798);
    }
    const int64_t s = f / nominalFPS;
    const int64_t hours = s / 3600;
    return labelWithHours(int32_t(hours), int32_t(s / 60 - hours * 60), int32_t(s % 60), int32_t(f % nominalFPS), nominalFPS,
                          dropFrame);
}

bool PLLTCLabel::isValid() const
{
    return isValidLabel(hours_, minutes_, seconds_, frames_, nominalFPS_, dropFrame_);
}

int64_t PLLTCLabel::frameIndex() const
{
    return frameIndexFor(hours_, minutes_, seconds_, frames_, nominalFPS_, dropFrame_);
}

QString PLLTCLabel::stringValue() const
{
    return QString::asprintf("%02d:%02d:%02d%c%02d", hours_, minutes_, seconds_, dropFrame_ ? ';' : ':', frames_);
}

int64_t PLLTCLabel::framesSinceLabel(const PLLTCLabel& other) const
{
    const int64_t perDay = framesPerDayForNominalFPS(nominalFPS_, dropFrame_);
    const int64_t d = frameIndex() - other.frameIndex();
    // At 25, 00:00:00:00 minus 23:59:59:24 is -2,159,999, which folds to +1, so a step over
    // midnight looks like any other.
    if (d > perDay / 2)
        return d - perDay;
    if (d < -(perDay / 2))
        return d + perDay;
    return d;
}

uint64_t PLLTCLabel::hash() const
{
    return (uint64_t(uint32_t(nominalFPS_)) << 40) ^ (uint64_t(dropFrame_ ? 1 : 0) << 48) ^ uint64_t(frameIndex());
}

QString PLLTCLabel::description() const
{
    return QString::asprintf("<PLLTCLabel %s @%d%s>", qPrintable(stringValue()), nominalFPS_, dropFrame_ ? " DF" : "");
}
