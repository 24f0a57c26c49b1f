#pragma once
// The model behind every control UI item (slider, button, pop-up, local preset): key, enabled
// flag, target/action fired by bang, the views that show it (held weakly), the receivers that
// drive it from control data (owned), the senders that send it out (owned), its presets (owned),
// a description pushed to the receivers and presets, the receiver snapshots a data-source drag
// from the item carries, and the base snapshot keys ("rcvrs", "sndrs", "prsts", "showPrsts",
// "NoRcrNoVis"). Kinds add their value and keys.
// Colours: a kind names the half of its theme dictionary that applies (partialRelevantColorDict);
// the item gives each preset its label attributes from it (by the preset's trigger receiver) when
// a view is added, inspection changes, a preset changes and the theme's redraw notification comes.
//
// Threads: any thread may set values, bang, snapshot and tear down; the action runs on the caller's
// thread, or queued to main (not waited for) when triggerOnMain is set. An action runs only while
// the item is live and enabled, its target (when one was given) is alive and the control it passes
// (when one was given) still exists. Receivers call in on the
// thread that delivered the control message, with no item lock held.
// The parts own their locks, all leaves (see each): the views (PLUIObjectViews), the receivers,
// senders and description (PLItemRouting), the presets (PLUIObjectPresetList), the target and
// action (PLUIObjectAction), the drag-source snapshots (PLUIObjectDragSource); keyLock_ the key.
// Teardown: prepareToBeDeleted (idempotent) tears the receivers down and unbinds every view; the
// destructor runs it when it was skipped.
#include "control/routing/BoolReceiverDelegateProtocol.h"
#include "control/routing/DataSender.h"
#include "control/routing/SliderFloatReceiverDelegateProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/PLObserverToken.h"
#include "platform/foundation/PLSeam.h"
#include "ui/items/PLItemLists.h"
#include "ui/items/PLItemRouting.h"
#include "ui/items/PLUIObjectAction.h"
#include "ui/items/PLUIObjectDragSource.h"
#include "ui/items/PLUIObjectPresetList.h"
#include "ui/items/PLUIObjectViews.h"
#include "ui/controls/models/PLUIObjectProtocol.h"
#include "ui/controls/models/PLUIObjectViewProtocol.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <mutex>

class DataSender;
class FloatNodeReceiver;
class InspectorPaneProtocol;
class MIDIOSCDMXSender;
class PLUIObjectReceiverLink;
class PLUIObjectPreset;

// Where a dropped OSCQuery value points: the remote server's output port and the value's type and
// range. Set by the OSCQuery client; unset, drops of OSCQuery values take nothing.
struct PLUIObjectOSCSendTarget {
    QString address;    // the value's node address
    qint32 valType = 0; // OSC framework type code
    std::optional<double> minimum;
    std::optional<double> maximum;
    quint16 port = 0;
    QString ipAddress;   // empty when the port has none
    QString label;       // empty when the port has none
    qint32 valueCount = 1;   // values the remote node holds (two or more: a list)
};
namespace UIItemsSeams {
// (server full name, value reference snapshot) -> the target, or none when the server, its output
// port, the reference or the remote node and its value are missing.
inline const PLSeam<std::optional<PLUIObjectOSCSendTarget>(const QString& serverName, const QVariantMap& valueRef)>
    resolveOSCSendDrop{"UIItems.resolveOSCSendDrop"};
} // namespace UIItemsSeams

class PLUIObject : public MirxObject, public virtual PLUIObjectProtocol, public std::enable_shared_from_this<PLUIObject> {
public:
    ~PLUIObject() override;

    bool deleted() const override { return deleted_.load(); }
    void prepareToBeDeleted() override;

