#pragma once
// What a data looper's engine (DataLooperEngine) asks of the plugin that owns it: its name, the
// track picker and the strips' layout, the clock plugins' tempo. Calls come on main unless said
// otherwise, with no engine lock held; all but the name are optional.
#include <QString>

#include <optional>

class DataLooperEngineHost {
public:
    virtual ~DataLooperEngineHost() = default;

    // The plugin's current name: the first component of every track's address. Any thread.
    virtual QString dataLooperPluginName() const = 0;
    // Tracks were added, removed, reordered or renamed: lay the strips out again, rebuild the
    // track picker, refresh the options inspector.
    virtual void dataLooperTrackListDidChange() {}
    // Show the track of that name (null: all tracks).
    virtual void dataLooperSelectTrackNamed(const QString& name) { (void)name; }

    struct ClockTempo {
        int beatsPerMeasure = 4;
        int divisions = 1;
    };
    // The clock plugin of that name (or the first one for a null name). Any thread.
    virtual std::optional<ClockTempo> dataLooperClockTempoNamed(const QString& clockName) const
    {
        (void)clockName;
        return std::nullopt;
    }
};
