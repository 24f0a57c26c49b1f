// The movie player's panel: its controls, their wiring, reset, snapshot, descriptions and the
// time and rate readouts the layer publishes.
#include "media/players/movie/MediaPlayerAVF.h"

#include "media/players/FilePlayer.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"

#include <QGridLayout>
#include <QWidget>

namespace {

// Builds the movie panel's controls, wires them to the player, and resets, saves, restores and
// labels them. awakeFromNib runs once: it makes a panel if no view exists, then publishes the
// controls' value objects through panelItems_, which the readouts at the end read without the
// player's locks. resetToDefault and loadSnapshot write to the controls, while createSnapshot
// reads them. Control pointers are tested for null before use outside _makePanel, so a view that
// lacks some of the controls still works.
const QStringList& loopModeTitles()
{
    // The position of a title is its meaning elsewhere: wiring and reset select index 2, "Loop",
    // by number. A new mode inserted before it would change what those calls pick.
    static const QStringList t{QStringLiteral("Cut to Black"), QStringLiteral("Hold On End"), QStringLiteral("Loop"),
                               QStringLiteral("Reversing Loop")};
    return t;
}

// The order matters here too: index 1, "Seconds", is selected by number in awakeFromNib and
// resetToDefault, and kJumpTimeDefault is chosen for that unit.
const QStringList& jumpUnitTitles()
{
    static const QStringList t{QStringLiteral("Frames"), QStringLiteral("Seconds"), QStringLiteral("Beats"),
                               QStringLiteral("Time Slider Mark")};
    return t;
}

constexpr double kMaxRate = 8.0;          // magnitude of the rate slider's range
constexpr double kJumpTimeDefault = 0.25;  // normalised: 0.75 s of the seconds unit's 0...3

// The parent owns the button through Qt, so callers keep a plain pointer. Type 1 is used for
// buttons that stay on or off, type 0 for those that act on a press. The title is read as Latin-1,
// so it must not hold UTF-8 text beyond ASCII.
PLButton* makeButton(QWidget* parent, const char* title, bool toggle)
{
    auto* b = new PLButton(parent);
    b->setTitle(QString::fromLatin1(title));
    b->setButtonType(toggle ? 1 : 0);
    return b;
}

} // namespace

// Fallback for a player without a view; awakeFromNib calls it before it collects the value
// objects, because the control pointers are set here. The controls are children of the panel, and
// the panel goes to setView at the end.
void MediaPlayerAVF::_makePanel()
{
    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);

    timeSlider_ = new PLSliderControl(panel);
    setInBtn_ = makeButton(panel, "[", false);
    resetInBtn_ = makeButton(panel, "|[", false);
    setOutBtn_ = makeButton(panel, "]", false);
    resetOutBtn_ = makeButton(panel, "]|", false);
    scratchSlider_ = new PLSliderControl(panel);
    rateSlider_ = new PLSliderControl(panel);
    // On means paused: actualRate reports 0 while this button's value is 1.
    playPauseButton_ = makeButton(panel, "Pause", true);
    reverseButton_ = makeButton(panel, "Reverse", true);
    loopModePopUpButton_ = new PLPopUpButton(panel);
    jumpTimeSlider_ = new PLSliderControl(panel);
    jumpTimeUnitButton_ = new PLPopUpButton(panel);
    jumpBackButton_ = makeButton(panel, "<<", false);
    jumpFwdButton_ = makeButton(panel, ">>", false);
    quantizedPlaybackButton_ = makeButton(panel, "Quantize", true);
    clockSyncButton_ = makeButton(panel, "Sync", false);
    clockPickerButton_ = new PLPopUpButton(panel);

    // The value object is tested before use, as for the other sliders below. The time slider
    // starts with the range 0...1.
    if (auto s = timeSlider_->myObject()) {
        s->setSliderName(QStringLiteral("Time"));
        s->setMinRange(0);
        s->setMaxRange(1);
        s->setDefaultValue(0);
        s->setDoubleValue(0, false);
    }
    if (auto s = scratchSlider_->myObject())
        s->setSliderName(QStringLiteral("Scratch"));
    if (auto s = rateSlider_->myObject()) {
        s->setSliderName(QStringLiteral("Rate"));
        s->setMinRange(-kMaxRate);
        s->setMaxRange(kMaxRate);
        // The default is stored normalised, so 1.0 is converted first. The conversion depends on
        // the range, which is why both limits are set before it.
        s->setDefaultValue(s->convertRangedToVal(1.0));
        s->setValueWithRangedValue(1.0, false);
    }
    if (auto s = jumpTimeSlider_->myObject()) {
        s->setSliderName(QStringLiteral("Seconds"));
        s->setMinRange(0);
        s->setMaxRange(3);
        s->setDefaultValue(kJumpTimeDefault);
        s->setDoubleValue(kJumpTimeDefault, false);
    }

    // The grid has eight columns. In the first row the time slider takes columns 0 to 3 and the in
    // and out buttons take 4 to 7; the later rows keep to the same columns.
    int row = 0;
    grid->addWidget(timeSlider_, row, 0, 1, 4);
    grid->addWidget(setInBtn_, row, 4);
    grid->addWidget(resetInBtn_, row, 5);
    grid->addWidget(setOutBtn_, row, 6);
    grid->addWidget(resetOutBtn_, row, 7);
    ++row;
    grid->addWidget(scratchSlider_, row, 0, 1, 4);
    grid->addWidget(rateSlider_, row, 4, 1, 4);
    ++row;
    grid->addWidget(playPauseButton_, row, 0);
    grid->addWidget(reverseButton_, row, 1);
    grid->addWidget(loopModePopUpButton_, row, 2, 1, 2);
    grid->addWidget(jumpBackButton_, row, 4);
    grid->addWidget(jumpTimeSlider_, row, 5);
    grid->addWidget(jumpTimeUnitButton_, row, 6);
    grid->addWidget(jumpFwdButton_, row, 7);
    ++row;
    grid->addWidget(quantizedPlaybackButton_, row, 0);
    grid->addWidget(clockSyncButton_, row, 1);
    grid->addWidget(clockPickerButton_, row, 2, 1, 2);

    setView(panel);
}

