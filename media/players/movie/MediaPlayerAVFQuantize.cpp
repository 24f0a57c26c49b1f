// Quantized playback: the movie's in/out span plays in a whole number of measures of a clock
// plugin (the rate is scaled in the transport's rateSliderUsed), the sync source picker, the
// clock sync button and the measure-count field.
#include "media/players/movie/MediaPlayerAVFQuantize.h"

#include "libs/expression/ExprtkExpression.h"
#include "media/players/movie/MediaPlayerAVF.h"
#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "media/players/movie/MediaPlayerAVFControls.h"
#include "media/players/movie/MediaPlayerAVFRenderExclusion.h"
#include "media/players/movie/MediaPlayerAVFTimecode.h"
#include "media/players/movie/MediaPlayerAVFTransport.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

using RenderExclusion = MediaPlayerAVFRenderExclusion::Scope;

// Decimal, at least one fraction digit and at most three, in the user's locale.
QString formatMeasures(double v)
{
    QString s = QLocale().toString(v, 'f', 3);
    const QChar point = QLocale().decimalPoint().at(0);
    // Zeros are dropped while more than one digit follows the point: 4 goes from "4.000" to "4.0"
    // and stops, 2.5 gives "2.5", and 1.125 stays whole.
    while (s.endsWith(QLatin1Char('0')) && s.indexOf(point) >= 0 && s.indexOf(point) < s.size() - 2)
        s.chop(1);
    return s;
}

// 1 for a live clock's title, 2 for a live Timecode plugin's (or its "Ref:" item), else 0.
qint64 syncModeForTitle(const QString& title)
{
    if (title.isEmpty() || title == QLatin1String(TimeCodeClockReceiver::kNoSourceTitle))
        return 0;
    // Clock names are tested first, so a title known to both lists counts as a clock.
    if (movieClockPluginNames().contains(title))
        return 1;
    const QString name = TimeCodeClockReceiver::pluginNameForTitle(title);
    return !name.isEmpty() && timecodePluginNames().contains(name) ? 2 : 0;
}

} // namespace

MediaPlayerAVFQuantize::MediaPlayerAVFQuantize(MediaPlayerAVF& player, const MediaPlayerAVFRenderExclusion& exclusion,
                                               const MediaPlayerAVFControls& controls, MediaPlayerAVFTimecode& timecode)
    : player_(player), exclusion_(exclusion), controls_(controls), timecode_(timecode)
{
}

MediaPlayerAVFQuantize::~MediaPlayerAVFQuantize() = default;

void MediaPlayerAVFQuantize::start(const std::weak_ptr<TimeCodeClockReceiverDelegate>& delegate)
{
    // The sync source: "-", the clocks, then the Timecode plugins; a player nobody chose a source
    // for follows the first clock.
    if (!timeSource_) {
        timeSource_ = TimeCodeClockReceiver::create();
        timeSource_->setDelegate(delegate);
    }
    refillClockPicker();
    syncSourceChanged();
}

// Does nothing if start() never ran, as there is no time source then.
void MediaPlayerAVFQuantize::prepareToBeDeleted()
{
    if (timeSource_)
        timeSource_->prepareToBeDeleted();
}

// Read under the render exclusion, the same one clockPickerButtonUsed writes it under. This is the
// mode in force, which differs from syncTimeMode_ while quantizing is off: the picked mode may be
// 1 while this is 0.
qint64 MediaPlayerAVFQuantize::appliedSyncMode() const
{
    RenderExclusion render(exclusion_);
    return appliedSyncMode_;
}

// Looks at the applied mode rather than the picker, so it turns true after clockPickerButtonUsed
// has taken the change over.
bool MediaPlayerAVFQuantize::wantsTimecodeFollow() const
{
    return controls_.quantizedPlaybackButton()->intValue() == 1 && appliedSyncMode() == 2;
}

// Index 0 is "-" and a negative index is no selection; both give null, which callers must test
// for.
std::shared_ptr<MovieClockEngine> MediaPlayerAVFQuantize::pickedClock() const
{
    const auto& picker = controls_.clockPickerButton();
    if (picker->indexOfSelectedItem() <= 0)
        return nullptr;
    return movieClockEngineNamed(picker->titleOfSelectedItem());
}

