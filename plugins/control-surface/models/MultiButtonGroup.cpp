/*
 * Runs a grid of buttons as one control, keeping the buttons' states, the ordered active list
 * behind the group's value, and the receivers kept by position in step. A press goes through
 * buttonPressed, while a navigation pick or a receiver sets the button with output and arrives in
 * _buttonSetFromOutside; both apply the mutex rule, update the active list and end in bang.
 * Methods copy the button list under listLock_ and release it before calling the buttons. The
 * group must be owned by a shared pointer, since its callbacks reach it through a weak one.
 */
#include "plugins/control-surface/models/MultiButtonGroup.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/DataSender.h"
#include "control/routing/DMXSender.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "plugins/control-surface/models/MultiGroupGrid.h"
#include "ui/items/PLItemLists.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderSenderOutput.h"

#include <algorithm>
#include <cmath>


namespace {
const QString kCountKey = QStringLiteral("btnCount");
const QString kRandomKey = QStringLiteral("rndRxr");
const QString kFloatKey = QStringLiteral("flRxr");
const QString kIndexKey = QStringLiteral("inRxr");
const QString kSpareKey = QStringLiteral("spareRcvrs");
} // namespace

MultiButtonGroup::Ptr MultiButtonGroup::create()
{
    // The grid is built after the shared pointer exists, because _makeButton takes weak_from_this
    // and would get an empty pointer inside the constructor. No button is removed here, so there
    // is no bang.
    Ptr g(new MultiButtonGroup());
    g->setButtonCounts(QSize(2, 2), true);
    return g;
}

MultiButtonGroup::~MultiButtonGroup()
{
    // Retires the buttons, senders and receivers of a group dropped without prepareToBeDeleted.
    // weak_from_this has already expired here, so this path must not need it.
    if (!deleted())
        MultiButtonGroup::prepareToBeDeleted();
}

QString MultiButtonGroup::description() const
{
    const QSize c = buttonCounts();
    return QStringLiteral("<MultiButtonGroup %1x%2>").arg(c.width()).arg(c.height());
}

std::shared_ptr<MultiButtonGroupDelegate> MultiButtonGroup::delegate() const
{
    std::lock_guard g(linkLock_);
    return delegate_.lock();
}

void MultiButtonGroup::setDelegate(const std::weak_ptr<MultiButtonGroupDelegate>& delegate)
{
    std::lock_guard g(linkLock_);
    delegate_ = delegate;
}

// ---- buttons

QList<std::shared_ptr<ButtonUIObject>> MultiButtonGroup::buttons() const
{
    std::shared_lock g(listLock_);
    return buttons_;
}

QSize MultiButtonGroup::buttonCounts() const
{
    std::shared_lock g(listLock_);
    return counts_;
}

// The callbacks hold the group and the button weakly: the group owns the button, so strong
// captures would keep them alive in a circle. The title set here is a placeholder that _retitle
// replaces once the grid is laid out.
std::shared_ptr<ButtonUIObject> MultiButtonGroup::_makeButton(int index)
{
    auto b = ButtonUIObject::create();
    // The group decides momentary behaviour; its buttons always keep their state.
    b->setButtonType(1);
    b->setEchoNoteOnVel(echoVelocities_.on());
    b->setEchoNoteOffVel(echoVelocities_.off());
    b->setTitle(QString::number(index));
    std::weak_ptr<MultiButtonGroup> weak = weak_from_this();
    // Paths are refused once the group is gone or deleted, but accepted while it has no delegate.
    b->setReceiverPathCheck([weak](const QString& path) {
        auto self = weak.lock();
        if (!self || self->deleted())
            return false;
        const auto d = self->delegate();
        return !d || d->isReceiverPathSafeForMultiButtonGroup(nullptr, path, self.get());
    });
    // A receiver sets the button with output: the group keeps its rules and reports the use.
    const std::weak_ptr<ButtonUIObject> weakButton = b;
    b->setAction([weak, weakButton](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto self = weak.lock())
            self->_buttonSetFromOutside(weakButton.lock());
    });
    QString desc;
    {
        std::lock_guard g(linkLock_);
        desc = description_;
    }
    if (!desc.isEmpty())
        b->setUIItemDescription(QStringLiteral("%1, button %2").arg(desc).arg(index));
    return b;
}

