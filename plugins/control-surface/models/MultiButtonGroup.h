#pragma once
// A grid of buttons (columns by rows, element r * columns + c at column c, row r) that act as one
// control: latching or momentary, optionally one on at a time (mutex), with the list of active
// buttons in the order they came on. Its value is the index of the newest active button, its
// normalised value that index / (count - 1) (1 for a single button, 0 with none active), its
// value list each button's 1.0 or 0.0. The buttons always store their state (they are latching
// button items inside), so a momentary group still knows which buttons are held.
// Three group-wide receivers pick a button (random toggles one, float by a fraction, index by
// number) and the group's own senders send its normalised value at every bang.
// Snapshot: "toggle", "mutex", "title", "btnCount" ("{columns, rows}"), "btns" (the buttons'
// snapshots, in order), and when in use "sndrs", "rndRxr", "flRxr", "inRxr", "echNOn" (not 127),
// "echNOff" (not 0). Stored groups with
// "cols" and "rows" instead of "btnCount" still load.
//
// Threads: any thread. The button list, active list and counts sit under listLock_ (a leaf,
// never held while calling a button or the delegate); flags and the value index are atomics.
// The delegate is held weakly and called with no lock held.
#include "control/routing/MIDIOSCDMXSenderDelegateProtocol.h"
#include "platform/foundation/MirxObject.h"
#include "plugins/control-surface/models/GroupPanes.h"
#include "ui/items/PLEchoNoteVelocities.h"
#include "ui/items/PLEchoVelocityOwner.h"
#include "ui/items/PLItemRouting.h"
#include "ui/items/PLNavigationReceivers.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

class BoolNodeReceiver;
class ButtonUIObject;
class DataSender;
class FloatNodeReceiver;
class MultiButtonGroup;
class OSCMessage;
class OSCNode;
class PLNodeReceiver;

class MultiButtonGroupDelegate {
public:
    virtual ~MultiButtonGroupDelegate() = default;
    // The buttons were made, removed or laid out anew.
    virtual void multiButtonGroupChanged(MultiButtonGroup* group) { (void)group; }
    // The group's value changed through a user press or a bang.
    virtual void multiButtonGroupUsed(MultiButtonGroup* group) { (void)group; }
    virtual void multiButtonGroupInspectChanged(MultiButtonGroup* group) { (void)group; }
    virtual bool isReceiverPathSafeForMultiButtonGroup(PLNodeReceiver* receiver, const QString& path,
                                                       MultiButtonGroup* group)
    {
        (void)receiver;
        (void)path;
        (void)group;
        return true;
    }
};

