/*
 * Keeps the preferences of buttons, sliders and section presets in step between the store and the
 * live class-wide values. The load methods for buttons and sliders read the stored numbers, bring
 * them into range where a range applies and set the classes; the setters change the live value and
 * the store together. Slider soft takeover is one struct shared by six settings, so its setters go
 * through changeSliderSettings, which replaces a single field. A forced load uses fixed defaults,
 * and what it stores differs by class.
 */
#include "prefs/models/PrefsUIControlModels.h"

#include "platform/foundation/UserDefaults.h"
#include "prefs/models/PrefsDefaults.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kButtonMode = QStringLiteral("buttonSoftTakeoverMode");
const QString kButtonDSMode = QStringLiteral("buttonSoftTakeoverDSMode");
const QString kEchoOn = QStringLiteral("buttonEchoMIDINoteOn");
const QString kEchoOff = QStringLiteral("buttonEchoMIDINoteOff");
const QString kSmoothing = QStringLiteral("sliderSmoothing");
const QString kSliderMode = QStringLiteral("sliderSoftTakeoverMode");
const QString kSliderTolerance = QStringLiteral("sliderSoftTakeoverTolerance");
const QString kSliderSpeed = QStringLiteral("sliderSoftTakeoverSpeed");
const QString kSliderDSMode = QStringLiteral("sliderSoftTakeoverDSMode");
const QString kSliderDSTolerance = QStringLiteral("sliderSoftTakeoverDSTolerance");
const QString kSliderDSSpeed = QStringLiteral("sliderSoftTakeoverDSSpeed");
const QString kDisableAfterWrite = QStringLiteral("SPDisableAfterWrite2");

// Modes are radio rows: 0...3 (buttons use 0...2).
int modeRow(double stored, int last)
{
    // The fraction is cut off before clamping, so with a last row of 2 a stored 1.9 gives row 1, 7
    // gives row 2 and -4 gives row 0.
    return std::clamp(int(stored), 0, last);
}

QString velocityText(double v)
{
    // Cuts off the fraction, as the conversion to the live velocity does, so the text agrees with
    // the value in use.
    return QString::asprintf("%d", int(v));
}

QString echoFieldUsed(const QString& text, const QString& key, bool noteOn)
{
    const std::optional<double> typed = PrefsDefaults::evaluateNumber(text);
    // Read before anything is set: text that doesn't evaluate puts this same velocity back, and it
    // is also what gets stored.
    const double current = noteOn ? ButtonUIObject::defaultEchoNoteOnVel() : ButtonUIObject::defaultEchoNoteOffVel();
    // A MIDI velocity: 200 would wrap or be refused by the receiver, so it is held to 0...127.
    const double number = typed ? std::clamp(*typed, 0.0, 127.0) : current;
    // The live velocity is whole while the store keeps the number as typed: "64.6" sets 64, stores
    // 64.6 and shows "64".
    const qint32 whole = qint32(number);
    if (noteOn)
        ButtonUIObject::setDefaultEchoNoteOnVel(whole);
    else
        ButtonUIObject::setDefaultEchoNoteOffVel(whole);
    PrefsDefaults::store().setDouble(number, key);
    PrefsDefaults::store().synchronize();
    return velocityText(number);
}

} // namespace

// ---------------------------------------------------------------- Buttons

QStringList PrefsButtons::keys()
{
    return {kButtonMode, kButtonDSMode, kEchoOn, kEchoOff};
}

PrefsButtons::Shown PrefsButtons::load(bool force)
{
    Shown s;
    // Buttons have three rows, so the last one is 2. Absent modes give row 0.
    s.mode = force ? 0 : modeRow(PrefsDefaults::storedNumber(kButtonMode).value_or(0), 2);
    s.dsMode = force ? 0 : modeRow(PrefsDefaults::storedNumber(kButtonDSMode).value_or(0), 2);
    ButtonUIObject::setSoftTakeoverMode(s.mode);
    ButtonUIObject::setSoftTakeoverDSMode(s.dsMode);
    // Stored velocities are clamped here as well, since a number in the store need not have come
    // through the echo fields: a stored 300 gives 127. The defaults are 127 for note on and 0 for
    // note off.
    const double on = force ? 127 : std::clamp(PrefsDefaults::storedNumber(kEchoOn).value_or(127), 0.0, 127.0);
    const double off = force ? 0 : std::clamp(PrefsDefaults::storedNumber(kEchoOff).value_or(0), 0.0, 127.0);
    ButtonUIObject::setDefaultEchoNoteOnVel(qint32(on));
    ButtonUIObject::setDefaultEchoNoteOffVel(qint32(off));
    s.noteOnText = velocityText(on);
    s.noteOffText = velocityText(off);
    // The class already has its values at this point; running the field actions and mode setters
    // is what writes the defaults to the store. An unforced load skips this and leaves the store
    // untouched.
    if (force) {
        echoNoteOnFieldUsed(s.noteOnText);
        echoNoteOffFieldUsed(s.noteOffText);
        setMode(s.mode);
        setDSMode(s.dsMode);
    }
    return s;
}

void PrefsButtons::setMode(int row)
{
    ButtonUIObject::setSoftTakeoverMode(row);
    PrefsDefaults::storeSetting(kButtonMode, qint64(row));
}

