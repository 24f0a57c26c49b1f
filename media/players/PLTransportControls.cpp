/*
 * Keeps a time value that the owner's tick moves and a set of UI controls steer. _generalInit
 * builds and wires the controls; button and picker actions then change the mode, the source or the
 * time, while rate, pause, reverse and loop mode are polled by advanceTime. In free mode a tick
 * adds elapsed seconds times the rate; in quantized mode it adds the difference between source
 * times that clockTimeUpdated left under timeLock_. The result is folded into the time slider's
 * in/out envelope, stored in currentTime_, shown as a slider position and announced to the
 * delegate. A change of mode has to store timeMode_ before _applyPresentation, since the duration
 * setters test it to decide which duration is shown.
 */
#include "media/players/PLTransportControls.h"

#include "libs/expression/ExprtkExpression.h"
#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "ui/items/button/ButtonImageSlots.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/controls/additions/TimeColorStrings.h"
#include "ui/controls/additions/TimecodeStrings.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QImage>
#include <QLocale>

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace {

// The tag of a mode is a single bit, so a set of modes is a sum of tags: 25 is 1 + 8 + 16, giving
// Once, Loop and Reversing Loop. The same tag sits on the menu item, where advanceTime reads it
// back.
struct LoopMode {
    qint64 tag;
    const char* title;
};
constexpr LoopMode kLoopModes[] = {{1, "Once"}, {2, "Cut to Black"}, {4, "Hold"}, {8, "Loop"}, {16, "Reversing Loop"}};

// Monotonic, so a change of the wall clock cannot make the free-running time jump. Its origin has
// no meaning; advanceTime uses differences between two readings.
double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<ButtonUIObject> makeButton(const char* title, bool toggle)
{
    auto b = ButtonUIObject::create();
    b->setTitle(QString::fromLatin1(title));
    b->setButtonType(toggle ? 1 : 0);
    return b;
}

// Rounds to float and prints 7 significant digits, so float noise stays hidden: 0.1 becomes
// 0.10000000149 as a float but shows as 0.1. The decimal separator follows the default locale.
QString singlePrecision(double v) { return QLocale().toString(double(float(v)), 'g', 7); }

const QString& kReloadTptButtonImages = PLTransportButtonImagesReloadNotification;
const QString kRedrawButtons = QStringLiteral("PLRedrawButtonsNotification");

// Built on the first call and shared by all transports. The position of a name in
// kButtonImageNames is its slot number, so reordering that array also means changing the slot
// numbers in reloadTptButtonImagesNotification.
ButtonImageSlots& buttonImageSlots()
{
    static ButtonImageSlots shared{[] {
        QStringList names;
        for (const char* n : PLTransportControls::kButtonImageNames)
            names << QLatin1String(n);
        return names;
    }()};
    return shared;
}

// The class follows theme edits from the first transport, or the first buttons dressed, on.
void classSetUp()
{
    // One registration for the whole class: with one per transport, a single theme edit would
    // clear and reload the shared images once for each of them.
    static std::once_flag once;
    std::call_once(once, [] {
        NotificationCenter::defaultCenter().addMainThreadObserver(
            kRedrawButtons, nullptr, [](const PLNotification&) { PLTransportControls::buttonRedrawNotification(); });
    });
}

} // namespace

const char* const PLTransportControls::kButtonImageNames[kButtonImageCount] = {
    "FilePlayerButton-PlayDirection", "FilePlayerButton-PlayPause", "FilePlayerButton-Back",
    "FilePlayerButton-Fwd",           "FilePlayerButton-Quantize",  "FilePlayerButton-QuantizeReset"};

// Two steps, because _generalInit calls shared_from_this, which throws until a shared_ptr owns the
// object. The constructor is private, so std::make_shared cannot be used here.
PLTransportControls::Ptr PLTransportControls::create(TimeSource now)
{
    classSetUp();
    Ptr t(new PLTransportControls(std::move(now)));
    t->_generalInit();
    return t;
}

// An empty TimeSource is replaced by the steady clock, so _now can call now_ without a test;
// calling an empty std::function would throw.
PLTransportControls::PLTransportControls(TimeSource now) : now_(now ? std::move(now) : TimeSource(steadySeconds)) {}

// Covers an owner that let go without a teardown. By then the weak pointers held by actions and
// observers have expired, so none of them can reach the object being destroyed.
PLTransportControls::~PLTransportControls()
{
    if (!deleted())
        prepareToBeDeleted();
}

double PLTransportControls::_now() const { return now_(); }