void MultiButtonGroup::setButtonCounts(const QSize& requested, bool andOutput)
{
    if (deleted())
        return;
    const QSize bounded = MultiGroupGrid::boundedCounts(requested, kMaxPerSide, kMaxButtons);
    if (bounded != requested)
        PLLog("\t\terr: %d x %d buttons asked for, %d x %d made, %s", requested.width(), requested.height(), bounded.width(),
              bounded.height(), __func__);
    // Receivers belong to positions, not cells: what position i listened to before, button i
    // listens to after; positions past the grid keep theirs until it grows again.
    const auto before = buttons();
    QList<QVariantList> byPosition;
    for (const auto& b : before) {
        QVariantList rcvrs;
        for (const auto& r : b->receivers())
            if (r)
                r->addSnapshotToArray(rcvrs);
        byPosition.append(rcvrs);
    }
    {
        std::lock_guard g(linkLock_);
        // This append joins the lists, the grid's positions first and the spares after them.
        // Growing from 2 x 2 to 3 x 2 with one spare entry puts that entry at index 4, so button 4
        // gets it and button 5 gets an empty list.
        byPosition.append(spareReceivers_);
    }
    const auto removed = MultiGroupGrid::resize<ButtonUIObject>(listLock_, buttons_, counts_, bounded,
                                                                [this](int i) { return _makeButton(i); });
    const auto after = buttons();
    if (after != before) {
        for (int i = 0; i < after.size(); ++i)
            if (i >= before.size() || before.at(i) != after.at(i))
                after.at(i)->loadReceiverSnapArray(i < byPosition.size() ? byPosition.at(i) : QVariantList());
        std::lock_guard g(linkLock_);
        // Shrinking from four buttons to one leaves entries 1 to 3 as spares. Empty entries are
        // trimmed from the end alone, since one in the middle holds the place of those after it.
        spareReceivers_ = byPosition.mid(after.size());
        while (!spareReceivers_.isEmpty() && spareReceivers_.constLast().isEmpty())
            spareReceivers_.removeLast();
    }
    _retitle();
    {
        std::unique_lock g(listLock_);
        active_.erase(std::remove_if(active_.begin(), active_.end(),
                                     [&](const std::weak_ptr<ButtonUIObject>& w) {
                                         const auto b = w.lock();
                                         return !b || !buttons_.contains(b);
                                     }),
                      active_.end());
    }
    bool removedOn = false;
    for (const auto& b : removed) {
        removedOn = removedOn || b->boolValue();
        b->prepareToBeDeleted();
    }
    if (const auto d = delegate())
        d->multiButtonGroupChanged(this);
    if (andOutput && removedOn)
        bang();
}

QList<QStringList> MultiButtonGroup::receiverSourcesByPosition() const
{
    QList<QStringList> out;
    for (const auto& b : buttons()) {
        QStringList sources;
        for (const auto& r : b->receivers())
            if (r)
                sources << r->srcString();
        out.append(sources);
    }
    std::lock_guard g(linkLock_);
    for (const auto& rcvrs : spareReceivers_) {
        QStringList sources;
        for (const auto& r : rcvrs)
            sources << r.toMap().value(QStringLiteral("src")).toString();
        out.append(sources);
    }
    return out;
}

void MultiButtonGroup::setToggleFlag(bool toggle, bool andOutput)
{
    if (toggleFlag_.exchange(toggle) == toggle || toggle)
        return;
    // Becoming momentary lets go of every button.
    bool any = false;
    for (const auto& b : buttons())
        if (b->boolValue()) {
            _setButtonOn(b, false);
            any = true;
        }
    if (any && andOutput)
        bang();
}

void MultiButtonGroup::setMutexFlag(bool mutex, bool andOutput)
{
    if (mutexFlag_.exchange(mutex) == mutex || !mutex)
        return;
    // Only the newest active button stays on.
    const auto active = activeButtons();
    bool any = false;
    // The list runs from oldest to newest, so the last entry is spared: with three active, the
    // first two go off.
    for (int i = 0; i + 1 < active.size(); ++i) {
        _setButtonOn(active.at(i), false);
        any = true;
    }
    if (any && andOutput)
        bang();
}

