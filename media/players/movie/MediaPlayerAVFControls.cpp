// The movie player's transport controls: their items, their wiring, reset, snapshot,
// descriptions and the time readouts the layer publishes.
#include "media/players/movie/MediaPlayerAVFControls.h"

#include "media/players/MediaPlayerAVFButtonImages.h"
#include "media/players/movie/MediaPlayerAVF.h"
#include "media/players/movie/MovieTimeSliderWaveform.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/ScratchSliderUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <functional>

namespace {

// Null when the item is some other kind of button. The pointer does not own the button.
ButtonUIObject* asButton(const std::shared_ptr<ButtonUIObjectProtocol>& b) { return dynamic_cast<ButtonUIObject*>(b.get()); }

// The order is part of stored data: the "loop" attribute saves the index, and index 2, "Loop", is
// the default used below. New modes belong at the end.
const QStringList& loopModeTitles()
{
    static const QStringList t{QStringLiteral("Cut to Black"), QStringLiteral("Hold On End"), QStringLiteral("Loop"),
                               QStringLiteral("Reversing Loop")};
    return t;
}

// Index 1, "Seconds", is selected by wire() and resetItems(), so it has to keep its place.
const QStringList& jumpUnitTitles()
{
    static const QStringList t{QStringLiteral("Frames"), QStringLiteral("Seconds"), QStringLiteral("Beats"),
                               QStringLiteral("Time Slider Mark")};
    return t;
}

constexpr double kMaxRate = 8.0;          // magnitude of the rate slider's range
constexpr double kJumpTimeDefault = 0.25;  // normalised: 0.75 s of the seconds unit's 0...3

// Type 1 is used for buttons that keep a state, such as Pause, and type 0 for those that only
// trigger, such as the jumps.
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

// Creates the items with their starting values but without actions; those need the player and are
// added in wire().
MediaPlayerAVFControls::MediaPlayerAVFControls()
{
    timeSlider_ = SliderUIObject::create();
    // Built on the time slider, which therefore has to exist first.
    timeSliderWaveform_ = MovieTimeSliderWaveform::create(timeSlider_);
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
        // A starting range only; MediaPlayerAVFAttributes::setSelection() later sets the end to
        // the movie's duration in seconds.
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
        // The default is a normalised value, so the range must be set before the conversion. On a
        // linear scale from -8 to 8, rate 1.0 is 9/16 or 0.5625.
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

MediaPlayerAVFControls::~MediaPlayerAVFControls() = default;

// Connects the items to the player. It needs the player's shared pointer, so it can run only once
// the player is owned by one.
void MediaPlayerAVFControls::wire(const std::shared_ptr<MediaPlayerAVF>& player)
{
    auto items = std::make_shared<PanelItems>();
    items->time = timeSlider_;
    items->rate = rateSlider_;
    items->playPause = playPauseButton_;
    items->reverse = reverseButton_;
    items->quantizedPlayback = quantizedPlaybackButton_;
    items->loopMode = loopModePopUpButton_;
    // The filled set is published in one step, so a readout finds either no items or all of them.
    panelItems_.store(items);

    // The player owns these controls, so actions that held it strongly would form a cycle and keep
    // it alive.
    const std::weak_ptr<MediaPlayerAVF> weakSelf = player;
    const auto on = [weakSelf](void (MediaPlayerAVF::*fn)()) {
        return PLUIAction([weakSelf, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            // Both checks are made when the action fires: one fired after the player is gone or
            // marked as deleted does nothing.
            if (auto self = weakSelf.lock(); self && !self->deleted())
                (self.get()->*fn)();
        });
    };

    // Play/pause display flags come with the themed button.
    addItemsWithTitles(*loopModePopUpButton_, loopModeTitles());
    // Set before the selection below, which sends its value on, so the default mode can reach the
    // player. The jump unit is selected quietly instead, before it has an action.
    loopModePopUpButton_->setAction(on(&MediaPlayerAVF::loopModePopUpButtonUsed));
    loopModePopUpButton_->selectItemAtIndex(2, true);
    addItemsWithTitles(*jumpTimeUnitButton_, jumpUnitTitles());
    jumpTimeUnitButton_->selectItemAtIndex(1, false);
    timeSliderSMPTEMode_.store(true);   // rotary display stays off: the slider has none
    // SMPTE display is set on the concrete slider type; with another implementation only the
    // stored flag changes.
    if (const auto slider = std::dynamic_pointer_cast<SliderUIObject>(timeSlider_))
        slider->setSMPTEMode(true);
    // The three items share one handler, so a change of rate, pause or direction takes the same
    // path through the player.
    for (PLUIObjectProtocol* c : std::initializer_list<PLUIObjectProtocol*>{rateSlider_.get(), playPauseButton_.get(), reverseButton_.get()})
        c->setAction(on(&MediaPlayerAVF::rateSliderUsed));
    // Like `on`, for handlers that take an argument: the two jump buttons share one method, and so
    // do the four point buttons.
    const auto act = [weakSelf](std::function<void(MediaPlayerAVF&)> fn) {
        return PLUIAction([weakSelf, fn = std::move(fn)](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (auto self = weakSelf.lock(); self && !self->deleted())
                fn(*self);
        });
    };
    using InOut = MediaPlayerAVF::InOut;
    timeSlider_->setDelegate(player);
    timeSlider_->setAction(on(&MediaPlayerAVF::timeSliderUsed));
    scratchSlider_->setDelegate(player);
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
}

void MediaPlayerAVFControls::dressButtonImages()
{
    using namespace MediaPlayerAVFButtonImages;
    // The buttons for setting the in and the out point share one image.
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

void MediaPlayerAVFControls::prepareToBeDeleted()
{
    // The waveform goes before the time slider it was built on.
    timeSliderWaveform_->prepareToBeDeleted();
    for (PLUIObjectProtocol* c : std::initializer_list<PLUIObjectProtocol*>{
             timeSlider_.get(), setInBtn_.get(), resetInBtn_.get(), setOutBtn_.get(), resetOutBtn_.get(), scratchSlider_.get(), clockPickerButton_.get(),
             quantizedPlaybackButton_.get(), clockSyncButton_.get(), jumpTimeSlider_.get(), jumpTimeUnitButton_.get(), jumpFwdButton_.get(),
             jumpBackButton_.get(), rateSlider_.get(), playPauseButton_.get(), reverseButton_.get(), loopModePopUpButton_.get()})
        c->prepareToBeDeleted();
    // From here on the readouts return 0.0. One already running holds its own reference to the set
    // and can finish.
    panelItems_.store(nullptr);
}

// Covers the time, jump, rate and loop items only. The clock picker, quantize, sync, scratch and
// point buttons keep their state.
void MediaPlayerAVFControls::resetItems()
{
    for (PLUIObjectProtocol* c : std::initializer_list<PLUIObjectProtocol*>{
             timeSlider_.get(), jumpTimeSlider_.get(), jumpTimeUnitButton_.get(), jumpFwdButton_.get(), jumpBackButton_.get(), rateSlider_.get(),
             playPauseButton_.get(), reverseButton_.get(), loopModePopUpButton_.get()})
        c->resetToDefault();
    // Selected after the reset, so the unit ends on "Seconds" whatever the reset chose.
    jumpTimeUnitButton_->selectItemAtIndex(1, false);
}

// Of the three, only the jump time is set with output; the picker and the time slider change
// without telling the player.
void MediaPlayerAVFControls::resetPickerAndSliders()
{
    clockPickerButton_->selectItemAtIndex(0, false);
    timeSlider_->setDoubleValue(0, false);
    jumpTimeSlider_->setDoubleValue(kJumpTimeDefault, true);
}

void MediaPlayerAVFControls::resetTransportItems(bool layerMode)
{
    rateSlider_->setValueWithRangedValue(1.0, false);
    // 1 means paused: in layer mode the button is set to playing, otherwise to paused.
    playPauseButton_->setIntValue(layerMode ? 0 : 1, false);
    reverseButton_->setIntValue(0, false);
    loopModePopUpButton_->selectItemAtIndex(2, false);
    // Marks for normal speed backwards, standstill and normal speed forwards.
    for (double r : {-1.0, 0.0, 1.0})
        rateSlider_->createMarkWithRangedValue(r);
}

void MediaPlayerAVFControls::putSnapshots(QVariantMap& snap) const
{
    // Items in their default state are left out to keep the snapshot small, except where `always`
    // is set. Loop mode and clock picker need it: restoring leaves them unchanged when their key
    // is absent, so a default that was left out would not come back.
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
}

namespace {

// What to do when a snapshot lacks an item: keep its state, go to the default with output, or go
// to the default without it.
enum class Absent { unchanged, reset, resetQuiet };

// present: loaded with or without output; absent: as the restore table says.
void restore(const QVariantMap& snap, const char* key, const std::shared_ptr<PLUIObjectProtocol>& c, bool output, Absent absent)
{
    // A missing key gives an invalid variant, which is no map and so takes the path for absent
    // items.
    const QVariant v = snap.value(QString::fromLatin1(key));
    if (v.typeId() == QMetaType::QVariantMap)   // anything else is not a snapshot: as absent
        c->loadSnapshot(v.toMap(), output);
    else if (absent == Absent::reset)
        c->resetToDefault(true);
    else if (absent == Absent::resetQuiet)
        c->resetToDefault(false);
}

} // namespace

void MediaPlayerAVFControls::restoreTransportSnapshots(const QVariantMap& snap)
{
    // Loaded without output, so restoring does not act like a hand on the time slider; without a
    // snapshot the position stays.
    restore(snap, "timeSlider", timeSlider_, false, Absent::unchanged);
    // The unit comes before the jump time: whatever its output does to that slider, the slider's
    // own snapshot has the last word.
    restore(snap, "jumpTimeUnitButton", jumpTimeUnitButton_, true, Absent::reset);
    restore(snap, "jumpTimeSlider", jumpTimeSlider_, true, Absent::reset);
    restore(snap, "jumpFwdButton", jumpFwdButton_, false, Absent::resetQuiet);
    restore(snap, "jumpBackButton", jumpBackButton_, false, Absent::resetQuiet);
    // The stored rate is loaded without output. The two buttons after it send theirs to the same
    // handler, so by the time the last one runs, rate, pause and direction are all in place.
    restore(snap, "rateSlider", rateSlider_, false, Absent::reset);
    restore(snap, "playPauseButton", playPauseButton_, true, Absent::reset);
    restore(snap, "reverseButton", reverseButton_, true, Absent::reset);
    restore(snap, "loopMode", loopModePopUpButton_, false, Absent::unchanged);
    restore(snap, "scratchSlider", scratchSlider_, false, Absent::reset);
    restore(snap, "clockSyncButton", clockSyncButton_, false, Absent::resetQuiet);
    restore(snap, "clockPickerButton", clockPickerButton_, false, Absent::unchanged);
}

void MediaPlayerAVFControls::restoreQuantizeAndPointSnapshots(const QVariantMap& snap)
{
    // Quantizing is loaded with output so the player takes it up. The point buttons below stay
    // quiet, as output from them would count as a press and could move the in and out points.
    restore(snap, "quantizedPlaybackButton", quantizedPlaybackButton_, true, Absent::reset);
    restore(snap, "setInBtn", setInBtn_, false, Absent::resetQuiet);
    restore(snap, "resetInBtn", resetInBtn_, false, Absent::resetQuiet);
    restore(snap, "setOutBtn", setOutBtn_, false, Absent::resetQuiet);
    restore(snap, "resetOutBtn", resetOutBtn_, false, Absent::resetQuiet);
}

void MediaPlayerAVFControls::setUIItemDescription(const QString& description)
{
    for (PLUIObjectProtocol* c : std::initializer_list<PLUIObjectProtocol*>{
             timeSlider_.get(), setInBtn_.get(), resetInBtn_.get(), setOutBtn_.get(), resetOutBtn_.get(), scratchSlider_.get(), quantizedPlaybackButton_.get(),
             clockSyncButton_.get(), jumpTimeSlider_.get(), jumpFwdButton_.get(), jumpBackButton_.get(), rateSlider_.get(), playPauseButton_.get(),
             reverseButton_.get()})
        c->setUIItemDescription(description);
    // Pop-ups add their role to the shared text: "Movie" becomes "Movie, Clock Picker". The other
    // items take the text as it is.
    clockPickerButton_->setUIItemDescription(QStringLiteral("%1, Clock Picker").arg(description));
    jumpTimeUnitButton_->setUIItemDescription(QStringLiteral("%1, Jump Time Unit").arg(description));
    loopModePopUpButton_->setUIItemDescription(QStringLiteral("%1, Loop Mode").arg(description));
}

void MediaPlayerAVFControls::setTimeSliderSMPTEFPS(int fps)
{
    // The frame rate is stored even when the slider is of another type and cannot take it.
    timeSliderSMPTEFPS_.store(fps);
    if (const auto slider = std::dynamic_pointer_cast<SliderUIObject>(timeSlider_))
        slider->setSMPTEFPS(fps);
}

// ---- Readouts: the items' values, without the player's locks.

double MediaPlayerAVFControls::currentTime() const
{
    // Read once into a local pointer, which keeps the items alive if teardown clears the set
    // meanwhile. Before wire() and after teardown there is no set and the result is 0.0.
    const auto items = panelItems();
    if (!items || !items->time)
        return 0.0;
    return items->time->rangedValue();
}

double MediaPlayerAVFControls::timeRemaining() const
{
    const auto items = panelItems();
    if (!items || !items->time)
        return 0.0;
    const auto& s = items->time;
    // Counts to the out point, not to the end of the movie: with the out point at 8 s and the time
    // at 5 s it gives 3. Past the out point it turns negative.
    return s->convertValToRanged(s->maxEnv()) - s->rangedValue();
}

double MediaPlayerAVFControls::normalizedAdjustedCurrentTime() const
{
    const auto items = panelItems();
    if (!items || !items->time)
        return 0.0;
    const auto& s = items->time;
    const double in = s->convertValToRanged(s->minEnv());
    const double out = s->convertValToRanged(s->maxEnv());
    // Written as a negation so that NaN bounds end here too, before the division.
    if (!(out > in))
        return 0.0;   // an empty span has no position in it
    // With points at 2 s and 10 s, a time of 4 s gives 0.25. The result is not clamped: 1 s gives
    // -0.125, so callers must expect values outside 0...1.
    return (s->rangedValue() - in) / (out - in);
}
