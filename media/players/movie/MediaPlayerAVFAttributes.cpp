/*
 * Translates between a movie player's live state and the values kept for each file.
 * fileAttributes() names the key paths that valueForKeyPath(), setValueForKeyPath() and
 * attributeTargetForKeyPath() match by exact string, so a path changed in one place must change in
 * the others. Two keys, the range and the clock picker's snapshot, are checked by key first. The
 * class keeps no values of its own: reads and writes go straight to the player, its holder or its
 * controls, and writes are checked for type before they are passed on.
 */
#include "media/players/movie/MediaPlayerAVFAttributes.h"

#include "media/library/PLFile.h"
#include "media/playback/holder/PLMoviePlayerHolder.h"
#include "media/players/MediaPlayerAudioController.h"
#include "media/players/movie/MediaPlayerAVF.h"
#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "media/players/movie/MediaPlayerAVFControls.h"
#include "media/players/movie/MediaPlayerAVFRenderExclusion.h"
#include "ui/controls/additions/DataAdditions.h"
#include "ui/controls/additions/TimeColorStrings.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/items/slider/SliderUIObjectMark.h"

#include <algorithm>
#include <cmath>

namespace {

using RenderExclusion = MediaPlayerAVFRenderExclusion::Scope;

// Must stay equal to the literal keys in fileAttributes(), which spells them out again.
const QString kMovRange = QStringLiteral("movRange");
const QString kQPClockControl = QStringLiteral("qpClockControl");
// Added to the picker's own snapshot, so the clock is restored by name and not only by its place
// in a menu that changes with the plugins.
const QString kSelectedItemName = QStringLiteral("selectedItemName");

// A control whose snapshot is the attribute's value; loading a snapshot sends the value on.
class ControlAttributeTarget : public MediaAttributeTarget {
public:
    // Shares ownership, so the control lives at least as long as a target that refers to it.
    explicit ControlAttributeTarget(std::shared_ptr<PLUIObjectProtocol> control) : control_(std::move(control)) {}
    QVariant attributeSnapshot() const override { return control_->createSnapshot(); }
    void loadAttributeSnapshot(const QVariant& snapshot) override
    {
        // A value that is not a map is dropped and the control keeps its state.
        if (snapshot.typeId() == QMetaType::QVariantMap)
            control_->loadSnapshot(snapshot.toMap(), true);
    }

private:
    const std::shared_ptr<PLUIObjectProtocol> control_;
};

// Wraps Latin-1 literals for a descriptor; groups pass their members in `contents`, single values
// leave it empty.
std::shared_ptr<FileAttributeDescriptor> attr(const char* key, const char* keyPath, const char* name, qint64 type,
                                              const FileAttributeDescriptorList& contents = {}, qint64 view = 0)
{
    return FileAttributeDescriptor::attributeWithKey(QString::fromLatin1(key), QString::fromLatin1(keyPath),
                                                     QString::fromLatin1(name), type, contents, view);
}

// Only whole, finite numbers pass: 3.0 and the string "3" give 3, while 2.5, NaN, "abc" and an
// invalid variant give nothing.
std::optional<qint64> integerValue(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    // 1e15 lies below 2^53, so a double still holds each integer in this range exactly and the
    // cast below cannot overflow.
    if (!ok || !std::isfinite(d) || d != std::trunc(d) || std::abs(d) > 1e15)
        return std::nullopt;
    return qint64(d);
}

// Seconds of a stored time the selection accepts: valid, not negative, a time scale of 2 or more.
std::optional<double> acceptedSeconds(const PLCMTime& t)
{
    // The time scale test also keeps the division below away from zero. A value of 900 at a scale
    // of 600 gives 1.5 s.
    if (!(t.flags & PLCMTime::kValid) || t.timescale < 2 || t.value < 0)
        return std::nullopt;
    return double(t.value) / double(t.timescale);
}

} // namespace

MediaPlayerAVFAttributes::MediaPlayerAVFAttributes(MediaPlayerAVF& player, const MediaPlayerAVFRenderExclusion& exclusion,
                                                   const MediaPlayerAVFControls& controls)
    : player_(player), exclusion_(exclusion), controls_(controls)
{
}

