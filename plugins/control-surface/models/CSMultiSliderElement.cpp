/*
 * Connects a grid of sliders to OSC output, expression variables and an OSCQuery node. Values
 * leave on a pass: publishValAndOutputToVariableDict() fills the dictionary and sends one message
 * per live cell node. Client values come back through _takeOSCQValues() to the group, which
 * updates its sliders and bangs once. The position in the group's slider list ties everything
 * together, since cells, variable names, type tags and incoming values are all matched by that
 * index. The two atomic flags choose the scale for node output and for OSCQuery separately.
 */
#include "plugins/control-surface/models/CSMultiSliderElement.h"

#include "control/routing/FloatNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/osc/OSCMessage.h"
#include "ui/items/slider/SliderUIObject.h"

#include <cmath>

// ---- group

std::shared_ptr<CSMultiSliderGroup> CSMultiSliderGroup::create()
{
    // The constructor is protected, so std::make_shared could not reach it.
    return std::shared_ptr<CSMultiSliderGroup>(new CSMultiSliderGroup());
}

void CSMultiSliderGroup::takeOSCQValues(const std::shared_ptr<OSCMessage>& msg, bool normalized)
{
    // The comparison is by pointer: it stops the group's own published message from coming back as
    // input, while a different message with equal values still passes.
    if (!msg || deleted() || msg == lastPublishedOSCQMsg())
        return;
    const auto list = sliders();
    bool changed = false;
    for (int i = 0; i < list.size() && i < msg->valueCount(); ++i) {
        // A non-finite value would leave the slider nowhere.
        const auto v = CSItemNodes::finiteNumber(*msg->valueAtIndex(i));
        // A skipped value still uses up its position: 0.2, NaN, 0.8 sets the first and third
        // sliders and leaves the second as it was.
        if (!v)
            continue;
        auto& s = *list.at(i);
        // The comparison uses the scale the message is written in. A message that repeats the
        // present values leaves changed false and causes no output.
        if (normalized ? s.doubleValue() == *v : s.rangedValue() == *v)
            continue;
        if (normalized)
            s.setDoubleValue(*v, false);
        else
            s.setValueWithRangedValue(*v, false);
        changed = true;
    }
    if (changed)
        bang();
}

// ---- item

std::shared_ptr<CSMultiSliderElement> CSMultiSliderElement::create(const QRectF& frame)
{
    // _finishCreate() runs outside the constructor, so virtual calls made from it reach this
    // class's overrides, and a shared_ptr already owns the element by then.
    std::shared_ptr<CSMultiSliderElement> e(new CSMultiSliderElement(frame));
    e->_finishCreate();
    return e;
}

CSMultiSliderElement::CSMultiSliderElement(const QRectF& frame)
    : CSGridElement(CSNodeContainer, frame)
{
}

void CSMultiSliderElement::_takeOSCQValues(const OSCMessage::Ptr& msg)
{
    // The flag that scales createOSCQValueMessage() is passed here too, so clients write in the
    // scale they read.
    if (const auto g = csGroup())
        g->takeOSCQValues(msg, publishNormalizedOSCQ());
}

CSMultiSliderElement::~CSMultiSliderElement()
{
    // Skips the teardown if the element was already deleted explicitly. The qualified call states
    // what holds in a destructor anyway: no further derived override can run.
    if (!deleted())
        CSMultiSliderElement::prepareToBeDeleted();
}

void CSMultiSliderElement::generalInit()
{
    MultiSliderElement::generalInit();
    // A group that already has a grid keeps it; only one whose width or height is not positive
    // gets the 2 by 2 default.
    if (const auto g = msg(); g && g->sliderCounts().isEmpty())
        g->setSliderCounts(QSize(2, 2), false);
}

QString CSMultiSliderElement::description() const
{
    return QStringLiteral("<CSMultiSliderElement %1>").arg(key());
}

void CSMultiSliderElement::setPublishNormalizedDS(bool normalized)
{
    // exchange() sets the flag and returns the old one in a single atomic step, so setting the
    // same value again does not bang. A deleted element keeps its flag, because deleted() is
    // tested first.
    if (!deleted() && publishNormalizedDS_.exchange(normalized) != normalized)
        bang();
}

void CSMultiSliderElement::setPublishNormalizedOSCQ(bool normalized)
{
    if (!deleted() && publishNormalizedOSCQ_.exchange(normalized) != normalized)
        updateOSCQNode();
}

