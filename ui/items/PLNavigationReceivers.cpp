/*
 * Turns received bool, float and string values into list positions or names for the owner to
 * choose. A value callback locks the weak owner, asks whether that kind of input is accepted, and
 * for bool and float input reads the count, runs a static target function and passes the result
 * on, even when it is -1. No position is stored here, so repeated steps advance only if the owner
 * reports a new current one. Instances come from create, which wires the receivers once a shared
 * pointer exists. Snapshots, echoes and teardown work on those same receivers.
 */
#include "ui/items/PLNavigationReceivers.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/StringNodeReceiver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// These strings are the lookup keys in stored snapshots. If one is changed, loadSnapshot no longer
// finds the entry saved under the old key and resets that receiver instead.
const QString kMoveUpKey = QStringLiteral("moveUpReceiver");
const QString kMoveDownKey = QStringLiteral("moveDownReceiver");
const QString kRandomKey = QStringLiteral("randomReceiver");
const QString kFloatPosKey = QStringLiteral("floatPosReceiver");
const QString kIndexKey = QStringLiteral("indexReceiver");
const QString kItemNameKey = QStringLiteral("itemNameReceiver");

// trunc(x) as an index, for any finite or infinite x (NaN gives nothing).
std::optional<qint64> truncated(double x)
{
    // NaN has to be caught before the clamp: it compares false with both bounds, so std::clamp
    // would return it unchanged, and converting NaN to an integer is undefined.
    if (std::isnan(x))
        return std::nullopt;
    // The bound fits easily in qint64 and is below 2^53, so the double holds it exactly. Without
    // the clamp, converting an infinite or huge value would be undefined; with it, infinity
    // becomes 9000000000000000, which callers then range-check like any other index.
    constexpr double big = 9.0e15;
    return qint64(std::trunc(std::clamp(x, -big, big)));
}
}   // namespace

std::shared_ptr<PLNavigationReceivers> PLNavigationReceivers::create(const std::weak_ptr<PLNavigationOwner>& owner, Rules rules)
{
    // The constructor is private, so make_shared cannot reach it. _init is a separate step because
    // shared_from_this works only once a shared_ptr owns the object, which is not yet so inside
    // the constructor.
    std::shared_ptr<PLNavigationReceivers> p(new PLNavigationReceivers(owner, rules));
    p->_init();
    return p;
}

PLNavigationReceivers::PLNavigationReceivers(const std::weak_ptr<PLNavigationOwner>& owner, Rules rules) : owner_(owner), rules_(rules) {}

PLNavigationReceivers::~PLNavigationReceivers()
{
    // Covers a set dropped without an explicit teardown. Weak pointers to this object have already
    // expired here, so nothing called from this point may rely on shared_from_this.
    prepareToBeDeleted();
}

void PLNavigationReceivers::_init()
{
    // The delegate is handed over as a weak pointer, so this call does not add an owning reference
    // from the receivers back to the set that owns them.
    const std::weak_ptr<PLNodeReceiverDelegateProtocol> self =
        std::static_pointer_cast<BoolReceiverDelegateProtocol>(shared_from_this());
    for (auto* slot : {&moveUp_, &moveDown_, &random_}) {
        *slot = BoolNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
        (*slot)->setEchoAllowed(false);
        (*slot)->setDelegate(self);
    }
    for (auto* slot : {&floatPos_, &index_}) {
        *slot = createNavigationFloatReceiver(slot == &floatPos_);
        (*slot)->setDelegate(self);
    }
    itemName_ = StringNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
    itemName_->setDelegate(self);
}

std::shared_ptr<FloatNodeReceiver> PLNavigationReceivers::createNavigationFloatReceiver(bool normalized)
{
    auto r = FloatNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
    if (!r)
        return nullptr;
    _resetFloat(r.get(), normalized);
    // Only the enabled state and the source count here. A disabled receiver without a source is at
    // default even if, say, its invert flag is set, and writeSnapshot then leaves it out.
    r->setDefaultStateBlock([](const PLNodeReceiver* x) {
        return !x->enabled() && x->srcString() == PLNodeReceiver::kNoSrcChosen;
    });
    // Captures just the mode and takes the receiver as an argument, so the stored block holds no
    // reference to its own receiver. A later reset therefore restores the same normalized or raw
    // mode.
    r->setResetToDefaultBlock([normalized](PLNodeReceiver* x) { _resetFloat(x, normalized); });
    return r;
}