// The multiplier for the rate, 1.0 whenever quantizing does not apply: button off, no clock in
// force, or no time item.
double MediaPlayerAVFQuantize::factor() const
{
    const auto items = controls_.panelItems();
    if (!items || !items->quantizedPlayback || items->quantizedPlayback->intValue() != 1 || appliedSyncMode() != 1 || !items->time)
        return 1.0;
    const auto clock = pickedClock();
    if (!clock)
        return 1.0;
    const auto& time = *items->time;
    const double in = time.convertValToRanged(time.minEnv()), out = time.convertValToRanged(time.maxEnv());
    // Movie seconds divided by the clock seconds they must fill. A span of 10 s over 4 measures of
    // 2 s gives 10 / 8 = 1.25, so the movie runs faster and ends after 8 s.
    const double factor = (out - in) / (clock->measureDuration() * durationInMeasures_.load());
    // An empty span or a clock without tempo has no stretch that keeps the rate finite.
    return std::isfinite(factor) && factor > 0 ? factor : 1.0;
}

// The result is 1 or an even number: 1.4 gives 1, 2.9 gives 2 and 5 gives 6, because 2.5 rounds to
// 3. A value that is not finite gives 1.
double MediaPlayerAVFQuantize::quantizedMeasureCountForMeasures(double x)
{
    if (!std::isfinite(x) || x < 1.5)
        return 1;
    return 2 * std::round(x / 2);   // halves away from zero
}

void MediaPlayerAVFQuantize::computeDurationInMeasures()
{
    const auto& time = controls_.timeSlider();
    const double span = time->convertValToRanged(time->maxEnv()) - time->convertValToRanged(time->minEnv());
    // Written as a negation so that NaN also lands here. The stored 0 makes factor() return 1.0.
    if (!(span > 0)) {
        durationInMeasures_.store(0);
        refreshSyncParameterField();
        return;
    }
    double secondsPerMeasure = 2.0;
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // If this preference is set and true it wins over the picked clock. The tempo then comes from
    // the stored BPM, or 120 when none is stored, which is 240 / 120 = 2 s per measure.
    if (defaults.objectForKey(QStringLiteral("FileDefaultPrecomputeDurInMeasures")).isValid() &&
        defaults.boolForKey(QStringLiteral("FileDefaultPrecomputeDurInMeasures"))) {
        double bpm = 120;
        if (defaults.objectForKey(QStringLiteral("BaseQuantizationBPM")).isValid())
            bpm = defaults.doubleForKey(QStringLiteral("BaseQuantizationBPM"));
        secondsPerMeasure = 240 / bpm;   // four beats
    } else if (const auto clock = pickedClock()) {
        secondsPerMeasure = clock->measureDuration();
    }
    // The lower limit keeps a clock that reports a zero measure from causing a division by zero.
    // For example, 10 s at 2 s per measure is 5, stored as 6.
    durationInMeasures_.store(quantizedMeasureCountForMeasures(span / std::max(0.001, secondsPerMeasure)));
    refreshSyncParameterField();
}

MediaPlayerAVFQuantize::SyncField MediaPlayerAVFQuantize::syncField() const
{
    std::lock_guard g(syncFieldLock_);
    return syncField_;
}

// Posted after the lock is released, because an observer that reads syncField() in reply takes the
// same lock.
void MediaPlayerAVFQuantize::setSyncField(SyncField field)
{
    {
        std::lock_guard g(syncFieldLock_);
        syncField_ = std::move(field);
    }
    NotificationCenter::defaultCenter().post(MediaPlayerAVFSyncFieldChangedNotification, &player_);
}

