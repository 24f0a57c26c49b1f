/*
 * Turns presses and changes of a button model into expression variables, OSC output, an OSCQuery
 * value and the mutual exclusion of toggles. A use first goes through the group rule and is then
 * reported to the owning panel; a publish pass later reads the settled state from the model.
 * Changes of the model's type or title flow the other way, to the node that describes them.
 * Buttons find each other through one process-wide registry, joined on creation and left as
 * teardown starts.
 */
#include "plugins/control-surface/models/CSButton.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "platform/basics/PLLiveInstances.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "ui/controls/models/RedrawNotifications.h"


const QString CSButton::kDefaultMutexGroup = QStringLiteral("Button Group");

namespace {
// Made once and never destroyed: a publish pass may walk it while the program exits.
PLLiveInstances<CSButton>& registry()
{
    static auto* live = new PLLiveInstances<CSButton>();
    return *live;
}
} // namespace

std::shared_ptr<CSButtonUIObject> CSButtonUIObject::create()
{
    std::shared_ptr<CSButtonUIObject> b(new CSButtonUIObject());
    b->generalInit();
    b->_observeRedrawNotification(QString::fromLatin1(RedrawNotifications::kButtons));
    return b;
}

void CSButtonUIObject::setButtonType(qint64 type)
{
    if (deleted())
        return;
    // The base setter decides what is kept, so the stored type is compared before and after, not
    // the argument. Setting the same type again leaves the node alone.
    const qint64 before = buttonType();
    ButtonUIObject::setButtonType(type);
    if (buttonType() != before)
        _nodeFollows();
}

void CSButtonUIObject::setTitle(const QString& title)
{
    const QString before = this->title();
    ButtonUIObject::setTitle(title);
    if (this->title() != before)
        _nodeFollows();
}

std::shared_ptr<CSButton> CSButton::create()
{
    // Joining, wiring and linking wait until a shared_ptr owns the button, because a constructor
    // can't hand out shared or weak pointers to its own object.
    std::shared_ptr<CSButton> b(new CSButton(CSButtonUIObject::create()));
    registry().join(b);
    b->_wire();
    b->button_->setItem(b->_link());
    return b;
}

// The base is initialised before the members and gets the pointer unmoved; the move into button_
// comes after, so the base is not handed an empty pointer.
CSButton::CSButton(std::shared_ptr<CSButtonUIObject> button)
    : CSControlItem(Kind::Button, button, kInspectorName, CSNodeNumber)
    , button_(std::move(button))
    , mutexGroup_(kDefaultMutexGroup)
{
}

CSButton::~CSButton()
{
    // A button dropped without an explicit teardown still leaves the registry. Inside the
    // destructor the call resolves to this class's version.
    if (!deleted())
        prepareToBeDeleted();
}

QList<std::shared_ptr<CSButton>> CSButton::liveButtons()
{
    return registry().live();
}

void CSButton::setButtonType(qint64 type)
{
    if (deleted())
        return;
    // This must come before the type change: afterwards isToggle() is false and the on state would
    // go unnoticed. For a toggle that is on, type 0 first sets it off, then makes it momentary.
    if (type != 1 && isToggle() && button_->boolValue())
        button_->setBoolValue(false, false);
    const qint64 before = button_->buttonType();
    button_->setButtonType(type);
    // The kind of the first drag offer depends on the type, so offers are made again only when the
    // type really changed.
    if (button_->buttonType() != before)
        _rebuildOffers();
}

bool CSButton::mutexFlag() const
{
    if (deleted())
        return false;
    std::lock_guard<std::mutex> lock(mutexLock_);
    return mutexFlag_;
}

void CSButton::setMutexFlag(bool flag)
{
    if (deleted())
        return;
    {
        // The lock ends with this block, before the inspector is called. The mutex is not
        // recursive, so a pane that reads mutexFlag() in the same call would otherwise hang.
        std::lock_guard<std::mutex> lock(mutexLock_);
        mutexFlag_ = flag;
    }
    if (inspected())
        if (const auto pane = inspectorInstance())
            pane->setNeedsRefresh(true);
}

QString CSButton::mutexGroup() const
{
    if (deleted())
        return QString();
    std::lock_guard<std::mutex> lock(mutexLock_);
    return mutexGroup_;
}

void CSButton::setMutexGroup(const QString& group)
{
    if (deleted())
        return;
    {
        std::lock_guard<std::mutex> lock(mutexLock_);
        // A null name is not stored as null: mutexGroup() returns null to mean deleted, and
        // createSnapshot() leaves a null name out.
        mutexGroup_ = group.isNull() ? QString(QLatin1String("")) : group;
    }
    if (inspected())
        if (const auto pane = inspectorInstance())
            pane->setNeedsRefresh(true);
}

void CSButton::_used()
{
    if (const auto owner = cs(); owner && !owner->ownerDeleted()) {
        // The rule runs before the report, so a member that was pressed off is already on again
        // when the owner hears of the use.
        applyMutexRule(owner);
        owner->csItemUsed(_asBuilderItem());
    }
}