void CSMultiSliderElement::setMinRange(double value)
{
    const auto g = msg();
    if (deleted() || !g)
        return;
    // The limit is read back after setting, so a value the group did not take, or one equal to the
    // old limit, triggers nothing. Output is repeated only where ranged values are in use, as the
    // normalised scale stays 0..1.
    const double old = g->minRange();
    g->setMinRange(value);
    if (g->minRange() == old)
        return;
    if (!publishNormalizedDS())
        bang();
    if (!publishNormalizedOSCQ())
        updateOSCQNode();
}

void CSMultiSliderElement::setMaxRange(double value)
{
    const auto g = msg();
    if (deleted() || !g)
        return;
    // Works as in setMinRange(): what counts is the limit the group reports afterwards, not the
    // argument.
    const double old = g->maxRange();
    g->setMaxRange(value);
    if (g->maxRange() == old)
        return;
    if (!publishNormalizedDS())
        bang();
    if (!publishNormalizedOSCQ())
        updateOSCQNode();
}

void CSMultiSliderElement::_rebuildCells()
{
    const auto g = msg();
    if (deleted() || !g)
        return;
    // Without a send node the method leaves before touching cells or offers. With sending switched
    // off it goes on, so that the cells are cleared and the offers go with them.
    const auto send = sendNode();
    if (!send)
        return;
    if (sendEnabled())
        cells_.rebuild(nodes_, send, g->sliderCounts());
    else
        cells_.clear(nodes_);
    // Must follow the cell change, because the offers carry the full names of the cells that now
    // exist.
    _refreshOffers();
}

// Each slider offers its own cell, wherever a rename moved it; none without cells.
void CSMultiSliderElement::_refreshOffers()
{
    const auto g = msg();
    if (!g)
        return;
    const auto list = g->sliders();
    const auto cells = cells_.nodesByCell();
    for (int i = 0; i < list.size(); ++i) {
        // Cleared before the test below, so a slider that lost its cell does not keep offering the
        // old address.
        list.at(i)->clearDSDragSourceSnapshotsDict();
        if (i < cells.size() && cells.at(i))
            list.at(i)->setDSDragSourceSnapshot(CSItemNodes::offer(FloatNodeReceiver::createGenericSnapshot(), cells.at(i)->fullName()),
                                                QStringLiteral("FloatNodeReceiver"));
    }
}

void CSMultiSliderElement::updateOSCQNode()
{
    const QString k = key();
    const auto g = msg();
    const QSize c = g ? g->sliderCounts() : QSize();
    // n sets both the length of the type tag and the number of range entries, which must agree. A
    // 2 by 2 grid gives "ffff" and four MIN/MAX maps.
    const int n = std::max(0, c.width() * c.height());
    const bool norm = publishNormalizedOSCQ();
    const double lo = norm || !g ? 0.0 : g->minRange();
    const double hi = norm || !g ? 1.0 : g->maxRange();
    nodes_.updateOSCQNode(k, [&](OSCNode& node) {
        node.setNodeType(CSNodeNumber);
        node.setTypeTagString(QString(n, QLatin1Char('f')));
        node.setOSCDescription(QStringLiteral("Multi-Slider %1").arg(k));
        QVariantList ranges;
        for (int i = 0; i < n; ++i)
            ranges.append(QVariantMap{{QStringLiteral("MIN"), lo}, {QStringLiteral("MAX"), hi}});
        node.setRange(ranges);
    });
}

// ---- values

QString CSMultiSliderElement::_cellName(int index, const QSize& counts) const
{
    // Indexes run along a row first. With key K and 3 columns, index 4 is column 4 % 3 = 1 and row
    // 4 / 3 = 1, giving K_1_1. The minimum of 1 prevents a division by zero when the width is 0.
    const int cols = std::max(1, counts.width());
    return QStringLiteral("%1_%2_%3").arg(key()).arg(index % cols).arg(index / cols);
}

QStringList CSMultiSliderElement::expressionVariableNames() const
{
    const auto g = msg();
    if (deleted() || key().isEmpty() || !g)
        return {};
    const QSize c = g->sliderCounts();
    QStringList names;
    for (int i = 0; i < c.width() * c.height(); ++i)
        names.append(_cellName(i, c));
    return names;
}