    // ---- views
    void addView(PLUIObjectViewProtocol* view) override;
    void removeView(PLUIObjectViewProtocol* view) override;
    // The views still alive (handles; call them only while they are bound, on main).
    QList<std::shared_ptr<PLUIObjectViewProtocol>> liveViews() const;
    bool hasVisibleView() const;
    bool skipReceivedValBecauseMouseDown() const;
    bool skipReceivedValBecauseNotVisible() const;
    bool skipReceivedValBecauseMouseDownOrNotVisible() const;
    bool ignoreReceiversIfNotVisible() const { return routing_.ignoreReceiversIfNotVisible(); }
    void setIgnoreReceiversIfNotVisible(bool v) { routing_.setIgnoreReceiversIfNotVisible(v); }
    // Flags every view for a repaint.
    void setViewsNeedUpdate() const;

    // ---- target and action
    void setTarget(const std::shared_ptr<MirxObject>& target) override;
    std::shared_ptr<MirxObject> myTarget() const;
    void setAction(PLUIAction action) override;
    void setObjToPassWithTarget(PLUIObjectViewProtocol* control) override;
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
    void inspectThisItem() override;
    void inspectThisItemToo() override;
    void uninspectThisItem() override;
    // True while a local snapshot loads (kinds do not report property changes meanwhile).
    bool triggeringPreset() const { return triggeringPreset_.load(); }
    // False while a load or reset asked for no output.
    bool outputOnReceiverUpdate() const { return routing_.outputOnReceiverUpdate(); }

    // ---- receivers
    std::shared_ptr<PLNodeReceiver> createNewReceiver() override;
    bool usingAReceiver() const override;
    QList<std::shared_ptr<PLNodeReceiver>> receivers() const;
    qsizetype receiverCount() const { return routing_.receiverCount(); }
    void deleteAllReceivers();
    void deleteReceiverAtIndex(qint64 index);
    // The inspectors' reorder: the receiver at `from` is taken out and put back at `to` (an index of
    // the list without it). False when either is outside the list or they are equal.
    bool moveReceiverAtIndex(qint64 from, qint64 to);
    // Reconciles the receivers with snapshots by source: a receiver whose source is still wanted
    // keeps its identity; the list ends in snapshot order; snapshots without "src" are skipped.
    // Kinds override it to gate what a local load takes.
    virtual void loadReceiverSnapArray(const QVariantList& snapshots);
    // The inspector of the receivers' class: nothing or none clears it, one shows only that one,
    // several are added to what it shows. An index outside the list clears it.
    void inspectReceivers(const QList<std::shared_ptr<PLNodeReceiver>>& receivers);
    void inspectReceiver(const std::shared_ptr<PLNodeReceiver>& receiver);
    void inspectReceiverAtIndex(qint64 index);
    // Ascending; stops at the first index not below the count.
    void inspectReceiversAtIndices(const QList<qint64>& indices);

    // ---- senders (owned; each a DataSender holder with at most one sender of a kind)
    // Appended; OSC mask senderTypesMask with type float, MIDI mask and type control change.
    virtual std::shared_ptr<DataSender> createNewSender();
    // The OSC value types the item can send (2 int, 4 float, 8 string, 16 colour, 32 momentary).
    virtual std::int32_t senderTypesMask() const { return 4; }
    QList<std::shared_ptr<DataSender>> senders() const;
    qsizetype senderCount() const { return routing_.senderCount(); }
    void deleteAllSenders();
    void deleteSenderAtIndex(qint64 index);   // an index outside the list deletes nothing
    // As moveReceiverAtIndex, for the senders.
    bool moveSenderAtIndex(qint64 from, qint64 to);
    // Deletes every sender and makes one per snapshot (senders are never reused). Kinds override
    // it to gate what a local load takes.
    virtual void loadSenderSnapArray(const QVariantList& snapshots);
    // Shows the active part of the sender at the index and hides every other sender's; a negative
    // index hides all.
    void inspectSenderAtIndex(qint64 index);
    // Shows the preset at the index and hides every other; a negative index hides all.
    void inspectPresetAtIndex(qint64 index);

