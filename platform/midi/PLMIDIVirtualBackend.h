#pragma once
// MIDI ports inside this process, for tests: the test plays the other programs and devices. It
// adds and removes their ports (the manager finds them at its next rescan), sends packets from a
// source as a device would (delivered to whoever opened it, on the calling thread, as a backend
// thread would), and reads what reached a destination. It can also send to this program's own
// virtual source and read what its virtual destination sent. Any thread; sinks are called under
// the backend's lock, so a closed connection gets nothing after its destruction returns.
#include "platform/midi/PLMIDIBackend.h"

#include <QByteArray>
#include <QMap>
#include <mutex>

class PLMIDIVirtualBackend : public PLMIDIBackend {
public:
    explicit PLMIDIVirtualBackend(const QString& apiName = QStringLiteral("Virtual"));
    ~PLMIDIVirtualBackend() override;

    // --- the other side
    // false: the system went away (connections stop; a new generation when it is back).
    void setAvailable(bool available);
    QString addSource(const QString& device, const QString& name);        // → the port's id
    QString addDestination(const QString& device, const QString& name);
    void removePort(const QString& id);
    // One packet from a device; false when nobody has the source open.
    bool sendFromSource(const QString& id, const QByteArray& bytes);
    bool isSourceOpen(const QString& id) const;
    QList<QByteArray> receivedAtDestination(const QString& id) const;   // one entry per send
    QList<std::uint64_t> stampsAtDestination(const QString& id) const;  // the host time of each (0: at once)
    bool sendToVirtualSource(const QString& name, const QByteArray& bytes);
    QList<QByteArray> receivedFromVirtualDestination(const QString& name) const;
    QList<std::uint64_t> stampsFromVirtualDestination(const QString& name) const;

    // --- PLMIDIBackend
    QString apiName() const override { return api_; }
    bool refreshAvailability() override;
    bool isAvailable() const override;
    std::uint64_t generation() const override;
    QList<PLMIDIPortInfo> sources() override;
    QList<PLMIDIPortInfo> destinations() override;
    std::unique_ptr<PLMIDIInputConnection> openSource(const PLMIDIPortInfo& port, PLMIDIBytesSink sink) override;
    std::unique_ptr<PLMIDIOutputConnection> openDestination(const PLMIDIPortInfo& port) override;
    std::unique_ptr<PLMIDIInputConnection> openVirtualSource(const QString& name, PLMIDIBytesSink sink) override;
    std::unique_ptr<PLMIDIOutputConnection> openVirtualDestination(const QString& name) override;

    struct State;   // shared with the connections

private:
    const QString api_;
    std::shared_ptr<State> s_;
};
