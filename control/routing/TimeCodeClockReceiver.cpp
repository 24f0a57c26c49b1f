/*
 * Offers clock and timecode plugins in a menu and follows the chosen one through two node
 * receivers, one for time and one for tempo or frame rate. A selection stores title, mode and
 * source under lock_, then popUpButtonUsed points both receivers at the plugin's addresses and
 * tells the delegate. Incoming values reach receivedOSCMessage, which sorts them by receiver and
 * mode. Plugin notifications rebuild the menu and may select the desired name again. The delegate
 * is called with lock_ released, through a strong reference taken under it.
 */
#include "control/routing/TimeCodeClockReceiver.h"

#include "control/routing/PLNodeReceiver.h"
#include "control/routing/TimeSourceSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <cmath>

namespace {
const QString kNoSrc = QStringLiteral("/<No Src Chosen>");
const QString kTimecodeNode = QStringLiteral("Timecode");
const QString kSinceLastRefNode = QStringLiteral("Time since last ref");

// Separators and disabled section headers sit in the same menu as the real choices; this keeps
// them from being selected by index or title.
bool isChoosable(const std::shared_ptr<PLMenuItemRep>& item)
{
    return item && !item->isSeparatorItem() && item->enabled();
}
} // namespace

TimeCodeClockReceiver::Ptr TimeCodeClockReceiver::create()
{
    // Two steps, because generalInit calls shared_from_this(), which works only once a shared_ptr
    // owns the object.
    auto r = std::make_shared<TimeCodeClockReceiver>(Key{});
    r->generalInit();
    return r;
}

TimeCodeClockReceiver::TimeCodeClockReceiver(Key) : menu_(PLMenuRep::create(QStringLiteral("TimeCode")))
{
    menu_->setAutoenablesItems(false);
}

TimeCodeClockReceiver::~TimeCodeClockReceiver()
{
    if (!deleted())
        prepareToBeDeleted();
}

void TimeCodeClockReceiver::generalInit()
{
    const auto self = std::static_pointer_cast<PLNodeReceiverDelegateProtocol>(shared_from_this());
    bpmReceiver_ = PLNodeReceiver::createWithSrc(kNoSrc, false);
    timeReceiver_ = PLNodeReceiver::createWithSrc(kNoSrc, false);
    for (const auto& r : {bpmReceiver_, timeReceiver_}) {
        if (!r)
            continue;
        r->setDelegate(self);
        r->setEchoAllowed(false);
    }
    // The observers hold a weak pointer, so registering does not keep this object alive, and a
    // notification after its last owner is gone does nothing.
    std::weak_ptr<TimeCodeClockReceiver> weak = weak_from_this();
    const auto changed = [weak](const PLNotification&) {
        if (const auto self = weak.lock())
            self->pluginsChanged();
    };
    clocksChangedToken_ =
        PLObserverToken(NotificationCenter::defaultCenter().addObserver(PLClockPluginsChangedNotification, nullptr, changed));
    timecodesChangedToken_ = PLObserverToken(
        NotificationCenter::defaultCenter().addObserver(PLTimecodePluginsChangedNotification, nullptr, changed));
    reloadMenu();
}

void TimeCodeClockReceiver::pluginsChanged()
{
    if (deleted())
        return;
    // Reloading can select the desired name and so call the delegate, which is why deleted() is
    // checked again before the call below.
    reloadMenu();
    std::shared_ptr<TimeCodeClockReceiverDelegate> d;
    {
        std::lock_guard g(lock_);
        d = delegate_.lock();
    }
    if (d && !deleted())
        d->timeCodeClockReceiverChanged(this);
}

void TimeCodeClockReceiver::prepareToBeDeleted()
{
    // Set first, so that notifications and messages arriving during the teardown stop at their
    // deleted() checks.
    deleted_.store(true);
    clocksChangedToken_.reset();
    timecodesChangedToken_.reset();
    for (const auto& r : {bpmReceiver_, timeReceiver_})
        if (r)
            r->prepareToBeDeleted();
    std::lock_guard g(lock_);
    delegate_.reset();
}

void TimeCodeClockReceiver::setDelegate(const std::weak_ptr<TimeCodeClockReceiverDelegate>& delegate)
{
    std::lock_guard g(lock_);
    delegate_ = delegate;
}

void TimeCodeClockReceiver::setUIItemDescription(const QString& description)
{
    if (bpmReceiver_)
        bpmReceiver_->setReceiverDescription(QStringLiteral("%1 -> Receiver for timecode metadata").arg(description));
    if (timeReceiver_)
        timeReceiver_->setReceiverDescription(QStringLiteral("%1 -> Receiver for timecode").arg(description));
}

QStringList TimeCodeClockReceiver::menuTitles() const
{
    QStringList titles;
    for (qint64 i = 0; i < menu_->numberOfItems(); ++i)
        if (const auto item = menu_->itemAtIndex(i); item && !item->isSeparatorItem())
            titles.append(item->title());
    return titles;
}

