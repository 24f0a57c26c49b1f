// Quantized playback: the movie's in/out span plays in a whole number of measures of a clock
// plugin (the rate is scaled in rateSliderUsed), the sync source picker, the clock sync button
// and the measure-count field.
#include "media/players/movie/MediaPlayerAVF.h"

#include "libs/expression/ExprtkExpression.h"
#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"

#include <QLocale>

#include <cmath>

namespace {

// Decimal, at least one fraction digit and at most three, in the user's locale.
QString formatMeasures(double v)
{
    QString s = QLocale().toString(v, 'f', 3);
    const QChar point = QLocale().decimalPoint().at(0);
    while (s.endsWith(QLatin1Char('0')) && s.indexOf(point) >= 0 && s.indexOf(point) < s.size() - 2)
        s.chop(1);
    return s;
}

} // namespace

qint64 MediaPlayerAVF::appliedSyncMode() const
{
    RenderExclusion render(*this);
    return appliedSyncMode_;
}

std::shared_ptr<MovieClockEngine> MediaPlayerAVF::_pickedClock() const
{
    if (clockPickerButton_->indexOfSelectedItem() <= 0)
        return nullptr;
    return movieClockEngineNamed(clockPickerButton_->titleOfSelectedItem());
}

double MediaPlayerAVF::quantizedMeasureCountForMeasures(double x)
{
    if (!std::isfinite(x) || x < 1.5)
        return 1;
    return 2 * std::round(x / 2);   // halves away from zero
}

void MediaPlayerAVF::computeDurationInMeasures()
{
    const double span = timeSlider_->convertValToRanged(timeSlider_->maxEnv()) - timeSlider_->convertValToRanged(timeSlider_->minEnv());
    if (!(span > 0)) {
        durationInMeasures_.store(0);
        _refreshSyncParameterField();
        return;
    }
    double secondsPerMeasure = 2.0;
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.objectForKey(QStringLiteral("FileDefaultPrecomputeDurInMeasures")).isValid() &&
        defaults.boolForKey(QStringLiteral("FileDefaultPrecomputeDurInMeasures"))) {
        double bpm = 120;
        if (defaults.objectForKey(QStringLiteral("BaseQuantizationBPM")).isValid())
            bpm = defaults.doubleForKey(QStringLiteral("BaseQuantizationBPM"));
        secondsPerMeasure = 240 / bpm;   // four beats
    } else if (const auto clock = _pickedClock()) {
        secondsPerMeasure = clock->measureDuration();
    }
    durationInMeasures_.store(quantizedMeasureCountForMeasures(span / std::max(0.001, secondsPerMeasure)));
    _refreshSyncParameterField();
}

MediaPlayerAVF::SyncField MediaPlayerAVF::syncField() const
{
    std::lock_guard g(syncFieldLock_);
    return syncField_;
}

void MediaPlayerAVF::_setSyncField(SyncField field)
{
    {
        std::lock_guard g(syncFieldLock_);
        syncField_ = std::move(field);
    }
    NotificationCenter::defaultCenter().post(MediaPlayerAVFSyncFieldChangedNotification, this);
}

void MediaPlayerAVF::_refreshSyncParameterField()
{
    if (deleted())
        return;
    const std::weak_ptr<MediaPlayerAVF> weakSelf = sharedAVF();
    runOnMain(
        [weakSelf] {
            const auto self = weakSelf.lock();
            if (!self || self->deleted())
                return;
            SyncField field = self->syncField();
            if (self->appliedSyncMode() == 2) {
                field = SyncField{QString(), QString(), false};
            } else {
                field.units = QStringLiteral("M:");
                if (const double m = self->durationInMeasures_.load(); m >= 0) {
                    field.text = formatMeasures(m);
                    field.editable = true;
                }
            }
            self->_setSyncField(std::move(field));
        },
        true);
}

void MediaPlayerAVF::setDurationInMeasures(double measures)
{
    durationInMeasures_.store(measures);
    _refreshSyncParameterField();
}

void MediaPlayerAVF::durationInMeasuresTextFieldUsed(const QString& text)
{
    if (deleted())
        return;
    if (appliedSyncMode() == 2) {
        _refreshSyncParameterField();
        return;
    }
    if (const auto v = ExprtkExpression::numberFromText(text)) {
        durationInMeasures_.store(*v);   // as typed, not quantized
        rateSliderUsed();
    } else {
        PLLog("\t\terr: %s, can't parse string %s", __func__, qPrintable(text));
    }
    _refreshSyncParameterField();
}

// ---- The sync source

void MediaPlayerAVF::quantizedPlaybackButtonUsed() { clockPickerButtonUsed(); }

void MediaPlayerAVF::clockPickerButtonUsed()
{
    if (deleted())
        return;
    const QString title = clockPickerButton_->titleOfSelectedItem();
    const bool on = quantizedPlaybackButton_->intValue() == 1;
    qint64 mode = 0;
    if (on && !title.isEmpty() && clockPickerButton_->indexOfSelectedItem() > 0) {
        std::lock_guard g(syncSourceLock_);
        mode = syncTimeMode_;
    }
    bool enter = false, relock = false, leave = false;
    {
        RenderExclusion render(*this);
        const std::optional<QString> name = title.isEmpty() ? std::nullopt : std::optional<QString>(title);
        if (mode == appliedSyncMode_ && name == appliedSyncName_)
            return;
        const bool sourceChanged = name != appliedSyncName_;
        appliedSyncMode_ = mode;
        appliedSyncName_ = name;
        if (mode == 2) {
            enter = !timecode_.follow().following;
            relock = timecode_.follow().following && sourceChanged;
        } else {
            leave = timecode_.follow().following;
        }
    }
    if (enter)
        _enterTimecodeFollow();
    if (relock)
        _relockTimecodeFollow();
    _refreshSyncParameterField();
    if (leave)
        _exitTimecodeFollow();   // applies the rate again
    else
        rateSliderUsed();
}