void PLTransportControls::_generalInit()
{
    loopModePUB_ = PopUpButtonUIObject::create();
    scratchSlider_ = SliderUIObject::create();
    pauseButton_ = makeButton("Pause", true);
    timeSlider_ = SliderUIObject::create();
    jumpBackButton_ = makeButton("<<", false);
    jumpFwdButton_ = makeButton(">>", false);
    jumpTimeSlider_ = SliderUIObject::create();
    quantizeButton_ = makeButton("Quantize", true);
    syncButton_ = makeButton("Reset", false);
    clockPickerPUB_ = PopUpButtonUIObject::create();
    reverseButton_ = makeButton("Reverse", true);
    rateSlider_ = SliderUIObject::create();

    timeSlider_->setSliderName(QStringLiteral("Time"));
    timeSlider_->setMinRange(0);
    timeSlider_->setMaxRange(durationInSeconds_.load());
    scratchSlider_->setSliderName(QStringLiteral("Scratch"));
    scratchSlider_->setDelegate(std::static_pointer_cast<PLSliderDelegateProtocol>(shared_from_this()));
    jumpTimeSlider_->setSliderName(QStringLiteral("Seconds"));
    jumpTimeSlider_->setMinRange(0);
    jumpTimeSlider_->setMaxRange(1);
    rateSlider_->setSliderName(QStringLiteral("Rate"));
    rateSlider_->setSliderMode(1);

    timeMode_.store(0);
    setLoopModeMask(1);
    maxRate_.store(4.0);
    // The free-running time counts from here; left at 0, the first tick would add the whole
    // reading of the time source.
    stopwatchStart_ = _now();

    timeSource_ = TimeCodeClockReceiver::create();
    timeSource_->setDelegate(std::static_pointer_cast<TimeCodeClockReceiverDelegate>(shared_from_this()));
    // Held weakly by the observers and actions: a strong reference stored in a control this object
    // owns would form a cycle and the transport would never be destroyed.
    const std::weak_ptr<PLTransportControls> weak = shared_from_this();
    const auto changed = [weak](const PLNotification&) {
        if (const auto self = weak.lock())
            self->refreshClockPicker();
    };
    clocksChangedToken_ =
        PLObserverToken(NotificationCenter::defaultCenter().addObserver(PLClockPluginsChangedNotification, nullptr, changed));
    timecodesChangedToken_ = PLObserverToken(
        NotificationCenter::defaultCenter().addObserver(PLTimecodePluginsChangedNotification, nullptr, changed));
    refreshClockPicker();
    // Quantize is still off and the mode 0 at this point, so this picks the source without
    // changing the mode. The quantizeUsed call further down applies the choice once the button has
    // its starting state.
    selectFirstClock();

    if (!movieClockPluginNames().isEmpty())
        quantizeButton_->setBoolValue(true, false);
    _wireActions();
    quantizeUsed();
    syncUsed();
    // The mask 25 leaves Once, Loop and Reversing Loop in that order, so index 1 below is Loop.
    // The menu has to be rebuilt before the index is chosen.
    setLoopModeMask(25);
    loopModePUB_->selectItemAtIndex(1, false);
    setMaxRate(8.0);
    rateSlider_->setValueWithRangedValue(1.0, false);
    buttonImagesToken_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        kReloadTptButtonImages, nullptr, [weak](const PLNotification&) {
            if (const auto self = weak.lock())
                self->reloadTptButtonImagesNotification();
        }));
    reloadTptButtonImagesNotification();
}

void PLTransportControls::loadButtonImageResources() { buttonImageSlots().load(); }

void PLTransportControls::buttonRedrawNotification()
{
    // Emptied before the post, so that transports dressing in answer to it get newly tinted images
    // and not the old ones.
    buttonImageSlots().clear();
    // The tints come from the theme copy, which must be the new one before they are made again.
    ButtonUIObject::refreshButtonColorDict();
    NotificationCenter::defaultCenter().post(kReloadTptButtonImages);
}

QVariantMap PLTransportControls::buttonImageDict(int slot) { return buttonImageSlots().dict(slot); }

void PLTransportControls::dressButtons(const std::vector<std::pair<int, ButtonUIObject*>>& buttons)
{
    classSetUp();
    buttonImageSlots().dress(buttons);
}

void PLTransportControls::reloadTptButtonImagesNotification()
{
    if (deleted())
        return;
    // The numbers are positions in kButtonImageNames, which differ from the order in which the
    // buttons are made: slot 0, PlayDirection, goes to the reverse button.
    dressButtons({{0, reverseButton_.get()},
                  {1, pauseButton_.get()},
                  {2, jumpBackButton_.get()},
                  {3, jumpFwdButton_.get()},
                  {4, quantizeButton_.get()},
                  {5, syncButton_.get()}});
}