QString TimeCodeClockReceiver::titleForTimecodePluginName(const QString& name, std::int64_t source)
{
    // A null name stays null instead of becoming a bare prefix.
    if (name.isNull())
        return {};
    return source == TimecodeSourceSinceLastRef ? QString::fromLatin1(kRefPrefix) + name : name;
}

QString TimeCodeClockReceiver::pluginNameForTitle(const QString& title, std::int64_t* outSource)
{
    const QString prefix = QString::fromLatin1(kRefPrefix);
    // A title that is only the prefix has no name after it and counts as a plain timecode title.
    const bool ref = title.size() > prefix.size() && title.startsWith(prefix);
    if (outSource)
        *outSource = ref ? TimecodeSourceSinceLastRef : TimecodeSourceTimecode;
    return ref ? title.mid(prefix.size()) : title;
}

void TimeCodeClockReceiver::reloadMenu()
{
    if (deleted())
        return;
    // Item positions do not survive a reload; the selection does, as it is kept by title.
    menu_->removeAllItems();
    if (const auto none = menu_->addItemWithTitle(QString::fromLatin1(kNoSourceTitle)))
        none->setTag(TimeModeNone);
    const auto header = [this](const QString& title) {
        menu_->addSeparatorItem();
        if (const auto item = menu_->addItemWithTitle(title))
            item->setEnabled(false);
    };
    const auto add = [this](const QString& title, std::int64_t tag) {
        if (const auto item = menu_->addItemWithTitle(title))
            item->setTag(tag);
    };
    header(QStringLiteral("Clock Plugins"));
    for (const QString& name : movieClockPluginNames())
        add(name, TimeModeClock);
    // Read once for both timecode sections, so they list the same names.
    const QStringList timecodes = timecodePluginNames();
    header(QStringLiteral("Timecode Plugins"));
    for (const QString& name : timecodes)
        add(titleForTimecodePluginName(name, TimecodeSourceTimecode), TimeModeTimecode);
    header(QStringLiteral("Time Since Last Reference"));
    for (const QString& name : timecodes)
        add(titleForTimecodePluginName(name, TimecodeSourceSinceLastRef), TimeModeTimecode);
    // Copied out so that lock_ is free when the selection below takes it. The desired name is
    // matched against menu titles, so a choice from the last section must carry the prefix.
    QString desired, selected;
    {
        std::lock_guard g(lock_);
        desired = desiredName_;
        selected = selectedTitle_;
    }
    // A source that went away leaves its choice in place until the list has it again.
    if (!desired.isEmpty() && desired != selected)
        selectItemWithTitle(desired, true);
}

bool TimeCodeClockReceiver::selectItemWithTitle(const QString& title, bool output)
{
    // The first choosable match wins: a clock and a timecode plugin with the same name resolve to
    // the clock, whose section comes first.
    for (qint64 i = 0; i < menu_->numberOfItems(); ++i)
        if (const auto item = menu_->itemAtIndex(i); isChoosable(item) && item->title() == title)
            return selectItemAtIndex(i, output);
    return false;
}

bool TimeCodeClockReceiver::selectItemAtIndex(qint64 index, bool output)
{
    if (deleted())
        return false;
    const auto item = menu_->itemAtIndex(index);
    if (!isChoosable(item))
        return false;
    {
        // Title, mode and source change in one locked step, so selectedPluginName cannot pair a
        // new title with an old mode.
        std::lock_guard g(lock_);
        selectedTitle_ = item->title();
        timeMode_ = item->tag();
        std::int64_t source = TimecodeSourceTimecode;
        // The prefix has a meaning only in timecode mode; a clock whose name happens to start with
        // it is left whole.
        if (timeMode_ == TimeModeTimecode)
            pluginNameForTitle(selectedTitle_, &source);
        timecodeSource_ = source;
    }
    // Without output the choice is only stored: the receivers keep their addresses and the
    // delegate is not told. The call comes after the lock's scope because popUpButtonUsed takes
    // lock_ again.
    if (output)
        popUpButtonUsed();
    return true;
}

void TimeCodeClockReceiver::selectFirstClock()
{
    const QStringList clocks = movieClockPluginNames();
    // Falls back to the no-source item when there is no clock or the first one is not in the menu.
    if (clocks.isEmpty() || !selectItemWithTitle(clocks.first(), true))
        selectItemWithTitle(QString::fromLatin1(kNoSourceTitle), true);
}

std::int64_t TimeCodeClockReceiver::timecodeSource() const
{
    std::lock_guard g(lock_);
    return timecodeSource_;
}

QString TimeCodeClockReceiver::selectedPluginName() const
{
    if (deleted())
        return {};
    std::lock_guard g(lock_);
    if (timeMode_ == TimeModeNone || selectedTitle_.isEmpty())
        return {};
    return timeMode_ == TimeModeTimecode ? pluginNameForTitle(selectedTitle_) : selectedTitle_;
}

QString TimeCodeClockReceiver::selectedTitle() const
{
    std::lock_guard g(lock_);
    return selectedTitle_;
}

std::int64_t TimeCodeClockReceiver::timeMode() const
{
    std::lock_guard g(lock_);
    return timeMode_;
}

