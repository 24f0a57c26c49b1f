/*
 * Turns one clip trigger into outgoing control data. A send first dispatches the clip's index on
 * two float nodes, then walks the sender list and derives a MIDI, OSC or DMX value from that same
 * index. A thread-local depth counts the node dispatches in progress, and the receiving side reads
 * it to break loops between bins. The nodes are held weakly and have to be prepared under a
 * component name before they carry anything; until then the dispatch is skipped and the senders
 * still run. The sender list has its own lock, and removed senders are torn down after that lock
 * is released.
 */
#include "browser/models/MBTriggerSenders.h"

#include "control/routing/DMXSender.h"
#include "control/routing/DataSender.h"
#include "control/routing/MIDISender.h"
#include "control/routing/OSCSender.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"

#include <algorithm>
#include <limits>

namespace {

const QString kTriggeredIndexName = QStringLiteral("Triggered Index");
const QString kNormalizedTriggeredIndexName = QStringLiteral("Normalized Triggered Index");

// How deep this thread is inside the dispatch of a triggered-index node. A bin that listens to
// another bin's index triggers from inside that bin's dispatch; beyond one such nested trigger
// the two would play each other forever.
thread_local int tlIndexDispatchDepth = 0;
// With 1, bin A triggers at depth 0 and dispatches at depth 1; bin B's trigger inside it sees 1 >
// 1, which is false, and runs. B then dispatches at depth 2, so a trigger of A from there sees 2 >
// 1 and is refused.
constexpr int kMaxIndexDispatchDepth = 1;

// Pairs the increment with a decrement on every way out of the block. Copying is disabled because
// a copy would decrement a second time and leave the depth too low.
struct IndexDispatchScope {
    IndexDispatchScope() { ++tlIndexDispatchDepth; }
    ~IndexDispatchScope() { --tlIndexDispatchDepth; }
    IndexDispatchScope(const IndexDispatchScope&) = delete;
    IndexDispatchScope& operator=(const IndexDispatchScope&) = delete;
};

// Callers add in 64 bits and narrow here, so a large offset plus index sticks at the int32 limit
// instead of wrapping.
std::int32_t clampToInt32(qint64 v)
{
    return std::int32_t(std::clamp<qint64>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The node is null when it was never prepared or has since been released; the value is then
// dropped without affecting the rest of the send.
void dispatchIndex(const std::shared_ptr<OSCNode>& node, float value)
{
    if (!node)
        return;
    auto msg = OSCMessage::createWithAddress(node->fullName());
    if (!msg)
        return;
    msg->addFloat(value);
    node->dispatchMessage(msg);
}

}  // namespace

MBTriggerSenders::MBTriggerSenders(std::weak_ptr<OSCAddressSpace> space) : space_(std::move(space)) {}

bool MBTriggerSenders::nestedTriggerRefused()
{
    return tlIndexDispatchDepth > kMaxIndexDispatchDepth;
}

// The masks set which types are on offer and the following call picks the one in force. All of it
// is set before the sender joins the list, so a send running on another thread never meets a
// half-configured one.
std::shared_ptr<DataSender> MBTriggerSenders::createSender(const std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol>& delegate)
{
    auto s = DataSender::createWithDelegate(delegate);
    if (!s)
        return nullptr;
    s->setOscSenderTypesMask(OSCSender::TypeInt | OSCSender::TypeFloat | OSCSender::TypeString);
    s->setOscSenderType(OSCSender::TypeFloat);
    s->setMidiSenderTypesMask(MIDISender::TypeNoteRange | MIDISender::TypeController);
    s->setMidiSenderType(MIDISender::TypeNoteRange);
    s->setDmxSenderTypesMask(DMXSender::TypeNumber);
    s->setDmxSenderType(DMXSender::TypeNumber);
    senders_.lockAddObject(s);
    return s;
}

void MBTriggerSenders::tearDown(const QList<std::shared_ptr<DataSender>>& senders)
{
    for (const auto& s : senders)
        if (s)
            s->prepareToBeDeleted();
}

void MBTriggerSenders::deleteAll()
{
    QList<std::shared_ptr<DataSender>> senders;
    {
        // The list is emptied by a swap under the write lock and torn down after the guard ends,
        // so teardown code never runs with the list locked.
        auto g = senders_.writeGuard();
        senders.swap(senders_.array());
    }
    tearDown(senders);
}

bool MBTriggerSenders::deleteAt(int index)
{
    std::shared_ptr<DataSender> sender;
    {
        auto g = senders_.writeGuard();
        auto& a = senders_.array();
        // The range is checked under the same guard as the removal, so the index cannot go stale
        // between the two.
        if (index < 0 || index >= a.size())
            return false;
        sender = a.takeAt(index);
    }
    tearDown({sender});
    return true;
}

void MBTriggerSenders::send(const PLFilePtr& file, qint64 i, qint64 count)
{
    // Spreads the page over 0 to 1: the third of five clips has i = 2 and gives 2 / 4 = 0.5. A
    // single clip would divide by zero, so it gives 0, as does an index of -1.
    const double n = (i >= 0 && count >= 2) ? double(i) / double(count - 1) : 0.0;
    {
        // The scope covers the two dispatches and ends before the senders run. Listeners triggered
        // by either dispatch see the raised depth.
        IndexDispatchScope scope;
        dispatchIndex(triggeredIndexNode(), float(i));
        dispatchIndex(triggeredIndexNormalizedNode(), float(n));
    }
    // The nodes have already published -1 and 0 for a clip that is not on the page; the senders
    // stay silent for it.
    if (i < 0 || !file)
        return;
    const QString name = file->fileName();
    const bool hasPath = !file->filePath().isEmpty();
    const std::int32_t index = clampToInt32(i);
    // The list stays locked for the whole walk, so a callback that adds or deletes senders must
    // not be reached from here.
    senders_.lockMakeObjectsPerform([&](const std::shared_ptr<DataSender>& s) {
        if (!s || !s->enabled())
            return;
        switch (s->dataSenderType()) {
        case DataSender::KindMIDI:
            if (const auto m = s->midiSender())
                m->sendMIDI(midiMessageForTrigger(*m, i));
            break;
        case DataSender::KindOSC:
            if (const auto o = s->oscSender()) {
                switch (o->senderType()) {
                case OSCSender::TypeInt:
                    // The index is an offset from the sender's low value: low 10 and index 3 send
                    // 13.
                    o->sendInt(clampToInt32(qint64(o->lowIntVal()) + index), true);
                    break;
                case OSCSender::TypeFloat:
                    // Sends either the 0 to 1 position or the plain index, as the sender's flag
                    // asks.
                    o->sendFloat(o->normalizeFlag() ? n : double(i), true);
                    break;
                case OSCSender::TypeString:
                    // A file without a path sends no string at all, not an empty one.
                    if (hasPath)
                        o->sendString(name, true);
                    break;
                default:
                    break;
                }
            }
            break;
        case DataSender::KindDMX:
            if (const auto d = s->dmxSender())
                d->sendInt(clampToInt32(qint64(d->lowIntVal()) + index), true);
            break;
        default:
            break;
        }
    });
}

PLMIDIMessage::Ptr MBTriggerSenders::midiMessageForTrigger(const MIDISender& sender, qint64 index)
{
    if (index < 0)
        return nullptr;
    switch (sender.senderType()) {
    case MIDISender::TypeNoteRange: {
        // Counts up from the low note and stops at the high one: with low 36 and high 40, index 2
        // gives 38 and index 10 gives 40. The later clamp keeps the result a valid MIDI data byte
        // even if the range is not.
        const qint64 note = std::min<qint64>(qint64(sender.noteRangeLow()) + index, sender.noteRangeHigh());
        return PLMIDIMessage::createFromVals(0x90, sender.channel(), int(std::clamp<qint64>(note, 0, 127)), 127);
    }
    case MIDISender::TypeController:
        // A controller message ignores the index: every clip sends value 1 on the same controller.
        return PLMIDIMessage::createFromVals(0xB0, sender.channel(), sender.ctrl(), 1);
    default:
        return nullptr;
    }
}

void MBTriggerSenders::prepareNodes(const QString& component)
{
    const auto space = space_.lock();
    if (!space || component.isEmpty())
        return;
    const auto make = [&](const QString& leaf) {
        auto node = space->findNodeForAddress(QLatin1Char('/') + component + QLatin1Char('/') + leaf, true);
        if (node)
            node->setNodeType(OSCNodeTypeFloat);
        return node;
    };
    // Both checks and the node creation happen before nodesLock_ is taken. The getters lock that
    // same non-recursive mutex, and the address space should not be entered while it is held.
    const bool needIndex = triggeredIndexNode() == nullptr;
    const bool needNormalized = triggeredIndexNormalizedNode() == nullptr;
    const auto index = needIndex ? make(kTriggeredIndexName) : nullptr;
    const auto normalized = needNormalized ? make(kNormalizedTriggeredIndexName) : nullptr;
    std::lock_guard g(nodesLock_);
    // Only what was found missing is written, so a node still alive keeps its identity and its
    // listeners.
    if (needIndex)
        triggeredIndexNode_ = index;
    if (needNormalized)
        triggeredIndexNormalizedNode_ = normalized;
}

std::shared_ptr<OSCNode> MBTriggerSenders::triggeredIndexNode() const
{
    std::lock_guard g(nodesLock_);
    return triggeredIndexNode_.lock();
}

std::shared_ptr<OSCNode> MBTriggerSenders::triggeredIndexNormalizedNode() const
{
    std::lock_guard g(nodesLock_);
    return triggeredIndexNormalizedNode_.lock();
}

QVariantList MBTriggerSenders::createSnapshot() const
{
    QVariantList list;
    for (const auto& s : senders())
        list.append(s->createSnapshot());
    return list;
}

void MBTriggerSenders::loadSnapshot(const QVariantList& saved, const std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol>& delegate)
{
    // The old senders go first, even when the saved list is empty, which therefore clears the
    // grid's senders. Each new one starts from createSender's defaults and then takes the saved
    // values.
    deleteAll();
    for (const QVariant& entry : saved) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        if (const auto s = createSender(delegate))
            s->loadSnapshot(entry.toMap());
    }
}