// A second call returns at once, because wiring again would add the pop-up titles twice. wired_ is
// set before the work starts, so a nested call during the wiring returns as well.
void MediaPlayerAVF::awakeFromNib()
{
    if (wired_ || deleted())
        return;
    wired_ = true;
    if (!view())
        _makePanel();
    // The set is filled completely before it is stored, so a readout on another thread sees either
    // no items or the finished set. A control that is missing leaves its item null, and the
    // readouts test for that.
    auto items = std::make_shared<PanelItems>();
    if (timeSlider_)
        items->time = timeSlider_->myObject();
    if (rateSlider_)
        items->rate = rateSlider_->myObject();
    if (playPauseButton_)
        items->playPause = playPauseButton_->myObject();
    if (reverseButton_)
        items->reverse = reverseButton_->myObject();
    if (quantizedPlaybackButton_)
        items->quantizedPlayback = quantizedPlaybackButton_->myObject();
    if (loopModePopUpButton_)
        items->loopMode = loopModePopUpButton_->myObject();
    panelItems_.store(items);

    // The actions and the observer below hold the player weakly: a control or the notification
    // centre can outlive it without keeping it alive, and a late call finds nothing to lock.
    const std::weak_ptr<MediaPlayerAVF> weakSelf = sharedAVF();
    // Turns a member function into a control action. The player is locked for the length of the
    // call, so it cannot go away halfway, and a player already marked deleted ignores the action.
    const auto on = [weakSelf](void (MediaPlayerAVF::*fn)()) {
        return PLUIAction([weakSelf, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (auto self = weakSelf.lock(); self && !self->deleted())
                (self.get()->*fn)();
        });
    };

    // Play/pause display flags come with the themed button.
    if (loopModePopUpButton_) {
        loopModePopUpButton_->addItemsWithTitles(loopModeTitles());
        loopModePopUpButton_->setAction(on(&MediaPlayerAVF::loopModePopUpButtonUsed));
        loopModePopUpButton_->setSelectedItemIndex(2);
    }
    if (jumpTimeUnitButton_) {
        jumpTimeUnitButton_->addItemsWithTitles(jumpUnitTitles());
        jumpTimeUnitButton_->selectItemAtIndex(1, false);
    }
    timeSliderSMPTEMode_.store(true);   // rotary display stays off: the slider has none
    // These three share one handler because the effective rate depends on them together, not on
    // the slider alone.
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{rateSlider_, playPauseButton_, reverseButton_})
        if (c)
            c->setAction(on(&MediaPlayerAVF::rateSliderUsed));
    // The scratch slider's target and action join with scratching; the waveform redraw and the
    // button images with the waveform and the themed buttons.

    if (!timecodePrefObserver_) {
        // The observer is kept in a member and made once. It is delivered on the main thread, and
        // timecodeFollowModePrefChanged does the deleted() test itself.
        timecodePrefObserver_ = NotificationCenter::defaultCenter().addMainThreadObserver(
            MirxMovieTimecodeFollowModePrefChangedNotification, nullptr, [weakSelf](const PLNotification&) {
                if (auto self = weakSelf.lock())
                    self->timecodeFollowModePrefChanged();
            });
    }

    // The sync source: without clock plugins the picker offers "-" alone (selectFirstClock).
    if (clockPickerButton_) {
        clockPickerButton_->removeAllItems();
        clockPickerButton_->addItemWithTitle(QStringLiteral("-"));
        clockPickerButton_->selectItemAtIndex(0, true);
    }
}