// Most controls appear twice in a group: as a plain value, read through a key path, and as a
// snapshot of the whole control, reached through attributeTargetForKeyPath().
FileAttributeDescriptorList MediaPlayerAVFAttributes::fileAttributes() const
{
    namespace K = MediaAttributeKind;
    FileAttributeDescriptorList list;
    const auto holder = player_.playerHolder();
    // The preview needs a holder with a length and is left out for a player in layer mode.
    if (!player_.layerMode() && holder && holder->durationInSeconds() > 0)
        list << attr("movControls", "self", "Movie Preview", K::group);
    list << attr("movRange", "self.selection", "Movie Range", K::value);
    list << attr("TimeGroup", "timeSlider", "Movie Start Time", K::group,
                 {attr("start", "timeSlider.rangedValue", "Start", K::value), attr("timeControl", "timeSlider", "Time Slider", K::snapshot)}, 1);
    list << attr("chapters", "chapters", "Chapter Markers", K::value);
    list << attr("RateGroup", "rateSlider", "Rate", K::group,
                 {attr("rate", "rateSlider.rangedValue", "Rate", K::value), attr("rateControl", "rateSlider", "Rate Slider", K::snapshot)}, 1);
    list << attr("PauseGroup", "playPauseButton", "Pause", K::group,
                 {attr("pause", "playPauseButton.intValue", "Paused State", K::value),
                  attr("pauseControl", "playPauseButton", "Pause Button", K::snapshot)},
                 2);
    // The audio stage's descriptors are nested under one sub-object, and only while the player has
    // a stage; orderedAttributeKeys() makes the same check.
    if (const auto stage = player_.audioController())
        list << attr("audioControllerKey", "audioController", "Audio", K::subObject, stage->fileAttributes());
    list << attr("LoopModeGroup", "loopModePopUpButton", "Loop Mode", K::group,
                 {attr("loop", "loopModePopUpButton.selectedItemIndex", "Loop Mode", K::value),
                  attr("loopControl", "loopModePopUpButton", "Loop Mode Menu", K::snapshot)},
                 3);
    list << attr("QPGroup", "quantizedPlaybackButton", "Quantized Playback", K::group,
                 {attr("qp", "quantizedPlaybackButton.intValue", "Quantized Playback", K::value),
                  attr("qpControl", "quantizedPlaybackButton", "Quantized Playback button", K::snapshot)},
                 2);
    // The clock is described three ways: by source name, by the picker's snapshot and by the index
    // older files hold.
    list << attr("QPClockGroup", "clockPickerButton", "Quantized Clock", K::group,
                 {attr("qpSrc", "quantizeSourceName", "Sync Source", K::value),
                  attr("qpClockControl", "clockPickerButton", "Quantized Clock Pop-Up", K::snapshot),
                  attr("qpClock", "legacyQuantizedClockIndex", "Quantized Clock (legacy index)", K::value)},
                 3);
    list << attr("durInBars", "durationInMeasures", "Duration In Measures", K::value);
    list << attr("tcStart", "tcStartTime", "Start Timecode", K::value);
    return list;
}

QStringList MediaPlayerAVFAttributes::orderedAttributeKeys() const
{
    QStringList keys{QStringLiteral("movControls"), kMovRange,          QStringLiteral("start"), QStringLiteral("timeControl"),
                     QStringLiteral("pause"),       QStringLiteral("pauseControl"), QStringLiteral("rate"), QStringLiteral("rateControl")};
    if (player_.audioController())
        keys << MediaPlayerAudioController::orderedAttributeKeysList();
    // "qpSrc" stands after "qpClock" and "qpClockControl". All three can set the source name, so
    // when they are applied in this order the explicit name has the last word.
    keys << QStringLiteral("loop") << QStringLiteral("loopControl") << QStringLiteral("qp") << QStringLiteral("qpControl")
         << QStringLiteral("qpClock") << kQPClockControl << QStringLiteral("qpSrc") << QStringLiteral("tcStart")
         << QStringLiteral("chapters");
    return keys;
}