void PLTransportControls::_wireActions()
{
    const std::weak_ptr<PLTransportControls> weak = shared_from_this();
    const auto on = [weak](void (PLTransportControls::*fn)()) {
        return PLUIAction([weak, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            if (const auto self = weak.lock(); self && !self->deleted())
                ((*self).*fn)();
        });
    };
    // These seven act when used. Loop mode, pause, reverse and rate have no action because
    // advanceTime reads them on its next tick, and the jump length is read when a jump button is
    // pressed.
    timeSlider_->setAction(on(&PLTransportControls::timeUsed));
    scratchSlider_->setAction(on(&PLTransportControls::scratchUsed));
    jumpBackButton_->setAction(on(&PLTransportControls::jumpBackUsed));
    jumpFwdButton_->setAction(on(&PLTransportControls::jumpFwdUsed));
    quantizeButton_->setAction(on(&PLTransportControls::quantizeUsed));
    syncButton_->setAction(on(&PLTransportControls::syncUsed));
    clockPickerPUB_->setAction(on(&PLTransportControls::clockPickerUsed));
}

void PLTransportControls::prepareToBeDeleted()
{
    // The exchange lets one caller through, so a second call, or the destructor after an explicit
    // teardown, does nothing. The flag goes up first, which makes the methods that test deleted()
    // return early while the parts below are taken down.
    if (deleted_.exchange(true))
        return;
    clocksChangedToken_.reset();
    timecodesChangedToken_.reset();
    buttonImagesToken_.reset();
    if (timeSource_)
        timeSource_->prepareToBeDeleted();
    // The null tests here and on timeSource_ cover an object whose _generalInit did not run to its
    // end.
    for (PLUIObjectProtocol* c : std::initializer_list<PLUIObjectProtocol*>{
             loopModePUB_.get(), scratchSlider_.get(), pauseButton_.get(), timeSlider_.get(), jumpBackButton_.get(),
             jumpFwdButton_.get(), jumpTimeSlider_.get(), quantizeButton_.get(), syncButton_.get(), clockPickerPUB_.get(),
             reverseButton_.get(), rateSlider_.get()})
        if (c)
            c->prepareToBeDeleted();
}

// ---------------------------------------------------------------- accessors

void PLTransportControls::setDelegate(const std::shared_ptr<TransportControlsDelegate>& delegate)
{
    std::lock_guard g(delegateLock_);
    delegate_ = delegate;
}

std::shared_ptr<TransportControlsDelegate> PLTransportControls::delegate() const
{
    // After teardown the owner hears nothing more, even if it is still alive. The strong pointer
    // returned keeps the delegate alive during the caller's call, which is made after the lock is
    // released.
    if (deleted())
        return nullptr;
    std::lock_guard g(delegateLock_);
    return delegate_.lock();
}

QString PLTransportControls::durationText() const
{
    std::lock_guard g(fieldsLock_);
    return durationText_;
}

QString PLTransportControls::durationUnitsText() const
{
    std::lock_guard g(fieldsLock_);
    return durationUnitsText_;
}

void PLTransportControls::_setFields(const QString& duration, const QString& units)
{
    {
        std::lock_guard g(fieldsLock_);
        // A null string means "leave this one as it is", which lets callers change the text or the
        // units alone. An empty but non-null string does replace the old one.
        if (!duration.isNull())
            durationText_ = duration;
        if (!units.isNull())
            durationUnitsText_ = units;
    }
    // Posted after the inner block has released fieldsLock_: an observer that calls durationText()
    // from the same thread would otherwise block on a mutex that is not recursive.
    NotificationCenter::defaultCenter().post(PLTransportControlsFieldsChangedNotification, this);
}

double PLTransportControls::duration() const { return timeSlider_->maxRange(); }
double PLTransportControls::normalizedTime() const { return timeSlider_->doubleValue(); }
double PLTransportControls::actualRate() const { return rateSlider_->rangedValue(); }

qint64 PLTransportControls::sourceTimeMode() const
{
    // A source whose nodes are missing is followed by nothing.
    if (clockPickerPUB_->indexOfSelectedItem() <= 0 || timeSource_->timeAddress().isEmpty())
        return 0;
    return timeSource_->timeMode();
}

qint64 PLTransportControls::clockTimeMode() const
{
    return sourceTimeMode() == TimeCodeClockReceiver::TimeModeClock ? 1 : 0;
}

// Stores the time and moves the slider to it, unlike advanceToTime, which moves the slider alone.
// The slider's value is a position, so the time is converted through its range first.
void PLTransportControls::setCurrentTime(double time)
{
    currentTime_.store(time);
    timeSlider_->setDoubleValue(timeSlider_->convertRangedToVal(time), false, true);
}

