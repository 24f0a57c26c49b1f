#pragma once
// Owns the MIDI sources and destinations of every backend as nodes, this program's own virtual
// source (receivingNodeName, which other programs send to) and virtual destination
// (sendingNodeName, which they receive from), and hands every batch of messages a source delivers
// to receivedMIDI, on the one MIDI input thread ("PLMIDIInput"). Subclasses decide what the
// messages do and extend the reaction to a changed setup (setupChanged).
//
// Set-up: make it, then call generalInit() once (subclasses extend it and call this one last);
// it makes the virtual ports, takes the first listing (every source enabled and opened) and starts
// the input thread and, when asked, the hot-plug rescans (a PLThreadLoop). rescan() compares the
// backends' port lists with the nodes and, on a change, calls setupChanged(): nodes of ports that
// are still there are kept (the same objects), those of vanished ports go offline and leave the
// lists, new ones join them and open once setupChanged has returned, so a subclass that restores
// enable states there decides before anything opens.
//
// Threads: lists, look-ups, sends and enable states from any thread. rescan, setupChanged,
// generalInit and prepareToBeDeleted are serialised by the set-up lock, which is held while
// setupChanged runs (and so while a subclass posts its notifications there): observers of a setup
// change must not wait on a thread that rescans. receivedMIDI runs on the input thread. Tear a
// manager down (prepareToBeDeleted, which a subclass calls first in its destructor) from any
// thread but the input and rescan threads.
#include "platform/basics/MutLockArray.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/MirxObject.h"
#include "platform/midi/PLMIDIBackend.h"
#include "platform/basics/PLLogLimiter.h"
#include "platform/midi/PLMIDIMessage.h"
#include "platform/midi/PLMIDINode.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>

class PLMIDIInputQueue;
struct PLMIDIInputStream;

struct PLMIDIManagerSettings {
    QString clientName = QStringLiteral("Mirx6");        // what other programs see
    QList<std::shared_ptr<PLMIDIBackend>> backends;     // none: no system MIDI (the virtual ports too)
    double rescanInterval = 0;                          // seconds between hot-plug rescans; 0: none
};

class PLMIDIManager : public MirxObject {
public:
    explicit PLMIDIManager(PLMIDIManagerSettings settings);
    ~PLMIDIManager() override;

    // The system's MIDI: the ALSA sequencer and JACK, in that order, as that client.
    static QList<std::shared_ptr<PLMIDIBackend>> systemBackends(const QString& clientName);
    PLMIDIManager(const PLMIDIManager&) = delete;
    PLMIDIManager& operator=(const PLMIDIManager&) = delete;

    virtual void generalInit();
    // Closes every port and stops the threads; later calls do nothing.
    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    const QString& clientName() const { return settings_.clientName; }
    const QList<std::shared_ptr<PLMIDIBackend>>& backends() const { return settings_.backends; }

    // --- nodes. The lists hold the ports of others, in the backends' order; the virtual ports
    // are apart (null before generalInit).
    MutLockArray<PLMIDINode::Ptr>& sourceArray() { return sources_; }
    const MutLockArray<PLMIDINode::Ptr>& sourceArray() const { return sources_; }
    MutLockArray<PLMIDINode::Ptr>& destArray() { return dests_; }
    const MutLockArray<PLMIDINode::Ptr>& destArray() const { return dests_; }
    PLMIDINode::Ptr virtualSource() const;
    PLMIDINode::Ptr virtualDest() const;
    QStringList sourceNodeFullNameArray() const;
    QStringList destNodeFullNameArray() const;
    // In the lists only; null when there is none (or for an empty name).
    PLMIDINode::Ptr findSourceNodeWithFullName(const QString& fullName) const;
    PLMIDINode::Ptr findSourceNodeNamed(const QString& name) const;
    PLMIDINode::Ptr findDestNodeWithFullName(const QString& fullName) const;
    PLMIDINode::Ptr findDestNodeNamed(const QString& name) const;
    PLMIDINode::Ptr findDestNodeWithDeviceName(const QString& deviceName) const;

    // --- sending (any thread). The destination with that full name, or the virtual destination
    // when the name is its own; false when there is none or nothing was sent. A node at hand is
    // sent to directly: PLMIDINode::sendMsg.
    bool sendMsgToDestWithFullName(const PLMIDIMessage::Ptr& msg, const QString& fullName);

    // --- set-up
    // Any thread; `force` runs setupChanged even when nothing changed.
    void rescan(bool force = false);

    // {"fullSrc": {full name: enabled}} of the sources in the list.
    QVariantMap createSnapshot() const;
    // Applies "fullSrc" (by full name), else the older "src" (by name) to the current sources;
    // sources not named keep their state, values that are no bool are skipped.
    void loadSnapshot(const QVariantMap& snapshot);

    virtual QString receivingNodeName() const;   // "To <client>"
    virtual QString sendingNodeName() const;     // "From <client>"

    // The messages of one packet of a source, in order (active sensing left out), on the input
    // thread. Nothing here.
    virtual void receivedMIDI(const QList<PLMIDIMessage::Ptr>& messages, const PLMIDINode::Ptr& fromNode);

protected:
    // The setup changed: rebuilds the node lists. Under the set-up lock; subclasses wrap it.
    virtual void setupChanged();

private:
    struct Entry {
        int backend = 0;
        std::uint64_t generation = 0;
        PLMIDIPortInfo port;
        bool operator==(const Entry& o) const
        {
            return backend == o.backend && generation == o.generation && port == o.port;
        }
    };
    struct Listing {
        QList<std::uint64_t> generations;   // per backend; 0 when unavailable
        QList<Entry> sources, dests;
        bool operator==(const Listing& o) const
        {
            return generations == o.generations && sources == o.sources && dests == o.dests;
        }
    };

    Listing _takeListing();
    void _applyListing(const Listing& listing);
    QList<PLMIDINode::Ptr> _rebuild(MutLockArray<PLMIDINode::Ptr>& array, const QList<Entry>& entries, bool source);
    void _handleInput(PLMIDIInputStream& stream, const unsigned char* bytes, std::size_t count);
    void _logDrop(const PLMIDINode& node, int dropped, std::uint64_t packetsDropped);
    static PLMIDINode::Ptr _find(const MutLockArray<PLMIDINode::Ptr>& array, const QString& text, int field);

    PLMIDIManagerSettings settings_;
    std::shared_ptr<PLMIDIInputQueue> queue_;
    MutLockArray<PLMIDINode::Ptr> sources_, dests_;

    mutable std::mutex virtualLock_;   // virtualSource_, virtualDest_
    PLMIDINode::Ptr virtualSource_, virtualDest_;

    std::recursive_mutex setupLock_;   // the listing, activation; taken before any node's lock
    Listing lastListing_;
    bool hasPendingListing_ = false;
    Listing pendingListing_;
    QList<PLMIDINode::Ptr> toActivate_;
    bool started_ = false;

    std::unique_ptr<PLThreadLoop> rescanLoop_;
    PLLogLimiter dropLog_{8, std::chrono::seconds(60), std::chrono::seconds(1)};   // one line per burst, a line a minute while it goes on
    std::atomic<bool> deleted_{false};
};
