#pragma once
// What a control (PLUIObjectControl and its kinds) asks of the UI item it shows. The items live in
// ui/items, above this folder, and implement these interfaces; a control makes its own item through
// ControlsSeams and otherwise knows the item only from here. Any operation a control does not
// forward is reached through the control's myObject().
//
// Threads: every operation may be called from any thread (receivers, the value-effect queue, the
// main thread); items guard their own state. Views are only flagged from here, never drawn.
#include "ui/controls/models/PLUIObjectViewProtocol.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>

class MirxObject;
class PLNodeReceiver;
class PLUIObjectProtocol;

// Who an item's action comes from: the control the item passes (objToPassWithTarget), or, when it
// passes itself, the item. The control may be gone by the time a main-thread action runs.
struct PLUISender {
    QPointer<QObject> control;   // the control widget, kept as an object so items need no widgets
    std::shared_ptr<PLUIObjectProtocol> item;

    template <class T> T* controlAs() const { return dynamic_cast<T*>(control.data()); }
};

// An item's action: performed on the live target (held weakly by the item) with the sender.
using PLUIAction = std::function<void(const std::shared_ptr<MirxObject>& target, const PLUISender& sender)>;

class PLUIObjectProtocol {
public:
    virtual ~PLUIObjectProtocol() = default;

    virtual bool deleted() const = 0;
    virtual void prepareToBeDeleted() = 0;

    // ---- views (held weakly by the item)
    virtual void addView(PLUIObjectViewProtocol* view) = 0;
    virtual void removeView(PLUIObjectViewProtocol* view) = 0;

    // ---- target and action
    virtual void setTarget(const std::shared_ptr<MirxObject>& target) = 0;
    virtual void setAction(PLUIAction action) = 0;
    // The control passed as sender; null passes the item itself.
    virtual void setObjToPassWithTarget(PLUIObjectViewProtocol* control) = 0;
    virtual void bang() = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool triggerOnMain() const = 0;
    virtual void setTriggerOnMain(bool onMain) = 0;

    // ---- identity
    virtual QString key() const = 0;
    virtual void setKey(const QString& key) = 0;
    virtual QString uiItemDescription() const = 0;
    virtual void setUIItemDescription(const QString& description) = 0;
    virtual bool preventClickInspect() const = 0;
    virtual void setPreventClickInspect(bool prevent) = 0;
    virtual bool inspected() const = 0;
    virtual void setInspected(bool inspected) = 0;
    // The kind's inspector takes this item: alone, beside the others, or lets it go. Without an
    // inspector only the flag changes.
    virtual void inspectThisItem() { setInspected(true); }
    virtual void inspectThisItemToo() { setInspected(true); }
    virtual void uninspectThisItem() { setInspected(false); }

    // ---- receivers: the first one made is what OSC and MIDI drive the item through
    virtual std::shared_ptr<PLNodeReceiver> createNewReceiver() = 0;
    virtual bool usingAReceiver() const = 0;

    // ---- snapshots and defaults
    virtual QVariantMap createSnapshot() const = 0;
    virtual void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true) = 0;
    virtual bool defaultState() const = 0;
    virtual void resetToDefault(bool andOutput = true) = 0;

    // ---- theme: a copy of the colour dictionary that applies to the item; empty when it has none
    virtual QVariantMap relevantColorDict() const { return {}; }

    // ---- what the item view shows and hands on (defaults: nothing)
    virtual void loadLocalSnapshot(const QVariantMap& snapshot, bool andOutput = true) { loadSnapshot(snapshot, andOutput); }
    virtual bool allowPresets() const { return false; }
    virtual bool showPresetButtons() const { return false; }
    // The labels of the presets, in list order (one preset sprite each).
    virtual QStringList presetNames() const { return {}; }
    // The text attributes ("NSFont", "NSColor") of the label of the preset at `index`; empty when
    // the item gives none (the view's theme then decides).
    virtual QVariantMap presetLabelAttribs(qint64 index) const { (void)index; return {}; }
    // A click on the sprite of the preset at `index` (an index outside the list: nothing).
    virtual void triggerPresetAtIndex(qint64 index) { (void)index; }

    // ---- drag and drop: the view unarchives the pasteboard, the item decodes and applies
    // Receiver class name -> receiver snapshot; empty when the item offers none.
    virtual QVariantMap dsDragSourceSnapshotsDict() const { return {}; }
    virtual bool actingAsDSDragSource() const { return false; }
    virtual void setActingAsDSDragSource(bool acting) { (void)acting; }
    // Whether a dropped receiver of that class name can drive the item (its receiver class or a
    // superclass of it).
    virtual bool acceptsDataSourceReceiverClass(const QString& className) const { (void)className; return false; }
    // Whether a dropped OSCQuery value ({"serverName", "snap"}) can be sent by the item.
    virtual bool acceptsOSCSendDrop(const QVariantMap& dict) const { (void)dict; return false; }
    virtual void dataSourceDropHappened(const QVariantMap& dict) { (void)dict; }
    // A data source dropped on the sprite of the preset at `index`.
    virtual void presetDataSourceDropHappened(qint64 index, const QVariantMap& dict) { (void)index, (void)dict; }
    virtual void oscSendDropHappened(const QVariantMap& dict) { (void)dict; }
};
