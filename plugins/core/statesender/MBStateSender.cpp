/*
 * Turns clip states into MIDI or OSC messages. updateReceivers pairs each receiver with a state
 * and passes it to the MIDI or OSC routine, which looks up the templates of that state and sends
 * one message per usable template through the data sender. The template list has its own lock,
 * while echoMsgLock_ covers a whole update. The deleted_ flag, set first in the teardown, turns
 * later operations into no-ops. The static inspection calls go through one shared inspector, which
 * may be absent.
 */
#include "plugins/core/statesender/MBStateSender.h"

#include "app/services/TheApplication.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "control/routing/PLNodeReceiver.h"
#include "platform/midi/PLMIDIMessage.h"
#include "ui/controls/additions/StringAdditions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// MIDI status bytes for channel 0 (0x90 and 0xB0); the channel is passed to PLMIDIMessage
// separately.
constexpr int kNoteOn = 144;
constexpr int kControlChange = 176;

// A channel or note number for PLMIDIMessage: out-of-range values become -1, which it refuses, so
// no byte above 127 is ever made from them.
int midiNumber(double v)
{
    // Checked before the conversion, so a NaN, which fails both comparisons, also becomes -1. 53
    // stays 53, 200 gives -1.
    return (v >= 0.0 && v <= 127.0) ? int(v) : -1;
}

// A velocity or controller value: the number truncated toward zero and held to 0-127.
int midiValue(double v)
{
    // Unlike a channel or note, a value out of range is still sent, at the nearest limit: 300
    // gives 127, -4 gives 0, 64.9 gives 64.
    return int(std::clamp(std::trunc(v), 0.0, 127.0));
}

std::int32_t intValue(double v)
{
    // A double holds both limits exactly, so after the clamp the conversion can't overflow: 1e12
    // gives 2147483647, and -2.9 gives -2.
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return std::int32_t(std::clamp(std::trunc(v), lo, hi));
}

// The five numbers are indexed by clip state, 0 to 4.
struct DeviceDefaults {
    QStringList prefixes;
    double numbers[5];
};

} // namespace

MBStateSender::Ptr MBStateSender::create()
{
    // The data sender needs a shared_ptr to its delegate, which doesn't exist yet inside the
    // constructor, so the setup happens here. Key lets make_shared reach the public constructor
    // while keeping other code from using it. resetToDefault comes last because it reads the data
    // sender's type.
    auto s = std::make_shared<MBStateSender>(Key{});
    s->dataSender_ = DataSender::createWithDelegate(s);
    s->dataSender_->setMidiSenderTypesMask(kMIDISenderTypesMask);
    s->dataSender_->setOscSenderTypesMask(kOSCSenderTypesMask);
    s->resetToDefault();
    return s;
}

MBStateSender::MBStateSender(Key) {}

MBStateSender::~MBStateSender()
{
    if (!deleted_.load())
        prepareToBeDeleted();
}

void MBStateSender::prepareToBeDeleted()
{
    // The exchange lets exactly one caller through, even when two threads arrive together. Setting
    // the flag first also means that a senderDetailsChanged arriving during the teardown returns
    // at once.
    if (deleted_.exchange(true))
        return;
    // From the destructor there is no pointer left to give; the inspector drops freed objects.
    if (const auto self = weak_from_this().lock(); self && inspected_.load())
        uninspectThisObject(self);
    if (dataSender_)
        dataSender_->prepareToBeDeleted();
}

QVariantMap MBStateSender::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantList templates;
    {
        // The guard lives only in this block, so the list lock is released before the data sender
        // is asked for its snapshot.
        auto g = templatesArray_.readGuard();
        for (const auto& t : templatesArray_.array())
            templates.append(t->createSnapshot());
    }
    QVariantMap snap{{QStringLiteral("templates"), templates}};
    if (dataSender_)
        snap.insert(QStringLiteral("dataSender"), dataSender_->createSnapshot());
    return snap;
}

void MBStateSender::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // A key that is absent or of another type leaves the current settings alone; the same holds
    // for the template list below.
    const QVariant ds = snapshot.value(QStringLiteral("dataSender"));
    if (dataSender_ && ds.typeId() == QMetaType::QVariantMap)
        dataSender_->loadSnapshot(ds.toMap());
    const QVariant list = snapshot.value(QStringLiteral("templates"));
    if (list.typeId() == QMetaType::QVariantList) {
        // The new list is built aside and handed over in one locked call, so a reader on another
        // thread doesn't meet it half loaded.
        QList<MBStateSenderTemplate::Ptr> templates;
        for (const QVariant& v : list.toList()) {
            if (v.typeId() != QMetaType::QVariantMap)
                continue;
            auto t = MBStateSenderTemplate::create();
            t->loadSnapshot(v.toMap());
            templates.append(t);
        }
        templatesArray_.lockReplaceWithObjectsFromArray(templates);
    }
    senderDetailsChanged(nullptr);
}

