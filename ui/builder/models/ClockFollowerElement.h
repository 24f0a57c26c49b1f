#pragma once
// What the clock-following elements share (BPMElement, MeasurePosElement): a pop-up of the clock
// plugins and a float receiver that follows the chosen clock's node ("/<clock>/BPM" or
// "/<clock>/MeasurePosition") in the application-wide address space. Every value that arrives
// tells the delegate; the host reads receiver()->lastReceivedVal() and passes it to the input
// named by the key. A choice whose node does not exist leaves the receiver disabled, and a
// disabled receiver shows index 0 of the menu. The menu is rebuilt on
// "PLClockPluginsChangedNotification"; a new element follows the first clock.
// Snapshot: the box's keys, "PUB" (the pop-up's snapshot) and "rec" (the receiver's).
//
// Threads: any (see ElementBox). Values arrive on the control tick's queue, where the delegate is
// told; menu rebuilds run on the posting thread. The receiver guards its value itself.
#include "control/routing/FloatReceiverDelegateProtocol.h"
#include "platform/foundation/PLObserverToken.h"
#include "ui/builder/models/ElementBoxWithPopUp.h"

class FloatNodeReceiver;

class ClockFollowerElement : public ElementBoxWithPopUp, public FloatReceiverDelegateProtocol {
public:
    ~ClockFollowerElement() override;

    std::shared_ptr<FloatNodeReceiver> receiver() const { return receiver_; }

    // Tells the delegate, unless deleted.
    void bang();
    // Rebuilds the menu from the clock plugins and shows the followed clock.
    void clockPluginsChangedNotification();

    // Stops observing; the pop-up's, the receiver's, then the box's teardown.
    void prepareToBeDeleted() override;

    QVariantMap createSnapshot() const override;
    // The box's keys; "PUB" into the pop-up without output; "rec" into the receiver; then the
    // menu is rebuilt and shows the clock the receiver follows.
    void loadSnapshot(const QVariantMap& snapshot) override;

    // ---- the receiver's delegate
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) override;
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;

protected:
    // `addressFormat` takes the clock's name as %1.
    ClockFollowerElement(const QRectF& frame, const QString& descriptionFormat, const QString& addressFormat,
                         bool redeliverOnEnable);
    void generalInit() override;
    void popUpButtonUsed(const PLUISender& sender) override;
    void _describeParts(const QString& description) override;
    // Sends the kind's delegate operation.
    virtual void _tellDelegate() = 0;

private:
    // Selects, without output, the item named by the receiver's source's first component.
    void _showFollowedClock();

    const QString addressFormat_;
    const bool redeliverOnEnable_;
    std::shared_ptr<FloatNodeReceiver> receiver_;
    PLObserverToken clocksChangedToken_;
};