// 1 for a live clock's title, 2 for a live Timecode plugin's (or its "Ref:" item), else 0.
static qint64 syncModeForTitle(const QString& title)
{
    if (title.isEmpty() || title == QLatin1String(TimeCodeClockReceiver::kNoSourceTitle))
        return 0;
    if (movieClockPluginNames().contains(title))
        return 1;
    const QString name = TimeCodeClockReceiver::pluginNameForTitle(title);
    return !name.isEmpty() && timecodePluginNames().contains(name) ? 2 : 0;
}

void MediaPlayerAVF::_selectTimeSource(const QString& title)
{
    // The receivers follow the picked source's addresses (nothing for "-"); the choice's own
    // change report is not a plugin list change.
    const bool was = pickerUpdating_;
    pickerUpdating_ = true;
    if (title.isEmpty() || !timeSource_->selectItemWithTitle(title, true))
        timeSource_->selectItemWithTitle(QString::fromLatin1(TimeCodeClockReceiver::kNoSourceTitle), true);
    pickerUpdating_ = was;
}

void MediaPlayerAVF::_refillClockPicker()
{
    QString keep;
    {
        std::lock_guard g(syncSourceLock_);
        keep = desiredClockName_;
    }
    if (keep.isEmpty())
        keep = clockPickerButton_->titleOfSelectedItem();
    {
        const bool was = pickerUpdating_;
        pickerUpdating_ = true;
        timeSource_->reloadMenu();
        pickerUpdating_ = was;
    }
    clockPickerButton_->updateButtonMenuRepWithContentsOfMenuRep(timeSource_->menuRep());
    const qint64 mode = syncModeForTitle(keep);
    if (mode != 0)
        clockPickerButton_->selectItemWithTitle(keep, false);
    else
        clockPickerButton_->selectItemAtIndex(0, false);
    _selectTimeSource(mode != 0 ? keep : QString());
    std::lock_guard g(syncSourceLock_);
    syncTimeMode_ = mode;
}

void MediaPlayerAVF::_clockPickerSelectionUsed()
{
    if (deleted())
        return;
    const QString title = clockPickerButton_->indexOfSelectedItem() > 0 ? clockPickerButton_->titleOfSelectedItem() : QString();
    const qint64 mode = syncModeForTitle(title);
    _selectTimeSource(mode != 0 ? title : QString());
    {
        std::lock_guard g(syncSourceLock_);
        syncTimeMode_ = mode;
    }
    _syncSourceChanged();
}

void MediaPlayerAVF::_syncSourceChanged()
{
    if (deleted())
        return;
    bool chosen = false;
    {
        std::lock_guard g(syncSourceLock_);
        chosen = sourceWasChosen_;
    }
    if (clockPickerButton_->indexOfSelectedItem() <= 0 && !chosen && !movieClockPluginNames().isEmpty()) {
        clockPickerButton_->selectItemWithTitle(movieClockPluginNames().first(), false);   // the first clock
        _clockPickerSelectionUsed();
        return;
    }
    clockPickerButtonUsed();
}

void MediaPlayerAVF::clockPluginsChanged()
{
    if (deleted())
        return;
    _refillClockPicker();
    _syncSourceChanged();
}

void MediaPlayerAVF::setQuantizeSourceName(const QString& name)
{
    if (name.isNull())
        return;
    {
        std::lock_guard g(syncSourceLock_);
        desiredClockName_ = name == QLatin1String("-") ? QString() : name;
        sourceWasChosen_ = true;
    }
    const qint64 i = clockPickerButton_->indexOfItemWithTitle(name);
    if (i >= 0)
        clockPickerButton_->selectItemAtIndex(i, false);
    _clockPickerSelectionUsed();
}

// ---- The clock sync button

void MediaPlayerAVF::quantizeSyncButtonUsed()
{
    if (deleted() || quantizedPlaybackButton_->intValue() != 1)
        return;
    if (appliedSyncMode() == 2) {
        _relockTimecodeFollow();
        return;
    }
    if (appliedSyncMode() != 1)
        return;
    const auto clock = _pickedClock();
    const auto holder = playerHolder();
    if (!clock || !holder)
        return;
    double start = 0, end = 0;
    {
        RenderExclusion render(*this);
        start = holder->startTime();
        end = holder->endTime();
    }
    const double span = end - start;
    const double measures = durationInMeasures_.load();
    const double p = (double(clock->measuresElapsed()) + clock->measurePosition()) / measures;
    double f = p - double(std::floor(float(p)));
    if (actualRate() < 0)
        f = 1 - f;
    // No span or no measure count has no position in it: the movie goes to its in point.
    if (!(span > 0) || !(measures > 0) || !std::isfinite(f))
        f = 0;
    f = std::clamp(f, 0.0, 1.0);
    rateSliderUsed();
    _setRangedAtOnce(*timeSlider_, start + f * span, true);
}