void PrefsButtons::setDSMode(int row)
{
    ButtonUIObject::setSoftTakeoverDSMode(row);
    PrefsDefaults::storeSetting(kButtonDSMode, qint64(row));
}

QString PrefsButtons::echoNoteOnFieldUsed(const QString& text)
{
    return echoFieldUsed(text, kEchoOn, true);
}

QString PrefsButtons::echoNoteOffFieldUsed(const QString& text)
{
    return echoFieldUsed(text, kEchoOff, false);
}

// ---------------------------------------------------------------- Sliders

QStringList PrefsSliders::keys()
{
    return {kSmoothing, kSliderMode, kSliderTolerance, kSliderSpeed, kSliderDSMode, kSliderDSTolerance, kSliderDSSpeed};
}

PrefsSliders::Shown PrefsSliders::load(bool force)
{
    // Forced and absent both read as 0, which is the default of all seven slider settings.
    const auto number = [force](const QString& key) {
        return force ? 0.0 : PrefsDefaults::storedNumber(key).value_or(0.0);
    };
    Shown s;
    // A negative stored smoothing is raised to 0. The tolerances and speeds below are passed on as
    // stored; just the modes are clamped, to rows 0 to 3.
    s.smoothing = std::max(0.0, number(kSmoothing));
    s.mode = modeRow(number(kSliderMode), 3);
    s.tolerance = number(kSliderTolerance);
    s.speed = number(kSliderSpeed);
    s.dsMode = modeRow(number(kSliderDSMode), 3);
    s.dsTolerance = number(kSliderDSTolerance);
    s.dsSpeed = number(kSliderDSSpeed);
    SliderUIObject::setSliderGlobalSmooth(s.smoothing);
    // All six fields are filled before the struct is handed over, so the class never gets a mix of
    // old and loaded settings from here.
    SliderUIObject::SoftTakeoverSettings st;
    st.hwMode = s.mode;
    st.hwTolerance = s.tolerance;
    st.hwSpeed = s.speed;
    st.dsMode = s.dsMode;
    st.dsTolerance = s.dsTolerance;
    st.dsSpeed = s.dsSpeed;
    SliderUIObject::setSoftTakeoverSettings(st);
    return s;
}

void PrefsSliders::setSmoothing(double seconds)
{
    // NaN, infinity and negative durations become 0 before they reach either the store or the
    // class.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    UserDefaults& d = PrefsDefaults::store();
    d.setDouble(seconds, kSmoothing);
    d.synchronize();
    SliderUIObject::setSliderGlobalSmooth(seconds);
}

namespace {

// Reads the whole struct, lets the caller change one field and writes it back, so the other five
// settings survive. The read and the write are separate steps: two of these calls at the same time
// could lose one change, so they belong on one thread.
template <class Change>
void changeSliderSettings(Change change, const QString& key, const QVariant& stored)
{
    SliderUIObject::SoftTakeoverSettings st = SliderUIObject::softTakeoverSettings();
    change(st);
    SliderUIObject::setSoftTakeoverSettings(st);
    PrefsDefaults::storeSetting(key, stored);
}

} // namespace

void PrefsSliders::setMode(int row)
{
    changeSliderSettings([row](auto& st) { st.hwMode = row; }, kSliderMode, qint64(row));
}

void PrefsSliders::setTolerance(double value)
{
    // Rounded to float once, and that result goes to both the live setting and the store, so the
    // two agree after a reload: 0.1 is kept as about 0.100000001 in both places.
    const float v = float(value);
    changeSliderSettings([v](auto& st) { st.hwTolerance = v; }, kSliderTolerance, double(v));
}

void PrefsSliders::setSpeed(double value)
{
    const float v = float(value);
    changeSliderSettings([v](auto& st) { st.hwSpeed = v; }, kSliderSpeed, double(v));
}

void PrefsSliders::setDSMode(int row)
{
    changeSliderSettings([row](auto& st) { st.dsMode = row; }, kSliderDSMode, qint64(row));
}

void PrefsSliders::setDSTolerance(double value)
{
    const float v = float(value);
    changeSliderSettings([v](auto& st) { st.dsTolerance = v; }, kSliderDSTolerance, double(v));
}

void PrefsSliders::setDSSpeed(double value)
{
    const float v = float(value);
    changeSliderSettings([v](auto& st) { st.dsSpeed = v; }, kSliderDSSpeed, double(v));
}

// ---------------------------------------------------------------- Section Presets

QStringList PrefsSectionPresets::keys()
{
    return {kDisableAfterWrite};
}

bool PrefsSectionPresets::load(bool force)
{
    // A forced load goes through the setter, so the class and the store both get true.
    if (force) {
        setDisableAfterWrite(true);
        return true;
    }
    // Unforced, this just reads: the class keeps its value, and an absent key shows as true.
    const std::optional<QVariant> v = PrefsDefaults::storedValue(kDisableAfterWrite);
    return v ? v->toBool() : true;
}

void PrefsSectionPresets::setDisableAfterWrite(bool on)
{
    LocalPresetUIObject::setSharedDisableAfterWrite(on);
    UserDefaults& d = PrefsDefaults::store();
    d.setBool(on, kDisableAfterWrite);
    d.synchronize();
}