void MultiButtonGroup::setTitleFlag(bool title)
{
    if (deleted() || titleFlag_.exchange(title) == title)
        return;
    _retitle();
    if (const auto d = delegate())
        d->multiButtonGroupChanged(this);
}

// Needed after a resize as well as a flag change, because a cell's title depends on the counts and
// not on its index alone.
void MultiButtonGroup::_retitle()
{
    const QSize counts = buttonCounts();
    const bool on = titleFlag();
    const auto list = buttons();
    for (int i = 0; i < list.size(); ++i) {
        const QString t = on ? MultiGroupGrid::cellTitle(i, counts) : QStringLiteral("");   // a null title is ignored
        list.at(i)->setTitle(t);
        list.at(i)->setTitle2(t);
    }
}

QList<std::shared_ptr<ButtonUIObject>> MultiButtonGroup::activeButtons() const
{
    QList<std::shared_ptr<ButtonUIObject>> out;
    std::shared_lock g(listLock_);
    for (const auto& w : active_)
        if (auto b = w.lock())
            out.append(b);
    return out;
}

// Puts the button last, as the newest; one already listed is moved, not doubled. With 0 and 2
// active in that order, adding 0 again moves the group's value from 2 to 0. The grid check and the
// append share one lock, so a button a resize has just removed is not added.
void MultiButtonGroup::addActiveButton(const std::shared_ptr<ButtonUIObject>& button)
{
    if (!button)
        return;
    std::unique_lock g(listLock_);
    if (!buttons_.contains(button))
        return;
    active_.erase(std::remove_if(active_.begin(), active_.end(),
                                 [&](const std::weak_ptr<ButtonUIObject>& w) { return w.lock() == button; }),
                  active_.end());
    active_.append(button);
}

void MultiButtonGroup::removeActiveButton(const std::shared_ptr<ButtonUIObject>& button)
{
    std::unique_lock g(listLock_);
    active_.erase(std::remove_if(active_.begin(), active_.end(),
                                 [&](const std::weak_ptr<ButtonUIObject>& w) {
                                     const auto b = w.lock();
                                     return !b || b == button;
                                 }),
                  active_.end());
}

// State and active list must change together, or doubleValue would go on reporting an old index.
// Setting without output keeps the button's action from coming back through _buttonSetFromOutside,
// so callers can bang once after all their changes.
void MultiButtonGroup::_setButtonOn(const std::shared_ptr<ButtonUIObject>& button, bool on)
{
    button->setBoolValue(on, false);
    if (on)
        addActiveButton(button);
    else
        removeActiveButton(button);
}

// ---- value

double MultiButtonGroup::doubleValue() const
{
    std::shared_lock g(listLock_);
    // Searches back from the newest entry, so when the newest button is let go the value falls
    // back to the one that came on before it.
    for (auto it = active_.crbegin(); it != active_.crend(); ++it)
        if (const auto b = it->lock()) {
            const auto i = buttons_.indexOf(b);
            if (i >= 0)
                return double(i);
        }
    return -1;
}

// With four buttons, index 2 gives 2 / 3. The first of several buttons and no active button both
// give 0; doubleValue tells them apart. The single-button case also avoids a division by zero.
double MultiButtonGroup::normalizedValue() const
{
    const double index = doubleValue();
    if (index < 0)
        return 0;
    const auto count = buttons().size();
    return count <= 1 ? 1.0 : index / double(count - 1);
}

QList<double> MultiButtonGroup::normalizedValArray() const
{
    QList<double> out;
    for (const auto& b : buttons())
        out.append(b->boolValue() ? 1.0 : 0.0);
    return out;
}

bool MultiButtonGroup::selectButtonAtIndex(double index)
{
    const auto list = buttons();
    if (deleted() || list.isEmpty() || !std::isfinite(index))
        return false;
    // With four buttons, 1.6 picks 2, 9 picks 3 and -5 picks 0. The clamp comes before the cast,
    // because converting a double that does not fit an int is undefined.
    const int pick = int(std::clamp(std::round(index), 0.0, double(list.size() - 1)));
    bool changed = false;
    for (int i = 0; i < list.size(); ++i) {
        const bool on = i == pick;
        if (list.at(i)->boolValue() == on)
            continue;
        _setButtonOn(list.at(i), on);
        changed = true;
    }
    return changed;
}