QString TimeCodeClockReceiver::desiredPluginReceiverName() const
{
    std::lock_guard g(lock_);
    return desiredName_;
}

void TimeCodeClockReceiver::setDesiredPluginReceiverName(const QString& name)
{
    std::lock_guard g(lock_);
    desiredName_ = name;
}

QString TimeCodeClockReceiver::bpmAddress() const
{
    // Switching to no source disables the receiver but leaves its address in it, so the enabled
    // check is what makes the answer null then.
    return bpmReceiver_ && bpmReceiver_->enabled() ? bpmReceiver_->srcString() : QString();
}

QString TimeCodeClockReceiver::timeAddress() const
{
    return timeReceiver_ && timeReceiver_->enabled() ? timeReceiver_->srcString() : QString();
}

void TimeCodeClockReceiver::feedLastValue(const std::shared_ptr<PLNodeReceiver>& receiver)
{
    // Replays the node's last message as if it had just arrived; an address with no node, or a
    // node with no message yet, gives nothing. The receiver must not be null.
    const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(receiver->srcString(), false);
    if (const auto msg = node ? node->lastReceivedMessage() : nullptr)
        receivedOSCMessage(msg, receiver.get());
}

void TimeCodeClockReceiver::popUpButtonUsed()
{
    const std::int64_t mode = timeMode();
    const QString title = selectedTitle();
    std::int64_t source = TimecodeSourceTimecode;
    const QString name = mode == TimeModeTimecode ? pluginNameForTitle(title, &source) : title;
    if (mode == TimeModeClock || mode == TimeModeTimecode) {
        const bool timecode = mode == TimeModeTimecode;
        // A clock named A gives /A/BPM and /A/Time; a timecode plugin named A gives /A/FPS with
        // /A/Timecode or /A/Time since last ref. The two-argument arg() fills both places in one
        // pass, so a percent sign in a name is not taken for a placeholder.
        bpmReceiver_->setSrcString(QStringLiteral("/%1/%2").arg(name, timecode ? QStringLiteral("FPS") : QStringLiteral("BPM")));
        timeReceiver_->setSrcString(QStringLiteral("/%1/%2").arg(
            name, !timecode ? QStringLiteral("Time") : (source == TimecodeSourceSinceLastRef ? kSinceLastRefNode : kTimecodeNode)));
        // Enabled only after the addresses are set, so a receiver being switched on starts at the
        // new source.
        bpmReceiver_->setEnabled(true);
        timeReceiver_->setEnabled(true);
    } else {
        bpmReceiver_->setEnabled(false);
        timeReceiver_->setEnabled(false);
    }
    std::shared_ptr<TimeCodeClockReceiverDelegate> d;
    {
        std::lock_guard g(lock_);
        d = delegate_.lock();
    }
    if (!d || deleted())
        return;
    // The change is told first, then the tempo or frame rate, and last the replayed time, so the
    // delegate knows of the new source before its numbers come.
    d->timeCodeClockReceiverChanged(this);
    if (mode == TimeModeClock)
        if (const auto engine = movieClockEngineNamed(title)) {
            // Four beats in a measure of 2 seconds give 4 * 60 / 2 = 120 beats per minute. A zero,
            // negative or non-finite duration sends no tempo.
            const double duration = engine->measureDuration();
            if (std::isfinite(duration) && duration > 0)
                d->timeCodeClockReceiverBpmUpdated(this, double(engine->beatsPerMeasure()) * 60.0 / duration);
        }
    if (mode == TimeModeTimecode)
        if (const auto fps = timecodeFPSNamed(name); fps && std::isfinite(*fps) && *fps > 0)
            d->timeCodeClockReceiverFpsUpdated(this, *fps);
    // The follower hears where its source stands now, not only at the source's next value.
    if (mode != TimeModeNone)
        feedLastValue(timeReceiver_);
}

void TimeCodeClockReceiver::receivedOSCMessage(const std::shared_ptr<OSCMessage>& msg, PLNodeReceiver* from)
{
    if (deleted() || !msg || msg->valueCount() < 1)
        return;
    const double v = msg->calculateDoubleValue();
    // Infinite or NaN values stop here, so the delegate is not handed them from a message.
    if (!std::isfinite(v))
        return;
    std::shared_ptr<TimeCodeClockReceiverDelegate> d;
    std::int64_t mode;
    {
        std::lock_guard g(lock_);
        d = delegate_.lock();
        mode = timeMode_;
    }
    if (!d || mode == TimeModeNone)
        return;
    // The sender is told by identity: time goes out the same way in both modes, and a message from
    // any other receiver is dropped.
    if (from == timeReceiver_.get())
        d->timeCodeClockReceiverTimeUpdated(this, v);
    else if (from == bpmReceiver_.get()) {
        // This receiver listens to BPM for a clock and to FPS for a timecode plugin, so the mode
        // decides what the number means; the mode without a source has already returned.
        if (mode == TimeModeClock)
            d->timeCodeClockReceiverBpmUpdated(this, v);
        else
            d->timeCodeClockReceiverFpsUpdated(this, v);
    }
}
