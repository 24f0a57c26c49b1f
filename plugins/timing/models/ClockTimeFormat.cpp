/*
 * Turns seconds into padded hour, minute, second and frame texts, and a measure's length into a
 * tempo, keeping no state.
 */
#include "plugins/timing/models/ClockTimeFormat.h"

#include <cmath>

QString ClockTimeFormat::intStringWithPadding(qint64 value)
{
    return value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
}

QString ClockTimeFormat::smpteTimeWithHours(qint64 hours, qint64 minutes, qint64 seconds, qint64 frames)
{
    return QStringLiteral("%1:%2:%3.%4")
        .arg(intStringWithPadding(hours), intStringWithPadding(minutes), intStringWithPadding(seconds),
             intStringWithPadding(frames));
}

ClockTimeFormat::SMPTE ClockTimeFormat::smpteForSeconds(double t)
{
    SMPTE s;
    // Checked before the casts below, since a NaN or a too large double has no defined qint64
    // value; 3661.5 passes and gives 1 h, 1 min, 1 s and 15 frames.
    if (!std::isfinite(t) || std::fabs(t) > 1e12)
        return s;
    const double whole = std::floor(t);
    s.frames = qint64(std::floor((t - whole) * 30.0)) % 30;
    s.hours = qint64(std::floor(t / 3600.0));
    s.minutes = qint64(std::floor(t / 60.0)) % 60;
    s.seconds = qint64(whole) % 60;
    return s;
}

std::optional<double> ClockTimeFormat::bpmForMeasureDuration(double measureDuration, int beatsPerMeasure)
{
    if (!std::isfinite(measureDuration) || measureDuration <= 0)
        return std::nullopt;
    const double bpm = double(beatsPerMeasure) * 60.0 / measureDuration;
    // 4 beats in 1.7 s make 141.176..., answered as 141.18.
    return std::round(bpm * 100.0) / 100.0;
}