// Finds the button normalizedValue reported: of four, index 2 reads as 2 / 3, and 4 * 2 / 3
// truncates to 2 again. An x of 1 gives 4, which is clamped to the last index, 3.
bool MultiButtonGroup::setNormalizedValue(double x)
{
    const auto n = double(buttons().size());
    if (!std::isfinite(x) || n < 1)
        return false;
    return selectButtonAtIndex(std::clamp(std::trunc(n * x), 0.0, n - 1));
}

// ---- presses

void MultiButtonGroup::buttonPressed(int index, bool down)
{
    if (deleted())
        return;
    const auto list = buttons();
    if (index < 0 || index >= list.size())
        return;
    const auto b = list.at(index);
    // Latching buttons act on the press and ignore the release. Pressing a lit button turns it off
    // even under mutex, so the group can end with none on and the value -1.
    if (toggleFlag()) {
        if (!down)
            return;
        const bool on = !b->boolValue();
        if (on && mutexFlag())
            for (const auto& other : list)
                if (other != b && other->boolValue())
                    _setButtonOn(other, false);
        _setButtonOn(b, on);
    } else {
        // A new press under mutex turns off a button that is still held. The later release of that
        // button sets it off once more, which leaves the states alone but still bangs.
        if (down && mutexFlag())
            for (const auto& other : list)
                if (other != b && other->boolValue())
                    _setButtonOn(other, false);
        _setButtonOn(b, down);
    }
    bang();
}

// The button already has its new state here, so what remains is to bring the others and the active
// list in line. _setButtonOn turns the others off without output, so this method is not entered
// again for them.
void MultiButtonGroup::_buttonSetFromOutside(const std::shared_ptr<ButtonUIObject>& button)
{
    if (deleted() || !button)
        return;
    const bool on = button->boolValue();
    if (on && mutexFlag()) {
        const auto list = buttons();   // const: a loop over the copy itself would detach it
        for (const auto& other : list)
            if (other != button && other->boolValue())
                _setButtonOn(other, false);
    }
    if (on)
        addActiveButton(button);
    else
        removeActiveButton(button);
    bang();
}

void MultiButtonGroup::bang()
{
    if (deleted())
        return;
    _publishGroupSenders();
    _echoGroupReceivers();
    if (const auto d = delegate())
        d->multiButtonGroupUsed(this);
}

void MultiButtonGroup::_echoGroupReceivers()
{
    // With no active button the value is -1; it is raised to 0, so the echo then gives the first
    // index.
    if (const auto nav = deleted() ? nullptr : navigation())
        nav->echo(std::max<qint64>(0, qint64(doubleValue())), buttons().size(), QString());
}

void MultiButtonGroup::_publishGroupSenders()
{
    const auto senders = routing_.senders();
    if (!senders.isEmpty())
        SliderSenderOutput::send(senders, normalizedValue(), 0, 0.0, 1.0);
}

// ---- group-wide receivers

std::shared_ptr<PLNavigationReceivers> MultiButtonGroup::navigation() const
{
    // Made once, even when several threads ask together. The owner pointer shares the group's
    // reference count but points at its PLNavigationOwner base; it is passed on weakly, so the
    // receivers do not keep the group alive. If prepareToBeDeleted uses up the flag first, nav_
    // stays null, hence the callers' null checks.
    std::call_once(navOnce_, [this] {
        const auto self = std::const_pointer_cast<MultiButtonGroup>(weak_from_this().lock());
        std::weak_ptr<PLNavigationOwner> owner;
        if (self)
            owner = std::shared_ptr<PLNavigationOwner>(self, const_cast<MultiButtonGroup*>(this));
        nav_ = PLNavigationReceivers::create(owner, PLNavigationReceivers::Rules::PopUp);
    });
    return nav_;
}

std::shared_ptr<BoolNodeReceiver> MultiButtonGroup::randomReceiver() const
{
    const auto nav = navigation();
    return deleted() || !nav ? nullptr : nav->randomReceiver();
}

std::shared_ptr<FloatNodeReceiver> MultiButtonGroup::floatReceiver() const
{
    const auto nav = navigation();
    return deleted() || !nav ? nullptr : nav->floatPosReceiver();
}

