/*
 * Connects a grid of buttons to the send node and the OSCQuery node. Each side has its own form: 0
 * is the normalized value, 1 the button index, 2 one value per button. Outgoing values pass
 * through publishValAndOutputToVariableDict and createOSCQValueMessage, while OSCQuery messages
 * come back through _takeOSCQValues into the group. In send form 2 the cells have nodes of their
 * own, and _rebuildCells renews them before the drag offers that quote their addresses.
 */
#include "plugins/control-surface/models/CSMultiButtonElement.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/osc/OSCMessage.h"
#include "ui/items/button/ButtonUIObject.h"

#include <cmath>

// ---- group

std::shared_ptr<CSMultiButtonGroup> CSMultiButtonGroup::create()
{
    return std::shared_ptr<CSMultiButtonGroup>(new CSMultiButtonGroup());
}

void CSMultiButtonGroup::takeOSCQValues(const std::shared_ptr<OSCMessage>& msg, std::int64_t form)
{
    // The message published last is recognised by object identity, which stops the group from
    // reacting to its own output.
    if (!msg || deleted() || msg == lastPublishedOSCQMsg() || msg->valueCount() < 1)
        return;
    const auto list = buttons();
    if (list.isEmpty())
        return;
    bool changed = false;
    if (form == 0 || form == 1) {
        const auto v = CSItemNodes::finiteNumber(*msg->valueAtIndex(0));
        if (!v)
            return;
        changed = form == 0 ? setNormalizedValue(*v) : selectButtonAtIndex(*v);
    } else if (form == 2) {
        // Values and buttons are matched by index up to the shorter list: two values for four
        // buttons leave the last two as they are.
        for (int i = 0; i < list.size() && i < msg->valueCount(); ++i) {
            const auto v = CSItemNodes::finiteNumber(*msg->valueAtIndex(i));
            // A nil or non-finite value skips its button without ending the loop; a button already
            // in the wanted state does not count as a change.
            if (!v || list.at(i)->boolValue() == (*v > 0))
                continue;
            _setButtonOn(list.at(i), *v > 0);
            changed = true;
        }
    } else {
        return;
    }
    // One bang covers the whole message however many buttons changed, and a message that changes
    // nothing causes none.
    if (changed)
        bang();
}

// ---- item

namespace {
// Both offers name the same source address, so a button can be dropped as a bool or as a float
// receiver.
void offerBoth(ButtonUIObject& button, const QString& src)
{
    button.setDSDragSourceSnapshot(CSItemNodes::offer(BoolNodeReceiver::createGenericValFromInputSnapshot(), src),
                                   QStringLiteral("BoolNodeReceiver"));
    button.setDSDragSourceSnapshot(CSItemNodes::offer(FloatNodeReceiver::createGenericSnapshot(), src),
                                   QStringLiteral("FloatNodeReceiver"));
}
} // namespace

std::shared_ptr<CSMultiButtonElement> CSMultiButtonElement::create(const QRectF& frame)
{
    std::shared_ptr<CSMultiButtonElement> e(new CSMultiButtonElement(frame));
    // Runs once construction is complete and a shared pointer owns the element, so virtual calls
    // in it reach this class's overrides.
    e->_finishCreate();
    return e;
}

CSMultiButtonElement::CSMultiButtonElement(const QRectF& frame)
    : CSGridElement(CSNodeNumber, frame)
{
}

void CSMultiButtonElement::_takeOSCQValues(const OSCMessage::Ptr& msg)
{
    if (const auto g = csGroup())
        g->takeOSCQValues(msg, publishTypeOSCQ());
}

CSMultiButtonElement::~CSMultiButtonElement()
{
    // The flag avoids a second teardown after an explicit one. The qualified call states what
    // holds in a destructor anyway: dispatch stops at this class.
    if (!deleted())
        CSMultiButtonElement::prepareToBeDeleted();
}

void CSMultiButtonElement::generalInit()
{
    MultiButtonElement::generalInit();
    // QSize::isEmpty is true when either side is zero or less, so a usable size that is already
    // set is kept and the 2 by 2 default fills the gap.
    if (const auto g = mbg(); g && g->buttonCounts().isEmpty())
        g->setButtonCounts(QSize(2, 2), false);
}

QString CSMultiButtonElement::description() const
{
    return QStringLiteral("<CSMultiButtonElement %1>").arg(key());
}

void CSMultiButtonElement::setSendEnabled(bool enabled)
{
    CSElement::setSendEnabled(enabled);
}

// The buttons' drag offers quote send addresses, so they are withdrawn together with sending.
void CSMultiButtonElement::_sendOff()
{
    CSGridElement::_sendOff();
    if (const auto g = mbg())
        for (const auto& b : g->buttons())
            b->clearDSDragSourceSnapshotsDict();
}

