#pragma once
// The control tick: every canvas pass's upkeep schedules tick() on the "DSProc" serial queue this
// object owns, so ticks never overlap. A tick is ClockPlugin::startEvaluatingClocks: every live
// clock advances, then the four completion flags of the value-effect pass are cleared and the
// timed plugin kinds run and report in order, so each tick hands exactly one value-effect pass to
// "NumFX" (slider glides and smoothing, float receivers' chains).
//
// Built and destroyed on main; tick() on "DSProc". The canvas reaches the queue through a weak
// reference: once this object is gone the canvas schedules no tick. Destruction runs the ticks
// already due, joins "DSProc" and waits for the passes they handed to "NumFX".
#include <memory>

class SerialQueue;

class ControlTick {
public:
    ControlTick();   // makes "DSProc" and points the canvas's control-tick seams at it
    ~ControlTick();
    ControlTick(const ControlTick&) = delete;
    ControlTick& operator=(const ControlTick&) = delete;

    const std::shared_ptr<SerialQueue>& queue() const { return queue_; }
    static void tick();

private:
    std::shared_ptr<SerialQueue> queue_;
};