std::optional<QVariant> MediaPlayerAVFAttributes::valueForAttributeKey(const QString& key) const
{
    // The picker's snapshot is answered here because the source name has to be added to it; the
    // other keys return nothing.
    if (key == kQPClockControl) {
        QVariantMap snap = controls_.clockPickerButton()->createSnapshot();
        snap.insert(kSelectedItemName, player_.quantizeSourceName());
        return snap;
    }
    return std::nullopt;
}

bool MediaPlayerAVFAttributes::setValue(const QVariant& value, const QString& forAttributeKey)
{
    // A map returns false and is left to the base, since setSelection() can read it. Other types
    // are claimed here, which ends their handling without touching the selection.
    if (forAttributeKey == kMovRange)
        return value.typeId() != QMetaType::QVariantMap;   // anything else is no range
    if (forAttributeKey == kQPClockControl) {
        if (value.typeId() != QMetaType::QVariantMap)
            return true;
        const QVariantMap snap = value.toMap();
        // Loaded without output, so the picker only shows the stored choice; the source itself is
        // set by name below.
        controls_.clockPickerButton()->loadSnapshot(snap, false);
        const QVariant name = snap.value(kSelectedItemName);
        if (name.typeId() == QMetaType::QString) {
            const QString s = name.toString();
            // A stored title such as "No clocks ..." names no source. It becomes "-", the same
            // name a legacy index of 0 gives.
            player_.setQuantizeSourceName(s.startsWith(QLatin1String("No clocks")) ? QStringLiteral("-") : s);
        }
        // Claimed even when the snapshot holds no name, as the picker has been loaded by then.
        return true;
    }
    return false;
}

// Slider paths give ranged values, such as seconds or a rate, not the normalised slider position.
// An unknown path gives an invalid variant.
QVariant MediaPlayerAVFAttributes::valueForKeyPath(const QString& keyPath) const
{
    if (keyPath == QLatin1String("self.selection"))
        return selection();
    if (keyPath == QLatin1String("timeSlider.rangedValue"))
        return controls_.timeSlider()->rangedValue();
    if (keyPath == QLatin1String("rateSlider.rangedValue"))
        return controls_.rateSlider()->rangedValue();
    if (keyPath == QLatin1String("playPauseButton.intValue"))
        return qint64(controls_.playPauseButton()->intValue());
    if (keyPath == QLatin1String("loopModePopUpButton.selectedItemIndex"))
        return controls_.loopModePopUpButton()->indexOfSelectedItem();
    if (keyPath == QLatin1String("quantizedPlaybackButton.intValue"))
        return qint64(controls_.quantizedPlaybackButton()->intValue());
    if (keyPath == QLatin1String("quantizeSourceName"))
        return player_.quantizeSourceName();
    if (keyPath == QLatin1String("legacyQuantizedClockIndex"))
        return legacyQuantizedClockIndex();
    if (keyPath == QLatin1String("durationInMeasures"))
        return player_.durationInMeasures();
    if (keyPath == QLatin1String("tcStartTime"))
        return player_.tcStartTime();
    if (keyPath == QLatin1String("chapters"))
        return player_.chapters();
    return {};
}