void CSMultiButtonElement::setPublishTypeDS(std::int64_t type)
{
    if (deleted())
        return;
    // The exchange stores the new form and yields the old one in a single atomic step. Cells are
    // rebuilt just when the two differ.
    const std::int64_t old = publishTypeDS_.exchange(type);
    // In form 2 the values travel on the cells' nodes, so the send node becomes a container;
    // otherwise it carries the number itself.
    nodes_.setSendNodeType(type == 2 ? CSNodeContainer : CSNodeNumber);
    if (old != type)
        _rebuildCells();
}

void CSMultiButtonElement::setPublishTypeOSCQ(std::int64_t type)
{
    publishTypeOSCQ_.store(type);
    // The node's type tag and range depend on the form, so they have to follow it.
    updateOSCQNode();
}

void CSMultiButtonElement::_rebuildCells()
{
    const auto g = mbg();
    if (deleted() || !g)
        return;
    const auto send = sendNode();
    if (send) {
        if (sendEnabled() && publishTypeDS() == 2)
            cells_.rebuild(nodes_, send, g->buttonCounts());
        else
            cells_.clear(nodes_);
    }
    // Comes after the cells change because offers read the cell addresses. It also runs without a
    // send node, where it just clears the old offers.
    _refreshOffers();
}

void CSMultiButtonElement::_refreshOffers()
{
    const auto g = mbg();
    if (!g)
        return;
    const auto list = g->buttons();
    const auto send = sendEnabled() ? sendNode() : nullptr;
    const auto cells = cells_.nodesByCell();
    const bool perButton = publishTypeDS() == 2;
    for (int i = 0; i < list.size(); ++i) {
        auto& b = *list.at(i);
        // Clearing first ensures that a button skipped below keeps no offer with an outdated
        // address.
        b.clearDSDragSourceSnapshotsDict();
        if (!send)
            continue;
        if (!perButton)
            offerBoth(b, send->fullName());
        else if (i < cells.size() && cells.at(i))
            offerBoth(b, cells.at(i)->fullName());
    }
}

void CSMultiButtonElement::updateOSCQNode()
{
    const QString k = key();
    const auto g = mbg();
    const QSize c = g ? g->buttonCounts() : QSize();
    const int n = std::max(0, c.width() * c.height());
    const std::int64_t form = publishTypeOSCQ();
    // A 2 by 2 grid has n = 4: form 0 gives tag "f" and range 0 to 1, form 1 gives "i" and 0 to 3,
    // form 2 gives "iiii" and four ranges of 0 to 1.
    nodes_.updateOSCQNode(k, [&](OSCNode& node) {
        node.setNodeType(CSNodeNumber);
        node.setOSCDescription(QStringLiteral("Multi-Button %1").arg(k));
        const auto range = [](QVariant min, QVariant max) {
            return QVariantMap{{QStringLiteral("MIN"), min}, {QStringLiteral("MAX"), max}};
        };
        if (form == 0) {
            node.setTypeTagString(QStringLiteral("f"));
            node.setRange({range(0.0, 1.0)});
        } else if (form == 1) {
            node.setTypeTagString(QStringLiteral("i"));
            // The inner max keeps the upper bound at 0 instead of -1 when n is 0.
            node.setRange({range(0, std::max(0, n - 1))});
        } else if (form == 2) {
            node.setTypeTagString(QString(n, QLatin1Char('i')));
            QVariantList ranges;
            for (int i = 0; i < n; ++i)
                ranges.append(range(0, 1));
            node.setRange(ranges);
        }
    });
}

// ---- values

QStringList CSMultiButtonElement::expressionVariableNames() const
{
    const QString k = key();
    const auto g = mbg();
    if (deleted() || k.isEmpty() || !g || !sendEnabled())
        return {};
    if (publishTypeDS() != 2)
        return {k};
    QStringList names;
    // Names run row by row with the column first: key "pad" on a 2 by 2 grid gives pad_0_0,
    // pad_1_0, pad_0_1, pad_1_1.
    const QSize c = g->buttonCounts();
    for (int r = 0; r < c.height(); ++r)
        for (int col = 0; col < c.width(); ++col)
            names.append(QStringLiteral("%1_%2_%3").arg(k).arg(col).arg(r));
    return names;
}

void CSMultiButtonElement::addValueToVariableDict(CSVariableDict& dict) const
{
    const QString k = key();
    const auto g = mbg();
    if (deleted() || k.isEmpty() || !g)
        return;
    const std::int64_t form = publishTypeDS();
    if (form == 0) {
        dict.insert(k, g->normalizedValue());
    } else if (form == 1) {
        // A negative group value is raised to 0, so an expression never sees a negative index.
        dict.insert(k, std::round(std::max(0.0, g->doubleValue())));
    } else if (form == 2) {
        const QSize c = g->buttonCounts();
        const auto list = g->buttons();
        if (c.width() <= 0)
            return;
        // The button count is passed along because the loop below indexes the names by button and
        // needs at least that many.
        const QStringList names = cellNames_.names(k, c, list.size());
        for (int i = 0; i < list.size(); ++i)
            dict.insert(names.at(i), list.at(i)->boolValue() ? 1.0 : 0.0);
    }
}

