#pragma once
// The chain of video effects a layer, a group, the canvas or a preview runs its frames through:
// an ObjectChain of the video-effect kind (made by VidFXChainManager::createChain) that is also
// the chain a layer's effect tab holds (LayerFXChain). Its view is the effect panels' (render/fx/panels
// VidFXChainViews); the chain holds none. Beside the base chain it finds the next
// effect that will act, moves effects before or after another (also across chains), tells the
// effects that read it the layer's file path, keeps the audio source of its owner, and routes
// snapshot loads to the main thread. Every membership edit asks for a re-fit of the chain's view
// (coalesced, on main, through VidFXSeams), so edits made in code show like edits made on the
// panels. The class forwards inspection to the one chain inspector (InspectionSeams). Dropped
// library entries become effects here.
//
// Threads: passPtrThruChain and findEnabledObjectAfterThis on the render thread, each on the
// published list (an edit never stalls a pass); loadSnapshot queues itself to main when called
// elsewhere and returns at once; other edits on main. Locks: the base's;
// fieldLock_ (audio source, inspected; a leaf).
// Teardown: prepareToBeDeleted (the base's); a queued snapshot load arriving later does nothing.
#include "control/chains/ObjectChain.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/VidFXScrollDrop.h"

class InspectorPaneProtocol;
class MirxObject;
class QMimeData;

class VidFXChain : public ObjectChain, public LayerFXChain, public VidFXAssetRefDropChain {
public:
    using Ptr = std::shared_ptr<VidFXChain>;

    explicit VidFXChain(std::shared_ptr<ObjectChainManager> manager);   // use the manager's createChain
    ~VidFXChain() override;

    QString description() const override;

    // The next effect after `effect` that is not bypassed and whose opacity is not 0 (a NaN
    // opacity counts as not 0); null when `effect` is null, last, not in the chain, or the
    // chain holds fewer than two effects or is deleted.
    ObjectChainObject::Ptr findEnabledObjectAfterThis(const ObjectChainObject* effect) const;
    // Whether that effect answers usesQC. A pass asks it: no lock, no copy.
    bool nextEnabledAfterUsesQC(const ObjectChainObject* effect) const;

    // Puts `moved` right before or after `target`, in the target's chain, taking it out of its
    // own chain first; nothing when either is null, they are the same object, the target is in
    // no chain, or a chain involved is deleted. The receiver is only the entry point.
    void moveObjectToBeforeObject(const ObjectChainObject::Ptr& moved, const ObjectChainObject::Ptr& target);
    void moveObjectToAfterObject(const ObjectChainObject::Ptr& moved, const ObjectChainObject::Ptr& target);

    bool inspected() const;
    void setInspected(bool inspected);

    // ---- the class-wide chain inspector (each forwards to it; nothing for a null object or
    // without an inspector)
    static constexpr const char* kInspectorClassName = "VidFXChainInspector";
    static std::shared_ptr<InspectorPaneProtocol> inspectorInstance();
    static void inspectThisObject(const std::shared_ptr<MirxObject>& object);
    static void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object);
    static void uninspectThisObject(const std::shared_ptr<MirxObject>& object);
    static void uninspectAll();
    static std::shared_ptr<MirxObject> firstInspectedObject();

    // The effects the shared manager makes for a dropped library entry, in its order; empty for
    // data without an entry. Main thread.
    QList<ObjectChainObject::Ptr> objectsForAssetRefDrop(const QMimeData* data) const override;

    // ---- the chain of a layer's effect tab
    using ObjectChain::passPtrThruChain;
    void passPtrThruChain(VidFXChainMsgPtr* message) override;
    // Whether a pass over the picture of the last pass could give another picture: the list
    // changed since, or one of its effects would redraw (VidFXObject::wouldRedrawSameInput).
    // The render thread; no lock.
    bool wouldRedrawSameInput() const override;
    // Nothing for a null path or once deleted.
    void setLayerFilePath(const QString& path) override;
    QVariantMap createSnapshot() const override;
    // Nothing once deleted; on main the chain is rebuilt at once, elsewhere the load is queued to
    // main and the caller returns before the chain changes.
    void loadSnapshot(const QVariantMap& snapshot) override;
    void addObject(const ObjectChainObject::Ptr& object) override;
    void insertObject(const ObjectChainObject::Ptr& object, qsizetype index) override;
    void removeObject(ObjectChainObject* object) override;
    void removeObjectAtIndex(qsizetype index) override;
    void removeAllObjects() override;
    QList<ObjectChainObject::Ptr> objects() const override { return ObjectChain::objects(); }
    int count() const override;
    void prepAndRemoveAllObjects() override;
    void setUIItemDescription(const QString& description) override;
    QString uiItemDescription() const override { return ObjectChain::uiItemDescription(); }
    void setAudioSource(const std::weak_ptr<MirxObject>& source) override;
    std::shared_ptr<MirxObject> audioSource() const override;
    void prepareToBeDeleted() override;
    bool deleted() const override { return ObjectChain::deleted(); }

private:
    void _move(const ObjectChainObject::Ptr& moved, const ObjectChainObject::Ptr& target, bool after);
    // Queues a re-fit of the chain's view; nothing while the chain is being destroyed.
    void _scheduleRefit();

    mutable std::mutex fieldLock_;
    std::weak_ptr<MirxObject> audioSource_;
    bool inspected_ = false;
    // The list count the last pass ran (none yet: never equal).
    std::atomic<quint64> passedEdits_{~quint64(0)};
};