void MediaPlayerAVFQuantize::refreshSyncParameterField()
{
    if (player_.deleted())
        return;
    // The owner keeps this alive while it lives.
    const std::weak_ptr<MediaPlayer> owner = player_.weak_from_this();
    runOnMain(
        [owner, this] {
            const auto self = owner.lock();
            if (!self || self->deleted())
                return;
            // Starts from the present field, so whatever is not set below stays. A negative
            // measure count therefore changes the units but leaves the text and the editable state
            // as they were.
            SyncField field = syncField();
            // Following timecode has no measure count, so the field is emptied and locked.
            if (appliedSyncMode() == 2) {
                field = SyncField{QString(), QString(), false};
            } else {
                field.units = QStringLiteral("M:");
                if (const double m = durationInMeasures_.load(); m >= 0) {
                    field.text = formatMeasures(m);
                    field.editable = true;
                }
            }
            setSyncField(std::move(field));
        },
        true);
}

// Stores the count as given, without rounding, and refreshes the field. The rate is not applied
// here; that takes a rateSliderUsed() call.
void MediaPlayerAVFQuantize::setDurationInMeasures(double measures)
{
    durationInMeasures_.store(measures);
    refreshSyncParameterField();
}

void MediaPlayerAVFQuantize::durationInMeasuresTextFieldUsed(const QString& text)
{
    if (player_.deleted())
        return;
    // The count has no use while timecode is followed, so the typed text is discarded and the
    // refresh puts the field back.
    if (appliedSyncMode() == 2) {
        refreshSyncParameterField();
        return;
    }
    if (const auto v = ExprtkExpression::numberFromText(text)) {
        durationInMeasures_.store(*v);   // as typed, not quantized
        // The rate depends on the count through factor(), so it has to be applied again.
        player_.rateSliderUsed();
    } else {
        PLLog("\t\terr: %s, can't parse string %s", __func__, qPrintable(text));
    }
    // Runs after a failed parse too: the count was not changed, so the field shows the old number
    // again instead of the bad text.
    refreshSyncParameterField();
}

// ---- The sync source

void MediaPlayerAVFQuantize::clockPickerButtonUsed()
{
    if (player_.deleted())
        return;
    const auto& picker = controls_.clockPickerButton();
    const QString title = picker->titleOfSelectedItem();
    const bool on = controls_.quantizedPlaybackButton()->intValue() == 1;
    // Stays 0 when quantizing is off or the picker is on "-", whatever source was picked before.
    qint64 mode = 0;
    if (on && !title.isEmpty() && picker->indexOfSelectedItem() > 0) {
        std::lock_guard g(syncSourceLock_);
        mode = syncTimeMode_;
    }
    // The decisions are made inside the exclusion and carried out after it ends, so the follow
    // calls and the rate change do not run within that scope.
    bool enter = false, relock = false, leave = false;
    {
        RenderExclusion render(exclusion_);
        const std::optional<QString> name = title.isEmpty() ? std::nullopt : std::optional<QString>(title);
        // Nothing changed, so a repeated call neither disturbs a running follow nor applies the
        // rate again.
        if (mode == appliedSyncMode_ && name == appliedSyncName_)
            return;
        // Compared before the name is overwritten below.
        const bool sourceChanged = name != appliedSyncName_;
        appliedSyncMode_ = mode;
        appliedSyncName_ = name;
        if (mode == 2) {
            // Three cases: not yet following enters, following with another source relocks, and a
            // mode other than 2 leaves. Turning quantize off during timecode changes the mode from
            // 2 to 0 under the same name, so it leaves.
            enter = !timecode_.follow().following;
            relock = timecode_.follow().following && sourceChanged;
        } else {
            leave = timecode_.follow().following;
        }
    }
    if (enter)
        player_._enterTimecodeFollow();
    if (relock)
        player_._relockTimecodeFollow();
    refreshSyncParameterField();
    if (leave)
        player_._exitTimecodeFollow();   // applies the rate again
    else
        player_.rateSliderUsed();
}