std::shared_ptr<FloatNodeReceiver> MultiButtonGroup::indexReceiver() const
{
    const auto nav = navigation();
    return deleted() || !nav ? nullptr : nav->indexReceiver();
}

// Turns the group's own numbers into rows of the shared set: 0, 1 and 2 become 2, 3 and 4.
void MultiButtonGroup::inspectNavReceiverAtIndex(qint64 index) const
{
    // The shared set's rows are move up, move down, random, float, index, name.
    if (const auto nav = navigation(); nav && !deleted())
        nav->inspectReceiverAtIndex(index >= 0 && index <= 2 ? index + 2 : -1);
}

bool MultiButtonGroup::navigationAccepts(Input input) const
{
    if (deleted())
        return false;
    // The flag holds back Bool input alone. shown_ starts as false, so with the flag on that input
    // is refused until setShownForReceivers(true) is called.
    return input != Input::Bool || !ignoreReceiversIfNotVisible() || shown_.load();
}

qint64 MultiButtonGroup::navigationCount() const
{
    return buttons().size();
}

qint64 MultiButtonGroup::navigationCurrent() const
{
    return qint64(doubleValue());
}

// Random flips the chosen button, so it can also turn one off. Other steps can turn a button on
// but not off; choosing one that is already on causes no bang.
void MultiButtonGroup::navigationChooseIndex(qint64 index, Step step)
{
    const auto list = buttons();
    if (deleted() || index < 0 || index >= list.size())
        return;
    const auto& b = list.at(index);
    // The button's own action keeps the group's rules and bangs.
    if (step == Step::Random)
        b->setBoolValue(!b->boolValue(), true);
    else if (!b->boolValue())
        b->setBoolValue(true, true);
}

// The random receiver may take any path without the delegate being asked. For other receivers a
// missing delegate means no, whereas the check set in _makeButton answers yes in that case.
bool MultiButtonGroup::navigationReceiverIsPathSafe(PLNodeReceiver* receiver, const QString& path)
{
    if (deleted())
        return false;
    if (const auto nav = navigation(); receiver && nav && receiver == nav->randomReceiver().get())
        return true;
    const auto d = delegate();
    return d && d->isReceiverPathSafeForMultiButtonGroup(receiver, path, this);
}

// ---- group-wide senders

QList<std::shared_ptr<DataSender>> MultiButtonGroup::senderArray() const
{
    return routing_.senders();
}

// loadSnapshot hands this to routing_ as the maker of stored senders, so the masks and types set
// here apply to those as well. The delegate pointer needs a shared pointer that still owns the
// group; without one the answer is null and no sender is added.
std::shared_ptr<DataSender> MultiButtonGroup::createNewSender()
{
    const auto self = weak_from_this().lock();
    if (deleted() || !self)
        return nullptr;
    auto sd = DataSender::createWithDelegate(std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol>(self, this));
    if (!sd)
        return nullptr;
    sd->setOscSenderTypesMask(senderTypesMask());
    sd->setOscSenderType(4);
    sd->setMidiSenderTypesMask(7);
    sd->setMidiSenderType(2);
    sd->setDmxSenderTypesMask(1);
    sd->setDmxSenderType(1);
    routing_.addSender(sd);
    return sd;
}

void MultiButtonGroup::deleteSenderAtIndex(qint64 index)
{
    routing_.retireSenderAt(index);
}

void MultiButtonGroup::deleteAllSenders()
{
    routing_.retireAllSenders();
}

bool MultiButtonGroup::moveSenderAtIndex(qint64 from, qint64 to)
{
    return !deleted() && routing_.moveSender(from, to);
}

void MultiButtonGroup::inspectSenderAtIndex(qint64 index) const
{
    PLItemLists::inspectOnlySenderAt(routing_.senders(), index, [](const DataSender& sd) -> std::shared_ptr<MIDIOSCDMXSender> {
        switch (sd.dataSenderType()) {
        case DataSender::KindMIDI: return sd.midiSender();
        case DataSender::KindOSC: return sd.oscSender();
        case DataSender::KindDMX: return sd.dmxSender();
        default: return nullptr;
        }
    });
}

void MultiButtonGroup::senderDetailsChanged(MirxObject* sender)
{
    (void)sender;
}