void PLTransportControls::setLoopModeMask(qint64 mask)
{
    loopModeMask_.store(mask);
    // Without a pop-up yet, the mask alone is kept. Otherwise the menu is rebuilt in the order of
    // kLoopModes, so an item's index depends on the mask while its tag does not.
    if (!loopModePUB_)
        return;
    auto menu = PLMenuRep::create(QStringLiteral("QWER"));
    for (const LoopMode& m : kLoopModes) {
        if (!(mask & m.tag))
            continue;
        if (const auto item = menu->addItemWithTitle(QString::fromLatin1(m.title)))
            item->setTag(m.tag);
    }
    loopModePUB_->updateButtonMenuRepWithContentsOfMenuRep(menu);
}

void PLTransportControls::setMaxRate(double rate)
{
    if (deleted() || !std::isfinite(rate))
        return;
    // The sign is dropped because the slider's range is symmetric around 0: -4 and 4 both give
    // -4...4.
    maxRate_.store(std::abs(rate));
    if (!rateSlider_)
        return;
    const double r = maxRate_.load();
    // Read before the range changes and put back at the end, so a rate of 1 is still 1 after the
    // maximum goes from 4 to 8 and does not scale with the range.
    const double ranged = rateSlider_->rangedValue();
    rateSlider_->deleteAllMarks();
    rateSlider_->setMinRange(-r);
    rateSlider_->setMaxRange(r);
    rateSlider_->createMarkWithRangedValue(0);
    // Marks come in pairs up to the maximum: 8 gives 0, ±1, ±2, ±4 and ±8, while 3 stops after ±2.
    for (double m : {1.0, 2.0, 4.0, 8.0}) {
        if (r < m)
            break;
        rateSlider_->createMarkWithRangedValue(m);
        rateSlider_->createMarkWithRangedValue(-m);
    }
    rateSlider_->setValueWithRangedValue(ranged, false);
}

QString PLTransportControls::_secondsText(double seconds) const
{
    return SMPTEMode() ? smpteStringForTimeInSeconds(seconds, SMPTEFPS()) : singlePrecision(seconds);
}

void PLTransportControls::setSMPTEMode(bool on)
{
    if (deleted())
        return;
    SMPTEMode_.store(on);
    timeSlider_->setSMPTEMode(on);
}

void PLTransportControls::setSMPTEFPS(double fps)
{
    if (deleted() || !std::isfinite(fps))
        return;
    SMPTEFPS_.store(fps);
    // The slider counts 30 for a rate it cannot use, as the field does.
    timeSlider_->setSMPTEFPS(fps > 0 ? fps : 30.0);
    // The text holds a formatted timecode, so a new frame rate means formatting the same seconds
    // again. The null units string leaves the label alone.
    if (SMPTEMode())
        _setFields(_secondsText(durationInSeconds()), QString());
}

// The value is stored in any mode, but the slider's range and the field follow it only where
// seconds are in use. Elsewhere it waits until _applyPresentation passes it through here again.
// Infinite and NaN values are refused and the old duration stays.
void PLTransportControls::setDurationInSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    durationInSeconds_.store(seconds);
    // Seconds are the slider's range free-running and while following a timecode.
    if (timeMode() == 0 || (timeMode() == 1 && sourceTimeMode() == TimeCodeClockReceiver::TimeModeTimecode)) {
        timeSlider_->setMaxRange(seconds);
        _setFields(_secondsText(seconds), QString());
    }
}

// The counterpart of setDurationInSeconds for quantized time that is not a timecode. The two
// conditions exclude each other, so calling both setters in a row lets at most one of them set the
// slider's range.
void PLTransportControls::setDurationInMeasures(double measures)
{
    if (!std::isfinite(measures))
        return;
    durationInMeasures_.store(measures);
    if (timeMode() == 1 && sourceTimeMode() != TimeCodeClockReceiver::TimeModeTimecode) {
        timeSlider_->setMaxRange(measures);
        _setFields(singlePrecision(measures), QString());
    }
}

// ---------------------------------------------------------------- modes