void MBStateSender::resetToDefault()
{
    if (deleted())
        return;
    // Cleared before the output is looked at, so an output kind without defaults ends with an
    // empty list, not with the templates of the previous one.
    templatesArray_.lockRemoveAllObjects();
    if (!dataSender_)
        return;
    switch (dataSender_->dataSenderType()) {
    case DataSender::KindMIDI: {
        const auto midi = dataSender_->midiSender();
        // Without a MIDI sender the name is empty, matches no prefix and gets the fallback
        // numbers.
        templatesArray_.lockAddObjectsFromArray(defaultsForMIDIDeviceNamed(midi ? midi->outputLabel() : QString()));
        break;
    }
    case DataSender::KindOSC: templatesArray_.lockAddObjectsFromArray(defaultsForOSC()); break;
    default: break;
    }
}

// Builds one template for each state from the first matching row. "Launchpad Mini" matches
// "Launchpad", so state 1 gets 100 and state 4 gets 15.
QList<MBStateSenderTemplate::Ptr> MBStateSender::defaultsForMIDIDeviceNamed(const QString& name)
{
    // Velocities that light each controller's pads, first match wins; case-sensitive prefixes.
    static const DeviceDefaults table[] = {
        {{QStringLiteral("Akai APC"), QStringLiteral("APC MINI")}, {0, 1, 2, 3, 5}},
        {{QStringLiteral("Launchpad")}, {0, 100, 1, 17, 15}},
        {{QStringLiteral("Numark ORBIT")}, {1, 30, 121, 50, 50}},
        {{QStringLiteral("DS1")}, {0, 127, 89, 17, 17}},
        {{QStringLiteral("Controls")}, {1, 127, 89, 17, 17}},
    };
    // For an unknown controller only the two shown states, 3 and 4, light up, at full velocity.
    static const double fallback[5] = {0, 0, 0, 127, 127};
    const double* numbers = fallback;
    for (const auto& row : table) {
        if (std::any_of(row.prefixes.begin(), row.prefixes.end(), [&](const QString& p) { return name.startsWith(p); })) {
            numbers = row.numbers;
            break;
        }
    }
    QList<MBStateSenderTemplate::Ptr> out;
    for (qint64 state = 0; state < 5; ++state)
        out.append(MBStateSenderTemplate::create(state, numbers[state]));
    return out;
}

QList<MBStateSenderTemplate::Ptr> MBStateSender::defaultsForOSC()
{
    static const double numbers[5] = {0, 0, 0, 1, 1};
    QList<MBStateSenderTemplate::Ptr> out;
    for (qint64 state = 0; state < 5; ++state)
        out.append(MBStateSenderTemplate::create(state, numbers[state]));
    return out;
}

// Copies the matching pointers under the read guard, so callers can send without holding the list
// lock, and a template removed meanwhile stays alive until they finish.
QList<MBStateSenderTemplate::Ptr> MBStateSender::templatesForState(qint64 state) const
{
    QList<MBStateSenderTemplate::Ptr> out;
    if (deleted())
        return out;
    auto g = templatesArray_.readGuard();
    for (const auto& t : templatesArray_.array())
        if (t->clipState() == state)
            out.append(t);
    return out;
}

// Walks the path from its end. For "/MIDI/ch. 10/note [60]" the last component sets y to 60, the
// one before sets x to 10 - 1 = 9, and the loop stops before "MIDI".
QPointF MBStateSender::coordinatesForSrcString(const QString& src)
{
    double x = -1.0, y = -1.0;
    if (src.isNull())
        return {x, y};
    const QStringList comps = mutablePathComponents(src);
    for (auto it = comps.crbegin(); it != comps.crend(); ++it) {
        double n = -1.0;
        const QStringList found = captureComponentsMatchedByRegex(*it, QStringLiteral("[0-9]+"));
        if (found.size() > 1) {
            bool ok = false;
            // A run of digits too long for 64 bits fails to convert, and the component then counts
            // as having no number.
            const qint64 v = found.at(1).toLongLong(&ok);
            n = ok ? double(v) : -1.0;
        }
        // A component without a number leaves both as they are (-1 stays "missing").
        if (n < 0.0)
            continue;
        if (y == -1.0)
            y = n;
        else if (x == -1.0)
            x = n - 1.0;
        if (x != -1.0 && y != -1.0)
            break;
    }
    return {x, y};
}

void MBStateSender::updateReceivers(const QList<std::shared_ptr<PLNodeReceiver>>& receivers, const QList<qint64>& toStates)
{
    if (deleted() || !dataSender_ || receivers.size() != toStates.size())
        return;
    // The senders carry state between calls (sender type, message address) that is set just before
    // each send. Two updates running at once could send a value to the other's address, so the
    // lock covers the whole loop. It isn't recursive.
    std::lock_guard g(echoMsgLock_);
    // Read once, so the whole update treats every receiver by the same output kind. A kind other
    // than MIDI and OSC enables the data sender but matches neither branch below, so nothing is
    // sent.
    const std::int32_t kind = dataSender_->dataSenderType();
    if (kind == DataSender::KindNone) {
        dataSender_->setEnabled(false);
        return;
    }
    dataSender_->setEnabled(true);
    for (qsizetype i = 0; i < receivers.size(); ++i) {
        const auto& r = receivers.at(i);
        if (!r)
            continue;
        const std::int32_t srcKind = r->srcType();
        // A receiver is answered only over the kind of connection its own trigger comes from; the
        // others are passed over.
        if (kind == DataSender::KindMIDI && srcKind == PLNodeReceiver::SrcMIDI)
            sendMIDIStates(*r, toStates.at(i));
        else if (kind == DataSender::KindOSC && srcKind == PLNodeReceiver::SrcOSC)
            sendOSCStates(*r, toStates.at(i));
    }
}

