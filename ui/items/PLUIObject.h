#pragma once
// The model behind every control UI item (slider, button, pop-up, local preset): key, enabled
// flag, target/action fired by bang, the views that show it (held weakly), the receivers that
// drive it from control data (owned), its presets (owned), a description pushed to the receivers
// and presets, and the base snapshot keys ("rcvrs", "prsts", "showPrsts", "NoRcrNoVis"; "sndrs"
// is kept as loaded and written back, so stored senders survive a round trip). Kinds add their
// value and keys.
//
// Threads: any thread may set values, bang, snapshot and tear down; the action runs on the caller's
// thread, or queued to main (not waited for) when triggerOnMain is set. An action runs only while
// the item is live and enabled, its target (when one was given) is alive and the control it passes
// (when one was given) still exists. Receivers call in on the
// thread that delivered the control message, with no item lock held.
// Locks, all leaves, never held while calling out except as noted: the view list's (views are
// flagged under its read lock, see PLUIObjectControl), the receiver list's (receivers are given
// the description and snapshotted under its read lock; the preset list's likewise, presets are
// torn down after it is released), fieldLock_ (target, action, key,
// description, kept snapshot arrays).
// Teardown: prepareToBeDeleted (idempotent) tears the receivers down and unbinds every view; the
// destructor runs it when it was skipped.
#include "control/routing/BoolReceiverDelegateProtocol.h"
#include "control/routing/SliderFloatReceiverDelegateProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "ui/controls/PLUIObjectControl.h"
#include "ui/controls/PLUIObjectProtocol.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>

class FloatNodeReceiver;
class InspectorObject;
class PLUIObjectPreset;

class PLUIObject : public MirxObject, public virtual PLUIObjectProtocol, public std::enable_shared_from_this<PLUIObject> {
public:
    ~PLUIObject() override;

    bool deleted() const override { return deleted_.load(); }
    void prepareToBeDeleted() override;

    // ---- views
    void addView(PLUIObjectControl* view) override;
    void removeView(PLUIObjectControl* view) override;
    QList<PLUIObjectControl*> liveViews() const;   // main thread: the views still alive
    bool hasVisibleView() const;
    bool skipReceivedValBecauseMouseDown() const;
    bool skipReceivedValBecauseNotVisible() const;
    bool skipReceivedValBecauseMouseDownOrNotVisible() const;
    bool ignoreReceiversIfNotVisible() const { return ignoreReceiversIfNotVisible_.load(); }
    void setIgnoreReceiversIfNotVisible(bool v) { ignoreReceiversIfNotVisible_.store(v); }
    // Flags every view for a repaint.
    void setViewsNeedUpdate() const;

    // ---- target and action
    void setTarget(const std::shared_ptr<MirxObject>& target) override;
    std::shared_ptr<MirxObject> myTarget() const;
    void setAction(PLUIAction action) override;
    void setObjToPassWithTarget(PLUIObjectControl* control) override;
    void bang() override;
    bool enabled() const override { return enabled_.load(); }
    void setEnabled(bool enabled) override;
    bool triggerOnMain() const override { return triggerOnMain_.load(); }
    void setTriggerOnMain(bool onMain) override { triggerOnMain_.store(onMain); }

    // ---- identity
    QString key() const override;
    void setKey(const QString& key) override;
    QString uiItemDescription() const override;
    void setUIItemDescription(const QString& description) override;
    bool preventClickInspect() const override { return preventClickInspect_.load(); }
    void setPreventClickInspect(bool prevent) override { preventClickInspect_.store(prevent); }
    bool inspected() const override { return inspected_.load(); }
    void setInspected(bool inspected) override;
    // True while a local snapshot loads (kinds do not report property changes meanwhile).
    bool triggeringPreset() const { return triggeringPreset_.load(); }
    // False while a load or reset asked for no output.
    bool outputOnReceiverUpdate() const { return outputOnReceiverUpdate_.load(); }

    // ---- receivers
    std::shared_ptr<PLNodeReceiver> createNewReceiver() override;
    bool usingAReceiver() const override;
    QList<std::shared_ptr<PLNodeReceiver>> receivers() const;
    void deleteAllReceivers();
    void deleteReceiverAtIndex(qint64 index);
    // Reconciles the receivers with snapshots by source: a receiver whose source is still wanted
    // keeps its identity; the list ends in snapshot order; snapshots without "src" are skipped.
    void loadReceiverSnapArray(const QVariantList& snapshots);