void CSButton::applyMutexRule(const std::shared_ptr<ControlSurfaceItemOwner>& panel)
{
    if (deleted() || !isToggle() || !mutexFlag())
        return;
    // The value here is the one after the press. Off means the user pressed the member that was
    // on, so it goes back on and the rest of the group is left as it is.
    if (!button_->boolValue()) {
        // A member is turned off only by another member.
        button_->setBoolValue(true, false);
        return;
    }
    // A copy, taken once: this button's lock is free again before the loop takes the others'
    // locks, so two of these locks are never held together here.
    const QString group = mutexGroup();
    for (const auto& other : liveButtons()) {
        if (other.get() == this || other->deleted() || !other->isToggle() || !other->mutexFlag() || other->mutexGroup() != group)
            continue;
        // With A, B and C in one group and A on, pressing B sets A and C off. Both are queued, C
        // too although it was already off, because the off state set here sends nothing by itself.
        other->button_->setBoolValue(false, false);
        if (panel)
            panel->addTriggeredItem(other->_asBuilderItem());
    }
}

QStringList CSButton::expressionVariableNames() const
{
    const QString k = key();
    return k.isEmpty() ? QStringList() : QStringList{k};
}

void CSButton::addValueToVariableDict(CSVariableDict& dict) const
{
    if (deleted() || button_->deleted())
        return;
    if (const QString k = key(); !k.isEmpty())
        dict.insert(k, isToggle() && button_->boolValue() ? 1.0 : 0.0);
}

void CSButton::publishValAndOutputToVariableDict(CSVariableDict& dict)
{
    if (deleted() || button_->deleted())
        return;
    // A momentary button in the pass was pressed.
    const bool state = isToggle() ? button_->boolValue() : true;
    if (const QString k = key(); !k.isEmpty())
        dict.insert(k, state ? 1.0 : 0.0);
    // Only the OSC message depends on sending; the variable above is written either way, so
    // expressions work with sending off.
    if (sendEnabled())
        CSItemNodes::dispatchOn(sendNode(), {OSCValue::createWithBool(state)});
}

void CSButton::_showName(const QString& name)
{
    button_->setTitle(name);
    button_->setTitle2(name);
}

void CSButton::_rebuildOffers()
{
    const bool toggle = isToggle();
    _resetOffers([toggle](PLUIObject& ui, const QString& src) {
        ui.setDSDragSourceSnapshot(CSItemNodes::offer(toggle ? BoolNodeReceiver::createGenericValFromInputSnapshot()
                                                             : BoolNodeReceiver::createGenericToggleOnAllRisesSnapshot(),
                                                      src),
                                   QStringLiteral("BoolNodeReceiver"));
        ui.setDSDragSourceSnapshot(CSItemNodes::offer(FloatNodeReceiver::createGenericSnapshot(), src), QStringLiteral("FloatNodeReceiver"));
    });
}

void CSButton::_setOSCQAttributes(OSCNode& node) const
{
    const bool toggle = isToggle();
    node.setNodeType(CSNodeNumber);
    node.setTypeTagString(QStringLiteral("i"));
    // The description carries the title and the toggle word, which is why title and type changes
    // must reach the node.
    node.setOSCDescription((toggle ? QStringLiteral("Toggle %1") : QStringLiteral("Event %1")).arg(button_->title()));
    node.setRange({QVariantMap{{kPLOSCQ_OptAttr_Range_Min, toggle ? 0 : 1}, {kPLOSCQ_OptAttr_Range_Max, 1}}});
}

void CSButton::_addOSCQValue(OSCMessage& message) const
{
    // The condition groups as (momentary or on) ? 1 : 0, matching the state a publish pass sends.
    message.addInt(!isToggle() || button_->boolValue() ? 1 : 0);
}

void CSButton::_takeOSCQValue(const OSCMessage& message)
{
    const auto value = message.value();
    if (!value)
        return;
    // NaN from a client is no press; an infinity is a non-zero number.
    if (value->type() == OSCValInfinity) {
        button_->setBoolValue(true, true);
        return;
    }
    const auto v = CSItemNodes::finiteNumber(*value);
    // 0.5 and -1 turn the button on, 0 turns it off. The second argument is true here, so a
    // client's write causes output, unlike the changes made by the group rule.
    if (v)
        button_->setBoolValue(*v != 0.0, true);
}

QVariantMap CSButton::createSnapshot() const
{
    QVariantMap snap = CSControlItem::createSnapshot();
    // An empty base snapshot stays empty instead of gaining button keys; loadSnapshot() ignores an
    // empty map.
    if (snap.isEmpty())
        return snap;
    snap.insert(QStringLiteral("sendEnabled"), sendEnabled());
    snap.insert(QStringLiteral("toggle"), isToggle());
    snap.insert(QStringLiteral("mtxFlg"), mutexFlag());
    if (const QString g = mutexGroup(); !g.isNull())
        snap.insert(QStringLiteral("mtxGrp"), g);
    _writeLabel(snap);
    return snap;
}

void CSButton::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted() || snapshot.isEmpty())
        return;
    // The type goes to the model directly, past setButtonType(), so the offers are rebuilt once at
    // the end. A key that is missing or not a boolean leaves the present setting.
    if (const auto toggle = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("toggle"))))
        button_->setButtonType(*toggle ? 1 : 0);
    if (const auto send = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("sendEnabled"))))
        setSendEnabled(*send);
    CSControlItem::loadSnapshot(snapshot);
    if (const auto flag = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("mtxFlg"))))
        setMutexFlag(*flag);
    if (const auto group = PLSnapshotValue::string(snapshot.value(QStringLiteral("mtxGrp"))))
        setMutexGroup(*group);
    _loadLabel(snapshot);
    _rebuildOffers();
}

void CSButton::prepareToBeDeleted()
{
    if (deleted())
        return;
    // A group walk that starts later no longer finds this button. One already running holds a
    // shared pointer and checks deleted() before it touches it.
    registry().leave(this);
    CSControlItem::prepareToBeDeleted();
}
