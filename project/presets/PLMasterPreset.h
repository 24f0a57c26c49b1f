#pragma once
// A workspace preset: the layer list's and the plugin list's snapshots, kept as keyed archives,
// with a name, description, thumbnail, lock, fade-in and fade-out durations, the names of the
// layers it fades, the two structure trees that say what a trigger restores, an ordered list of
// sub-presets (a group of presets is a preset with sub-presets) and a trigger receiver through
// which MIDI, OSC, DMX or a key triggers it. The preset list (ProjPresets) owns the top-level
// presets and triggers them; a preset reaches it as a PLMasterPresetList (below).
//
// Every live preset is in a class registry of weak references that keeps names unique: a new
// preset is "Preset N" with the first free N, a taken name gets a number ("Intro" -> "Intro 1").
// The snapshot dictionaries are unarchived anew on every read, so a caller never edits a stored
// one; archives are read as plain property-list values only (other classes refused).
//
// Threads: made, loaded, retired and inspected on main (the list's operations). The name is read
// from any thread under presetNameLock_; the fade durations and fade-layer names under
// presetFadeLock_ (the list may take both while holding its own trigger lock; a preset never
// calls out while holding one); the inspected flag under the recursive inspectLock_; the object
// fields (description, thumbnail, archives, receiver, parent) under fieldLock_, a leaf. Receiver
// callbacks arrive on input threads. subPresets is a reader/writer-locked array.
// Teardown: prepareToBeDeleted retires the sub-presets and the receiver and leaves the registry;
// a deleted preset ignores loads, snapshot setters, receiver input and echo requests. Destroying a
// live preset retires it first.
#include "control/routing/BoolReceiverDelegateProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"
#include "project/presets/PLPresetNode.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class BoolNodeReceiver;
class PLMasterPreset;

// What a preset asks of the list it belongs to. The list puts itself in when its one instance is
// made and takes itself out when it goes (PLMasterPreset::setList); with none, a preset triggers
// nothing, finds no top-level neighbours and reloads no outline.
// Threads: triggerPreset is called on the input thread that delivered the receiver's value (the
// list moves the restore to main itself); topLevelPresets on main; reloadOutlineView on any
// thread (a receiver's rename or deletion).
class PLMasterPresetList {
public:
    virtual ~PLMasterPresetList() = default;
    // Triggers the preset with fades.
    virtual void triggerPreset(const std::shared_ptr<PLMasterPreset>& preset) = 0;
    // The top-level presets in display order, a copy.
    virtual QList<std::shared_ptr<PLMasterPreset>> topLevelPresets() = 0;
    // The shortcut column shows a receiver's source: reload the outline.
    virtual void reloadOutlineView() = 0;
};