    // Asked by presets' trigger receivers: the item's answer for one of its receivers.
    bool receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) { return _receiverIsPathSafe(receiver, path); }

    // ---- presets (owned; each holds a stored local snapshot and a trigger receiver)
    bool allowPresets() const { return allowPresets_.load(); }
    void setAllowPresets(bool allow) { allowPresets_.store(allow); }
    bool showPresetButtons() const { return showPresetButtonsFlag_.load(); }
    void setShowPresetButtons(bool show);
    // Null when deleted or presets are not allowed. The new preset (of _makePreset's class) is
    // named with the smallest free number and holds no snapshot yet.
    std::shared_ptr<PLUIObjectPreset> createNewPreset();
    // The smallest n from 1 that no preset bears as its name, as decimal text.
    QString getUniquePresetName() const;
    bool isThisPresetNameUnique(const QString& name) const;
    void deleteAllPresets();
    void deletePresetAtIndex(qint64 index);   // an index outside the list deletes nothing
    std::shared_ptr<PLUIObjectPreset> presetAtIndex(qint64 index) const;
    QList<std::shared_ptr<PLUIObjectPreset>> presets() const;
    qint64 presetArrayCount() const;   // -1 when deleted
    virtual void presetUpdated(PLUIObjectPreset* preset) { (void)preset; }
    // Loads the preset's stored snapshot, with output.
    virtual void presetTriggered(PLUIObjectPreset* preset);

    // ---- snapshots and defaults
    QVariantMap createSnapshot() const override;
    virtual QVariantMap createLocalSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    virtual void loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput = true);
    bool defaultState() const override;
    void resetToDefault(bool andOutput = true) override;

protected:
    PLUIObject();
    // Kinds call this from their create() once the object is owned by a shared_ptr.
    void generalInit();

    // The class of the ordinary receivers; the base makes FloatNodeReceivers.
    virtual std::shared_ptr<PLNodeReceiver> _makeReceiver(const QString& src);
    // The preset class of the kind; the base makes PLUIObjectPresets.
    virtual std::shared_ptr<PLUIObjectPreset> _makePreset();
    // The class-wide inspector of the kind (made at class set-up); null for none.
    virtual std::shared_ptr<InspectorObject> _kindInspector() const { return nullptr; }

    // ---- receiver callbacks, on the delivering thread (kinds override)
    virtual void _floatReceived(FloatNodeReceiver* receiver, double value);
    virtual void _boolReceived(BoolNodeReceiver* receiver, bool value);
    virtual void _toggleReceived(BoolNodeReceiver* receiver);
    virtual bool _receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path);
    virtual void _receiverEnableFlagChanged(PLNodeReceiver* receiver);
    // The optional answers a float receiver asks of its owner (see FloatReceiverDelegateProtocol).
    virtual std::optional<double> _receiverDoubleValue() const { return std::nullopt; }
    virtual std::optional<double> _receiverConvertRangedToVal(double ranged) const
    {
        (void)ranged;
        return std::nullopt;
    }
    virtual std::optional<double> _receiverConvertValToRanged(double normalized) const
    {
        (void)normalized;
        return std::nullopt;
    }
    virtual bool _receiverOwnerIsSlider() const { return false; }
    virtual double _receiverMinEnv() const { return 0.0; }
    virtual double _receiverMaxEnv() const { return 1.0; }
    // Kinds with receivers of their own (marks, navigation) push the description to them too.
    virtual void _pushUIItemDescriptionToReceivers(const QString& description);

    // The receivers' delegate: one per item, so that the item's own operations (doubleValue...)
    // never clash with the delegate protocols' names. Holds the item weakly.
    class ReceiverLink;
    std::shared_ptr<ReceiverLink> receiverLink() const { return receiverLink_; }
    std::weak_ptr<PLNodeReceiverDelegateProtocol> receiverDelegate() const;

private:
    void actualBang();

    std::atomic<bool> deleted_{false};
    std::atomic<bool> enabled_{true};
    std::atomic<bool> triggerOnMain_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<bool> preventClickInspect_{false};
    std::atomic<bool> triggeringPreset_{false};
    std::atomic<bool> outputOnReceiverUpdate_{true};
    std::atomic<bool> ignoreReceiversIfNotVisible_{false};

    mutable std::mutex fieldLock_;
    std::weak_ptr<MirxObject> myTarget_;
    PLUIAction myAction_;
    QPointer<QWidget> objToPass_;   // the control passed as sender; none passes the item itself
    bool passControl_ = false;
    bool hasTarget_ = false;   // a target was given: the action needs it alive
    QString key_;
    QString uiItemDescription_;
    QVariantList keptSenders_;   // "sndrs" as loaded
    std::atomic<bool> showPresetButtonsFlag_{true};
    std::atomic<bool> allowPresets_{true};
    MutLockArray<std::shared_ptr<PLUIObjectPreset>> presetArray_;

    MutLockArray<QPointer<PLUIObjectControl>> viewArray_;
    MutLockArray<std::shared_ptr<PLNodeReceiver>> receiverArray_;
    std::shared_ptr<ReceiverLink> receiverLink_;
};