void CSMultiSliderElement::addValueToVariableDict(CSVariableDict& dict) const
{
    const auto g = msg();
    if (deleted() || key().isEmpty() || !g)
        return;
    const QSize c = g->sliderCounts();
    const auto list = g->sliders();
    const bool norm = publishNormalizedDS();
    // names.at(i) below depends on the cache returning a name for each of the list.size() sliders
    // asked for.
    const QStringList names = cellNames_.names(key(), c, list.size());
    for (int i = 0; i < list.size(); ++i)
        dict.insert(names.at(i), norm ? list.at(i)->doubleValue() : list.at(i)->rangedValue());
}

void CSMultiSliderElement::publishValAndOutputToVariableDict(CSVariableDict& dict)
{
    const auto g = msg();
    if (deleted() || !g)
        return;
    const QSize c = g->sliderCounts();
    const auto list = g->sliders();
    // Variables are written before the send checks, so expressions still get values when sending
    // is off or there is no send node.
    if (const QString k = key(); !k.isEmpty()) {
        const QStringList names = cellNames_.names(k, c, list.size());
        for (int i = 0; i < list.size(); ++i)
            dict.insert(names.at(i), list.at(i)->rangedValue());
    }
    if (!sendEnabled() || !sendNode())
        return;
    // Cells made for another slider count are not yet rebuilt: their places name other sliders.
    // A cell the space removed leaves the others in their places.
    const auto cells = cells_.live();
    if (cells.count != list.size())
        return;
    const bool norm = publishNormalizedDS();
    CSGridNodes::Publish publish(cells_);
    for (qsizetype j = 0; j < cells.nodes.size(); ++j) {
        // j counts the live nodes and i is the slider a node stands for. If cell 1 of four has
        // been removed, j = 1 gives i = 2, so later sliders keep their own addresses.
        const qsizetype i = cells.cells.at(j);
        const auto m = publish.message(i, cells.count, cells.addresses.at(j), nullptr);
        if (!m)
            continue;
        // The cell's float refilled in place when only this message holds it.
        OSCPublisherMessages::setOnlyFloat(*m, float(norm ? list.at(i)->doubleValue() : list.at(i)->rangedValue()));
        cells.nodes.at(j)->dispatchMessage(m);
    }
}

std::shared_ptr<OSCMessage> CSMultiSliderElement::createOSCQValueMessage() const
{
    // Values are appended in slider order, the order takeOSCQValues() reads them in.
    const auto g = msg();
    if (!g)
        return nullptr;
    const bool norm = publishNormalizedOSCQ();
    const auto list = g->sliders();
    QList<OSCValue::Ptr> values;
    values.reserve(list.size());
    for (const auto& s : list)
        values.append(OSCValue::createWithFloat(float(norm ? s->doubleValue() : s->rangedValue())));
    return _oscqValueMessage(values);
}

// ---- guard

bool CSMultiSliderElement::isReceiverPathSafeForMultiSliderGroup(PLNodeReceiver* receiver, const QString& path,
                                                                 MultiSliderGroup* group)
{
    (void)receiver;
    // The receiver plays no part in the answer. A null group is refused, and otherwise the path
    // and the deleted state decide.
    if (!group)
        return false;
    return nodes_.isPathSafe(path, deleted(), "isReceiverPathSafeForMultiSliderGroup");
}

// ---- snapshot

QVariantMap CSMultiSliderElement::createSnapshot() const
{
    if (deleted())
        return {};
    // The base map comes first, so on an equal key the values inserted here would replace its
    // entries.
    QVariantMap snap = MultiSliderElement::createSnapshot();
    snap.insert(QStringLiteral("sendEnabled"), sendEnabled());
    snap.insert(QStringLiteral("publishNorm"), publishNormalizedDS());
    snap.insert(QStringLiteral("publishNormOSCQ"), publishNormalizedOSCQ());
    return snap;
}

void CSMultiSliderElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    const auto flag = [&snapshot](const char* key) {
        // A value that boolean() cannot read counts as on, just like a missing one.
        return PLSnapshotValue::boolean(snapshot.value(QString::fromLatin1(key))).value_or(true);
    };
    setSendEnabled(flag("sendEnabled"));
    // Stored directly instead of through the setters, which would bang or update the OSCQuery node
    // for each flag that differs.
    publishNormalizedDS_.store(flag("publishNorm"));
    publishNormalizedOSCQ_.store(flag("publishNormOSCQ"));
    MultiSliderElement::loadSnapshot(snapshot);
    // Comes last so that the node is described with the flags, slider counts and range in force
    // after the base class has loaded.
    updateOSCQNode();
}
