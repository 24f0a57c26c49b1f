#pragma once
// Helpers shared by the MIDI tests: a manager that records what it receives and how its setup
// changes, and hex helpers for messages.
#include "platform/midi/PLMIDIManager.h"
#include "platform/midi/PLMIDIParser.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>
#include <mutex>
#include <thread>

inline QByteArray midiHex(const char* h)
{
    return QByteArray::fromHex(h);
}

// The messages as hex, one word per message: "903c64 f8".
inline QString midiWire(const QList<PLMIDIMessage::Ptr>& messages)
{
    QStringList out;
    for (const PLMIDIMessage::Ptr& m : messages)
        out.append(m ? QString::fromLatin1(m->bytes().toHex()) : QStringLiteral("null"));
    return out.join(QLatin1Char(' '));
}

class RecordingMIDIManager : public PLMIDIManager {
public:
    struct Batch {
        QList<PLMIDIMessage::Ptr> messages;
        PLMIDINode::Ptr node;
        std::thread::id thread;
        double timecode = 0;   // the node's position when the batch arrived
    };

    using PLMIDIManager::PLMIDIManager;
    ~RecordingMIDIManager() override { prepareToBeDeleted(); }

    void receivedMIDI(const QList<PLMIDIMessage::Ptr>& messages, const PLMIDINode::Ptr& fromNode) override
    {
        std::lock_guard g(lock_);
        batches_.append({messages, fromNode, std::this_thread::get_id(), fromNode->MTCQuarterFrameSMPTEAsDouble()});
    }
    QList<Batch> batches() const
    {
        std::lock_guard g(lock_);
        return batches_;
    }
    // The messages received from that node, in order.
    QString wireFrom(const PLMIDINode::Ptr& node) const
    {
        QList<PLMIDIMessage::Ptr> all;
        for (const Batch& b : batches())
            if (b.node == node)
                all += b.messages;
        return midiWire(all);
    }
    void clear()
    {
        std::lock_guard g(lock_);
        batches_.clear();
    }

    int setupChanges() const { return setupChanges_.load(); }
    // Runs after the lists were rebuilt, still inside setupChanged.
    std::function<void(RecordingMIDIManager&)> afterRebuild;

protected:
    void setupChanged() override
    {
        ++setupChanges_;
        PLMIDIManager::setupChanged();
        if (afterRebuild)
            afterRebuild(*this);
    }

private:
    mutable std::mutex lock_;
    QList<Batch> batches_;
    std::atomic<int> setupChanges_{0};
};