void MediaPlayerAVF::timecodeFollowModePrefChanged()
{
    if (deleted())
        return;
    // Stored as 1 or 0; createSnapshot writes the same number as tcFollowModeAtSave.
    timecodeFollowMode_.store(MovieTimecodeFollowModeEnabled() ? 1 : 0);
    // Timecode follow relocks here, under renderLock_, once it exists.
}

void MediaPlayerAVF::resetToDefault()
{
    if (deleted())
        return;
    // The general reset comes first, and the lines after it set the values this player wants
    // instead. Moving the loop to the end would undo them, for example the play/pause state that
    // depends on layer mode.
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{
             timeSlider_, jumpTimeSlider_, jumpTimeUnitButton_, jumpFwdButton_, jumpBackButton_, rateSlider_,
             playPauseButton_, reverseButton_, loopModePopUpButton_})
        if (c)
            c->resetToDefault();
    // The unit goes back to Seconds before the jump slider is set below, since 0.25 stands for
    // 0.75 s in that unit.
    if (jumpTimeUnitButton_)
        jumpTimeUnitButton_->selectItemAtIndex(1, false);
    // The chapter list empties here once chapters exist.
    if (clockPickerButton_)
        clockPickerButton_->selectItemAtIndex(0, false);
    if (timeSlider_)
        timeSlider_->setDoubleValue(0, false);
    if (jumpTimeSlider_)
        jumpTimeSlider_->setDoubleValue(kJumpTimeDefault, true);
    // With no wanted name, quantizeSourceName falls back to the picker's title, which was just put
    // back to its first item.
    desiredClockName_.clear();   // selectFirstClock; the timecode start returns to 0 with timecode
    if (rateSlider_)
        rateSlider_->setValueWithRangedValue(1.0, false);
    // In a layer the movie starts running (0); elsewhere it starts paused (1), so actualRate is 0
    // after a reset.
    if (playPauseButton_)
        playPauseButton_->setIntValue(layerMode() ? 0 : 1, false);
    if (reverseButton_)
        reverseButton_->setIntValue(0, false);
    if (loopModePopUpButton_)
        loopModePopUpButton_->selectItemAtIndex(2, false);
    // Marks for normal reverse, standstill and normal forward. They are given in ranged values, so
    // they stay right if kMaxRate changes.
    if (rateSlider_)
        for (double r : {-1.0, 0.0, 1.0})
            rateSlider_->createMarkWithRangedValue(r);
}

// The base class takes the mode first because resetToDefault asks layerMode() for the play/pause
// state. The call resets the controls even when the mode stays the same, so earlier settings are
// lost.
void MediaPlayerAVF::setLayerMode(bool on)
{
    if (deleted())
        return;
    MediaPlayer::setLayerMode(on);
    resetToDefault();
}

// A wanted name wins over the picker, so a source that is not in the menu at the moment is still
// reported and saved. The result is not empty: "-" stands for no source.
QString MediaPlayerAVF::quantizeSourceName() const
{
    if (!desiredClockName_.isEmpty())
        return desiredClockName_;
    const QString title = clockPickerButton_ ? clockPickerButton_->titleOfSelectedItem() : QString();
    return title.isEmpty() ? QStringLiteral("-") : title;
}

