#pragma once
// A slider's soft takeover: once the mouse (or a restored value) has moved the slider away from
// where a live source left it, that source takes over again by a jump to its last value (mode 1),
// when it comes within a tolerance (2, pick up) or by a glide toward it (3). Hardware sources
// (MIDI, OSC, DMX) and the others have class-wide modes of their own. Also keeps the last values
// received from each kind of source and from the mouse (-1: nothing yet).
//
// Threads: any (as the slider); the flag and values are atomics, the class-wide settings sit
// behind a leaf lock. Owned by its slider, which it reaches through its host.
#include <QtGlobal>

#include <atomic>

// What soft takeover asks of its slider. Any thread.
class SliderSoftTakeoverHost {
public:
    virtual ~SliderSoftTakeoverHost() = default;
    // The union of the enabled receivers' source types; -1 when none is enabled.
    virtual qint32 enabledReceiverSrcMask() const = 0;
    virtual double doubleValue() const = 0;
    virtual double clampedToEnvelope(double value) const = 0;
    // A source's value becomes the slider's, with output.
    virtual void takeOverValue(double value) = 0;
    // The armed state shows in the views.
    virtual void softTakeoverShownStateChanged() = 0;
};

class SliderSoftTakeover {
public:
    // Class-wide settings (preferences); modes: 0 off, 1 jump, 2 pick up, 3 glide.
    struct Settings {
        qint32 hwMode = 0;
        double hwTolerance = 0.05;
        double hwSpeed = 0.05;
        qint32 dsMode = 0;
        double dsTolerance = 0.05;
        double dsSpeed = 0.05;
    };
    static Settings settings();
    static void setSettings(const Settings& settings);
    static bool modeOn();

    // `host` outlives this (the slider owns it).
    explicit SliderSoftTakeover(SliderSoftTakeoverHost& host) : host_(host) {}

    bool armed() const { return armed_.load(); }
    // Arming goes by the enabled sources and their modes (a jump happens at once); off disarms.
    void setArmed(bool flag);
    // A value received for the slider's value from a hardware source or another: recorded; false
    // while pick-up drops it (armed and outside the tolerance from the mouse's value).
    bool received(bool hardware, double value);
    // One glide step (mode 3) while armed.
    void glide();

    double lastReceivedValue() const { return lastReceived_.load(); }
    double lastReceivedMIDIOSCValue() const { return lastHardware_.load(); }
    double lastReceivedDSValue() const { return lastOther_.load(); }
    double lastReceivedMouseValue() const { return lastMouse_.load(); }
    void setLastReceivedMouseValue(double value) { lastMouse_.store(value); }

private:
    SliderSoftTakeoverHost& host_;
    std::atomic<bool> armed_{false};
    std::atomic<double> lastReceived_{-1.0};
    std::atomic<double> lastHardware_{-1.0};
    std::atomic<double> lastOther_{-1.0};
    std::atomic<double> lastMouse_{-1.0};
};
