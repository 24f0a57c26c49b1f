#include "render/fx/VidFXChain.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/MirxObject.h"
#include "assets/AssetMgrVidFX.h"
#include "assets/AssetRef.h"
#include "render/fx/VidFXChainManager.h"
#include "render/fx/VidFXObject.h"
#include "render/fx/VidFXSeams.h"
#include "ui/workspace/models/InspSeams.h"

#include <cmath>

VidFXChain::VidFXChain(std::shared_ptr<ObjectChainManager> manager) : ObjectChain(std::move(manager)) {}

VidFXChain::~VidFXChain()
{
    if (!deleted())
        VidFXChain::prepareToBeDeleted();
    // Whoever keeps a view of this chain lets it go.
    VidFXSeams::chainDestroyed();
}

QString VidFXChain::description() const
{
    return QStringLiteral("<VidFXChain %1 (%2)>").arg(chainName()).arg(count());
}

namespace {
// Where the next acting effect after `effect` sits in the list; -1 for none.
qsizetype enabledIndexAfter(const QList<ObjectChainObject::Ptr>& list, const ObjectChainObject* effect)
{
    bool passed = false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto& o = list.at(i);
        if (passed && !o->bypass()) {
            // Objects that are not effects have no wet/dry and always act.
            const auto* fx = dynamic_cast<const VidFXObject*>(o.get());
            if (!fx || fx->opacity() != 0.0)
                return i;
        }
        if (o.get() == effect)
            passed = true;
    }
    return -1;
}
} // namespace

ObjectChainObject::Ptr VidFXChain::findEnabledObjectAfterThis(const ObjectChainObject* effect) const
{
    if (!effect || deleted())
        return nullptr;
    const auto list = borrowPassList();
    if (!list || list->size() < 2)
        return nullptr;
    const qsizetype at = enabledIndexAfter(*list, effect);
    return at < 0 ? nullptr : list->at(at);
}

bool VidFXChain::nextEnabledAfterUsesQC(const ObjectChainObject* effect) const
{
    if (!effect || deleted())
        return false;
    // The published list, as the pass runs it: no lock, no copy, and no reference taken that
    // the pass could be the last to let go of.
    const auto list = borrowPassList();
    if (!list || list->size() < 2)
        return false;
    const qsizetype at = enabledIndexAfter(*list, effect);
    const auto* next = at < 0 ? nullptr : dynamic_cast<const VidFXObject*>(list->at(at).get());
    return next && next->usesQC();
}

void VidFXChain::moveObjectToBeforeObject(const ObjectChainObject::Ptr& moved, const ObjectChainObject::Ptr& target)
{
    _move(moved, target, false);
}

void VidFXChain::moveObjectToAfterObject(const ObjectChainObject::Ptr& moved, const ObjectChainObject::Ptr& target)
{
    _move(moved, target, true);
}

void VidFXChain::_move(const ObjectChainObject::Ptr& moved, const ObjectChainObject::Ptr& target, bool after)
{
    if (!moved || !target || moved == target || deleted())
        return;
    const auto destination = target->chain();
    // A deleted destination would refuse the effect after it left its own chain.
    if (!destination || destination->deleted())
        return;
    const auto source = moved->chain();
    if (source)
        source->removeObject(moved.get());
    qsizetype index = -1;
    {
        const auto& items = destination->itemArray();
        const auto g = items.readGuard();
        index = items.indexOfIdenticalPtr(target);
    }
    if (index < 0)
        destination->addObject(moved);   // the target left meanwhile: keep the effect in that chain
    else
        destination->insertObject(moved, after ? index + 1 : index);
    // Either chain may be of another kind, which does not re-fit on its own.
    if (source)
        VidFXSeams::scheduleRefit(source);
    VidFXSeams::scheduleRefit(destination);
}

void VidFXChain::_scheduleRefit()
{
    // weak_from_this is empty during construction and destruction: no view to fit then.
    if (const auto self = weak_from_this().lock())
        VidFXSeams::scheduleRefit(self);
}

bool VidFXChain::inspected() const
{
    std::lock_guard g(fieldLock_);
    return inspected_;
}

void VidFXChain::setInspected(bool inspected)
{
    {
        std::lock_guard g(fieldLock_);
        inspected_ = inspected;
    }
    // While the chain inspector shows the chain, dragging an effect out of it copies the effect.
    const std::weak_ptr<VidFXChain> weak = std::static_pointer_cast<VidFXChain>(weak_from_this().lock());
    runOnMain([weak] {
        if (const auto self = weak.lock())
            VidFXSeams::inspectedChanged(self);
    }, true);
}

// ---------------------------------------------------------------- the class-wide inspector

std::shared_ptr<InspectorPaneProtocol> VidFXChain::inspectorInstance()
{
    return InspectionSeams::inspectorNamed(QString::fromLatin1(kInspectorClassName)).value_or(nullptr);
}