void CSMultiButtonElement::publishValAndOutputToVariableDict(CSVariableDict& dict)
{
    const auto g = mbg();
    if (deleted() || !g)
        return;
    // Done before the send check, so the dictionary receives the values even while sending is off.
    addValueToVariableDict(dict);
    const auto send = sendEnabled() ? sendNode() : nullptr;
    if (!send)
        return;
    const std::int64_t form = publishTypeDS();
    if (form == 2) {
        const auto cells = cells_.live();
        const auto list = g->buttons();
        // One value list per state, shared by every cell's message: none needs a list of its own.
        static const QList<OSCValue::Ptr> on{OSCValue::createWithBool(true)}, off{OSCValue::createWithBool(false)};
        CSGridNodes::Publish publish(cells_);
        // Each cell carries the button of its place, the one its address names, though the space
        // removed another cell before it.
        const qsizetype n = std::min(cells.count, list.size());
        // j counts the live nodes and i is the grid place of each. If cell 1 of four is gone, j =
        // 1 has i = 2 and that node carries button 2.
        for (qsizetype j = 0; j < cells.nodes.size(); ++j) {
            const qsizetype i = cells.cells.at(j);
            // Leaving the loop instead of skipping relies on the places being in ascending order.
            // The bound n covers a cell count and a button count that differ.
            if (i >= n)
                break;
            if (const auto m = publish.message(i, n, cells.addresses.at(j), list.at(i)->boolValue() ? &on : &off))
                cells.nodes.at(j)->dispatchMessage(m);
        }
    } else if (form == 0 || form == 1) {
        const double v = form == 1 ? std::max(0.0, g->doubleValue()) : g->normalizedValue();
        CSItemNodes::dispatchOn(send, {OSCValue::createWithFloat(float(v))});
    }
}

// The value types must agree with the type tag set in updateOSCQNode: a float for form 0, an int
// for form 1, one int per button for form 2. Change both together.
std::shared_ptr<OSCMessage> CSMultiButtonElement::createOSCQValueMessage() const
{
    const auto g = mbg();
    if (!g)
        return nullptr;
    const std::int64_t form = publishTypeOSCQ();
    QList<OSCValue::Ptr> values;
    if (form == 0) {
        values.append(OSCValue::createWithFloat(float(g->normalizedValue())));
    } else if (form == 1) {
        values.append(OSCValue::createWithInt(int(std::max(0.0, g->doubleValue()))));
    } else if (form == 2) {
        const auto list = g->buttons();
        values.reserve(list.size());
        for (const auto& b : list)
            values.append(OSCValue::createWithInt(b->boolValue() ? 1 : 0));
    } else {
        return nullptr;
    }
    return _oscqValueMessage(values);
}

// ---- guard

bool CSMultiButtonElement::isReceiverPathSafeForMultiButtonGroup(PLNodeReceiver* receiver, const QString& path,
                                                                 MultiButtonGroup* group)
{
    (void)receiver;
    if (!group)
        return false;
    // The cell nodes are passed too, since a button following one of them would be fed by this
    // element's own output.
    return nodes_.isPathSafe(path, deleted(), "isReceiverPathSafeForMultiButtonGroup", cells_.nodes());
}

// ---- snapshot

QVariantMap CSMultiButtonElement::createSnapshot() const
{
    if (deleted())
        return {};
    // The base map comes first, so the entries inserted below win over equal names in it.
    QVariantMap snap = MultiButtonElement::createSnapshot();
    snap.insert(QStringLiteral("sendEnabled"), sendEnabled());
    snap.insert(QStringLiteral("pubType"), qint64(publishTypeDS()));
    snap.insert(QStringLiteral("pubTypeOSCQ"), qint64(publishTypeOSCQ()));
    return snap;
}

void CSMultiButtonElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // The form is set before sending is switched, so the send node type already fits when sending
    // starts. An unusable entry falls back to form 0.
    setPublishTypeDS(PLSnapshotValue::integer(snapshot.value(QStringLiteral("pubType")), 0, 2).value_or(0));
    setSendEnabled(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("sendEnabled"))).value_or(false));
    // Stored directly, not through the setter, which would update the node before the base class
    // has loaded its part. The single update at the end then sees the final form and grid.
    publishTypeOSCQ_.store(PLSnapshotValue::integer(snapshot.value(QStringLiteral("pubTypeOSCQ")), 0, 2).value_or(2));
    MultiButtonElement::loadSnapshot(snapshot);
    updateOSCQNode();
}