class PLMasterPreset : public MirxObject,
                       public InspectableObjectProtocol,
                       public virtual BoolReceiverDelegateProtocol,
                       public std::enable_shared_from_this<PLMasterPreset> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<PLMasterPreset>;
    using SubPresetArray = MutLockArray<Ptr>;

    static constexpr const char* kInspectorClassName = "PLMasterPresetInspector";
    static const QString kCanvasLayerName;   // "Canvas/Main Output"

    // ---- class operations
    // The list the presets belong to (null: none). Any thread.
    static void setList(std::shared_ptr<PLMasterPresetList> list);
    static std::shared_ptr<PLMasterPresetList> list();
    // A new preset named "Preset N" (first free N), in the registry.
    static Ptr create();
    // A preset built from a snapshot (sub-presets included); never null.
    static Ptr createWithSnapshot(const QVariantMap& snapshot);
    static QString createUniquePresetName();
    // "<base> N" (or "Preset N" for a null or empty base) with the first N >= 1 no live preset
    // bears; never the base alone.
    static QString createUniquePresetName(const QString& base);
    // No live preset bears exactly this name.
    static bool isNameUnique(const QString& name);
    static void inspectThisObject(const Ptr& preset);
    static void inspectThisObjectToo(const Ptr& preset);
    static void uninspectThisObject(const Ptr& preset);
    // Clears the preset inspector and the bool-receiver inspector.
    static void uninspectAll();
    static std::shared_ptr<InspectorPaneProtocol> sharedInspector();
    static Ptr firstInspectedObject();
    // The last preset in display order at or below `preset`: its last sub-preset's last, and so
    // on; the preset itself without sub-presets.
    static Ptr _findLastPresetInPreset(const Ptr& preset);

    // Use create / createWithSnapshot.
    explicit PLMasterPreset(Key);
    ~PLMasterPreset() override;
    PLMasterPreset(const PLMasterPreset&) = delete;
    PLMasterPreset& operator=(const PLMasterPreset&) = delete;

    // ---- snapshots
    QVariantMap createSnapshot() const;
    // "name" and, when there are sub-presets, "prsts" of their structure snapshots.
    QVariantMap createStructureSnapshot() const;
    // Applies a snapshot: sub-presets replaced, absent archives and thumbnail kept, absent fades 0.
    void loadSnapshot(const QVariantMap& snapshot);

    // ---- teardown
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- fields
    QString presetName() const;
    // Also sets the UI item description; no uniqueness test (callers check first).
    void setPresetName(const QString& name);
    QString presetDescription() const;
    void setPresetDescription(const QString& description);
    QImage presetThumb() const;
    void setPresetThumb(const QImage& thumb);
    bool lockFlag() const { return lockFlag_.load(); }
    void setLockFlag(bool locked) { lockFlag_ = locked; }
    bool restoreLayers() const { return restoreLayers_.load(); }
    void setRestoreLayers(bool restore) { restoreLayers_ = restore; }
    bool restorePlugins() const { return restorePlugins_.load(); }
    void setRestorePlugins(bool restore) { restorePlugins_ = restore; }
    double presetFadeInDuration() const;
    void setPresetFadeInDuration(double seconds);
    double presetFadeOutDuration() const;
    void setPresetFadeOutDuration(double seconds);
    // A copy: the layers marked for fading ("Canvas/Main Output" for the canvas).
    QStringList presetFadeLayerNames() const;
    QString uiItemDescription() const;
    // Passed on to the receiver.
    void setUIItemDescription(const QString& description);

    // ---- the stored snapshots
    // A new unarchived copy each time; an empty map when there is no data or it gives no dictionary.
    QVariantMap layersSnapDict() const;
    QVariantMap pluginsSnapDict() const;
    // Archived, stored and parsed into the tree; an empty map or one that does not archive
    // changes nothing.
    void setLayersSnapDict(const QVariantMap& dict);
    void setPluginsSnapDict(const QVariantMap& dict);
    QByteArray layersSnapData() const;
    void setLayersSnapData(const QByteArray& data);
    QByteArray pluginsSnapData() const;
    void setPluginsSnapData(const QByteArray& data);

    // ---- tree of presets
    SubPresetArray& subPresets() { return subPresets_; }
    const SubPresetArray& subPresets() const { return subPresets_; }
    Ptr parentPreset() const;
    void setParentPreset(const Ptr& parent);
    // The preset itself, or it lies anywhere below.
    bool containsPreset(const Ptr& preset) const;
    // Neighbours in display order (a preset, its sub-presets, its next sibling); no wrap-around.
    Ptr findNextPreset() const;
    Ptr findPrevPreset() const;
    // Echoes YES when `triggered` is this preset, NO otherwise, then asks every sub-preset.
    void performEchoAgainstTriggeredPreset(const Ptr& triggered);

    // ---- structure trees
    std::shared_ptr<BoolNodeReceiver> nodeReceiver() const;
    PLPresetNode::Ptr layersNode() const { return layersNode_; }
    PLPresetNode::Ptr pluginsNode() const { return pluginsNode_; }
    // Adds a layer-list (or layer) snapshot, or the plugin-list snapshot, to its tree.
    void parseLayerSnap(const QVariantMap& layerSnap);
    void parsePluginsSnap(const QVariantMap& pluginsSnap);
    // Depth first: the snapshot itself when its "name" is `name`, else the first hit in "lyrs".
    static std::optional<QVariantMap> findLayerSnapNamed(const QString& name, const QVariantMap& inSnapDict);

    // ---- inspection
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override { return sharedInspector(); }
    void setInspected(bool inspected) override;
    bool inspected() const override;
    QString inspClassName() const override { return QStringLiteral("PLMasterPreset"); }
    // The preset has no copy of its own (the list copies presets): empty; paste does nothing.
    QVariantMap createInspSnapshot() const override { return {}; }
    QString description() const override;

    // ---- receiver delegate (input threads)
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path) override;
    void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    void nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;

private:
    // The dictionary last read from an archive, with the very data it was read from: a trigger
    // reads the archives again and again, and a copy of the map costs nothing until edited.
    struct ReadArchive {
        QByteArray from;
        QVariantMap dict;
    };
    // Receiver delegate, tree parents and the registry: the steps that need the shared pointer.
    void _finishInit();
    void _joinRegistry();
    void _loadFromSnapshot(const QVariantMap& snapshot, bool creating);
    void _retireSubPresets();
    void _appendSubPresetsFromSnapshot(const QVariant& prsts);
    void _resetTreesAndParse();
    void _parseLayerSnapInto(const QVariantMap& layerSnap, bool isRoot);
    void _triggerThroughList();
    void _refreshInspectorTables() const;
    QVariantMap _snapDict(const QByteArray& data, ReadArchive& read) const;
    QList<Ptr> _siblings() const;

    mutable std::mutex presetNameLock_;
    QString presetName_;
    QString uiItemDescription_;

    mutable std::mutex presetFadeLock_;
    double presetFadeInDuration_ = 0.0;
    double presetFadeOutDuration_ = 0.0;
    QStringList presetFadeLayerNames_;

    mutable std::recursive_mutex inspectLock_;
    bool inspected_ = false;

    mutable std::mutex fieldLock_;   // leaf
    QString presetDescription_;
    QImage presetThumb_;
    QByteArray layersSnapData_;
    QByteArray pluginsSnapData_;
    mutable ReadArchive layersRead_, pluginsRead_;   // under fieldLock_
    std::shared_ptr<BoolNodeReceiver> nodeReceiver_;
    std::weak_ptr<PLMasterPreset> parentPreset_;

    std::atomic<bool> lockFlag_{false};
    std::atomic<bool> restoreLayers_{true};
    std::atomic<bool> restorePlugins_{true};
    std::atomic<bool> deleted_{false};

    SubPresetArray subPresets_;
    const PLPresetNode::Ptr layersNode_;
    const PLPresetNode::Ptr pluginsNode_;
};
