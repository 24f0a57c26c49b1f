#pragma once
// Another program on the JACK server, for the MIDI tests: the MIDI clock peer (mirx_peer_jackclock,
// tests/peers; a plain JACK client, not our layer) with a MIDI output port "out" and input port
// "in". send() puts one event out in its next process cycle; takeReceived() gives the events that
// reached "in". It joins the default server (JACK_DEFAULT_SERVER) and never starts one.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/testing/PLJackTestPeer.h"
#include "platform/testing/PLWaitFor.h"

#include <chrono>
#include <functional>
#include <memory>

// The dummy server runs without real-time priority: on a busy machine it drops whole cycles (an
// xrun), and the MIDI events of such a cycle are gone. So a test sends again until what it waits
// for has arrived, forgetting what it heard before each try.
inline bool PLMIDIDeliver(const std::function<void()>& send, const std::function<bool()>& arrived,
                          const std::function<void()>& forget = {}, int tries = 10)
{
    for (int i = 0; i < tries; ++i) {
        if (forget)
            forget();
        send();
        if (PLWaitFor(arrived, std::chrono::seconds(1)))
            return true;
    }
    return false;
}

class PLMIDIJackTestPeer {
public:
    explicit PLMIDIJackTestPeer(const char* name)
        : peer_(std::make_unique<PLJackClockTestPeer>(QString::fromUtf8(name), QStringLiteral("in"), QStringLiteral("out")))
    {
    }

    bool ok() const { return peer_->ok(); }
    QString clientName() const { return peer_->clientName(); }
    QString outPort() const { return clientName() + QStringLiteral(":out"); }
    QString inPort() const { return clientName() + QStringLiteral(":in"); }

    // One event of up to 255 bytes, sent as given (whole or not).
    bool send(const QByteArray& bytes)
    {
        return !bytes.isEmpty() && bytes.size() <= 255 && peer_->command(QStringLiteral("send ") + QString::fromLatin1(bytes.toHex()));
    }
    // Events that reached "in" since the last call.
    QList<QByteArray> takeReceived()
    {
        QList<QByteArray> out;
        for (const PLJackClockTestPeer::Event& e : peer_->take())
            if (e.input == 0)
                out.append(e.bytes);
        return out;
    }
    bool connect(const QString& from, const QString& to) { return peer_->command(QStringLiteral("connect %1 -> %2").arg(from, to)); }
    // Every MIDI port of the server that takes input (true) or gives output.
    QStringList ports(bool inputs) const
    {
        QStringList printed, out;
        peer_->command(inputs ? QStringLiteral("ports in") : QStringLiteral("ports out"), &printed);
        for (const QString& l : std::as_const(printed))
            if (l.startsWith(QLatin1String("port ")))
                out.append(l.mid(5));
        return out;
    }
    // A MIDI output port of the peer's, "<client>:<name>", and its going.
    bool addOutput(const QString& name) { return peer_->command(QStringLiteral("add ") + name); }
    bool removePort(const QString& name) { return peer_->command(QStringLiteral("remove ") + name); }

private:
    std::unique_ptr<PLJackClockTestPeer> peer_;
};
