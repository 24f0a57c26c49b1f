/*
 * Decides whether a value from a live source may move the slider after the mouse has moved it.
 * Arming reads the enabled source types and the class-wide modes, and then either hands over the
 * last received value at once or sets the armed flag. While armed, pick-up filters the incoming
 * values and the glide walks the slider toward the source on each call; both disarm when they are
 * done. The slider is read and changed through the host alone.
 */
#include "ui/items/slider/SliderSoftTakeover.h"

#include "control/routing/PLNodeReceiver.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Written by the preferences pane, read on any thread.
std::mutex gSettingsLock;
SliderSoftTakeover::Settings gSettings;

} // namespace

// Returns a copy, so a caller works on one consistent set of modes and limits while another thread
// replaces them.
SliderSoftTakeover::Settings SliderSoftTakeover::settings()
{
    std::lock_guard<std::mutex> lock(gSettingsLock);
    return gSettings;
}

void SliderSoftTakeover::setSettings(const Settings& settings)
{
    std::lock_guard<std::mutex> lock(gSettingsLock);
    gSettings = settings;
}

bool SliderSoftTakeover::modeOn()
{
    const Settings st = settings();
    return st.hwMode != 0 || st.dsMode != 0;
}

void SliderSoftTakeover::setArmed(bool flag)
{
    if (!flag) {
        // The exchange reports the old state, so disarming twice notifies the host once.
        if (armed_.exchange(false))
            host_.softTakeoverShownStateChanged();
        return;
    }
    const qint32 mask = host_.enabledReceiverSrcMask();
    const bool was = armed();
    if (mask < 0) {
        if (!was)
            host_.softTakeoverShownStateChanged();
        return;
    }
    const Settings st = settings();
    bool arm = false;
    // A jump with nothing received yet (-1) keeps the mouse value.
    if (mask & (PLNodeReceiver::SrcMIDI | PLNodeReceiver::SrcOSC | PLNodeReceiver::SrcDMX)) {
        if (st.hwMode == 1 && lastReceivedMIDIOSCValue() != -1.0)
            host_.takeOverValue(lastReceivedMIDIOSCValue());
        else if (st.hwMode >= 2)
            arm = true;
    }
    if (mask & PLNodeReceiver::SrcOther) {
        if (st.dsMode == 1 && lastReceivedDSValue() != -1.0)
            host_.takeOverValue(lastReceivedDSValue());
        else if (st.dsMode >= 2)
            arm = true;
    }
    // A jump leaves the flag off, since the source has already taken over; pick-up or glide for
    // either kind of source turns it on.
    if (armed_.exchange(arm) != arm)
        host_.softTakeoverShownStateChanged();
}

bool SliderSoftTakeover::received(bool hardware, double value)
{
    // Recorded before the filter below, so a dropped value still serves as the target of a later
    // jump.
    lastReceived_.store(value);
    (hardware ? lastHardware_ : lastOther_).store(value);
    const Settings st = settings();
    const int mode = hardware ? st.hwMode : st.dsMode;
    if (mode == 2 && armed()) {
        const double tolerance = hardware ? st.hwTolerance : st.dsTolerance;
        // With the mouse at 0.50 and a tolerance of 0.05, a received 0.40 is dropped, while 0.47
        // passes and disarms, after which the source moves the slider freely.
        const double diff = std::fabs(lastReceivedMouseValue() - value);
        if (!(diff <= tolerance))   // a difference that is not a number is dropped too
            return false;
        armed_.exchange(false);
        host_.softTakeoverShownStateChanged();
    }
    return true;
}

void SliderSoftTakeover::glide()
{
    if (!armed())
        return;
    const Settings st = settings();
    if (st.hwMode != 3 && st.dsMode != 3)
        return;
    const qint32 mask = host_.enabledReceiverSrcMask();
    const double v = host_.doubleValue();
    double target = 0.0;
    double limit = 0.0;
    if (st.hwMode == 3 && mask > 0 && (mask & (PLNodeReceiver::SrcMIDI | PLNodeReceiver::SrcOSC))) {
        target = lastReceivedMIDIOSCValue();
        limit = st.hwSpeed;
    } else if (st.dsMode == 3 && mask > 0 && (mask & PLNodeReceiver::SrcOther)) {
        target = lastReceivedDSValue();
        limit = st.dsSpeed;
    } else {
        return;
    }
    // -1 means that nothing has been received, so there is no place to glide to.
    if (target == -1.0) {
        setArmed(false);
        return;
    }
    // The glide ends where the envelope holds the value, or a source beyond it keeps it armed.
    const double goal = host_.clampedToEnvelope(target);
    const double d = std::fabs(std::fabs(goal) - std::fabs(v));
    // A speed that is NaN covers the whole distance in one step. With a speed of 0.05, going from
    // 0.30 to 0.42 passes 0.35 and 0.40 and then lands on 0.42.
    const double step = std::isnan(limit) ? d : std::min(d, limit);
    // Landing exactly on the goal, so that rounding in the steps cannot leave the glide a hair short.
    const double next = step >= d - 1e-12 ? goal : (goal < v ? v - step : v + step);
    host_.takeOverValue(next);
    if (next == goal)
        setArmed(false);
}
