// The movie player's transport controls: their items, their wiring, reset, snapshot,
// descriptions and the time and rate readouts the layer publishes.
#include "media/players/movie/MediaPlayerAVF.h"

#include "media/players/FilePlayer.h"
#include "media/players/MediaPlayerAVFButtonImages.h"
#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "media/players/movie/MovieTimeSliderWaveform.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/ScratchSliderUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

namespace {

ButtonUIObject* asButton(const std::shared_ptr<ButtonUIObjectProtocol>& b) { return dynamic_cast<ButtonUIObject*>(b.get()); }

const QStringList& loopModeTitles()
{
    static const QStringList t{QStringLiteral("Cut to Black"), QStringLiteral("Hold On End"), QStringLiteral("Loop"),
                               QStringLiteral("Reversing Loop")};
    return t;
}

const QStringList& jumpUnitTitles()
{
    static const QStringList t{QStringLiteral("Frames"), QStringLiteral("Seconds"), QStringLiteral("Beats"),
                               QStringLiteral("Time Slider Mark")};
    return t;
}

constexpr double kMaxRate = 8.0;          // magnitude of the rate slider's range
constexpr double kJumpTimeDefault = 0.25;  // normalised: 0.75 s of the seconds unit's 0...3

std::shared_ptr<ButtonUIObjectProtocol> makeButton(const char* title, bool toggle)
{
    auto b = ButtonUIObject::create();
    b->setTitle(QString::fromLatin1(title));
    b->setButtonType(toggle ? 1 : 0);
    return b;
}

void addItemsWithTitles(PopUpButtonUIObjectProtocol& popUp, const QStringList& titles)
{
    for (const QString& t : titles)
        popUp.addItemWithTitle(t);
}

} // namespace

void MediaPlayerAVF::_makeControls()
{
    timeSlider_ = SliderUIObject::create();
    timeSliderWaveform_ = MovieTimeSliderWaveform::create(timeSlider_);
    chapters_ = std::make_unique<MediaPlayerAVFChapters>(timeSlider_);
    setInBtn_ = makeButton("[", false);
    resetInBtn_ = makeButton("|[", false);
    setOutBtn_ = makeButton("]", false);
    resetOutBtn_ = makeButton("]|", false);
    scratchSlider_ = ScratchSliderUIObject::create();
    rateSlider_ = SliderUIObject::create();
    playPauseButton_ = makeButton("Pause", true);
    reverseButton_ = makeButton("Reverse", true);
    loopModePopUpButton_ = PopUpButtonUIObject::create();
    jumpTimeSlider_ = SliderUIObject::create();
    jumpTimeUnitButton_ = PopUpButtonUIObject::create();
    jumpBackButton_ = makeButton("<<", false);
    jumpFwdButton_ = makeButton(">>", false);
    quantizedPlaybackButton_ = makeButton("Quantize", true);
    clockSyncButton_ = makeButton("Sync", false);
    clockPickerButton_ = PopUpButtonUIObject::create();

    {
        auto& s = timeSlider_;
        s->setSliderName(QStringLiteral("Time"));
        s->setMinRange(0);
        s->setMaxRange(1);
        s->setDefaultValue(0);
        s->setDoubleValue(0, false);
    }
    scratchSlider_->setSliderName(QStringLiteral("Scratch"));
    {
        auto& s = rateSlider_;
        s->setSliderName(QStringLiteral("Rate"));
        s->setMinRange(-kMaxRate);
        s->setMaxRange(kMaxRate);
        s->setDefaultValue(s->convertRangedToVal(1.0));
        s->setValueWithRangedValue(1.0, false);
    }
    {
        auto& s = jumpTimeSlider_;
        s->setSliderName(QStringLiteral("Seconds"));
        s->setMinRange(0);
        s->setMaxRange(3);
        s->setDefaultValue(kJumpTimeDefault);
        s->setDoubleValue(kJumpTimeDefault, false);
    }
}