void PLTransportControls::_applyPresentation(qint64 kind)
{
    const bool timecode = kind == TimeCodeClockReceiver::TimeModeTimecode;
    // SMPTE mode and frame rate come before the duration, because the duration setters format
    // their text with both.
    setSMPTEMode(timecode);
    if (timecode && sourceFPS_.load() > 0)
        setSMPTEFPS(sourceFPS_.load());
    if (kind == TimeCodeClockReceiver::TimeModeClock) {
        setDurationInMeasures(durationInMeasures());
        _setFields(QString(), QStringLiteral("M:"));
        jumpTimeSlider_->setSliderName(QStringLiteral("Measures"));
        syncButton_->setTitle(QStringLiteral("Sync"));
    } else {
        setDurationInSeconds(durationInSeconds());
        _setFields(QString(), QStringLiteral("S:"));
        jumpTimeSlider_->setSliderName(QStringLiteral("Seconds"));
        syncButton_->setTitle(timecode ? QStringLiteral("Sync") : QStringLiteral("Reset"));
        std::lock_guard g(timeLock_);
        // Restarts the free-running count. The stopwatch does not follow quantized ticks, so after
        // 30 s spent following a clock at rate 1, the first free tick would otherwise jump ahead
        // by 30 s.
        stopwatchStart_ = _now();
    }
}

void PLTransportControls::setTimeMode(qint64 mode)
{
    if (deleted())
        return;
    // Stored before _applyPresentation, whose setters test it. Modes other than 0 and 1 stop here:
    // buttons, ranges and texts stay as they were and the delegate is not told.
    timeMode_.store(mode);
    if (mode == 1) {
        quantizeButton_->setBoolValue(true, false);
        _applyPresentation(sourceTimeMode());
    } else if (mode == 0) {
        quantizeButton_->setBoolValue(false, false);
        _applyPresentation(0);
    }
    if (const auto d = delegate(); d && (mode == 0 || mode == 1))
        d->transCtrlQuantChanged();
}

void PLTransportControls::quantizeUsed()
{
    if (deleted())
        return;
    // Being quantized takes both the button and a source; with the button on but nothing picked,
    // the time runs free. Unlike setTimeMode, this takes the button as given, does not tell the
    // delegate, and leaves mode 2 whenever it runs.
    if (const qint64 source = sourceTimeMode(); quantizeButton_->intValue() == 1 && source != 0) {
        timeMode_.store(1);
        _applyPresentation(source);
    } else {
        timeMode_.store(0);
        _applyPresentation(0);
    }
}

void PLTransportControls::syncUsed()
{
    if (deleted())
        return;
    if (timeMode() == 0) {
        setCurrentTime(0);
    } else if (timeMode() == 1) {
        const double range = duration();
        double next;
        {
            std::lock_guard g(timeLock_);
            next = nextClockTime_;
        }
        // Places the time where the source stands within the duration. With a range of 4 and a
        // source time of 10, 10 / 4 is 2.5, the fraction 0.5 remains and the time becomes 2. A
        // source time of -1, meaning none has arrived, leaves the time alone.
        if (range > 0 && next >= 0) {
            float whole = 0;
            const float frac = std::modf(float(next / range), &whole);
            setCurrentTime(range * double(frac));
        }
    }
}

// ---------------------------------------------------------------- the clock picker

void PLTransportControls::refreshClockPicker()
{
    if (deleted())
        return;
    // The choice is kept by title, since positions can shift when clocks come and go. The entry at
    // index 0 is not kept, as it means no source.
    const QString kept = clockPickerPUB_->indexOfSelectedItem() > 0 ? clockPickerPUB_->titleOfSelectedItem() : QString();
    timeSource_->reloadMenu();
    clockPickerPUB_->updateButtonMenuRepWithContentsOfMenuRep(timeSource_->menuRep());
    // A source that is still listed is just selected again. clockPickerUsed is left out here,
    // because it would re-sync a quantized transport each time some other clock appeared.
    if (!kept.isEmpty() && clockPickerPUB_->indexOfItemWithTitle(kept) > 0) {
        clockPickerPUB_->selectItemWithTitle(kept, false);
    } else if (!kept.isEmpty()) {
        // The followed source is gone (or renamed): follow nothing until one is picked.
        clockPickerPUB_->selectItemAtIndex(0, false);
        clockPickerUsed();
    }
}

void PLTransportControls::selectFirstClock()
{
    if (deleted())
        return;
    const QStringList names = movieClockPluginNames();
    if (names.isEmpty())
        clockPickerPUB_->selectItemAtIndex(0, false);
    else
        clockPickerPUB_->selectItemWithTitle(names.first(), false);
    clockPickerUsed();
}

void PLTransportControls::clockPickerUsed()
{
    if (deleted())
        return;
    const auto item = clockPickerPUB_->selectedItem();
    // With no item, or a title the receiver does not know, the receiver is told to follow nothing,
    // so it does not stay on the previous source.
    if (!item || !timeSource_->selectItemWithTitle(item->title(), true))
        timeSource_->selectItemWithTitle(QString::fromLatin1(TimeCodeClockReceiver::kNoSourceTitle), true);
    // A change of source re-applies the quantized mode and re-syncs.
    if (timeMode() == 1 || quantizeButton_->intValue() == 1) {
        // The order matters: quantizeUsed settles the mode that syncUsed then acts on. If a
        // quantized transport loses its source, the first call sets mode 0 and the second puts the
        // time back to 0.
        quantizeUsed();
        syncUsed();
    }
}