    // ---- data-source drags and drops (the views call these)
    // Keyed by receiver class name, each a receiver snapshot whose "src" is what the item
    // publishes. Null snapshot or empty key: nothing.
    void setDSDragSourceSnapshot(const QVariantMap& snapshot, const QString& key);
    void clearDSDragSourceSnapshotsDict();
    // The offers made again: cleared, then, for a non-empty source address, `fill` adds them.
    void resetDSDragSourceSnapshots(const QString& src, const std::function<void(PLUIObject& object, const QString& src)>& fill);
    QVariantMap dsDragSourceSnapshotsDict() const override;
    bool canActAsDSDragSource() const;
    void setActingAsDSDragSource(bool acting) override;
    bool actingAsDSDragSource() const override;
    // A dropped data source ("com.palund.DataSourceDrag"): the base takes nothing (logs).
    void dataSourceDropHappened(const QVariantMap& dict) override;
    // A dropped OSCQuery value ("com.palund.OSCSendDrag_Value"): the first sender (made when
    // there is none) is pointed at the remote value. Nothing when the server, its output port,
    // the value reference or the remote node cannot be found.
    void oscSendDropHappened(const QVariantMap& dict) override;
    // A drop of a receiver of that class name drives the item: the class of its receivers or a
    // base of it (FloatNodeReceiver for the slider's SliderFloatNodeReceivers).
    bool acceptsDataSourceReceiverClass(const QString& className) const override;
    // A dictionary with a "serverName" text and a "snap" dictionary.
    bool acceptsOSCSendDrop(const QVariantMap& dict) const override;

    // Asked by presets' trigger receivers: the item's answer for one of its receivers.
    bool receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) { return _receiverIsPathSafe(receiver, path); }

    // ---- presets (owned; each holds a stored local snapshot and a trigger receiver)
    bool allowPresets() const override { return allowPresets_.load(); }
    void setAllowPresets(bool allow) { allowPresets_.store(allow); }
    bool showPresetButtons() const override { return showPresetButtonsFlag_.load(); }
    void setShowPresetButtons(bool show);
    // Null when deleted or presets are not allowed. The new preset (of _makePreset's class) is
    // named with the smallest free number and holds no snapshot yet.
    virtual std::shared_ptr<PLUIObjectPreset> createNewPreset();
    // The smallest n from 1 that no preset bears as its name, as decimal text.
    QString getUniquePresetName() const;
    bool isThisPresetNameUnique(const QString& name) const;
    void deleteAllPresets();
    virtual void deletePresetAtIndex(qint64 index);   // an index outside the list deletes nothing
    // As moveReceiverAtIndex, for the presets; the views lay out their preset buttons again.
    bool movePresetAtIndex(qint64 from, qint64 to);
    std::shared_ptr<PLUIObjectPreset> presetAtIndex(qint64 index) const;
    QList<std::shared_ptr<PLUIObjectPreset>> presets() const;
    qint64 presetArrayCount() const;   // -1 when deleted
    // A preset's name or trigger receiver changed: its label is recoloured and the views render.
    virtual void presetUpdated(PLUIObjectPreset* preset);
    // Loads the preset's stored snapshot, with output.
    virtual void presetTriggered(PLUIObjectPreset* preset);
    // For the views: preset labels in list order, a click on one, a drop on one.
    QStringList presetNames() const override;
    void triggerPresetAtIndex(qint64 index) override;
    QVariantMap presetLabelAttribs(qint64 index) const override;

    // ---- colours
    // The half of the kind's colour dictionary that applies: "selected" while inspected, else
    // "unselected". Empty in the base. Any thread (kinds read a copy of their theme).
    virtual QVariantMap partialRelevantColorDict() const { return {}; }
    // The leaf of that: "sync" while a receiver is in use, else "unsync"; empty when missing.
    QVariantMap relevantColorDict() const override;
    // Gives every preset the label attributes of its state: the partial dictionary's "sync"
    // entry (key presetTextAttribsKey) when the preset's trigger receiver is enabled, else the
    // "unsync" one. Nothing unless both exist.
    void refreshPresetLabelAttribs();
    // The same for one preset, whatever exists (a missing entry leaves the look to the view).
    void refreshPresetLabelAttribs(PLUIObjectPreset& preset);
    virtual QString presetTextAttribsKey() const { return QStringLiteral("presetTextAttribs"); }
    // The kind's theme changed (main thread): preset labels recoloured, views laid out again.
    virtual void redrawNotification();
    void presetDataSourceDropHappened(qint64 index, const QVariantMap& dict) override;

    // ---- snapshots and defaults
    QVariantMap createSnapshot() const override;
    virtual QVariantMap createLocalSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    void loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput = true) override;
    bool defaultState() const override;
    void resetToDefault(bool andOutput = true) override;