// Unlike bang, this also sends through the buttons' own senders and does not tell the delegate.
void MultiButtonGroup::_publishSenders()
{
    _publishGroupSenders();
    for (const auto& b : buttons()) {
        if (b->senderCount() == 0)
            continue;
        SliderSenderOutput::send(b->senders(), b->doubleValue(), 0, 0.0, 1.0);
    }
}

void MultiButtonGroup::_publishReceivers()
{
    for (const auto& b : buttons()) {
        const bool on = b->boolValue();
        for (const auto& r : b->receivers())
            if (r)
                r->echoBoolVal(on, echoVelocities_.off(), echoVelocities_.on());
    }
    _echoGroupReceivers();
}

void MultiButtonGroup::setEchoNoteOnVel(qint32 velocity)
{
    if (deleted())
        return;
    echoVelocities_.setOn(std::clamp<qint32>(velocity, 0, 127));
    _pushEchoVelocities();
    bang();
}

void MultiButtonGroup::setEchoNoteOffVel(qint32 velocity)
{
    if (deleted())
        return;
    echoVelocities_.setOff(std::clamp<qint32>(velocity, 0, 127));
    _pushEchoVelocities();
    bang();
}

void MultiButtonGroup::_pushEchoVelocities()
{
    // A button echoes itself too when its value is set: it must use the group's velocities.
    for (const auto& b : buttons()) {
        b->setEchoNoteOnVel(echoVelocities_.on());
        b->setEchoNoteOffVel(echoVelocities_.off());
    }
}

// ---- OSCQuery

std::shared_ptr<OSCMessage> MultiButtonGroup::lastPublishedOSCQMsg() const
{
    std::lock_guard g(linkLock_);
    return lastPublished_.lock();
}

void MultiButtonGroup::setLastPublishedOSCQMsg(const std::weak_ptr<OSCMessage>& msg)
{
    std::lock_guard g(linkLock_);
    lastPublished_ = msg;
}

void MultiButtonGroup::nodeReceivedOSCMessage(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& msg)
{
    (void)node;
    (void)msg;
}

void MultiButtonGroup::setInspected(bool inspected)
{
    if (inspected_.exchange(inspected) == inspected)
        return;
    if (const auto d = delegate())
        d->multiButtonGroupInspectChanged(this);
}

// The text is kept because buttons made by a later resize take it from description_ in
// _makeButton. Button numbers start at 0.
void MultiButtonGroup::setUIItemDescription(const QString& description)
{
    {
        std::lock_guard g(linkLock_);
        description_ = description;
    }
    const auto list = buttons();
    for (int i = 0; i < list.size(); ++i)
        list.at(i)->setUIItemDescription(QStringLiteral("%1, button %2").arg(description).arg(i));
    if (const auto nav = navigation(); nav && !deleted()) {
        nav->randomReceiver()->setReceiverDescription(QStringLiteral("%1 -> 'random'").arg(description));
        nav->floatPosReceiver()->setReceiverDescription(QStringLiteral("%1 -> 'float'").arg(description));
        nav->indexReceiver()->setReceiverDescription(QStringLiteral("%1 -> 'index'").arg(description));
    }
}

// ---- snapshot

QVariantMap MultiButtonGroup::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap snap;
    snap.insert(kCountKey, MultiGroupGrid::countsText(buttonCounts()));
    snap.insert(QStringLiteral("toggle"), toggleFlag());
    snap.insert(QStringLiteral("mutex"), mutexFlag());
    snap.insert(QStringLiteral("title"), titleFlag());
    routing_.addToSnapshot(snap);
    echoVelocities_.writeTo(snap);
    {
        std::lock_guard g(linkLock_);
        if (!spareReceivers_.isEmpty()) {
            QVariantList spare;
            // The QVariant wrapper is needed: appending the inner list directly would join its
            // entries to spare and lose the borders between positions.
            for (const auto& rcvrs : spareReceivers_)
                spare.append(QVariant(rcvrs));
            snap.insert(kSpareKey, spare);
        }
    }
    const auto nav = navigation();
    if (!nav)
        return snap;
    const std::pair<const QString*, PLNodeReceiver*> wide[] = {
        {&kRandomKey, nav->randomReceiver().get()}, {&kFloatKey, nav->floatPosReceiver().get()}, {&kIndexKey, nav->indexReceiver().get()}};
    // Receivers at their defaults are left out; loadSnapshot resets a receiver whose key is
    // missing, so the two agree.
    for (const auto& [key, r] : wide)
        if (!r->defaultState())
            snap.insert(*key, r->createSnapshot());
    QVariantList btns;
    for (const auto& b : buttons())
        btns.append(b->createSnapshot());
    snap.insert(QStringLiteral("btns"), btns);
    return snap;
}

