#pragma once
// A named, stored local snapshot of a UI item, recalled by its trigger receiver (a bool receiver
// of its own) or by a click on its button. The preset holds its item weakly; the item owns it.
// Whoever creates or updates a preset stores the item's local snapshot into it (setSnap).
//
// Threads: the trigger receiver calls in on its delivering thread; a recall is always handed to
// the main thread. fieldLock_ guards name and snapshot and is never held while calling out.
// Snapshot keys: "rcvr" (trigger receiver, when not default), "snap" (stored snapshot), "nam".
#include "control/routing/BoolReceiverDelegateProtocol.h"
#include "platform/foundation/MirxObject.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class BoolNodeReceiver;
class InspectorPaneProtocol;
class PLUIObject;

class PLUIObjectPreset : public MirxObject,
                         public BoolReceiverDelegateProtocol,
                         public std::enable_shared_from_this<PLUIObjectPreset> {
public:
    using Ptr = std::shared_ptr<PLUIObjectPreset>;
    // Null without an item.
    static Ptr createWithObject(const std::shared_ptr<PLUIObject>& object);
    ~PLUIObjectPreset() override;

    bool deleted() const { return deleted_.load(); }
    virtual void prepareToBeDeleted();

    std::shared_ptr<PLUIObject> object() const { return object_.lock(); }
    std::shared_ptr<BoolNodeReceiver> nodeReceiver() const;

    // ---- snapshots
    virtual QVariantMap createSnapshot() const;
    virtual void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true);
    std::optional<QVariantMap> snap() const;
    virtual void setSnap(const std::optional<QVariantMap>& snap);

    // ---- name, index, description
    QString presetName() const;
    void setPresetName(const QString& name);
    quint64 presetIndex() const { return presetIndex_.load(); }
    void setPresetIndex(quint64 index) { presetIndex_.store(index); }
    // The trigger receiver reads "<item description> -> Preset '<name>'".
    void setUIItemDescription(const QString& itemDescription);
    bool inspected() const { return inspected_.load(); }
    virtual void setInspected(bool inspected) { inspected_.store(inspected); }
    // The preset kind's own shared inspector; the base has none.
    virtual std::shared_ptr<InspectorPaneProtocol> presetInspector() const { return nullptr; }
    // Shows the preset in its kind's inspector and its trigger receiver in the receivers' (too:
    // beside what they show).
    void inspectSelf(bool too);
    // Takes the preset and its trigger receiver out of their inspectors.
    void uninspectSelf();

    // The text attributes ("NSFont", "NSColor") the preset's buttons draw its label with, as its
    // item last chose them; empty leaves the look to the view.
    QVariantMap labelAttribs() const;
    void setLabelAttribs(const QVariantMap& attribs);
    // The trigger receiver exists and is enabled (its label then takes the "sync" colours).
    bool receiverEnabled() const;

    // A drop carrying a "BoolNodeReceiver" entry rebinds the trigger receiver.
    void dataSourceDropHappened(const QVariantMap& dict);

    // ---- inspector texts (null when there is nothing to show)
    std::optional<QString> valStringForInspector() const;
    std::optional<QString> sendingStringForInspector() const;
    std::optional<QString> receivingStringForInspector() const;

    // ---- trigger receiver callbacks
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path) override;
    void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    void nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;

protected:
    explicit PLUIObjectPreset(const std::shared_ptr<PLUIObject>& object);
    // Makes the trigger receiver; create() calls it once the preset is owned.
    void generalInit();
    // Asks the item, on the main thread, to recall this preset.
    virtual void _triggerOnMain();

private:
    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<quint64> presetIndex_{0};
    std::weak_ptr<PLUIObject> object_;
    mutable std::mutex fieldLock_;
    std::shared_ptr<BoolNodeReceiver> nodeReceiver_;
    std::optional<QVariantMap> snap_;
    QVariantMap keptKeys_;   // entries of a loaded snapshot this kind does not read
    QString presetName_;
    QVariantMap labelAttribs_;
};