void PLNavigationReceivers::_resetFloat(PLNodeReceiver* receiver, bool normalized)
{
    // The reset block passes the base type, so the kind is checked here; null or another kind of
    // receiver is left untouched.
    auto* r = dynamic_cast<FloatNodeReceiver*>(receiver);
    if (!r)
        return;
    r->stopAllDetects();
    r->setEnabled(false);
    r->setEchoEnabled(false);
    r->setSrcString(PLNodeReceiver::kNoSrcChosen);
    r->setListItemIndex(0);
    r->setMaxOutNoteFlag(true);
    r->setEndlessFlag(false);
    r->setEndlessMode(0);
    r->setInvertFlag(false);
    r->setSkipDuplicates(r->defaultSkipDuplicates());
    // The chain is detached before it is torn down, so the receiver no longer refers to it while
    // it is being dismantled. The local variable keeps it reachable for the second call.
    if (const auto chain = r->numFXChain()) {
        r->setNumFXChain(nullptr);
        chain->prepareToBeDeleted();
    }
    r->setUseNumFX(false);
    r->setScaleFlag(false);
    r->setNormalizedFlag(normalized);
}

void PLNavigationReceivers::inspectReceiverAtIndex(qint64 index) const
{
    // The order of this list defines the row numbers, so it must stay in step with whatever index
    // the caller passes.
    const QList<std::shared_ptr<PLNodeReceiver>> all = {moveUp_, moveDown_, random_, floatPos_, index_, itemName_};
    // The inspect functions are static and belong to each receiver class, so the concrete kind has
    // to be found by casting. Inspecting takes the shared pointer, while uninspecting below takes
    // a raw one.
    const auto inspect = [](const std::shared_ptr<PLNodeReceiver>& r) {
        if (auto b = std::dynamic_pointer_cast<BoolNodeReceiver>(r))
            BoolNodeReceiver::inspectThisObject(b);
        else if (auto f = std::dynamic_pointer_cast<FloatNodeReceiver>(r))
            FloatNodeReceiver::inspectThisObject(f);
        else if (auto s = std::dynamic_pointer_cast<StringNodeReceiver>(r))
            StringNodeReceiver::inspectThisObject(s);
    };
    const auto uninspect = [](const std::shared_ptr<PLNodeReceiver>& r) {
        if (auto* b = dynamic_cast<BoolNodeReceiver*>(r.get()))
            BoolNodeReceiver::uninspectThisObject(b);
        else if (auto* f = dynamic_cast<FloatNodeReceiver*>(r.get()))
            FloatNodeReceiver::uninspectThisObject(f);
        else if (auto* s = dynamic_cast<StringNodeReceiver*>(r.get()))
            StringNodeReceiver::uninspectThisObject(s);
    };
    for (qint64 i = 0; i < all.size(); ++i) {
        const auto& r = all.at(i);
        if (!r)
            continue;
        if (i == index)
            inspect(r);
        else if (r->inspected())
            uninspect(r);
    }
}

void PLNavigationReceivers::prepareToBeDeleted()
{
    PLNodeReceiver* const all[] = {moveUp_.get(), moveDown_.get(), random_.get(), floatPos_.get(), index_.get(), itemName_.get()};
    // Receivers that already report themselves deleted are skipped, so an explicit call followed
    // by the destructor does not tear one down twice.
    for (PLNodeReceiver* r : all)
        if (r && !r->deleted())
            r->prepareToBeDeleted();
}

// ---- rules

qint64 PLNavigationReceivers::moveUpTarget(qint64 n, qint64 c)
{
    if (n <= 0)
        return -1;
    // A position past the end is first pulled back to n, and none or the first entry is then
    // turned into n as well, so all of them land on the last entry. With n = 5, c = 9, 0 and -1
    // each give 4, while c = 3 gives 2.
    c = std::min(c, n);
    if (c <= 0)
        c = n;
    return c - 1;
}

qint64 PLNavigationReceivers::moveDownTarget(qint64 n, qint64 c)
{
    if (n <= 0)
        return -1;
    const qint64 t = c + 1;
    // Wraps to the first entry past the end: n = 5 and c = 4 give t = 5, hence 0. A current of -1
    // gives 0 by plain addition, and the t < 0 test covers anything lower.
    return (t >= n || t < 0) ? 0 : t;
}

qint64 PLNavigationReceivers::randomTarget(qint64 n, double unit, Rules rules)
{
    if (n <= 0)
        return -1;
    // The unit range includes 1.0, so v can equal n: n = 5 with 0.5 gives 2, but with 1.0 gives 5
    // and needs the rule below. A NaN unit counts as 0.
    const qint64 v = std::max<qint64>(0, truncated(double(n) * unit).value_or(0));
    if (v >= n)
        return rules == Rules::PopUp ? n - 1 : 0;
    return v;
}