void MBStateSender::sendMIDIStates(const PLNodeReceiver& receiver, qint64 state)
{
    const auto m = dataSender_->midiSender();
    if (!m)
        return;
    int status = 0;
    std::int32_t type = 0;
    switch (receiver.midiSrcType()) {
    case PLNodeReceiver::MIDIController: status = kControlChange, type = MIDISender::TypeController; break;
    case PLNodeReceiver::MIDINote: status = kNoteOn, type = MIDISender::TypeSingleNote; break;
    default: return;
    }
    // Worked out once per receiver, as it doesn't depend on the template.
    const QPointF xy = coordinatesForSrcString(receiver.srcString());
    for (const auto& t : templatesForState(state)) {
        // MIDI values are whole numbers, so only integer templates are sent; float and string ones
        // are skipped.
        if (t->senderType() != MBStateSenderTemplate::TypeInt)
            continue;
        if (m->senderType() != type)
            m->setSenderType(type);
        // For a note receiver at "/MIDI/ch. 2/note [53]" and an integer template of 100 this makes
        // status 144, channel 1, note 53, velocity 100. A path lacking either number yields -1, no
        // message is created and nothing is sent.
        if (const auto msg = PLMIDIMessage::createFromVals(status, midiNumber(xy.x()), midiNumber(xy.y()), midiValue(t->number())))
            m->sendMIDI(msg, true);
    }
}

void MBStateSender::sendOSCStates(const PLNodeReceiver& receiver, qint64 state)
{
    const auto o = dataSender_->oscSender();
    if (!o)
        return;
    // The receiver's address outside the address space: only its one leading "/OSC" goes.
    const QString base = receiver.oscSrcString();
    for (const auto& t : templatesForState(state)) {
        // All templates share one OSC sender, so the address has to be set before each send. The
        // parts are joined without a separator: "/a" and "/b" give "/a/b".
        o->setMsgAddress(base + t->keyPath());
        switch (t->senderType()) {
        case MBStateSenderTemplate::TypeString: o->sendString(t->stringValue(), true); break;
        case MBStateSenderTemplate::TypeFloat: o->sendFloat(t->number(), true); break;
        case MBStateSenderTemplate::TypeInt: o->sendInt(intValue(t->number()), true); break;
        default: break;
        }
    }
}

void MBStateSender::senderDetailsChanged(MirxObject* sender)
{
    (void)sender;
    if (deleted() || !inspected())
        return;
    // The cast gives null both when there is no inspector and when it has no table to refresh;
    // either way nothing happens.
    if (const auto i = std::dynamic_pointer_cast<MBStateSenderInspectorProtocol>(sharedInspector()))
        i->setTablesNeedRefresh(true);
}

std::shared_ptr<InspectorPaneProtocol> MBStateSender::sharedInspector()
{
    // An inspector that isn't registered comes back as null, which is why the callers below test
    // the result before using it.
    return InspectionSeams::inspectorNamed(QString::fromLatin1(kInspectorClassName)).value_or(nullptr);
}

std::shared_ptr<InspectorPaneProtocol> MBStateSender::inspectorInstance() const
{
    return sharedInspector();
}

void MBStateSender::inspectThisObject(const Ptr& sender)
{
    if (const auto i = sender && !sender->deleted() ? sharedInspector() : nullptr)
        i->inspectThisObject(sender);
}

void MBStateSender::inspectThisObjectToo(const Ptr& sender)
{
    // Checked before anything is uninspected, so a null or deleted sender doesn't clear what the
    // user is looking at.
    if (!sender || sender->deleted())
        return;
    TheApplication::uninspectLowLevelUIItems();
    TheApplication::uninspectNumFXChains();
    if (const auto i = sharedInspector())
        i->inspectThisObjectToo(sender);
}

void MBStateSender::uninspectThisObject(const Ptr& sender)
{
    // No deleted check here, unlike in the inspect calls: prepareToBeDeleted calls this after
    // setting the flag, and such a check would leave the dying sender in the inspector.
    if (const auto i = sender ? sharedInspector() : nullptr)
        i->uninspectThisObject(sender);
}

void MBStateSender::uninspectAll()
{
    if (const auto i = sharedInspector())
        i->uninspectAll();
}

MBStateSender::Ptr MBStateSender::firstInspectedObject()
{
    const auto i = sharedInspector();
    // Null when nothing is inspected, when the object is of another type, or when there is no
    // inspector.
    return i ? std::dynamic_pointer_cast<MBStateSender>(i->firstInspectedObject()) : nullptr;
}

QString MBStateSender::description() const
{
    return QStringLiteral("<MBStateSender %1 templates>").arg(templatesArray_.lockCount());
}
