#pragma once
// What a clip grid tells the outside at every trigger: its trigger senders (MIDI note or
// controller, OSC int / float / string, DMX number) and the two triggered-index nodes it publishes
// under its bin's address ("Triggered Index", "Normalized Triggered Index").
//
// A bin listening to another bin's triggered index triggers from inside that bin's dispatch; the
// receiving side asks nestedTriggerRefused() so two bins listening to each other stop after one
// nested trigger on a thread.
//
// Threads: sending on the trigger road's thread; the list on main. The list is a MutLockArray read
// through copies, except its read lock held while sending (the senders never call back into it);
// the nodes are guarded by a leaf lock.
#include "media/library/PLFile.h"
#include "platform/basics/MutLockArray.h"

#include <QString>
#include <QVariantList>

#include <memory>
#include <mutex>

class DataSender;
class MIDIOSCDMXSenderDelegateProtocol;
class MIDISender;
class OSCAddressSpace;
class OSCNode;
class PLMIDIMessage;

class MBTriggerSenders {
public:
    explicit MBTriggerSenders(std::weak_ptr<OSCAddressSpace> space);

    QList<std::shared_ptr<DataSender>> senders() const { return senders_.lockCreateArrayCopy(); }
    // A new sender offering the kinds a trigger sends (OSC float first, MIDI note range, DMX
    // number), added at the end; null when none could be made.
    std::shared_ptr<DataSender> createSender(const std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol>& delegate);
    void deleteAll();
    // False when there is no sender at `index`.
    bool deleteAt(int index);

    // Publishes the clip's page index (-1 when not on the page) and its normalised index on the two
    // nodes, then sends the index through every enabled sender when the clip is on the page.
    void send(const PLFilePtr& file, qint64 index, qint64 count);
    static std::shared_ptr<const PLMIDIMessage> midiMessageForTrigger(const MIDISender& sender, qint64 index);
    static bool nestedTriggerRefused();

    // Makes the nodes missing under "/<component>/".
    void prepareNodes(const QString& component);
    std::shared_ptr<OSCNode> triggeredIndexNode() const;
    std::shared_ptr<OSCNode> triggeredIndexNormalizedNode() const;

    QVariantList createSnapshot() const;
    // Replaces every sender by the saved ones; entries that are not dictionaries are skipped.
    void loadSnapshot(const QVariantList& saved, const std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol>& delegate);

private:
    static void tearDown(const QList<std::shared_ptr<DataSender>>& senders);

    std::weak_ptr<OSCAddressSpace> space_;
    MutLockArray<std::shared_ptr<DataSender>> senders_;
    mutable std::mutex nodesLock_;   // leaf: the published nodes
    std::weak_ptr<OSCNode> triggeredIndexNode_;
    std::weak_ptr<OSCNode> triggeredIndexNormalizedNode_;
};