// The counts are loaded first because the spares, titles and buttons all depend on the grid's
// size. The steps ask for no output, so a single bang at the end covers the whole load.
void MultiButtonGroup::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted())
        return;
    if (const auto counts = MultiGroupGrid::snapshotCounts(snapshot, kCountKey, buttonCounts(), kMaxStoredPerSide))
        setButtonCounts(*counts, false);
    {
        // The receivers of positions past the grid; a stored list is bounded like the grid.
        QList<QVariantList> spare;
        const QVariantList stored = snapshot.value(kSpareKey).toList();
        for (qsizetype i = 0; i < stored.size() && buttons().size() + spare.size() < kMaxButtons; ++i)
            spare.append(stored.at(i).toList());
        std::lock_guard g(linkLock_);
        // Replaces what setButtonCounts may just have saved from the old grid, and empties the
        // list when the key is missing. With four buttons, at most 1020 spares are taken.
        spareReceivers_ = spare;
    }
    if (const auto t = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("title"))))
        setTitleFlag(*t);
    if (const auto nav = navigation()) {
        const std::pair<const QString*, PLNodeReceiver*> wide[] = {
            {&kRandomKey, nav->randomReceiver().get()}, {&kFloatKey, nav->floatPosReceiver().get()}, {&kIndexKey, nav->indexReceiver().get()}};
        for (const auto& [key, r] : wide) {
            const QVariant v = snapshot.value(*key);
            if (v.typeId() == QMetaType::QVariantMap)
                r->loadSnapshot(v.toMap());
            else
                r->resetToDefault();
        }
    }
    routing_.loadSenders(snapshot.value(QStringLiteral("sndrs")).toList(), [this] { return createNewSender(); });
    routing_.loadIgnoreFlag(snapshot);
    echoVelocities_.readFrom(snapshot);   // stored as they are: no bang of its own
    // Both flags are set before the buttons' states are loaded. The other way round, a change to
    // momentary or mutex would turn off buttons the snapshot had just turned on.
    if (const auto t = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("toggle"))))
        setToggleFlag(*t, false);
    if (const auto m = PLSnapshotValue::boolean(snapshot.value(QStringLiteral("mutex"))))
        setMutexFlag(*m, false);
    const QVariantList btns = snapshot.value(QStringLiteral("btns")).toList();
    const auto list = buttons();
    for (int i = 0; i < list.size() && i < btns.size(); ++i) {
        const QVariantMap bs = btns.at(i).toMap();
        if (bs.isEmpty())
            continue;
        // Loading bypasses _setButtonOn, so the active list is updated by hand below. The order of
        // presses is not stored: if buttons 1 and 3 load as on, 3 is added last and gives the
        // value.
        list.at(i)->loadSnapshot(bs, false);
        list.at(i)->setButtonType(1);
        if (list.at(i)->boolValue())
            addActiveButton(list.at(i));
        else
            removeActiveButton(list.at(i));
    }
    _pushEchoVelocities();   // after the buttons' own snapshots, which hold older values
    if (andOutput)
        bang();
}

void MultiButtonGroup::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    QList<std::shared_ptr<ButtonUIObject>> list;
    {
        std::unique_lock g(listLock_);
        // Swapping the list out empties the grid for other threads at once and lets the buttons be
        // retired with no lock held.
        list.swap(buttons_);
        active_.clear();
    }
    for (const auto& b : list)
        b->prepareToBeDeleted();
    routing_.retireAllSenders();
    // Receivers never made are not made now (this runs from the destructor too).
    std::call_once(navOnce_, [] {});
    // With the once flag used up, nav_ is settled: it was made earlier or stays null, and a later
    // navigation call cannot make it.
    if (nav_)
        nav_->prepareToBeDeleted();
    std::lock_guard g(linkLock_);
    delegate_.reset();
}