class MultiButtonGroup : public MirxObject, public GroupPaneClassSide<MultiButtonGroup>,
                         public PLNavigationOwner,
                         public MIDIOSCDMXSenderDelegateProtocol,
                         public PLEchoVelocityOwner,
                         public std::enable_shared_from_this<MultiButtonGroup> {
public:
    using Ptr = std::shared_ptr<MultiButtonGroup>;
    // Bounds a stored or remote count may ask for.
    static constexpr int kMaxPerSide = 256;   // a remote node's values may lie in one row
    static constexpr int kMaxStoredPerSide = 64;   // what a stored or imported count may ask for
    static constexpr int kMaxButtons = 1024;

    // A 2 x 2 radio group (toggle and mutex on).
    static Ptr create();
    ~MultiButtonGroup() override;
    QString description() const override;

    std::shared_ptr<MultiButtonGroupDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<MultiButtonGroupDelegate>& delegate);

    // ---- buttons
    QList<std::shared_ptr<ButtonUIObject>> buttons() const;
    QSize buttonCounts() const;   // width columns, height rows
    // Makes or removes buttons (kept within the bounds above), then tells the delegate; with
    // output the group bangs when buttons were removed that were on. Receivers go by position:
    // button i takes what position i listened to before (a column count change moves them to other
    // cells), and positions past the grid keep theirs ("spareRcvrs") until it grows again.
    void setButtonCounts(const QSize& counts, bool andOutput);
    bool toggleFlag() const { return toggleFlag_.load(); }
    void setToggleFlag(bool toggle, bool andOutput);
    bool mutexFlag() const { return mutexFlag_.load(); }
    void setMutexFlag(bool mutex, bool andOutput);
    // Buttons titled by their place ("c,r"; the row alone in one column, the column in one row).
    bool titleFlag() const { return titleFlag_.load(); }
    void setTitleFlag(bool title);
    QList<std::shared_ptr<ButtonUIObject>> activeButtons() const;
    // The sources of every position's receivers, the grid's and those past it.
    QList<QStringList> receiverSourcesByPosition() const;
    void addActiveButton(const std::shared_ptr<ButtonUIObject>& button);
    void removeActiveButton(const std::shared_ptr<ButtonUIObject>& button);

    // ---- value
    double normalizedValue() const;
    double doubleValue() const;   // -1 with no active button
    QList<double> normalizedValArray() const;

    // The button at trunc(count * x) (kept within the grid) on alone, without output; answers
    // whether a button changed. NaN and infinities pick nothing.
    bool setNormalizedValue(double x);
    // The button at the index (rounded, kept within the grid) on alone, without output; answers
    // whether a button changed.
    bool selectButtonAtIndex(double index);

    // ---- user presses (the view): momentary buttons are on while held
    void buttonPressed(int index, bool down);
    // The group's senders, the group-wide receivers' echo, then multiButtonGroupUsed.
    void bang();
    // The group's senders and each button's own; each button's state echoed to its receivers, the
    // value to the group-wide ones.
    virtual void _publishSenders();
    virtual void _publishReceivers();

    // ---- group-wide receivers (made on first use; the Nav tab shows them)
    std::shared_ptr<PLNavigationReceivers> navigation() const;
    std::shared_ptr<BoolNodeReceiver> randomReceiver() const;
    std::shared_ptr<FloatNodeReceiver> floatReceiver() const;
    std::shared_ptr<FloatNodeReceiver> indexReceiver() const;
    // 0 random, 1 float, 2 index in their inspectors, the others out of theirs; any other none.
    void inspectNavReceiverAtIndex(qint64 index) const;

    // With the flag on, the random receiver is ignored while the group is not shown (its view
    // says so); float and index still pick. Stored as "NoRcrNoVis".
    bool ignoreReceiversIfNotVisible() const { return routing_.ignoreReceiversIfNotVisible(); }
    void setIgnoreReceiversIfNotVisible(bool ignore) { routing_.setIgnoreReceiversIfNotVisible(ignore); }
    void setShownForReceivers(bool shown) { shown_.store(shown); }

    // ---- echo: every button's receivers echo its state with these velocities (0..127)
    qint32 echoNoteOnVel() const override { return echoVelocities_.on(); }
    qint32 echoNoteOffVel() const override { return echoVelocities_.off(); }
    // Stored (clamped), then the group bangs so the hardware shows the new velocities.
    void setEchoNoteOnVel(qint32 velocity) override;
    void setEchoNoteOffVel(qint32 velocity) override;

    // ---- group-wide senders: the normalised value out as MIDI, OSC or DMX
    QList<std::shared_ptr<DataSender>> senderArray() const;
    std::shared_ptr<DataSender> createNewSender();
    void deleteSenderAtIndex(qint64 index);
    void deleteAllSenders();
    bool moveSenderAtIndex(qint64 from, qint64 to);
    void inspectSenderAtIndex(qint64 index) const;
    static constexpr std::int32_t senderTypesMask() { return 7; }   // OSC bool, int, float
    void senderDetailsChanged(MirxObject* sender) override;

    // ---- OSCQuery owners
    std::int32_t oscqValIndex() const { return oscqValIndex_.load(); }
    void setOSCQValIndex(std::int32_t index) { oscqValIndex_.store(index); }
    std::shared_ptr<OSCMessage> lastPublishedOSCQMsg() const;
    void setLastPublishedOSCQMsg(const std::weak_ptr<OSCMessage>& msg);
    // A message of an owner's node; the base ignores it.
    virtual void nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg);

    // ---- inspection (the group's owner shows it)
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool inspected);
    // The class side (GroupPaneClassSide): the shared pane "MBGInspector"; inspecting first ends every
    // low-level item's inspection (TheApplication), this kind's included.
    static constexpr const char* kInspectorName = "MBGInspector";

    void setUIItemDescription(const QString& description);
    QVariantMap createSnapshot() const;   // empty once deleted
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true);
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- PLNavigationOwner
    bool navigationAccepts(Input input) const override;
    qint64 navigationCount() const override;
    qint64 navigationCurrent() const override;
    void navigationChooseIndex(qint64 index, Step step) override;
    void navigationChooseName(const QString& name) override { (void)name; }
    bool navigationReceiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override;

protected:
    MultiButtonGroup() = default;
    // Sets the button without output and keeps the active list in step.
    void _setButtonOn(const std::shared_ptr<ButtonUIObject>& button, bool on);

private:
    std::shared_ptr<ButtonUIObject> _makeButton(int index);
    void _retitle();
    void _pushEchoVelocities();
    void _publishGroupSenders();
    void _echoGroupReceivers();
    // A button's own output (a receiver set it): mutex applied, active list kept, a bang.
    void _buttonSetFromOutside(const std::shared_ptr<ButtonUIObject>& button);

    std::atomic<bool> deleted_{false};
    std::atomic<bool> toggleFlag_{true};
    std::atomic<bool> mutexFlag_{true};
    std::atomic<bool> titleFlag_{true};
    std::atomic<bool> shown_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<std::int32_t> oscqValIndex_{-1};
    mutable std::shared_mutex listLock_;   // leaf: buttons_, active_, counts_
    QList<std::shared_ptr<ButtonUIObject>> buttons_;
    QList<std::weak_ptr<ButtonUIObject>> active_;
    QSize counts_{0, 0};
    mutable std::mutex linkLock_;   // leaf: delegate_, lastPublished_, description_, spareReceivers_
    std::weak_ptr<MultiButtonGroupDelegate> delegate_;
    std::weak_ptr<OSCMessage> lastPublished_;
    QString description_;
    // Receiver snapshots of the positions past the last button, first the one right after it.
    QList<QVariantList> spareReceivers_;
    PLItemRouting routing_;   // the group's own senders
    PLEchoNoteVelocities echoVelocities_;
    mutable std::once_flag navOnce_;
    mutable std::shared_ptr<PLNavigationReceivers> nav_;
};