void PLTransportControls::timeCodeClockReceiverTimeUpdated(TimeCodeClockReceiver* receiver, double value)
{
    if (deleted() || receiver != timeSource_.get())
        return;
    clockTimeUpdated(value);
}

void PLTransportControls::timeCodeClockReceiverFpsUpdated(TimeCodeClockReceiver* receiver, double fps)
{
    if (deleted() || receiver != timeSource_.get() || !std::isfinite(fps) || !(fps > 0))
        return;
    // Kept for the timecode presentation, which may come after the rate (the choice sends it first).
    sourceFPS_.store(fps);
    // In other modes the rate is just kept, and _applyPresentation picks it up when a timecode is
    // shown.
    if (timeMode() == 1)
        setSMPTEFPS(fps);
}

void PLTransportControls::clockTimeUpdated(double time)
{
    if (deleted() || !std::isfinite(time) || timeMode() != 1)
        return;
    std::lock_guard g(timeLock_);
    // -1 marks that no source time has been taken yet. The first one becomes both the current time
    // and the baseline, so the next tick adds nothing for it.
    if (lastClockTime_ == -1.0) {
        currentTime_.store(time);
        lastClockTime_ = time;
    }
    // Only the newest value counts. If the last tick ended at 4.0 and 4.1 and 4.25 arrive before
    // the next one, that tick adds 0.25 times the rate.
    nextClockTime_ = time;
}

// ---------------------------------------------------------------- the tick

void PLTransportControls::advanceTime()
{
    if (deleted())
        return;
    // Read once, so a switch on the main thread cannot change the mode halfway through a tick.
    // Mode 2 is moved by advanceToTime, so a tick leaves its time alone and does not call the
    // delegate.
    const qint64 mode = timeMode();
    if (mode != 0 && mode != 1)
        return;

    const bool reversed = reverseButton_->boolValue();
    double rate = rateSlider_->rangedValue();
    if (reversed)
        rate = -rate;
    const bool paused = pauseButton_->boolValue();
    const double in = timeSlider_->rangedMinEnv();
    const double out = timeSlider_->rangedMaxEnv();
    // Loops when nothing is selected; a negative tag is taken as Once.
    qint64 tag = 8;
    if (const auto item = loopModePUB_->selectedItem())
        tag = item->tag() < 0 ? 1 : item->tag();

    double t = currentTime();
    {
        std::lock_guard g(timeLock_);
        if (paused) {
            // Moving the start along keeps a pause out of the free-running time: on release,
            // counting begins at the last paused tick.
            stopwatchStart_ = _now();
        } else if (mode == 0) {
            const double now = _now();
            // At rate 2, a tick 0.02 s after the previous one adds 0.04; a negative rate, or
            // reverse with a positive one, takes time away.
            t += rate * (now - stopwatchStart_);
            stopwatchStart_ = now;
        } else {
            if (nextClockTime_ != -1.0)
                t += rate * (nextClockTime_ - lastClockTime_);
            lastClockTime_ = nextClockTime_;
        }
    }

    // Keeps both possible divisors of the slider position above 0. Written as a negated test so
    // that NaN would be caught too.
    if (!(durationInSeconds() > 0))
        durationInSeconds_.store(0.001);
    if (!(durationInMeasures() > 0))
        durationInMeasures_.store(0.001);

    // A span of 0 would divide by it: the time then stays on the in point.
    const double span = out - in;
    // These three tags are treated alike here: the time stops at the edge it passed.
    const bool clamps = tag == 1 || tag == 2 || tag == 4;
    if (t < in) {
        const double m = in - t;
        // k is the overshoot in whole spans, so a long tick still lands inside the envelope. With
        // in 2, out 10 and t 1, m is 1 and k is 0: Loop goes to 9, while Reversing Loop goes to 3
        // and flips the reverse button, so the next tick runs the other way.
        const double k = span > 0 ? std::floor(m / span) * span : 0;
        if (clamps || !(span > 0)) {
            t = in;
        } else if (tag == 8) {
            t = out - m + k;
        } else if (tag == 16) {
            t = in + m - k;
            reverseButton_->setBoolValue(!reversed, false);
        }
    }
    if (t > out) {
        const double m = t - out;
        // The mirror case: with in 2, out 10 and t 27, m is 17 and k is 16, so Loop gives 3 and
        // Reversing Loop gives 9.
        const double k = span > 0 ? std::floor(m / span) * span : 0;
        if (clamps || !(span > 0)) {
            t = out;
        } else if (tag == 8) {
            t = in + m - k;
        } else if (tag == 16) {
            t = out - m + k;
            reverseButton_->setBoolValue(!reversed, false);
        }
    }

    currentTime_.store(t);
    // The slider takes a position, so the time is divided by the duration in its own unit:
    // following a clock with 2 measures, a time of 0.5 gives 0.25.
    const double divisor = (clockTimeMode() == 1 && mode != 0) ? durationInMeasures() : durationInSeconds();
    timeSlider_->setDoubleValue(t / divisor, false, true);
    if (const auto d = delegate())
        d->transCtrlTimeChanged();
}

