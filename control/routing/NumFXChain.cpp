/*
 * Runs a number through an ordered list of modifiers and tracks when that has to happen again.
 * Both passPtrThruChain() forms lead to _evaluate(), which copies the list and hands the same
 * carrier to the modifiers in turn, so a later one works on what an earlier one left. Edits go to
 * ObjectChain first and then through _changed(), which recomputes evalConsistently_ and raises
 * needsEval_; the next pass lowers it.
 */
#include "control/routing/NumFXChain.h"

#include "control/routing/NumFXClock.h"
#include "control/routing/NumFXObject.h"
#include "platform/foundation/MainThread.h"
#include "ui/workspace/models/InspSeams.h"

NumFXChain::Ptr NumFXChain::create(const std::shared_ptr<ObjectChainManager>& manager)
{
    return manager ? std::make_shared<NumFXChain>(manager) : nullptr;
}

NumFXChain::NumFXChain(std::shared_ptr<ObjectChainManager> manager)
    : ObjectChain(std::move(manager)), lastEvalStart_(NumFXClock::now())
{
    // Chains of up to 16 modifiers evaluate without growing this storage; a longer one grows it,
    // and the larger size is then kept.
    evalObjects_.reserve(16);
}

NumFXChain::~NumFXChain()
{
    if (!deleted())
        ObjectChain::prepareToBeDeleted();
}

// ---------------------------------------------------------------- evaluation

void NumFXChain::passPtrThruChain(NumFXValueCarrier& carrier)
{
    _evaluate(&carrier);
}

void NumFXChain::passPtrThruChain(ObjectChainMessage* message)
{
    // A message of another type casts to null and counts as no carrier: time and flag are updated,
    // but no modifier runs.
    _evaluate(dynamic_cast<NumFXValueCarrier*>(message));
}

void NumFXChain::_evaluate(NumFXValueCarrier* carrier)
{
    if (deleted())
        return;
    std::lock_guard g(evalLock_);
    lastEvalStart_.store(NumFXClock::now());
    // Cleared before the modifiers run, so that a change made meanwhile asks for the next pass.
    needsEval_.store(false);
    if (!carrier)
        return;
    // A copy taken under the list lock into storage kept between passes: the modifiers run with
    // no list lock held, and an edit meanwhile never waits for them.
    struct Release {
        // Clearing on the way out drops the references, so a removed modifier does not live on
        // until the next pass. The struct is declared after the evaluation lock, so the clear
        // still runs under it.
        std::vector<ObjectChainObject::Ptr>& v;
        ~Release() { v.clear(); }   // keeps the capacity
    } release{evalObjects_};
    {
        auto g = itemArray().readGuard();
        for (const auto& o : itemArray().array())
            evalObjects_.push_back(o);
    }
    for (const auto& o : evalObjects_)
        o->processPassedPtr(carrier);
}

double NumFXChain::timeSinceLastEval() const
{
    return NumFXClock::now() - lastEvalStart_.load();
}

void NumFXChain::updateEvalConsistently()
{
    bool found = false;
    {
        auto g = itemArray().readGuard();
        for (const auto& o : itemArray().array()) {
            const auto* fx = dynamic_cast<const NumFXObject*>(o.get());
            if (fx && fx->evalConsistently() && fx->enabled()) {
                found = true;
                break;
            }
        }
    }
    evalConsistently_.store(found);
}

// ---------------------------------------------------------------- edits

void NumFXChain::_changed()
{
    updateEvalConsistently();
    // Raised even when the edit changed nothing, such as removing an object that is not in the
    // list.
    setNeedsEval(true);
}

void NumFXChain::loadSnapshot(const QVariantMap& snapshot)
{
    if (!isMainThread()) {
        // The shared pointer keeps the chain alive until the queued call has run, so the chain
        // must be owned by one, as create() ensures.
        const auto self = std::static_pointer_cast<NumFXChain>(shared_from_this());
        runOnMain([self, snapshot] { self->loadSnapshot(snapshot); });
        return;
    }
    ObjectChain::loadSnapshot(snapshot);
    _changed();
}

void NumFXChain::addObject(const ObjectChainObject::Ptr& object)
{
    // The cast also fails for null, so a null or foreign object leaves both the list and the flags
    // untouched.
    if (!dynamic_cast<const NumFXObject*>(object.get()))
        return;
    ObjectChain::addObject(object);
    _changed();
}

void NumFXChain::insertObject(const ObjectChainObject::Ptr& object, qsizetype index)
{
    if (!dynamic_cast<const NumFXObject*>(object.get()))
        return;
    ObjectChain::insertObject(object, index);
    _changed();
}

void NumFXChain::removeObject(ObjectChainObject* object)
{
    ObjectChain::removeObject(object);
    _changed();
}

void NumFXChain::removeAllObjects()
{
    ObjectChain::removeAllObjects();
    _changed();
}

void NumFXChain::prepAndRemoveAllObjects()
{
    ObjectChain::prepAndRemoveAllObjects();
    _changed();
}

// ---------------------------------------------------------------- inspection

void NumFXChain::prepareToBeDeleted()
{
    if (inspected()) {
        // The inspector takes a shared pointer, so this chain's own is found among those it lists,
        // by address, instead of being made from this.
        if (const auto i = inspectorInstance())
            for (const auto& o : i->inspectedObjects())
                if (o.get() == this)
                    i->uninspectThisObject(o);
    }
    ObjectChain::prepareToBeDeleted();
}

std::shared_ptr<InspectorPaneProtocol> NumFXChain::inspectorInstance()
{
    return InspectionSeams::inspectorNamed(QString::fromLatin1(kInspectorClassName)).value_or(nullptr);
}

void NumFXChain::inspectThisObject(const std::shared_ptr<MirxObject>& chain)
{
    if (const auto i = chain ? inspectorInstance() : nullptr)
        i->inspectThisObject(chain);
}

void NumFXChain::inspectThisObjectToo(const std::shared_ptr<MirxObject>& chain)
{
    if (const auto i = chain ? inspectorInstance() : nullptr)
        i->inspectThisObjectToo(chain);
}

void NumFXChain::uninspectThisObject(const std::shared_ptr<MirxObject>& chain)
{
    if (const auto i = chain ? inspectorInstance() : nullptr)
        i->uninspectThisObject(chain);
}

void NumFXChain::uninspectAll()
{
    if (const auto i = inspectorInstance())
        i->uninspectAll();
}

std::shared_ptr<MirxObject> NumFXChain::firstInspectedObject()
{
    const auto i = inspectorInstance();
    return i ? i->firstInspectedObject() : nullptr;
}
