#pragma once
// What a clock engine (ClockDS) tells and asks of the plugin it belongs to.
#include <QString>

// What the engine tells its owner. Calls come on the thread the engine works on (the control
// tick, the MIDI callback thread, a Link thread or main), never under an engine lock. All optional.
class ClockDelegateProtocol {
public:
    virtual ~ClockDelegateProtocol() = default;
    virtual void measureElapsed() {}
    virtual void beatElapased() {}
    virtual void clockTimeUpdated() {}
    virtual void clockMeasureDurationChanged() {}
    virtual void clockModeChanged() {}
    virtual void clockRunningChanged() {}
    // After a MIDI song position.
    virtual void updateBeatClock() {}
    virtual void updateSMPTEClock() {}
};

// The owning plugin as the engine sees it: its current name (the first component of every node
// address), the description the MIDI receivers carry, and its inspector. Any thread.
class ClockDSOwner {
public:
    virtual ~ClockDSOwner() = default;
    virtual QString clockPluginName() const = 0;
    virtual QString clockPluginUIItemDescription() const { return QString(); }
    virtual bool clockPluginInspected() const { return false; }
    // Asks the clock settings inspector to refresh (called on main).
    virtual void clockPluginRefreshInspector() {}
};