QVariantMap MediaPlayerAVF::createSnapshot() const
{
    QVariantMap snap = MediaPlayer::createSnapshot();
    // A control in its default state is left out to keep the snapshot small, unless always is set.
    // The loop mode and clock picker need it, because loadSnapshot leaves them unchanged when
    // their entry is absent and a default choice would not come back.
    const auto put = [&snap](const char* key, PLUIObjectControl* c, bool always) {
        if (c && (always || !c->defaultState()))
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
    // Written even without a source, as "-", which loadSnapshot turns back into an empty name.
    snap.insert(QStringLiteral("desiredClockName"), quantizeSourceName());
    snap.insert(QStringLiteral("tcFollowModeAtSave"), qint64(timecodeFollowMode_.load()));
    return snap;
}

void MediaPlayerAVF::loadSnapshot(const QVariantMap& snapshot)
{
    // Some snapshots hold the movie's entries one level down, under qtSourceController. If that
    // key holds a map, the inner map replaces the whole snapshot for everything below, the base
    // class included; any other type there is ignored.
    const QVariant older = snapshot.value(QStringLiteral("qtSourceController"));
    const QVariantMap snap = older.typeId() == QMetaType::QVariantMap ? older.toMap() : snapshot;
    const auto entry = [&snap](const char* key) -> std::optional<QVariantMap> {
        const QVariant v = snap.value(QString::fromLatin1(key));
        if (v.typeId() != QMetaType::QVariantMap)
            return std::nullopt;   // absent, or not a snapshot: as absent
        return v.toMap();
    };
    // What to do with a control that has no entry: leave it, reset it with output, or reset it
    // without.
    enum Absent { unchanged, reset, resetQuiet };
    // present: load with or without output; absent: as the restore table says.
    const auto restore = [&](const char* key, PLUIObjectControl* c, bool output, Absent absent) {
        if (!c)
            return;
        // A present entry wins over the absent rule. For example, rateSlider loads quietly if its
        // entry exists, but resets with output if it does not.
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
    // Read after the picker's own entry, so the name has the last word on the selection. A value
    // that is not a string changes nothing.
    const QVariant desired = snap.value(QStringLiteral("desiredClockName"));
    if (desired.typeId() == QMetaType::QString) {
        // The wanted name is kept even if the picker has no such title, so quantizeSourceName
        // still returns it and the next snapshot still saves it.
        desiredClockName_ = desired.toString() == QStringLiteral("-") ? QString() : desired.toString();
        if (clockPickerButton_)
            clockPickerButton_->selectItemWithTitle(desired.toString(), false);
    }
    // The sync source applies the picker's choice here once clocks can be followed.
    restore("quantizedPlaybackButton", quantizedPlaybackButton_, true, reset);
    restore("setInBtn", setInBtn_, false, resetQuiet);
    restore("resetInBtn", resetInBtn_, false, resetQuiet);
    restore("setOutBtn", setOutBtn_, false, resetQuiet);
    restore("resetOutBtn", resetOutBtn_, false, resetQuiet);
    // The base class gets snap, not the argument, so that its entries too come from the inner map
    // when there is one.
    MediaPlayer::loadSnapshot(snap);
}

// Buttons and sliders take the description as it is, while the pop-ups add their role: "Layer 1"
// becomes "Layer 1, Loop Mode".
void MediaPlayerAVF::setUIItemDescription(const QString& description)
{
    MediaPlayer::setUIItemDescription(description);
    for (PLUIObjectControl* c : std::initializer_list<PLUIObjectControl*>{
             timeSlider_, setInBtn_, resetInBtn_, setOutBtn_, resetOutBtn_, scratchSlider_, quantizedPlaybackButton_,
             clockSyncButton_, jumpTimeSlider_, jumpFwdButton_, jumpBackButton_, rateSlider_, playPauseButton_,
             reverseButton_})
        if (c)
            c->setUIItemDescription(description);
    if (clockPickerButton_)
        clockPickerButton_->setUIItemDescription(QStringLiteral("%1, Clock Picker").arg(description));
    if (jumpTimeUnitButton_)
        jumpTimeUnitButton_->setUIItemDescription(QStringLiteral("%1, Jump Time Unit").arg(description));
    if (loopModePopUpButton_)
        loopModePopUpButton_->setUIItemDescription(QStringLiteral("%1, Loop Mode").arg(description));
}

// ---- Readouts: the items' values, without the player's locks.

double MediaPlayerAVF::currentTime() const
{
    // The local shared pointer keeps the items alive for the whole call, even if another set is
    // published meanwhile. Before the wiring there is no set and the time reads as 0.
    const auto items = panelItems();
    if (deleted() || !items || !items->time)
        return 0.0;
    return items->time->rangedValue();
}

// Counted to the out point, not to the end of the movie, and in movie seconds without regard to
// the rate: with out at 8 s and the time at 3 s it gives 5. It is not clamped, so a time past the
// out point gives a negative number.
double MediaPlayerAVF::timeRemaining() const
{
    const auto items = panelItems();
    if (deleted() || !items || !items->time)
        return 0.0;
    const auto& s = items->time;
    return s->convertValToRanged(s->maxEnv()) - s->rangedValue();
}

// The position within the in/out span: with in 2 s, out 10 s and the time at 4 s it is (4 - 2) /
// (10 - 2) = 0.25. It is not clamped, so at 1 s it is -0.125; a caller that needs 0...1 must limit
// it.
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
    // Without a rate item the movie counts as running at normal speed.
    double rate = items && items->rate ? items->rate->rangedValue() : 1.0;
    // On the backward pass of a loop the sign flips: a slider at 2.0 reads as -2.0.
    if (const auto holder = playerHolder(); holder && holder->loopReverseFlag())
        rate = -rate;
    // Tested last, so that pause overrides both the slider and the loop direction.
    if (items && items->playPause && items->playPause->intValue() == 1)
        rate = 0.0;
    // The quantize factor joins here with clock quantizing (it needs durationInMeasures > 0).
    return rate;
}