void MediaPlayerAVFQuantize::selectTimeSource(const QString& title)
{
    // The receivers follow the picked source's addresses (nothing for "-"); the choice's own
    // change report is not a plugin list change.
    const bool was = pickerUpdating_;
    // The former value is saved and put back, not simply cleared, so a call made while an outer
    // update is running does not end that update's guard early.
    pickerUpdating_ = true;
    // An empty title, or one the source does not offer, falls back to "-", so the receivers do not
    // stay on the previous source.
    if (title.isEmpty() || !timeSource_->selectItemWithTitle(title, true))
        timeSource_->selectItemWithTitle(QString::fromLatin1(TimeCodeClockReceiver::kNoSourceTitle), true);
    pickerUpdating_ = was;
}

void MediaPlayerAVFQuantize::refillClockPicker()
{
    const auto& picker = controls_.clockPickerButton();
    // The name to keep is settled before the menu is rebuilt, since that can lose the selection.
    // The wanted name comes first, then the title on show.
    QString keep;
    {
        std::lock_guard g(syncSourceLock_);
        keep = desiredClockName_;
    }
    if (keep.isEmpty())
        keep = picker->titleOfSelectedItem();
    {
        const bool was = pickerUpdating_;
        pickerUpdating_ = true;
        timeSource_->reloadMenu();
        pickerUpdating_ = was;
    }
    picker->updateButtonMenuRepWithContentsOfMenuRep(timeSource_->menuRep());
    // If the kept source is gone, the picker goes to "-" but desiredClockName_ stays, so the
    // source is selected again when its plugin returns. The new mode is just stored; callers run
    // syncSourceChanged() to apply it.
    const qint64 mode = syncModeForTitle(keep);
    if (mode != 0)
        picker->selectItemWithTitle(keep, false);
    else
        picker->selectItemAtIndex(0, false);
    selectTimeSource(mode != 0 ? keep : QString());
    std::lock_guard g(syncSourceLock_);
    syncTimeMode_ = mode;
}

// Works out the mode from the picker's present item, stores it and passes on to syncSourceChanged.
// It does not record a user's choice; clockPickerUsedByHand and setQuantizeSourceName do that
// before they call it.
void MediaPlayerAVFQuantize::clockPickerSelectionUsed()
{
    if (player_.deleted())
        return;
    const auto& picker = controls_.clockPickerButton();
    const QString title = picker->indexOfSelectedItem() > 0 ? picker->titleOfSelectedItem() : QString();
    const qint64 mode = syncModeForTitle(title);
    selectTimeSource(mode != 0 ? title : QString());
    {
        std::lock_guard g(syncSourceLock_);
        syncTimeMode_ = mode;
    }
    syncSourceChanged();
}

void MediaPlayerAVFQuantize::clockPickerUsedByHand()
{
    const auto& picker = controls_.clockPickerButton();
    const QString title = picker->titleOfSelectedItem();
    {
        std::lock_guard g(syncSourceLock_);
        // Picking "-" clears the wanted name but still counts as a choice, so the first clock is
        // not selected over it.
        desiredClockName_ = picker->indexOfSelectedItem() > 0 ? title : QString();
        sourceWasChosen_ = true;
    }
    clockPickerSelectionUsed();
}

void MediaPlayerAVFQuantize::syncSourceChanged()
{
    if (player_.deleted())
        return;
    bool chosen = false;
    {
        std::lock_guard g(syncSourceLock_);
        chosen = sourceWasChosen_;
    }
    const auto& picker = controls_.clockPickerButton();
    // Nobody chose a source and a clock exists: take the first one. clockPickerSelectionUsed comes
    // back to this method, but the picker is then past index 0 and the call goes on to
    // clockPickerButtonUsed.
    if (picker->indexOfSelectedItem() <= 0 && !chosen && !movieClockPluginNames().isEmpty()) {
        picker->selectItemWithTitle(movieClockPluginNames().first(), false);   // the first clock
        clockPickerSelectionUsed();
        return;
    }
    clockPickerButtonUsed();
}

// The order matters: the menu and the stored mode must be up to date before syncSourceChanged
// applies them.
void MediaPlayerAVFQuantize::clockPluginsChanged()
{
    if (player_.deleted())
        return;
    refillClockPicker();
    syncSourceChanged();
}

