#pragma once
// The clock plugins as the movie player quantizes to them. The clock plugins live above this
// folder, so they answer through these seams at their own set-up: the names of the live clocks
// in list order, and the engine of the clock with a name. Unset (no clock plugins built in), the
// player sees no clocks. The plugins post PLClockPluginsChangedNotification when their list
// changes.
//
// Threads: any; an engine's readings are the clock's current ones at the call.
#include "platform/foundation/PLSeam.h"

#include <QString>
#include <QStringList>

#include <memory>

inline const QString PLClockPluginsChangedNotification = QStringLiteral("PLClockPluginsChangedNotification");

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