qint64 PLNavigationReceivers::floatPositionTarget(qint64 n, double x)
{
    if (n <= 0)
        return -1;
    // Splits 0..1 into n equal bands: with n = 4, 0.24 gives 0.96 and so entry 0, and 0.5 gives
    // entry 2. Exactly 1.0 gives 4, which the clamp brings back to 3; only NaN chooses nothing.
    const auto t = truncated(x * double(n));
    return t ? std::clamp<qint64>(*t, 0, n - 1) : -1;
}

qint64 PLNavigationReceivers::indexTarget(qint64 n, double x, Rules rules)
{
    if (n <= 0)
        return -1;
    const auto t = truncated(x);
    if (!t)
        return -1;
    // The range test runs on the truncated value, and truncation goes toward zero, so -0.5 becomes
    // 0 and is accepted while -1 is refused.
    if (rules == Rules::LocalPreset)
        return (*t < 0 || *t >= n) ? -1 : *t;
    return std::clamp<qint64>(*t, 0, n - 1);
}

// ---- state

bool PLNavigationReceivers::isNavigationReceiver(const PLNodeReceiver* receiver) const
{
    // Compares addresses only and never dereferences the argument. The null check comes first so
    // that a null argument cannot match an empty slot.
    return receiver &&
           (receiver == moveUp_.get() || receiver == moveDown_.get() || receiver == random_.get() || receiver == floatPos_.get() ||
            receiver == index_.get() || receiver == itemName_.get());
}

bool PLNavigationReceivers::anyEnabled() const
{
    return moveUp_->enabled() || moveDown_->enabled() || random_->enabled() || floatPos_->enabled() || index_->enabled() ||
           itemName_->enabled();
}

void PLNavigationReceivers::setReceiverDescription(const QString& description)
{
    moveUp_->setReceiverDescription(description);
    moveDown_->setReceiverDescription(description);
    random_->setReceiverDescription(description);
    floatPos_->setReceiverDescription(description);
    index_->setReceiverDescription(description);
    itemName_->setReceiverDescription(description);
}

void PLNavigationReceivers::writeSnapshot(QVariantMap& snapshot) const
{
    const std::pair<const QString*, PLNodeReceiver*> all[] = {{&kMoveUpKey, moveUp_.get()},     {&kMoveDownKey, moveDown_.get()},
                                                              {&kRandomKey, random_.get()},     {&kFloatPosKey, floatPos_.get()},
                                                              {&kIndexKey, index_.get()},       {&kItemNameKey, itemName_.get()}};
    // The pairs hold pointers to the file's key constants and to receivers owned by this set, so
    // nothing is copied until an entry is inserted. An empty snapshot is dropped as well.
    for (const auto& [key, r] : all)
        if (!r->defaultState()) {
            const QVariantMap snap = r->createSnapshot();
            if (!snap.isEmpty())
                snapshot.insert(*key, snap);
        }
}

void PLNavigationReceivers::loadSnapshot(const QVariantMap& snapshot)
{
    const std::pair<const QString*, PLNodeReceiver*> all[] = {{&kMoveUpKey, moveUp_.get()},     {&kMoveDownKey, moveDown_.get()},
                                                              {&kRandomKey, random_.get()},     {&kFloatPosKey, floatPos_.get()},
                                                              {&kIndexKey, index_.get()},       {&kItemNameKey, itemName_.get()}};
    for (const auto& [key, r] : all) {
        const QVariant v = snapshot.value(*key);
        // A missing key yields an invalid QVariant, so this one test sends both absent entries and
        // values of another type to the reset. A load thus leaves no receiver with its earlier
        // settings.
        if (v.typeId() == QMetaType::QVariantMap)
            r->loadSnapshot(v.toMap());
        else
            r->resetToDefault();
    }
}

void PLNavigationReceivers::resetAllToDefault()
{
    moveUp_->resetToDefault();
    moveDown_->resetToDefault();
    random_->resetToDefault();
    floatPos_->resetToDefault();
    index_->resetToDefault();
    itemName_->resetToDefault();
}

void PLNavigationReceivers::echo(qint64 index, qint64 count, const QString& name) const
{
    // None and the first entry both echo 0.0. Otherwise the last entry maps to 1.0: index 2 of 5
    // gives 2/4 = 0.5, and floatPositionTarget(5, 0.5) leads back to 2. A count of 1 would divide
    // by zero, hence the inner test.
    if (count < 1 || index <= 0)
        floatPos_->echoNormalizedDouble(0.0);
    else if (floatPos_->normalizedFlag())
        floatPos_->echoNormalizedDouble(count > 1 ? double(index) / double(count - 1) : 0.0);
    else
        floatPos_->echoNonNormalizedDouble(double(index));
    // Sent raw, so -1 goes out when nothing is chosen, unlike the float position, which sends 0.0
    // for that case.
    index_->echoNonNormalizedDouble(double(index));
    itemName_->echoStringVal(name);
}