void VidFXChain::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (const auto i = inspectorInstance(); i && object)
        i->inspectThisObject(object);
}

void VidFXChain::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (const auto i = inspectorInstance(); i && object)
        i->inspectThisObjectToo(object);
}

void VidFXChain::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (const auto i = inspectorInstance(); i && object)
        i->uninspectThisObject(object);
}

void VidFXChain::uninspectAll()
{
    if (const auto i = inspectorInstance())
        i->uninspectAll();
}

std::shared_ptr<MirxObject> VidFXChain::firstInspectedObject()
{
    const auto i = inspectorInstance();
    return i ? i->firstInspectedObject() : nullptr;
}

QList<ObjectChainObject::Ptr> VidFXChain::objectsForAssetRefDrop(const QMimeData* data) const
{
    QList<ObjectChainObject::Ptr> made;
    // Only the library's own entry, found by the drop's id: drag data of another program builds
    // nothing, whatever chain it carries.
    const AssetRef::Ptr asset = AssetMgrVidFX::mainInstance()->assetForDrop(data);
    if (!asset || deleted())
        return made;
    for (const auto& effect : VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(asset))
        if (effect)
            made.append(effect);
    return made;
}

// ---------------------------------------------------------------- the tab's chain

void VidFXChain::passPtrThruChain(VidFXChainMsgPtr* message)
{
    if (!message)
        return;
    // The effects ask this chain, not their own reference to it, which takes a lock.
    message->setPassingChain(this);
    // Read first: an edit during the pass makes the next one count as changed.
    passedEdits_.store(passListEdits(), std::memory_order_relaxed);
    ObjectChain::passPtrThruChain(message);
    message->setPassingChain(nullptr);
}

bool VidFXChain::wouldRedrawSameInput() const
{
    if (deleted())
        return false;
    if (passedEdits_.load(std::memory_order_relaxed) != passListEdits())
        return true;
    const auto list = borrowPassList();
    if (!list)
        return false;
    for (const auto& o : *list) {
        const auto* fx = dynamic_cast<const VidFXObject*>(o.get());
        // What is no effect cannot tell.
        if (!fx || fx->wouldRedrawSameInput())
            return true;
    }
    return false;
}

void VidFXChain::setLayerFilePath(const QString& path)
{
    if (path.isNull() || deleted())
        return;
    for (const auto& o : objects())
        if (auto* fx = dynamic_cast<VidFXObject*>(o.get()))
            fx->setLayerFilePath(path);
}

QVariantMap VidFXChain::createSnapshot() const
{
    return ObjectChain::createSnapshot();
}

void VidFXChain::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    if (isMainThread()) {
        ObjectChain::loadSnapshot(snapshot);
        _scheduleRefit();
        return;
    }
    // Effects and their controls are built and torn down on main; the queued load checks again.
    std::weak_ptr<ObjectChain> weak = weak_from_this();
    runOnMain([weak, snapshot] {
        if (const auto chain = weak.lock(); chain && !chain->deleted()) {
            chain->ObjectChain::loadSnapshot(snapshot);
            VidFXSeams::scheduleRefit(chain);
        }
    });
}

void VidFXChain::addObject(const ObjectChainObject::Ptr& object)
{
    ObjectChain::addObject(object);
    _scheduleRefit();
}

void VidFXChain::insertObject(const ObjectChainObject::Ptr& object, qsizetype index)
{
    ObjectChain::insertObject(object, index);
    _scheduleRefit();
}

void VidFXChain::removeObject(ObjectChainObject* object)
{
    ObjectChain::removeObject(object);
    _scheduleRefit();
}

void VidFXChain::removeObjectAtIndex(qsizetype index)
{
    ObjectChain::removeObjectAtIndex(index);
    _scheduleRefit();
}

void VidFXChain::removeAllObjects()
{
    ObjectChain::removeAllObjects();
    _scheduleRefit();
}

int VidFXChain::count() const
{
    return ObjectChain::count();
}

void VidFXChain::prepAndRemoveAllObjects()
{
    ObjectChain::prepAndRemoveAllObjects();
    _scheduleRefit();
}

void VidFXChain::setUIItemDescription(const QString& description)
{
    ObjectChain::setUIItemDescription(description);
}

void VidFXChain::setAudioSource(const std::weak_ptr<MirxObject>& source)
{
    std::lock_guard g(fieldLock_);
    audioSource_ = source;
}

std::shared_ptr<MirxObject> VidFXChain::audioSource() const
{
    std::lock_guard g(fieldLock_);
    return audioSource_.lock();
}

void VidFXChain::prepareToBeDeleted()
{
    // The inspector must not keep showing a chain that is going away.
    if (!deleted() && inspected())
        uninspectAll();
    ObjectChain::prepareToBeDeleted();
}