void MediaPlayerAVF::_wireControls()
{
    auto items = std::make_shared<PanelItems>();
    items->time = timeSlider_;
    items->rate = rateSlider_;
    items->playPause = playPauseButton_;
    items->reverse = reverseButton_;
    items->quantizedPlayback = quantizedPlaybackButton_;
    items->loopMode = loopModePopUpButton_;
    panelItems_.store(items);

    const std::weak_ptr<MediaPlayerAVF> weakSelf = sharedAVF();
    const auto on = [weakSelf](void (MediaPlayerAVF::*fn)()) {
        return PLUIAction([weakSelf, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (auto self = weakSelf.lock(); self && !self->deleted())
                (self.get()->*fn)();
        });
    };

    // Play/pause display flags come with the themed button.
    addItemsWithTitles(*loopModePopUpButton_, loopModeTitles());
    loopModePopUpButton_->setAction(on(&MediaPlayerAVF::loopModePopUpButtonUsed));
    loopModePopUpButton_->selectItemAtIndex(2, true);
    addItemsWithTitles(*jumpTimeUnitButton_, jumpUnitTitles());
    jumpTimeUnitButton_->selectItemAtIndex(1, false);
    timeSliderSMPTEMode_.store(true);   // rotary display stays off: the slider has none
    if (const auto slider = std::dynamic_pointer_cast<SliderUIObject>(timeSlider_))
        slider->setSMPTEMode(true);
    for (PLUIObjectProtocol* c : std::initializer_list<PLUIObjectProtocol*>{rateSlider_.get(), playPauseButton_.get(), reverseButton_.get()})
        c->setAction(on(&MediaPlayerAVF::rateSliderUsed));
    const auto act = [weakSelf](std::function<void(MediaPlayerAVF&)> fn) {
        return PLUIAction([weakSelf, fn = std::move(fn)](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (auto self = weakSelf.lock(); self && !self->deleted())
                fn(*self);
        });
    };
    timeSlider_->setDelegate(sharedAVF());
    timeSlider_->setAction(on(&MediaPlayerAVF::timeSliderUsed));
    scratchSlider_->setDelegate(sharedAVF());
    scratchSlider_->setAction(on(&MediaPlayerAVF::scratchSliderUsed));
    jumpTimeUnitButton_->setAction(on(&MediaPlayerAVF::jumpTimeUnitButtonUsed));
    jumpFwdButton_->setAction(act([](MediaPlayerAVF& p) { p.jumpButtonUsed(true); }));
    jumpBackButton_->setAction(act([](MediaPlayerAVF& p) { p.jumpButtonUsed(false); }));
    setInBtn_->setAction(act([](MediaPlayerAVF& p) { p.inOutBtnUsed(InOut::setIn); }));
    resetInBtn_->setAction(act([](MediaPlayerAVF& p) { p.inOutBtnUsed(InOut::resetIn); }));
    setOutBtn_->setAction(act([](MediaPlayerAVF& p) { p.inOutBtnUsed(InOut::setOut); }));
    resetOutBtn_->setAction(act([](MediaPlayerAVF& p) { p.inOutBtnUsed(InOut::resetOut); }));
    quantizedPlaybackButton_->setAction(on(&MediaPlayerAVF::quantizedPlaybackButtonUsed));
    clockSyncButton_->setAction(on(&MediaPlayerAVF::quantizeSyncButtonUsed));
    clockPickerButton_->setAction(on(&MediaPlayerAVF::_clockPickerUsedByHand));
    // The button images join with the themed buttons (the waveform view redraws the waveform).
    if (!buttonImagesObserver_) {
        buttonImagesObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
            kMediaPlayerAVFButtonImagesReload, nullptr, [weakSelf](const PLNotification&) {
                if (auto self = weakSelf.lock())
                    self->reloadAVFButtonImagesNotification();
            });
        reloadAVFButtonImagesNotification();
    }

    if (!timecodePrefObserver_) {
        timecodePrefObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
            MirxMovieTimecodeFollowModePrefChangedNotification, nullptr, [weakSelf](const PLNotification&) {
                if (auto self = weakSelf.lock())
                    self->timecodeFollowModePrefChanged();
            });
    }

    if (!clockPluginsObserver_) {
        clockPluginsObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
            PLClockPluginsChangedNotification, nullptr, [weakSelf](const PLNotification&) {
                if (auto self = weakSelf.lock())
                    self->clockPluginsChanged();
            });
    }
    // The sync source: "-", the clocks, then the Timecode plugins; a player nobody chose a source
    // for follows the first clock.
    if (!timeSource_) {
        timeSource_ = TimeCodeClockReceiver::create();
        timeSource_->setDelegate(std::weak_ptr<TimeCodeClockReceiverDelegate>(sharedAVF()));
    }
    _refillClockPicker();
    _syncSourceChanged();
}

void MediaPlayerAVF::_clockPickerUsedByHand()
{
    const QString title = clockPickerButton_->titleOfSelectedItem();
    {
        std::lock_guard g(syncSourceLock_);
        desiredClockName_ = clockPickerButton_->indexOfSelectedItem() > 0 ? title : QString();
        sourceWasChosen_ = true;
    }
    _clockPickerSelectionUsed();
}