// A value of the wrong type is ignored and the present state stays. The exception is the legacy
// clock index, where an unusable value selects "-".
void MediaPlayerAVFAttributes::setValueForKeyPath(const QVariant& value, const QString& keyPath)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Numeric strings convert too, so "1.5" is accepted; NaN and infinity never reach a slider.
    const bool finite = ok && std::isfinite(number);
    if (keyPath == QLatin1String("self.selection")) {
        if (value.typeId() == QMetaType::QVariantMap)
            setSelection(value.toMap());
    } else if (keyPath == QLatin1String("timeSlider.rangedValue")) {
        if (finite)
            controls_.timeSlider()->setValueWithRangedValue(number, true);
    } else if (keyPath == QLatin1String("rateSlider.rangedValue")) {
        if (finite)
            controls_.rateSlider()->setValueWithRangedValue(number, true);
    } else if (keyPath == QLatin1String("playPauseButton.intValue")) {
        // The button knows two states only, so 0.5 and -1 both count as 1.
        if (finite)
            controls_.playPauseButton()->setIntValue(number != 0 ? 1 : 0, true);
    } else if (keyPath == QLatin1String("loopModePopUpButton.selectedItemIndex")) {
        // A fractional index such as 1.5 is dropped instead of being rounded to a neighbouring
        // mode.
        if (const auto i = integerValue(value))
            controls_.loopModePopUpButton()->selectItemAtIndex(*i, true);
    } else if (keyPath == QLatin1String("quantizedPlaybackButton.intValue")) {
        if (finite)
            controls_.quantizedPlaybackButton()->setIntValue(number != 0 ? 1 : 0, true);
    } else if (keyPath == QLatin1String("quantizeSourceName")) {
        if (value.typeId() == QMetaType::QString)
            player_.setQuantizeSourceName(value.toString());
    } else if (keyPath == QLatin1String("legacyQuantizedClockIndex")) {
        setLegacyQuantizedClockIndex(value);
    } else if (keyPath == QLatin1String("durationInMeasures")) {
        if (finite)
            player_.setDurationInMeasures(number);
    } else if (keyPath == QLatin1String("tcStartTime")) {
        if (finite)
            player_.setTcStartTime(number);
    } else if (keyPath == QLatin1String("chapters")) {
        if (value.typeId() == QMetaType::QVariantList)
            player_.setChapters(value.toList());
    }
}

// The audio stage is its own target. A control gets a new wrapper on each call, and other paths
// give null.
std::shared_ptr<MediaAttributeTarget> MediaPlayerAVFAttributes::attributeTargetForKeyPath(const QString& keyPath) const
{
    if (keyPath == QLatin1String("audioController"))
        return player_.audioController();
    const std::pair<const char*, std::shared_ptr<PLUIObjectProtocol>> controls[] = {
        {"timeSlider", controls_.timeSlider()},
        {"rateSlider", controls_.rateSlider()},
        {"playPauseButton", controls_.playPauseButton()},
        {"loopModePopUpButton", controls_.loopModePopUpButton()},
        {"quantizedPlaybackButton", controls_.quantizedPlaybackButton()},
        {"clockPickerButton", controls_.clockPickerButton()},
    };
    // The whole path must match, so "timeSlider.rangedValue" finds no target here and remains a
    // plain value.
    for (const auto& [path, control] : controls)
        if (keyPath == QLatin1String(path))
            return std::make_shared<ControlAttributeTarget>(control);
    return nullptr;
}

// ---- Selection: the in and out points as a stored time range

QVariant MediaPlayerAVFAttributes::selection() const
{
    // Taken before the holder is fetched and held until the return, so duration, start and end are
    // all read within one exclusion scope.
    RenderExclusion render(exclusion_);
    const auto holder = player_.playerHolder();
    if (!holder)
        return {};
    const PLTime duration = holder->duration();
    // Without a valid duration the points are counted at 600 ticks per second.
    const qint32 T = duration.isValid() ? duration.timescale : 600;
    // Rounds towards zero: at a scale of 600, 1.2345 s is 740.7 and becomes 740 ticks. A point
    // that is not finite counts as 0.
    const auto ticks = [T](double seconds) { return std::isfinite(seconds) ? qint64(std::trunc(double(T) * seconds)) : 0; };
    const qint64 start = ticks(holder->startTime());
    const qint64 end = ticks(holder->endTime());
    // The length is the difference of the two tick counts, so start plus length gives the end tick
    // again without a second rounding. Points at 1 s and 2.5 s become start 600 and length 900 at
    // a scale of 600.
    const PLCMTimeRange range{PLCMTime{start, T, PLCMTime::kValid, 0}, PLCMTime{end - start, T, PLCMTime::kValid, 0}};
    return CMTimeRangeAsDict(range);
}

