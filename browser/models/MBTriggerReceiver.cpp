/*
 * Adds a layer name and a notes-only MIDI learn to a bool receiver. Both learn starters set the
 * atomic notes flag and then start the base learn; the MIDI callback reads it, lets the base take
 * the address and then turns toggle mode off, as the OSC callback does without a filter. The layer
 * name sits behind its own lock and travels in the snapshot beside the base keys.
 */
#include "browser/models/MBTriggerReceiver.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "platform/osc/OSCNode.h"

const QString MBTriggerReceiver::kLayerNameKey = QStringLiteral("layerName");

MBTriggerReceiver::Ptr MBTriggerReceiver::createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space)
{
    return _createWithSrc<MBTriggerReceiver>(src, enabled, space);
}

MBTriggerReceiver::MBTriggerReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space)
    : BoolNodeReceiver(src, space)
{
}

QString MBTriggerReceiver::description() const
{
    return _descriptionWithClassName("MBTriggerReceiver");
}

QString MBTriggerReceiver::layerName() const
{
    std::lock_guard g(layerNameLock_);
    return layerName_;
}

void MBTriggerReceiver::setLayerName(const QString& name)
{
    std::lock_guard g(layerNameLock_);
    layerName_ = name;
}

void MBTriggerReceiver::startMIDIDetectNotesOnly()
{
    // Stored before the learn starts, so the first detected address already meets the note filter.
    detectNotesOnly_.store(true);
    PLNodeReceiver::startMIDIDetect();
}

void MBTriggerReceiver::startMIDIDetect()
{
    detectNotesOnly_.store(false);
    PLNodeReceiver::startMIDIDetect();
}

void MBTriggerReceiver::midiDetectNotification(const std::shared_ptr<OSCNode>& node)
{
    if (deleted() || !detectFlag() || !node)
        return;
    const QString name = node->fullName();
    if (name.isEmpty())
        return;
    // A refused address returns before the base sees it, so this call leaves the learn as it was.
    if (detectNotesOnly() && !name.contains(QLatin1String("note")))
        return;
    BoolNodeReceiver::midiDetectNotification(node);
    setToggleOnInputFlag(false);
}

void MBTriggerReceiver::oscDetectNotification(const std::shared_ptr<OSCNode>& node)
{
    if (deleted() || !detectFlag() || !node)
        return;
    BoolNodeReceiver::oscDetectNotification(node);
    // Comes last, so it overrides whatever mode the base picked while learning.
    setToggleOnInputFlag(false);
}

QVariantMap MBTriggerReceiver::createSnapshot() const
{
    QVariantMap snap = BoolNodeReceiver::createSnapshot();
    const QString name = layerName();
    // Null, not empty, is the test: a name set to an empty string is still written.
    if (!name.isNull())
        snap.insert(kLayerNameKey, name);
    return snap;
}

void MBTriggerReceiver::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    BoolNodeReceiver::loadSnapshot(snapshot, andOutput);
    if (const auto name = PLSnapshotValue::string(snapshot.value(kLayerNameKey)))
        setLayerName(*name);
}
