/*
 * Stores one parameter's values, menu and flags under two mutexes and tells the installed block
 * when the current value changes. A writer swaps the new value in under the lock, takes a counted
 * reference to the block, unlocks, and only then calls it. Copying and comparing read through
 * short separate locks, so under concurrent writes they may combine fields from different moments.
 */
#include "libs/parameter/KXPState.h"

#include "libs/parameter/KXParameter.h"

namespace {

// Two nulls match and a null never matches a value. Otherwise the value's own comparison decides,
// so two image values differ even when both pointers are the same.
bool sameOrBothNull(const std::shared_ptr<KXPVal>& a, const std::shared_ptr<KXPVal>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->isEqual(b.get());
}

bool listEntriesEqual(const QVariant& a, const QVariant& b)
{
    const auto va = KXPVal::fromVariant(a);
    const auto vb = KXPVal::fromVariant(b);
    // If just one entry holds a KXPVal the entries differ; plain QVariant comparison is left for
    // pairs such as two strings.
    if (va || vb)
        return va && vb && va->isEqual(vb.get());
    return a == b;
}

bool listsEqual(const QVariantList& a, const QVariantList& b)
{
    if (a.size() != b.size())
        return false;
    // Implicitly shared lists stop here, as with a state and its copy() until one menu is
    // replaced. Entries that never equal themselves, such as images, therefore do not make a
    // shared menu differ.
    if (a.isEmpty() || a.constData() == b.constData()) // the very same list
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!listEntriesEqual(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

} // namespace

std::shared_ptr<KXPState> KXPState::create()
{
    return std::make_shared<KXPState>();
}

std::shared_ptr<KXPVal> KXPState::val() const
{
    std::lock_guard lock(_valLock);
    return _val;
}

void KXPState::setVal(std::shared_ptr<KXPVal> val)
{
    std::shared_ptr<KXPVal> previous;
    std::shared_ptr<const ValChangeBlock> block;
    {
        std::lock_guard lock(_valLock);
        // Also covers null written over null.
        if (val == _val)
            return;
        // Clearing passes this test, because isEqual(nullptr) is false.
        if (_val && _val->isEqual(val.get()))
            return;
        previous = std::exchange(_val, val);
        block = _valChangeBlock;
    }
    // Two threads writing at once may run the block in a different order from the order in which
    // their values were stored.
    if (block && *block)
        (*block)(this, previous, val);
}

void KXPState::setVal(std::shared_ptr<KXPVal> val, bool andOutput)
{
    std::shared_ptr<KXPVal> previous;
    std::shared_ptr<const ValChangeBlock> block;
    {
        std::lock_guard lock(_valLock);
        if (val == _val)
            return;
        previous = std::exchange(_val, val);
        // Without output the reference stays null, so the call below is skipped.
        if (andOutput)
            block = _valChangeBlock;
    }
    if (block && *block)
        (*block)(this, previous, val);
}

QVariantList KXPState::listVals() const
{
    std::lock_guard lock(_fieldLock);
    return _listVals;
}

void KXPState::setListVals(const QVariantList& listVals)
{
    std::lock_guard lock(_fieldLock);
    _listVals = listVals;
}

QStringList KXPState::listValLabels() const
{
    std::lock_guard lock(_fieldLock);
    return _listValLabels;
}

void KXPState::setListValLabels(const QStringList& listValLabels)
{
    std::lock_guard lock(_fieldLock);
    _listValLabels = listValLabels;
}

std::shared_ptr<KXPVal> KXPState::defaultVal() const
{
    std::lock_guard lock(_fieldLock);
    return _defaultVal;
}

void KXPState::setDefaultVal(std::shared_ptr<KXPVal> val)
{
    std::lock_guard lock(_fieldLock);
    _defaultVal.swap(val); // the old value is released after unlocking
}

std::shared_ptr<KXPVal> KXPState::minVal() const
{
    std::lock_guard lock(_fieldLock);
    return _minVal;
}

void KXPState::setMinVal(std::shared_ptr<KXPVal> val)
{
    std::lock_guard lock(_fieldLock);
    _minVal.swap(val);
}

std::shared_ptr<KXPVal> KXPState::maxVal() const
{
    std::lock_guard lock(_fieldLock);
    return _maxVal;
}

void KXPState::setMaxVal(std::shared_ptr<KXPVal> val)
{
    std::lock_guard lock(_fieldLock);
    _maxVal.swap(val);
}

std::shared_ptr<const KXPState::ValChangeBlock> KXPState::blockRef() const
{
    std::lock_guard lock(_valLock);
    return _valChangeBlock;
}

KXPState::ValChangeBlock KXPState::valChangeBlock() const
{
    const auto block = blockRef();
    return block ? *block : ValChangeBlock();
}

void KXPState::setValChangeBlock(ValChangeBlock block)
{
    // An empty function is stored as null. The reference is declared before the lock because
    // locals are destroyed in reverse order, which unlocks first.
    auto ref = block ? std::make_shared<const ValChangeBlock>(std::move(block)) : nullptr;
    std::lock_guard lock(_valLock);
    _valChangeBlock.swap(ref); // the old block is destroyed after unlocking
}

std::shared_ptr<KXParameter> KXPState::param() const
{
    std::lock_guard lock(_fieldLock);
    return _param.lock();
}

void KXPState::setParam(const std::weak_ptr<KXParameter>& param)
{
    std::lock_guard lock(_fieldLock);
    _param = param;
}

std::shared_ptr<KXPState> KXPState::copy() const
{
    auto c = std::make_shared<KXPState>();
    c->setEnabled(enabled());
    c->setHidden(hidden());
    c->setVal(val()); // before the copy has a block, so nothing is called
    std::shared_ptr<KXPVal> d, lo, hi;
    {
        std::lock_guard lock(_fieldLock);
        // The copy is not shared with anyone yet, so its fields are written without taking its
        // lock.
        c->_listVals = _listVals;
        c->_listValLabels = _listValLabels;
        d = _defaultVal;
        lo = _minVal;
        hi = _maxVal;
    }
    c->setDefaultVal(std::move(d));
    c->setMinVal(std::move(lo));
    c->setMaxVal(std::move(hi));
    // Fetched before the copy's lock is taken, so two locks are never held together. Both states
    // then share one block object, including whatever it captured.
    auto block = blockRef();
    std::lock_guard lock(c->_valLock);
    c->_valChangeBlock = std::move(block);
    return c;
}

bool KXPState::isEqual(const KXObject* other) const
{
    // The type flag makes the static_cast below valid.
    if (!other || !other->isKXPState())
        return false;
    const auto* o = static_cast<const KXPState*>(other);
    return enabled() == o->enabled() && hidden() == o->hidden() && sameOrBothNull(val(), o->val())
        && listsEqual(listVals(), o->listVals()) && listValLabels() == o->listValLabels()
        && sameOrBothNull(defaultVal(), o->defaultVal()) && sameOrBothNull(minVal(), o->minVal())
        && sameOrBothNull(maxVal(), o->maxVal());
}

QString KXPState::description() const
{
    return QString::asprintf("<KXPState: %p>", static_cast<const void*>(this));
}