void MediaPlayerAVF::reloadAVFButtonImagesNotification()
{
    if (deleted())
        return;
    using namespace MediaPlayerAVFButtonImages;
    shared().dress({{kPlayDirection, asButton(reverseButton_)},
                    {kPlayPause, asButton(playPauseButton_)},
                    {kBack, asButton(jumpBackButton_)},
                    {kFwd, asButton(jumpFwdButton_)},
                    {kResetInPoint, asButton(resetInBtn_)},
                    {kResetOutPoint, asButton(resetOutBtn_)},
                    {kSetInOutPoint, asButton(setInBtn_)},
                    {kSetInOutPoint, asButton(setOutBtn_)},
                    {kQuantize, asButton(quantizedPlaybackButton_)},
                    {kQuantizeReset, asButton(clockSyncButton_)}});
}

void MediaPlayerAVF::timecodeFollowModePrefChanged()
{
    if (deleted())
        return;
    timecodeFollowMode_.store(MovieTimecodeFollowModeEnabled() ? 1 : 0);
    _relockTimecodeFollow();
}

void MediaPlayerAVF::resetToDefault()
{
    if (deleted())
        return;
    for (PLUIObjectProtocol* c : std::initializer_list<PLUIObjectProtocol*>{
             timeSlider_.get(), jumpTimeSlider_.get(), jumpTimeUnitButton_.get(), jumpFwdButton_.get(), jumpBackButton_.get(), rateSlider_.get(),
             playPauseButton_.get(), reverseButton_.get(), loopModePopUpButton_.get()})
        c->resetToDefault();
    jumpTimeUnitButton_->selectItemAtIndex(1, false);
    setChapters({});
    clockPickerButton_->selectItemAtIndex(0, false);
    timeSlider_->setDoubleValue(0, false);
    jumpTimeSlider_->setDoubleValue(kJumpTimeDefault, true);
    {
        std::lock_guard g(syncSourceLock_);
        desiredClockName_.clear();
        sourceWasChosen_ = false;
    }
    _clockPickerSelectionUsed();   // the first clock, when there is one
    timecode_.setStartTime(0);
    rateSlider_->setValueWithRangedValue(1.0, false);
    playPauseButton_->setIntValue(layerMode() ? 0 : 1, false);
    reverseButton_->setIntValue(0, false);
    loopModePopUpButton_->selectItemAtIndex(2, false);
    for (double r : {-1.0, 0.0, 1.0})
        rateSlider_->createMarkWithRangedValue(r);
}

void MediaPlayerAVF::setLayerMode(bool on)
{
    if (deleted())
        return;
    MediaPlayer::setLayerMode(on);
    resetToDefault();
}

QString MediaPlayerAVF::quantizeSourceName() const
{
    {
        std::lock_guard g(syncSourceLock_);
        if (!desiredClockName_.isEmpty())
            return desiredClockName_;
    }
    const QString title = clockPickerButton_->titleOfSelectedItem();
    return title.isEmpty() ? QStringLiteral("-") : title;
}

QVariantMap MediaPlayerAVF::createSnapshot() const
{
    QVariantMap snap = MediaPlayer::createSnapshot();
    const auto put = [&snap](const char* key, const std::shared_ptr<PLUIObjectProtocol>& c, bool always) {
        if (always || !c->defaultState())
            snap.insert(QString::fromLatin1(key), c->createSnapshot());
    };
    put("timeSlider", timeSlider_, false);
    put("jumpTimeSlider", jumpTimeSlider_, false);
    put("jumpTimeUnitButton", jumpTimeUnitButton_, false);
    put("jumpFwdButton", jumpFwdButton_, false);
    put("jumpBackButton", jumpBackButton_, false);
    put("rateSlider", rateSlider_, false);
    put("playPauseButton", playPauseButton_, false);
    put("reverseButton", reverseButton_, false);
    put("loopMode", loopModePopUpButton_, true);
    put("scratchSlider", scratchSlider_, false);
    put("clockPickerButton", clockPickerButton_, true);
    put("clockSyncButton", clockSyncButton_, false);
    put("quantizedPlaybackButton", quantizedPlaybackButton_, false);
    put("setInBtn", setInBtn_, false);
    put("resetInBtn", resetInBtn_, false);
    put("setOutBtn", setOutBtn_, false);
    put("resetOutBtn", resetOutBtn_, false);
    snap.insert(QStringLiteral("desiredClockName"), quantizeSourceName());
    snap.insert(QStringLiteral("tcFollowModeAtSave"), qint64(timecodeFollowMode_.load()));
    return snap;
}