void PLTransportControls::advanceToTime(double time)
{
    if (deleted() || timeMode() != 2)
        return;
    // currentTime_ is not written, so the time held before mode 2 is still there when the mode
    // changes back.
    timeSlider_->setValueWithRangedValue(time, false);
    if (const auto d = delegate())
        d->transCtrlTimeChanged();
}

// ---------------------------------------------------------------- actions

void PLTransportControls::timeUsed() { currentTime_.store(timeSlider_->rangedValue()); }

void PLTransportControls::scratchUsed()
{
    if (!scratching_.load())
        return;
    // The slider's travel since the latch is added to the time held then, one unit of slider value
    // being one unit of time. Latched at time 3 with the slider at 0.2, a value of 0.7 gives 3.5.
    timeSlider_->setValueWithRangedValue(scratchSlider_->doubleValue() - scratchValInitialScratch_ + scratchValInitialTime_, false);
    timeUsed();
}

void PLTransportControls::jumpBackUsed()
{
    // Wraps over the whole duration, not the in/out envelope: from 0.25 a jump of 0.75 in a
    // duration of 10 gives -0.5, which becomes 9.5. timeUsed then copies the slider's time to
    // currentTime_.
    double t = currentTime() - jumpTimeSlider_->rangedValue();
    if (t < 0)
        t += duration();
    timeSlider_->setValueWithRangedValue(t, false);
    timeUsed();
}

void PLTransportControls::jumpFwdUsed()
{
    // From 9.5 a jump of 0.75 in a duration of 10 gives 10.25, which becomes 0.25. Landing exactly
    // on the duration does not wrap.
    double t = currentTime() + jumpTimeSlider_->rangedValue();
    if (t > duration())
        t -= duration();
    timeSlider_->setValueWithRangedValue(t, false);
    timeUsed();
}

void PLTransportControls::measuresDurationUsed(const QString& text)
{
    if (deleted())
        return;
    // The field shows timecode in SMPTE mode, so it reads timecode then too.
    std::optional<double> v;
    if (double seconds = 0; SMPTEMode() && !text.trimmed().isEmpty()) {
        if (SecondsFromTimecodeString(text, false, &seconds, SMPTEFPS()) && std::isfinite(seconds))
            v = seconds;
    } else {
        v = ExprtkExpression::numberFromText(text);
    }
    if (!v) {
        PLLog("\t\terr: %s, cant parse string %s, bailing", "-[PLTransportControls measuresDurationUsed:]", qPrintable(text));
        const bool measures = timeMode() == 1 && !SMPTEMode();
        // Writing the old duration again posts the change notification, so a field still showing
        // the rejected text can go back to it.
        _setFields(measures ? singlePrecision(durationInMeasures()) : _secondsText(durationInSeconds()), QString());
        return;
    }
    // The typed number becomes both durations, whatever the unit on show; the setters' own mode
    // tests decide which one reaches the slider and the field.
    const double value = double(float(*v));
    setDurationInMeasures(value);
    setDurationInSeconds(value);
}

void PLTransportControls::sliderReceiverEnableDidChange(SliderUIObjectProtocol* slider, PLNodeReceiver*)
{
    if (deleted() || slider != scratchSlider_.get())
        return;
    const bool on = scratchSlider_->hasEnabledReceiver();
    // Acts on a change of state only. A repeated "on" would otherwise save the pause that
    // scratching itself had set, and the transport would stay paused afterwards.
    if (on == scratching_.exchange(on))
        return;
    if (on) {
        // The user's pause state and both starting values are taken before the pause is forced,
        // for scratchUsed to measure from and for the release to restore.
        pausedOnScratch_ = pauseButton_->boolValue();
        scratchValInitialTime_ = timeSlider_->rangedValue();
        scratchValInitialScratch_ = scratchSlider_->doubleValue();
        pauseButton_->setBoolValue(true, false);
    } else {
        pauseButton_->setBoolValue(pausedOnScratch_, false);
    }
}

// ---------------------------------------------------------------- snapshots

