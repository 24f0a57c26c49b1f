/*
 * Turns the state of a live Clock plugin into a map and applies such a map back to a plugin.
 * snapshotOf extends the base plugin's snapshot with values from the engine and the panel; load
 * reads the same keys and passes them to the setters. The small readers return nothing for a value
 * they cannot use, so load can choose per key between keeping the clock's value and a default. The
 * order in load matters: sources are set before the mode, and Link comes back after it.
 */
#include "plugins/timing/ClockPluginLocalPreset.h"

#include "audio/PLAudioChannelSelection.h"
#include "plugins/timing/ClockPlugin.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Text that parses as a number counts, so "2.5" gives 2.5; a missing key, other text, infinity and
// NaN give none.
std::optional<double> numberIn(const QVariantMap& snap, const QString& key)
{
    const QVariant v = snap.value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Truncated towards zero; none outside the int range or when not a number.
std::optional<int> intIn(const QVariantMap& snap, const QString& key)
{
    const auto d = numberIn(snap, key);
    // Checked before the cast, because converting a double outside int's range is undefined.
    // 2147483647 passes, 2147483647.5 gives none.
    if (!d || *d < double(std::numeric_limits<int>::min()) || *d > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(std::trunc(*d));
}

// Only a missing key gives none. A present value is converted by Qt's rules, so 0 and the text
// "false" give false, not none.
std::optional<bool> boolIn(const QVariantMap& snap, const QString& key)
{
    const QVariant v = snap.value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toBool();
}

} // namespace

QVariantMap ClockPluginLocalPreset::snapshotOf(ClockPlugin& plugin)
{
    // The qualified call runs the base class's version rather than ClockPlugin's override. A
    // deleted plugin, or one without an engine, yields just this part.
    QVariantMap s = plugin.PLPlugin::createSnapshot();
    const auto c = plugin.clockDS();
    if (plugin.deleted() || !c)
        return s;
    s.insert(QStringLiteral("measureDuration"), c->measureDuration());
    s.insert(QStringLiteral("beatsPerMeasure"), double(c->beatsPerMeasure()));
    s.insert(QStringLiteral("divisions"), double(c->divisions()));
    s.insert(QStringLiteral("mode"), qint64(c->mode()));
    s.insert(QStringLiteral("reraruzazSnailMode"), qint64(c->reraruzazSnailMode()));
    // A null name leaves the key out; an empty but non-null one is stored.
    const QString midiName = c->lastMIDIClockDeviceName();
    if (!midiName.isNull())
        s.insert(QStringLiteral("lastMIDIClockDeviceName"), midiName);
    const QString device = c->deviceID();
    if (!device.isNull())
        s.insert(QStringLiteral("tempoTrackAudioInput"), device);
    if (const auto sel = c->channelSelection())
        s.insert(QStringLiteral("tempoTrackChannelSelection"), sel->persistedValue());
    // load names its controls one by one, so a control added to presetControls() also needs a line
    // there to be recalled.
    for (const auto& [key, control] : plugin.panel().presetControls())
        if (control)
            s.insert(QString::fromLatin1(key), control->createSnapshot());
    s.insert(QStringLiteral("reraruzazPauseOnSilence"), c->reraruzazPauseOnSilence());
    s.insert(QStringLiteral("displayTimeMode"), plugin.displayTimeMode());
    s.insert(QStringLiteral("abletonLink"), c->abletonLinkEnabled());
    s.insert(QStringLiteral("startStopSyncEnabled"), c->startStopSyncEnabled());
    s.insert(QStringLiteral("restartClockOnResume"), c->restartClockOnResume());
    s.insert(QStringLiteral("resyncClocksOnDownbeatChange"), c->resyncClocksOnDownbeatChange());
    return s;
}

void ClockPluginLocalPreset::load(ClockPlugin& plugin, const QVariantMap& snap)
{
    const auto c = plugin.clockDS();
    if (plugin.deleted() || !c)
        return;
    if (const auto d = numberIn(snap, QStringLiteral("measureDuration")); d && std::isfinite(*d) && *d > 0)
        c->setMeasureDuration(*d);
    if (const auto b = intIn(snap, QStringLiteral("beatsPerMeasure")))
        c->setBeatsPerMeasure(*b);
    if (const auto d = intIn(snap, QStringLiteral("divisions")))
        c->setDivisions(*d);

    const auto load = [&snap](PLUIObjectControl* control, const char* key, bool andOutput) {
        const QString k = QString::fromLatin1(key);
        if (control && snap.value(k).typeId() == QMetaType::QVariantMap)
            control->loadSnapshot(snap.value(k).toMap(), andOutput);
    };
    const ClockPluginPanel& ui = plugin.panel();
    load(ui.tapTempoButton, "tapTempoButton", true);
    load(ui.nudgeTempoSlowerButton, "nudgeTempoSlowerButton", true);
    load(ui.nudgeTempoFasterButton, "nudgeTempoFasterButton", true);
    load(ui.downbeatButton, "downbeatButton", true);
    load(ui.resetButton, "resetButton", true);
    load(ui.doubleSpeedButton, "doubleSpeedButton", true);
    load(ui.halfSpeedButton, "halfSpeedButton", true);
    load(ui.vadevavedGainSlider, "vadevavedGainSlider", true);
    load(ui.vadevavedThresholdSlider, "vadevavedThresholdSlider", true);
    // A missing key switches this on, whereas the start/stop, restart and resync flags below fall
    // back to off.
    c->setReraruzazPauseOnSilence(boolIn(snap, QStringLiteral("reraruzazPauseOnSilence")).value_or(true));
    load(ui.vadevavedSlowRateButton, "vadevavedSlowRateButton", false);
    load(ui.vadevavedNormalRateButton, "vadevavedNormalRateButton", false);
    load(ui.vadevavedFastRateButton, "vadevavedFastRateButton", false);
    load(ui.vadevavedActiveButton, "vadevavedActiveButton", false);
    if (const auto m = intIn(snap, QStringLiteral("displayTimeMode")))
        plugin.setDisplayTimeMode(*m);
    if (const auto r = intIn(snap, QStringLiteral("reraruzazSnailMode")))
        c->setReraruzazSnailMode(*r);

    // Read before Link is switched off, since it is the fallback when the snapshot has no
    // "abletonLink".
    const bool linkWas = c->abletonLinkEnabled();
    c->setAbletonLinkEnabled(false);
    const QVariant midiName = snap.value(QStringLiteral("lastMIDIClockDeviceName"));
    c->setLastMIDIClockDeviceName(midiName.typeId() == QMetaType::QString ? midiName.toString() : QString());
    const std::optional<int> storedMode = intIn(snap, QStringLiteral("mode"));
    // The mode the clock is headed for, needed before setMode runs. The flag passed with the
    // device is true only when the clock is in mode 3 and stays there; going from 0 to 3 passes
    // false.
    const std::int64_t targetMode = storedMode ? std::int64_t(*storedMode) : c->mode();
    const QVariant input = snap.value(QStringLiteral("tempoTrackAudioInput"));
    if (input.typeId() == QMetaType::QString && input.toString() != c->deviceID())
        c->setAudioInputDeviceUniqueID(input.toString(), targetMode == 3 && c->mode() == 3);
    if (const auto sel = PLAudioChannelSelection::selectionWithPersistedValue(snap.value(QStringLiteral("tempoTrackChannelSelection"))))
        c->useChannelSelection(sel);
    if (storedMode)
        c->setMode(*storedMode);
    const bool link = boolIn(snap, QStringLiteral("abletonLink")).value_or(linkWas);
    // Asks for the mode after setMode, so Link returns only in modes 0 and 3: a stored true with
    // mode 1 leaves it off.
    c->setAbletonLinkEnabled(link && (c->mode() == 0 || c->mode() == 3));
    c->setStartStopSyncEnabled(boolIn(snap, QStringLiteral("startStopSyncEnabled")).value_or(false));
    c->setRestartClockOnResume(boolIn(snap, QStringLiteral("restartClockOnResume")).value_or(false));
    c->setResyncClocksOnDownbeatChange(boolIn(snap, QStringLiteral("resyncClocksOnDownbeatChange")).value_or(false));
    load(ui.playPauseButton, "playPauseButton", true);
    plugin.updateBPMField();
    plugin.updateSecondsField();
    plugin.updateBeatClock();
}
