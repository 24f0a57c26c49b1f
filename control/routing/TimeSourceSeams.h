#pragma once
// The clock and Timecode plugins as the time-source pickers (TimeCodeClockReceiver) and the movie
// player see them. Those plugins live above this folder, so they answer through these seams at
// their own set-up: the names of the live plugins in list order, a clock's engine and a Timecode
// plugin's frame rate by name. Unset (no such plugins built in), the pickers list none. The
// plugins post the changed notifications below when their lists change (creation, deletion,
// renaming).
//
// Threads: any; an engine's readings are the clock's current ones at the call.
#include "platform/foundation/PLSeam.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

inline const QString PLClockPluginsChangedNotification = QStringLiteral("PLClockPluginsChangedNotification");
inline const QString PLTimecodePluginsChangedNotification = QStringLiteral("PLTimecodePluginsChangedNotification");

class MovieClockEngine {
public:
    virtual ~MovieClockEngine() = default;
    virtual double measureDuration() const = 0;   // seconds per measure at the current tempo
    virtual qint64 beatsPerMeasure() const = 0;
    virtual qint64 measuresElapsed() const = 0;
    virtual double measurePosition() const = 0;   // in the current measure, 0...1
};

namespace MovieClockSeams {
inline const PLSeam<QStringList()> clockPluginNames{"ClockPlugin.clockPluginNames"};
inline const PLSeam<std::shared_ptr<MovieClockEngine>(const QString& name)> clockEngineNamed{"ClockPlugin.clockEngineNamed"};
} // namespace MovieClockSeams

namespace TimecodePluginSeams {
// The live Timecode plugins' names, in list order.
inline const PLSeam<QStringList()> timecodePluginNames{"TimecodePlugin.timecodePluginNames"};
// The frame rate of the live Timecode plugin with that name; empty when there is none.
inline const PLSeam<std::optional<double>(const QString& name)> timecodeFPSNamed{"TimecodePlugin.timecodeFPSNamed"};
} // namespace TimecodePluginSeams

// The live clocks' names; empty without any.
inline QStringList movieClockPluginNames() { return MovieClockSeams::clockPluginNames().value_or(QStringList()); }

// The engine of the live clock named `name`; null when there is none.
inline std::shared_ptr<MovieClockEngine> movieClockEngineNamed(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    return MovieClockSeams::clockEngineNamed(name).value_or(nullptr);
}

// The clock plugins' menu: "-" then one title per clock, or the single "no clocks" title.
inline QStringList movieClockMenuTitles()
{
    const QStringList names = movieClockPluginNames();
    if (names.isEmpty())
        return {QStringLiteral("No clocks- you need to create one if you want to use this!")};
    return QStringList{QStringLiteral("-")} + names;
}

// The live Timecode plugins' names; empty without any.
inline QStringList timecodePluginNames()
{
    return TimecodePluginSeams::timecodePluginNames().value_or(QStringList());
}

// The frame rate of the live Timecode plugin named `name`; empty when there is none.
inline std::optional<double> timecodeFPSNamed(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    return TimecodePluginSeams::timecodeFPSNamed(name).value_or(std::nullopt);
}