QVariantMap PLTransportControls::createLocalPresetSnapshot() const
{
    if (deleted())
        return {};
    return {{QStringLiteral("durationInSeconds"), double(float(durationInSeconds()))},
            {QStringLiteral("durationInMeasures"), double(float(durationInMeasures()))}};
}

void PLTransportControls::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    bool ok = false;
    // A missing or non-numeric entry clears ok, and that duration keeps its current value. The
    // closing quantizeUsed then applies the range and texts for the mode in force.
    if (const double s = snapshot.value(QStringLiteral("durationInSeconds")).toDouble(&ok); ok)
        setDurationInSeconds(s);
    if (const double m = snapshot.value(QStringLiteral("durationInMeasures")).toDouble(&ok); ok)
        setDurationInMeasures(m);
    quantizeUsed();
}

QVariantMap PLTransportControls::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap s = createLocalPresetSnapshot();
    const auto put = [&s](const char* key, const PLUIObject* item) {
        if (!item)
            return;
        const QVariantMap snap = item->createSnapshot();
        // Empty snapshots are left out, so a missing key means there was nothing to store.
        if (!snap.isEmpty())
            s.insert(QString::fromLatin1(key), snap);
    };
    put("loopModePUB", loopModePUB_.get());
    put("scratchSlider", scratchSlider_.get());
    put("pauseButton", pauseButton_.get());
    put("timeSlider", timeSlider_.get());
    put("rateSlider", rateSlider_.get());
    put("reverseButton", reverseButton_.get());
    put("jumpBackButton", jumpBackButton_.get());
    put("jumpFwdButton", jumpFwdButton_.get());
    put("jumpTimeSlider", jumpTimeSlider_.get());
    put("quantizeButton", quantizeButton_.get());
    put("syncButton", syncButton_.get());
    put("clockPickerPUB", clockPickerPUB_.get());
    // The source is stored by title as well, because loadSnapshot picks it by name and the menu
    // may be in another order by then.
    if (clockPickerPUB_->indexOfSelectedItem() >= 0)
        s.insert(QStringLiteral("desiredClockReceiverName"), clockPickerPUB_->titleOfSelectedItem());
    return s;
}

void PLTransportControls::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // Durations go first, so the slider's range is set before its stored state is loaded.
    loadLocalPresetSnapshot(snapshot);
    const auto load = [&snapshot](const char* key, PLUIObject* item) {
        const QVariant v = snapshot.value(QString::fromLatin1(key));
        if (item && v.typeId() == QMetaType::QVariantMap)
            item->loadSnapshot(v.toMap(), false);
    };
    load("loopModePUB", loopModePUB_.get());
    load("rateSlider", rateSlider_.get());
    load("scratchSlider", scratchSlider_.get());
    load("reverseButton", reverseButton_.get());
    load("pauseButton", pauseButton_.get());
    load("timeSlider", timeSlider_.get());
    const QVariant desired = snapshot.value(QStringLiteral("desiredClockReceiverName"));
    // The picker's own stored state is not loaded; the choice goes by title through
    // clockPickerUsed, which makes the receiver follow it. Older settings without the title keep
    // the current source.
    if (desired.typeId() == QMetaType::QString) {
        clockPickerPUB_->selectItemWithTitle(desired.toString(), false);
        clockPickerUsed();
    }
    load("jumpBackButton", jumpBackButton_.get());
    load("jumpFwdButton", jumpFwdButton_.get());
    load("jumpTimeSlider", jumpTimeSlider_.get());
    load("syncButton", syncButton_.get());
    load("quantizeButton", quantizeButton_.get());
    // Run after both the source and the quantize button are in place, as it needs the two to
    // settle the mode. The time is read from the slider last, because this call can change the
    // slider's range.
    quantizeUsed();
    currentTime_.store(timeSlider_->rangedValue());
}

void PLTransportControls::setUIItemDescription(const QString& d)
{
    // The two pop-ups get a suffix of their own, while the other controls and the time source
    // share the plain description.
    loopModePUB_->setUIItemDescription(QStringLiteral("%1 -> Loop Mode").arg(d));
    clockPickerPUB_->setUIItemDescription(QStringLiteral("%1 -> Clock Picker").arg(d));
    for (PLUIObjectProtocol* c : std::initializer_list<PLUIObjectProtocol*>{
             scratchSlider_.get(), pauseButton_.get(), timeSlider_.get(), jumpBackButton_.get(), jumpFwdButton_.get(),
             jumpTimeSlider_.get(), quantizeButton_.get(), syncButton_.get(), reverseButton_.get(), rateSlider_.get()})
        c->setUIItemDescription(d);
    timeSource_->setUIItemDescription(d);
}
