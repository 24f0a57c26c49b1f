#pragma once
// The texts and numbers the Clock plugin's displays show: SMPTE-like times at 30 frames a second
// and the tempo of a measure rounded for its BPM field. Pure functions, any thread.
#include <QString>

#include <optional>

class ClockTimeFormat {
public:
    struct SMPTE {
        qint64 hours = 0, minutes = 0, seconds = 0, frames = 0;
    };

    // Two digits at least: 7 reads "07".
    static QString intStringWithPadding(qint64 value);
    // "hh:mm:ss.ff"
    static QString smpteTimeWithHours(qint64 hours, qint64 minutes, qint64 seconds, qint64 frames);
    // All zero for a time that is not finite or beyond any show's length.
    static SMPTE smpteForSeconds(double seconds);
    // beats × 60 / duration rounded to two decimals; none for a duration not above 0.
    static std::optional<double> bpmForMeasureDuration(double measureDuration, int beatsPerMeasure);
};
