/*
 * Turns a pop-up choice into a node address and hands it to a float receiver, which calls back
 * here when its enable flag changes or a value arrives. Each value ends in bang() and so in the
 * subclass's _tellDelegate(). The receiver's source is the authority on which clock is followed:
 * the pop-up is set from it after menu rebuilds and snapshot loads. Those corrections select
 * without output, so they don't come back as new choices. generalInit() must run before the
 * element is used, because it creates the receiver.
 */
#include "ui/builder/models/ClockFollowerElement.h"

#include "control/routing/FloatNodeReceiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/builder/models/ElementServiceSeams.h"
#include "ui/controls/additions/StringAdditions.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

namespace {
const QString kReceiverKey = QStringLiteral("rec");
const QString kNoSource = QStringLiteral("/<No Src Chosen>");

std::shared_ptr<PLMenuRep> clockMenu()
{
    // A seam that gives no value and one that gives a null menu both fall through to the one-item
    // menu below.
    if (auto menu = ElementServiceSeams::menuRepOfClockPlugins().value_or(nullptr))
        return menu;
    auto menu = PLMenuRep::create();
    menu->addItemWithTitle(QStringLiteral("No clocks- you need to create one if you want to use this!"));
    return menu;
}
} // namespace

ClockFollowerElement::ClockFollowerElement(const QRectF& frame, const QString& descriptionFormat,
                                           const QString& addressFormat, bool redeliverOnEnable)
    : ElementBoxWithPopUp(frame, descriptionFormat)
    , addressFormat_(addressFormat)
    , redeliverOnEnable_(redeliverOnEnable)
{
}

void ClockFollowerElement::generalInit()
{
    ElementBoxWithPopUp::generalInit();
    receiver_ = FloatNodeReceiver::createWithSrc(kNoSource, false);
    // shared_from_this() needs an owning shared_ptr, so this can't move into the constructor.
    receiver_->setDelegate(std::dynamic_pointer_cast<PLNodeReceiverDelegateProtocol>(shared_from_this()));
    receiver_->setEchoAllowed(false);
    // The observer holds a weak pointer; a strong one would keep the element alive for as long as
    // it is registered.
    std::weak_ptr<ElementBox> weak = weak_from_this();
    clocksChangedToken_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        PLClockPluginsChangedNotificationName, nullptr, [weak](const PLNotification&) {
            if (const auto self = std::dynamic_pointer_cast<ClockFollowerElement>(weak.lock()))
                self->clockPluginsChangedNotification();
        }));
    // Fills the menu now, since the notification only reports later changes; the selection below
    // counts its items.
    clockPluginsChangedNotification();
    const auto popUp = popUpButton();
    // A menu of "-" and "ClockA" has two items, so index 1 is taken; a single notice gives index
    // 0. Passing true sends the choice on to popUpButtonUsed().
    popUp->selectItemAtIndex(popUp->numberOfItems() >= 2 ? 1 : 0, true);
}

void ClockFollowerElement::popUpButtonUsed(const PLUISender& sender)
{
    (void)sender;
    if (deleted())
        return;
    const auto item = popUpButton()->selectedItem();
    if (!item)
        return;
    // For example, "ClockA" with the format "/%1/BPM" gives "/ClockA/BPM".
    const QString address = addressFormat_.arg(item->title());
    // An address no clock publishes yet stays disabled (the receiver creates no such node).
    if (!OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, false)) {
        receiver_->setEnabled(false);
        receiver_->setSrcString(address);
    }
    receiver_->setSrcString(address);
    receiver_->setEnabled(true);
}

void ClockFollowerElement::_showFollowedClock()
{
    if (!receiver_->enabled())
        return;
    // "/ClockA/BPM" splits into "ClockA" and "BPM", and the first part is the menu title.
    // Splitting an empty string still gives one empty part, hence the second check.
    const QStringList parts = trimFirstAndLastSlashes(receiver_->srcString()).split(QLatin1Char('/'));
    if (!parts.isEmpty() && !parts.first().isEmpty())
        popUpButton()->selectItemWithTitle(parts.first(), false);
}

void ClockFollowerElement::floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver)
{
    (void)receiver;
    if (deleted() || !receiver_)
        return;
    if (!receiver_->enabled()) {
        popUpButton()->selectItemAtIndex(0, false);
        return;
    }
    _showFollowedClock();
    if (!redeliverOnEnable_)
        return;
    // The current value arrives without waiting for the clock's next change.
    const auto node = receiver_->srcNode();
    // Feeding the stored message through the receiver updates its value and reports it by the
    // normal path. A node that has had no message gives null and nothing is sent.
    if (const auto msg = node ? node->lastReceivedMessage() : nullptr)
        receiver_->node(node, msg);
}

bool ClockFollowerElement::floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path)
{
    (void)receiver;
    (void)path;
    return true;
}

// The value isn't passed on: the delegate is given the element and can read the number from its
// receiver.
void ClockFollowerElement::floatReceiverValueReceived(FloatNodeReceiver* receiver, double value)
{
    (void)receiver;
    (void)value;
    if (!deleted())
        bang();
}

void ClockFollowerElement::bang()
{
    if (!deleted())
        _tellDelegate();
}

void ClockFollowerElement::clockPluginsChangedNotification()
{
    if (deleted())
        return;
    // New contents can move or drop the selected item, so the followed clock is looked up again by
    // title, not by index.
    popUpButton()->updateButtonMenuRepWithContentsOfMenuRep(clockMenu());
    _showFollowedClock();
}

void ClockFollowerElement::_describeParts(const QString& description)
{
    if (receiver_)
        receiver_->setReceiverDescription(description);
}

ClockFollowerElement::~ClockFollowerElement()
{
    // Covers an element dropped without explicit teardown. The subclass part is already gone here,
    // so the call names this class's own version.
    if (!deleted())
        ClockFollowerElement::prepareToBeDeleted();
}

void ClockFollowerElement::prepareToBeDeleted()
{
    // Observation stops first, so that a clock change can't start a menu rebuild on a pop-up being
    // torn down.
    clocksChangedToken_.reset();
    if (const auto popUp = popUpButton())
        popUp->prepareToBeDeleted();
    if (receiver_)
        receiver_->prepareToBeDeleted();
    ElementBoxWithPopUp::prepareToBeDeleted();
}

QVariantMap ClockFollowerElement::createSnapshot() const
{
    QVariantMap snap = ElementBoxWithPopUp::createSnapshot();
    _addPopUpSnapshot(snap);
    if (!deleted() && receiver_)
        snap.insert(kReceiverKey, receiver_->createSnapshot());
    return snap;
}

void ClockFollowerElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    ElementBoxWithPopUp::loadSnapshot(snapshot);
    // Loaded without output; otherwise the stored choice would retarget the receiver before its
    // own snapshot is read.
    if (const auto pub = _popUpSnapshot(snapshot))
        popUpButton()->loadSnapshot(*pub, false);
    const auto rec = snapshot.constFind(kReceiverKey);
    if (rec != snapshot.constEnd()) {
        if (rec->typeId() == QMetaType::QVariantMap)
            receiver_->loadSnapshot(rec->toMap());
        else
            PLLog("\t\terr: %s - ignoring a receiver snapshot that is not a dictionary", Q_FUNC_INFO);
    }
    // Runs last so the receiver wins: with ClockA stored for the pop-up and an enabled receiver on
    // "/ClockB/BPM", ClockB ends up selected if the menu has it.
    clockPluginsChangedNotification();
}