void PLNavigationReceivers::resendLastEchoMsg() const
{
    floatPos_->resendLastEchoMsg();
    index_->resendLastEchoMsg();
    itemName_->resendLastEchoMsg();
}

// ---- receiver delegate

void PLNavigationReceivers::_step(BoolNodeReceiver* receiver)
{
    // The locked pointer keeps the owner alive through all the calls below, even if its last other
    // reference is released on another thread meanwhile.
    const auto owner = owner_.lock();
    if (!owner || !owner->navigationAccepts(PLNavigationOwner::Input::Bool))
        return;
    const qint64 n = owner->navigationCount();
    const qint64 c = owner->navigationCurrent();
    if (receiver == moveUp_.get())
        owner->navigationChooseIndex(moveUpTarget(n, c), PLNavigationOwner::Step::MoveUp);
    else if (receiver == moveDown_.get())
        owner->navigationChooseIndex(moveDownTarget(n, c), PLNavigationOwner::Step::MoveDown);
    else if (receiver == random_.get())
        owner->navigationChooseIndex(randomTarget(n, double(::random()) / 2147483647.0, rules_), PLNavigationOwner::Step::Random);
}

void PLNavigationReceivers::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value)
{
    // Only true steps, so a press followed by a release moves one entry, not two. A toggle carries
    // no value and steps each time it arrives.
    if (value)
        _step(receiver);
}

void PLNavigationReceivers::boolReceiverToggleReceived(BoolNodeReceiver* receiver)
{
    _step(receiver);
}

void PLNavigationReceivers::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver)
{
    if (const auto owner = owner_.lock())
        owner->navigationValReceivedButNoActionTaken(receiver);
}

void PLNavigationReceivers::boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver)
{
    if (const auto owner = owner_.lock())
        owner->navigationReceiverEnableFlagChanged(receiver, true);
}

bool PLNavigationReceivers::boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path)
{
    const auto owner = owner_.lock();
    // With the owner gone there is nobody to object, so the path is accepted. The float and string
    // versions follow the same rule.
    return !owner || owner->navigationReceiverIsPathSafe(receiver, path);
}

void PLNavigationReceivers::floatReceiverValueReceived(FloatNodeReceiver* receiver, double value)
{
    const auto owner = owner_.lock();
    if (!owner || !owner->navigationAccepts(PLNavigationOwner::Input::Float))
        return;
    const qint64 n = owner->navigationCount();
    if (receiver == floatPos_.get())
        owner->navigationChooseIndex(floatPositionTarget(n, value), PLNavigationOwner::Step::FloatPosition);
    else if (receiver == index_.get())
        owner->navigationChooseIndex(indexTarget(n, value, rules_), PLNavigationOwner::Step::Index);
}

void PLNavigationReceivers::floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver)
{
    if (const auto owner = owner_.lock())
        owner->navigationReceiverEnableFlagChanged(receiver, false);
}

bool PLNavigationReceivers::floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path)
{
    const auto owner = owner_.lock();
    return !owner || owner->navigationReceiverIsPathSafe(receiver, path);
}

void PLNavigationReceivers::stringReceiverValueReceived(StringNodeReceiver* receiver, const QString& value)
{
    // Only a null string is dropped; an empty but non-null one still reaches the owner as a name.
    if (receiver != itemName_.get() || value.isNull())
        return;
    const auto owner = owner_.lock();
    if (owner && owner->navigationAccepts(PLNavigationOwner::Input::Name))
        owner->navigationChooseName(value);
}

void PLNavigationReceivers::stringReceiverEnableFlagChanged(StringNodeReceiver* receiver)
{
    if (const auto owner = owner_.lock())
        owner->navigationReceiverEnableFlagChanged(receiver, false);
}

bool PLNavigationReceivers::stringReceiverIsPathSafe(StringNodeReceiver* receiver, const QString& path)
{
    const auto owner = owner_.lock();
    return !owner || owner->navigationReceiverIsPathSafe(receiver, path);
}

void PLNavigationReceivers::nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>&)
{
    // The node itself is not passed on; the owner learns only which receiver is affected.
    if (const auto owner = owner_.lock())
        owner->navigationNodeNameChanged(receiver);
}

void PLNavigationReceivers::nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>&)
{
    if (const auto owner = owner_.lock())
        owner->navigationNodeDeleted(receiver);
}
