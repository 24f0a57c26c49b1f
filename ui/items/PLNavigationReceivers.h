#pragma once
// The six receivers that step through a list of entries (a pop-up's leaves, a local-preset
// item's presets): move up, move down, random (bool), float position, index (float) and item name
// (string). An item owns one set; the set turns received values into a target index with the
// item's rules and hands it to the owner, which chooses. It also writes and reads the receivers'
// snapshot keys, answers whether one is in use, and tears them down with the item.
//
// Threads: receivers call in on the delivering thread; the owner is reached through a weak
// reference and is called with no lock of this class held.
#include "control/routing/BoolReceiverDelegateProtocol.h"
#include "control/routing/FloatReceiverDelegateProtocol.h"
#include "control/routing/StringReceiverDelegateProtocol.h"

#include <QVariantMap>

#include <memory>

class BoolNodeReceiver;
class FloatNodeReceiver;
class PLNodeReceiver;
class StringNodeReceiver;

class PLNavigationOwner {
public:
    enum class Input { Bool, Float, Name };
    enum class Step { MoveUp, MoveDown, Random, FloatPosition, Index };

    virtual ~PLNavigationOwner() = default;
    // May a value of this input choose now (deleted, hidden, mouse down...).
    virtual bool navigationAccepts(Input input) const = 0;
    virtual qint64 navigationCount() const = 0;
    // The current position (the owner's own rule for "none").
    virtual qint64 navigationCurrent() const = 0;
    // The target computed by `step`; -1 for none (an empty list, or an input the rules ignore).
    virtual void navigationChooseIndex(qint64 index, Step step) = 0;
    virtual void navigationChooseName(const QString& name) = 0;
    // A navigation receiver's enable or echo state changed; `isBool` for the three stepping ones.
    virtual void navigationReceiverEnableFlagChanged(PLNodeReceiver* receiver, bool isBool)
    {
        (void)receiver;
        (void)isBool;
    }
    virtual bool navigationReceiverIsPathSafe(PLNodeReceiver* receiver, const QString& path)
    {
        (void)receiver;
        (void)path;
        return true;
    }
    // A bool value that changed nothing (the receiver may resend its echo).
    virtual void navigationValReceivedButNoActionTaken(BoolNodeReceiver* receiver) { (void)receiver; }
    virtual void navigationNodeNameChanged(PLNodeReceiver* receiver) { (void)receiver; }
    virtual void navigationNodeDeleted(PLNodeReceiver* receiver) { (void)receiver; }
};

class PLNavigationReceivers : public virtual BoolReceiverDelegateProtocol,
                              public virtual FloatReceiverDelegateProtocol,
                              public virtual StringReceiverDelegateProtocol,
                              public std::enable_shared_from_this<PLNavigationReceivers> {
public:
    // PopUp: clamp everything into the list, random beyond the end gives the last entry.
    // LocalPreset: random beyond the end gives the first, an index outside the list is ignored.
    enum class Rules { PopUp, LocalPreset };

    static std::shared_ptr<PLNavigationReceivers> create(const std::weak_ptr<PLNavigationOwner>& owner, Rules rules);
    ~PLNavigationReceivers() override;

    // Target rules, pure (n entries, c current, x received); -1 when nothing is to be chosen.
    static qint64 moveUpTarget(qint64 n, qint64 c);
    static qint64 moveDownTarget(qint64 n, qint64 c);
    static qint64 randomTarget(qint64 n, double unit, Rules rules);   // unit in 0..1
    static qint64 floatPositionTarget(qint64 n, double x);
    static qint64 indexTarget(qint64 n, double x, Rules rules);

    // A disabled float receiver without source whose default state and reset are those of the
    // float position (normalized) or index (raw) receiver; other lists' navigation uses it too.
    static std::shared_ptr<FloatNodeReceiver> createNavigationFloatReceiver(bool normalized);

    std::shared_ptr<BoolNodeReceiver> moveUpReceiver() const { return moveUp_; }
    std::shared_ptr<BoolNodeReceiver> moveDownReceiver() const { return moveDown_; }
    std::shared_ptr<BoolNodeReceiver> randomReceiver() const { return random_; }
    std::shared_ptr<FloatNodeReceiver> floatPosReceiver() const { return floatPos_; }
    std::shared_ptr<FloatNodeReceiver> indexReceiver() const { return index_; }
    std::shared_ptr<StringNodeReceiver> itemNameReceiver() const { return itemName_; }
    bool isNavigationReceiver(const PLNodeReceiver* receiver) const;
    // The receiver of row `index` (0 move up ... 5 name) in its kind's inspector, the others that
    // are inspected out of theirs; any other index uninspects them all.
    void inspectReceiverAtIndex(qint64 index) const;

    bool anyEnabled() const;
    void setReceiverDescription(const QString& description);
    // Each receiver not at its default state under its key ("moveUpReceiver", "moveDownReceiver",
    // "randomReceiver", "floatPosReceiver", "indexReceiver", "itemNameReceiver").
    void writeSnapshot(QVariantMap& snapshot) const;
    // A present key loads into its receiver (a dictionary only); an absent one resets it.
    void loadSnapshot(const QVariantMap& snapshot);
    void resetAllToDefault();
    // The echo of the current position to the float and name receivers (the stepping ones never
    // echo). `index` -1 for none, `count` entries, `name` the raw title.
    void echo(qint64 index, qint64 count, const QString& name) const;
    void resendLastEchoMsg() const;
    void prepareToBeDeleted();

    // ---- receiver delegate
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path) override;
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) override;
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path) override;
    void stringReceiverValueReceived(StringNodeReceiver* receiver, const QString& value) override;
    void stringReceiverEnableFlagChanged(StringNodeReceiver* receiver) override;
    bool stringReceiverIsPathSafe(StringNodeReceiver* receiver, const QString& path) override;
    void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    void nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;

private:
    PLNavigationReceivers(const std::weak_ptr<PLNavigationOwner>& owner, Rules rules);
    void _init();
    void _step(BoolNodeReceiver* receiver);
    static void _resetFloat(PLNodeReceiver* receiver, bool normalized);

    std::weak_ptr<PLNavigationOwner> owner_;
    Rules rules_;
    std::shared_ptr<BoolNodeReceiver> moveUp_;
    std::shared_ptr<BoolNodeReceiver> moveDown_;
    std::shared_ptr<BoolNodeReceiver> random_;
    std::shared_ptr<FloatNodeReceiver> floatPos_;
    std::shared_ptr<FloatNodeReceiver> index_;
    std::shared_ptr<StringNodeReceiver> itemName_;
};