QString MediaPlayerAVFQuantize::quantizeSourceName() const
{
    {
        // The lock covers just the wanted name; the picker is read after it is released.
        std::lock_guard g(syncSourceLock_);
        if (!desiredClockName_.isEmpty())
            return desiredClockName_;
    }
    const QString title = controls_.clockPickerButton()->titleOfSelectedItem();
    return title.isEmpty() ? QStringLiteral("-") : title;
}

void MediaPlayerAVFQuantize::setQuantizeSourceName(const QString& name)
{
    // A null name means nothing was given and leaves all as it is, while "-" is a real choice of
    // no source.
    if (name.isNull())
        return;
    {
        std::lock_guard g(syncSourceLock_);
        desiredClockName_ = name == QLatin1String("-") ? QString() : name;
        sourceWasChosen_ = true;
    }
    const auto& picker = controls_.clockPickerButton();
    const qint64 i = picker->indexOfItemWithTitle(name);
    // A name that is not in the menu leaves the picker where it is, but it stays as the wanted
    // name for a later refill.
    if (i >= 0)
        picker->selectItemAtIndex(i, false);
    clockPickerSelectionUsed();
}

// Clears both the name and the mark of a choice, so the first clock may be selected again at the
// next syncSourceChanged. The picker itself is not touched.
void MediaPlayerAVFQuantize::forgetChosenSource()
{
    std::lock_guard g(syncSourceLock_);
    desiredClockName_.clear();
    sourceWasChosen_ = false;
}

// Unlike setQuantizeSourceName, this neither marks a choice nor applies the source: it sets the
// name and the selection, and the stored mode is worked out again at the next refill or selection.
// Values that are not strings are ignored.
void MediaPlayerAVFQuantize::restoreDesiredClockName(const QVariant& desired)
{
    if (desired.typeId() != QMetaType::QString)
        return;
    {
        std::lock_guard g(syncSourceLock_);
        desiredClockName_ = desired.toString() == QStringLiteral("-") ? QString() : desired.toString();
    }
    controls_.clockPickerButton()->selectItemWithTitle(desired.toString(), false);
}

// ---- The clock sync button

void MediaPlayerAVFQuantize::quantizeSyncButtonUsed()
{
    if (player_.deleted() || controls_.quantizedPlaybackButton()->intValue() != 1)
        return;
    // With timecode the button locks on again; the measure arithmetic below is for clocks alone.
    if (appliedSyncMode() == 2) {
        player_._relockTimecodeFollow();
        return;
    }
    if (appliedSyncMode() != 1)
        return;
    const auto clock = pickedClock();
    const auto holder = player_.playerHolder();
    if (!clock || !holder)
        return;
    double start = 0, end = 0;
    {
        // Both ends are read in one scope, so they belong to the same state of the holder.
        RenderExclusion render(exclusion_);
        start = holder->startTime();
        end = holder->endTime();
    }
    const double span = end - start;
    const double measures = durationInMeasures_.load();
    // How many times the span has been played by the clock's count. At 9 measures and a position
    // of 0.5 with a count of 4, p is 9.5 / 4 = 2.375 and f is 0.375; a span from 2 s to 10 s then
    // gives 2 + 0.375 * 8 = 5 s.
    const double p = (double(clock->measuresElapsed()) + clock->measurePosition()) / measures;
    double f = p - double(std::floor(float(p)));
    // Backwards the movie starts at its out point, so the fraction is mirrored: 0.375 becomes
    // 0.625, or 7 s in the same span.
    if (player_.actualRate() < 0)
        f = 1 - f;
    // No span or no measure count has no position in it: the movie goes to its in point.
    if (!(span > 0) || !(measures > 0) || !std::isfinite(f))
        f = 0;
    // The float in the floor above can round up: p = 2.99999999 becomes 3, which makes f slightly
    // negative, or slightly above 1 when mirrored. The clamp keeps the target within the span.
    f = std::clamp(f, 0.0, 1.0);
    // The rate is applied before the jump, so the movie goes on from the new position at the
    // quantized speed.
    player_.rateSliderUsed();
    MediaPlayerAVFTransport::setRangedAtOnce(*controls_.timeSlider(), start + f * span, true);
}
