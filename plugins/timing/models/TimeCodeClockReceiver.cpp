/*
 * Lets a clock be chosen from a menu and passes its tempo and time on to a delegate. Choosing an
 * item stores its title and tag; applying the choice points two node receivers at addresses built
 * from the title, and their messages come back through receivedOSCMessage(), which tells them
 * apart by receiver. The chosen title, the mode, the desired name and the delegate are guarded by
 * lock_, which is released before the delegate is called.
 */
#include "plugins/timing/models/TimeCodeClockReceiver.h"

#include "control/routing/PLNodeReceiver.h"
#include "media/players/movie/MediaPlayerAVFClockSeams.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCMessage.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <cmath>

namespace {
const QString kNoSrc = QStringLiteral("/<No Src Chosen>");
}

TimeCodeClockReceiver::Ptr TimeCodeClockReceiver::create()
{
    auto r = std::make_shared<TimeCodeClockReceiver>(Key{});
    // Not part of the constructor: shared_from_this() works only once a shared_ptr owns the
    // object.
    r->generalInit();
    return r;
}

TimeCodeClockReceiver::TimeCodeClockReceiver(Key) : menu_(PLMenuRep::create(QStringLiteral("Sync"))) {}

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
    // The observer holds only a weak reference, so it does not keep the object alive, and a
    // notification that comes after the last owner has gone does nothing.
    std::weak_ptr<TimeCodeClockReceiver> weak = weak_from_this();
    clocksChangedToken_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        PLClockPluginsChangedNotification, nullptr, [weak](const PLNotification&) {
            if (const auto self = weak.lock())
                self->reloadMenu();
        }));
    reloadMenu();
}

void TimeCodeClockReceiver::prepareToBeDeleted()
{
    // Set first, so that a menu reload, a selection or a message arriving during the rest of the
    // teardown returns early.
    deleted_.store(true);
    clocksChangedToken_.reset();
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
        bpmReceiver_->setReceiverDescription(QStringLiteral("%1 -> Sync BPM").arg(description));
    if (timeReceiver_)
        timeReceiver_->setReceiverDescription(QStringLiteral("%1 -> Sync Time").arg(description));
}

QStringList TimeCodeClockReceiver::menuTitles() const
{
    QStringList titles;
    for (qint64 i = 0; i < menu_->numberOfItems(); ++i)
        if (const auto item = menu_->itemAtIndex(i))
            titles.append(item->title());
    return titles;
}

void TimeCodeClockReceiver::reloadMenu()
{
    if (deleted())
        return;
    // Only the items are rebuilt; the stored title and mode survive. Each item's tag is the mode
    // that selectItemAtIndex() later stores.
    menu_->removeAllItems();
    if (const auto none = menu_->addItemWithTitle(QString::fromLatin1(kNoSourceTitle)))
        none->setTag(TimeModeNone);
    for (const QString& name : movieClockPluginNames())
        if (const auto item = menu_->addItemWithTitle(name))
            item->setTag(TimeModeClock);
    QString desired, selected;
    {
        // Copied out, because selectItemWithTitle() below ends up taking lock_ itself.
        std::lock_guard g(lock_);
        desired = desiredName_;
        selected = selectedTitle_;
    }
    const QStringList titles = menuTitles();
    // A clock that went away leaves its choice in place until the list has it again.
    if (!desired.isEmpty() && desired != selected && titles.contains(desired))
        selectItemWithTitle(desired, true);
}

bool TimeCodeClockReceiver::selectItemWithTitle(const QString& title, bool output)
{
    // An unknown title gives -1 and leaves the selection as it was; of two equal titles the first
    // is taken.
    const qint64 index = menuTitles().indexOf(title);
    return index >= 0 && selectItemAtIndex(index, output);
}

bool TimeCodeClockReceiver::selectItemAtIndex(qint64 index, bool output)
{
    if (deleted())
        return false;
    const auto item = menu_->itemAtIndex(index);
    if (!item)
        return false;
    {
        std::lock_guard g(lock_);
        selectedTitle_ = item->title();
        timeMode_ = item->tag();
    }
    // Without output only the stored choice changes: the receivers keep their sources and the
    // delegate hears nothing.
    if (output)
        popUpButtonUsed();
    return true;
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
    // Empty while the receiver is disabled, even though it still holds the address of the last
    // clock applied.
    return bpmReceiver_ && bpmReceiver_->enabled() ? bpmReceiver_->srcString() : QString();
}

QString TimeCodeClockReceiver::timeAddress() const
{
    return timeReceiver_ && timeReceiver_->enabled() ? timeReceiver_->srcString() : QString();
}

void TimeCodeClockReceiver::popUpButtonUsed()
{
    const std::int64_t mode = timeMode();
    const QString title = selectedTitle();
    if (mode == TimeModeClock) {
        // A clock titled "Deck" gives "/Deck/BPM" and "/Deck/Time". The sources are set before
        // enabling, so a disabled receiver does not come back on the previous clock.
        bpmReceiver_->setSrcString(QStringLiteral("/%1/BPM").arg(title));
        timeReceiver_->setSrcString(QStringLiteral("/%1/Time").arg(title));
        bpmReceiver_->setEnabled(true);
        timeReceiver_->setEnabled(true);
    } else {
        bpmReceiver_->setEnabled(false);
        timeReceiver_->setEnabled(false);
    }
    std::shared_ptr<TimeCodeClockReceiverDelegate> d;
    {
        // The strong pointer keeps the delegate alive through the calls below, which run without
        // lock_ so that it may call the getters here.
        std::lock_guard g(lock_);
        d = delegate_.lock();
    }
    if (!d || deleted())
        return;
    d->timeCodeClockReceiverChanged(this);
    if (mode == TimeModeClock)
        if (const auto engine = movieClockEngineNamed(title)) {
            // Gives the delegate a tempo at once, without waiting for a message: 4 beats in a
            // measure of 2 seconds make 4 * 60 / 2 = 120. A zero, negative or non-finite duration
            // reports none.
            const double duration = engine->measureDuration();
            if (std::isfinite(duration) && duration > 0)
                d->timeCodeClockReceiverBpmUpdated(this, double(engine->beatsPerMeasure()) * 60.0 / duration);
        }
}

void TimeCodeClockReceiver::receivedOSCMessage(const std::shared_ptr<OSCMessage>& msg, PLNodeReceiver* from)
{
    if (deleted() || !msg || msg->valueCount() < 1)
        return;
    const double v = msg->calculateDoubleValue();
    if (!std::isfinite(v))
        return;
    std::shared_ptr<TimeCodeClockReceiverDelegate> d;
    std::int64_t mode;
    {
        std::lock_guard g(lock_);
        d = delegate_.lock();
        mode = timeMode_;
    }
    // Drops a message that still arrives after the choice went back to no source.
    if (!d || mode == TimeModeNone)
        return;
    if (from == timeReceiver_.get())
        d->timeCodeClockReceiverTimeUpdated(this, v);
    else if (from == bpmReceiver_.get()) {
        // The same receiver's value counts as a tempo in clock mode and as a frame rate in any
        // other mode that gets this far.
        if (mode == TimeModeClock)
            d->timeCodeClockReceiverBpmUpdated(this, v);
        else
            d->timeCodeClockReceiverFpsUpdated(this, v);
    }
}