protected:
    // Empties the list under its lock and tears the taken elements down outside it (their
    // teardown may call back into the item). Answers how many there were.
    template <class T> static qsizetype retireAll(MutLockArray<std::shared_ptr<T>>& list)
    {
        return PLItemLists::retireAll(list);
    }
    // Shows the receiver at `index` in its inspector and hides the others of the list (null
    // entries keep their place).
    static void inspectOnlyReceiverAt(const QList<std::shared_ptr<PLNodeReceiver>>& receivers, qint64 index);
    PLUIObject();
    // Kinds call this from their create() once the object is owned by a shared_ptr.
    void generalInit();
    // A kind that loads its own snapshot says whether receiver loads output meanwhile.
    void setOutputOnReceiverUpdate(bool output) { routing_.setOutputOnReceiverUpdate(output); }
    // Follows the redraw notification of the kind's theme family (main thread) until teardown.
    void _observeRedrawNotification(const QString& name);
    // createNewPreset without the allowPresets check (null when deleted).
    std::shared_ptr<PLUIObjectPreset> _addNewPreset();

    // The class of the ordinary receivers; the base makes FloatNodeReceivers.
    virtual std::shared_ptr<PLNodeReceiver> _makeReceiver(const QString& src);
    // The preset class of the kind; the base makes PLUIObjectPresets.
    virtual std::shared_ptr<PLUIObjectPreset> _makePreset();
    // The receiver class names a data-source drop may carry for this kind; none in the base.
    virtual QStringList _acceptedReceiverClassNames() const { return {}; }
    // Kinds whose local load runs past the base's keep the flag up for their own steps.
    void _setTriggeringPreset(bool on) { triggeringPreset_.store(on); }
    // The class-wide inspector of the kind (made at class set-up); null for none.
    virtual std::shared_ptr<InspectorPaneProtocol> _kindInspector() const { return nullptr; }
    // A data-source drop: the first receiver (made when there is none) takes the dropped
    // snapshot of the receiver kind `kind`; nothing when the drop has none or the item is deleted.
    void loadDroppedReceiverSnapshot(const QVariantMap& dict, const QString& kind);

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
    // A sender's settings, type or output changed (on the thread that changed it).
    virtual void _senderDetailsChanged(DataSender* sender) { (void)sender; }

    // The receivers' delegate (PLUIObjectReceiverLink): one per item, holding it weakly.
    std::weak_ptr<PLNodeReceiverDelegateProtocol> receiverDelegate() const;

private:
    friend class PLUIObjectReceiverLink;
    void actualBang();
    // The parts of a sender holder that inspection shows: MIDI, OSC and DMX.
    static QList<std::shared_ptr<MIDIOSCDMXSender>> _inspectableSenderParts(const DataSender& holder);

    std::atomic<bool> deleted_{false};
    std::atomic<bool> enabled_{true};
    std::atomic<bool> triggerOnMain_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<bool> preventClickInspect_{false};
    std::atomic<bool> triggeringPreset_{false};
    std::atomic<bool> showPresetButtonsFlag_{true};
    std::atomic<bool> allowPresets_{true};

    mutable std::mutex keyLock_;   // a leaf: key_
    QString key_;
    PLUIObjectAction action_;
    PLUIObjectDragSource dragSource_;
    PLUIObjectPresetList presets_;
    PLUIObjectViews views_;
    PLItemRouting routing_;
    std::shared_ptr<PLUIObjectReceiverLink> receiverLink_;
    PLObserverToken redrawToken_;
};