void MediaPlayerAVF::loadSnapshot(const QVariantMap& snapshot)
{
    const QVariant older = snapshot.value(QStringLiteral("qtSourceController"));
    const QVariantMap snap = older.typeId() == QMetaType::QVariantMap ? older.toMap() : snapshot;
    const auto entry = [&snap](const char* key) -> std::optional<QVariantMap> {
        const QVariant v = snap.value(QString::fromLatin1(key));
        if (v.typeId() != QMetaType::QVariantMap)
            return std::nullopt;   // absent, or not a snapshot: as absent
        return v.toMap();
    };
    enum Absent { unchanged, reset, resetQuiet };
    // present: load with or without output; absent: as the restore table says.
    const auto restore = [&](const char* key, const std::shared_ptr<PLUIObjectProtocol>& c, bool output, Absent absent) {
        if (const auto e = entry(key))
            c->loadSnapshot(*e, output);
        else if (absent == reset)
            c->resetToDefault(true);
        else if (absent == resetQuiet)
            c->resetToDefault(false);
    };
    restore("timeSlider", timeSlider_, false, unchanged);
    restore("jumpTimeUnitButton", jumpTimeUnitButton_, true, reset);
    restore("jumpTimeSlider", jumpTimeSlider_, true, reset);
    restore("jumpFwdButton", jumpFwdButton_, false, resetQuiet);
    restore("jumpBackButton", jumpBackButton_, false, resetQuiet);
    restore("rateSlider", rateSlider_, false, reset);
    restore("playPauseButton", playPauseButton_, true, reset);
    restore("reverseButton", reverseButton_, true, reset);
    restore("loopMode", loopModePopUpButton_, false, unchanged);
    restore("scratchSlider", scratchSlider_, false, reset);
    restore("clockSyncButton", clockSyncButton_, false, resetQuiet);
    restore("clockPickerButton", clockPickerButton_, false, unchanged);
    const QVariant desired = snap.value(QStringLiteral("desiredClockName"));
    if (desired.typeId() == QMetaType::QString) {
        {
            std::lock_guard g(syncSourceLock_);
            desiredClockName_ = desired.toString() == QStringLiteral("-") ? QString() : desired.toString();
        }
        clockPickerButton_->selectItemWithTitle(desired.toString(), false);
    }
    _clockPickerSelectionUsed();
    restore("quantizedPlaybackButton", quantizedPlaybackButton_, true, reset);
    restore("setInBtn", setInBtn_, false, resetQuiet);
    restore("resetInBtn", resetInBtn_, false, resetQuiet);
    restore("setOutBtn", setOutBtn_, false, resetQuiet);
    restore("resetOutBtn", resetOutBtn_, false, resetQuiet);
    MediaPlayer::loadSnapshot(snap);
}

void MediaPlayerAVF::setUIItemDescription(const QString& description)
{
    MediaPlayer::setUIItemDescription(description);
    if (timeSource_)
        timeSource_->setUIItemDescription(description);
    for (PLUIObjectProtocol* c : std::initializer_list<PLUIObjectProtocol*>{
             timeSlider_.get(), setInBtn_.get(), resetInBtn_.get(), setOutBtn_.get(), resetOutBtn_.get(), scratchSlider_.get(), quantizedPlaybackButton_.get(),
             clockSyncButton_.get(), jumpTimeSlider_.get(), jumpFwdButton_.get(), jumpBackButton_.get(), rateSlider_.get(), playPauseButton_.get(),
             reverseButton_.get()})
        c->setUIItemDescription(description);
    clockPickerButton_->setUIItemDescription(QStringLiteral("%1, Clock Picker").arg(description));
    jumpTimeUnitButton_->setUIItemDescription(QStringLiteral("%1, Jump Time Unit").arg(description));
    loopModePopUpButton_->setUIItemDescription(QStringLiteral("%1, Loop Mode").arg(description));
}

// ---- Readouts: the items' values, without the player's locks.

double MediaPlayerAVF::currentTime() const
{
    const auto items = panelItems();
    if (deleted() || !items || !items->time)
        return 0.0;
    return items->time->rangedValue();
}

double MediaPlayerAVF::timeRemaining() const
{
    const auto items = panelItems();
    if (deleted() || !items || !items->time)
        return 0.0;
    const auto& s = items->time;
    return s->convertValToRanged(s->maxEnv()) - s->rangedValue();
}

double MediaPlayerAVF::normalizedAdjustedCurrentTime() const
{
    const auto items = panelItems();
    if (deleted() || !items || !items->time)
        return 0.0;
    const auto& s = items->time;
    const double in = s->convertValToRanged(s->minEnv());
    const double out = s->convertValToRanged(s->maxEnv());
    if (!(out > in))
        return 0.0;   // an empty span has no position in it
    return (s->rangedValue() - in) / (out - in);
}

double MediaPlayerAVF::actualRate() const
{
    const auto items = panelItems();
    if (deleted())
        return 0.0;
    double rate = items && items->rate ? items->rate->rangedValue() : 1.0;
    if (const auto holder = playerHolder(); holder && holder->loopReverseFlag())
        rate = -rate;
    if (items && items->playPause && items->playPause->intValue() == 1)
        rate = 0.0;
    return rate * _quantizeFactor();
}