void MediaPlayerAVFAttributes::setSelection(const QVariantMap& dict)
{
    const PLCMTimeRange range = CMTimeRangeValueFromDict(dict);
    const auto holder = player_.playerHolder();
    // Before a holder is installed the player's own duration stands in.
    const double duration = holder ? holder->durationInSeconds() : player_.durationInSeconds();
    auto& time = *controls_.timeSlider();
    // Has to come before the conversions below, which map seconds onto the slider's range: 2.5 s
    // is 0.25 only once the range ends at 10 s.
    time.setMaxRange(duration);
    const double in = acceptedSeconds(range.start).value_or(0.0);
    const auto length = acceptedSeconds(range.duration);
    // An unusable start counts as 0 and an unusable length runs to the end, so an empty dictionary
    // selects the whole movie.
    const double out = length ? in + *length : duration;
    // Puts the points in order. A start of 12 s without a length in a 10 s movie gives an out
    // point before the in point, and the two change places.
    const double lo = time.convertRangedToVal(std::min(in, out));
    const double hi = time.convertRangedToVal(std::max(in, out));
    // Each bound keeps its gap from the other, so the one that moves away from it goes first; the
    // slider tells this player, which moves the holder's points.
    if (lo >= time.maxEnv()) {
        // Moving right past the old span, from 0.1...0.3 to 0.5...0.8: the upper bound goes to 0.8
        // first, or the lower one would meet it at 0.3.
        time.setMaxEnv(hi, false);
        time.setMinEnv(lo, false);
    } else {
        // Moving left, from 0.5...0.8 to 0.1...0.3: the lower bound makes room first, then the
        // upper one follows.
        time.setMinEnv(lo, false);
        time.setMaxEnv(hi, false);
    }
}

// ---- The legacy clock index

QVariant MediaPlayerAVFAttributes::legacyQuantizedClockIndex() const
{
    if (player_.appliedSyncMode() != 1)
        return {};
    const QString title = controls_.clockPickerButton()->titleOfSelectedItem();
    // The index is a position in the present menu, so it holds only for the set of clock plugins
    // found now. A title that is missing from the menu gives no value instead of -1.
    const qint64 i = movieClockMenuTitles().indexOf(title);
    if (title.isEmpty() || i < 0)
        return {};
    return i;
}

void MediaPlayerAVFAttributes::setLegacyQuantizedClockIndex(const QVariant& index)
{
    const auto i = integerValue(index);
    // Zero, negative and non-integer values all mean that no clock is chosen.
    if (!i || *i <= 0) {
        player_.setQuantizeSourceName(QStringLiteral("-"));
        return;
    }
    // A preset being restored leaves the source alone here once presets say so.
    const QStringList names = movieClockPluginNames();
    // The index counts menu titles, not plugin names; the names only tell whether there are clocks
    // at all. Without plugins, or with an index past the menu, the source stays as it is.
    const QStringList menu = movieClockMenuTitles();
    if (!names.isEmpty() && *i < menu.size())
        player_.setQuantizeSourceName(menu.at(int(*i)));
}

void MediaPlayerAVFAttributes::upgradeLegacyClockAttributeForFile(const std::shared_ptr<PLFile>& file)
{
    if (!file || file->isLocked() || file->isReadOnly())
        return;
    const QVariant legacy = file->attributeForKey(QStringLiteral("qpClock"));
    // An existing name wins, so running this again on an upgraded file changes nothing.
    if (!legacy.isValid() || file->attributeForKey(QStringLiteral("qpSrc")).isValid())
        return;
    // An index that is no whole number becomes 0, which the test below turns away.
    const qint64 i = integerValue(legacy).value_or(0);
    const QStringList menu = movieClockMenuTitles();
    // The name is written only when the index leads to a real title. Otherwise the file keeps its
    // index alone, and a later call can still upgrade it once the plugins are there. The old key
    // is not removed.
    if (i > 0 && i < menu.size() && movieClockPluginNames().size() > 0 && !menu.at(int(i)).isEmpty())
        file->setAttribute(menu.at(int(i)), QStringLiteral("qpSrc"));
}
