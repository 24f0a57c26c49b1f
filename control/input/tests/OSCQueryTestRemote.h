#pragma once
// A stand-in remote OSCQuery server for the mirror's and the registry's tests: it answers fetches
// from a table and records what it was asked; and a delegate that records what it was told.
#include "control/input/M5OSCQueryRemote.h"
#include "control/input/M5OSCQueryServer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>

// A remote that answers from a table and records what the mirror asked of it.
struct FakeRemote : M5OSCQueryRemote {
    mutable std::mutex lock;
    std::atomic<bool> alive{true}, listed{true};
    QHash<QString, QJsonObject> replies;   // by address; missing: no reply
    QList<double> rootStalls;
    QStringList fetched, listens, ignores;

    void answer(const QString& address, const QJsonObject& obj)
    {
        std::lock_guard g(lock);
        replies[address] = obj;
    }
    template <class T>
    T read(const T& field) const
    {
        std::lock_guard g(lock);
        return field;
    }

    bool isAlive() const override { return alive.load(); }
    bool isListed() const override { return listed.load(); }
    // Identity only, never dereferenced.
    const DIZAZQueryRemoteServer* id() const { return reinterpret_cast<const DIZAZQueryRemoteServer*>(this); }
    bool matches(const DIZAZQueryRemoteServer* s) const override { return s == id(); }
    QString bonjour = "peer", osc = "synth", oscAddress;
    std::uint16_t oscPort = 0;
    QString bonjourName() const override { return read(bonjour); }
    QString oscName() const override { return read(osc); }
    QString webServerAddressString() const override { return "127.0.0.1"; }
    std::uint16_t webServerPort() const override { return 1234; }
    QString oscServerAddressString() const override { return read(oscAddress); }
    std::uint16_t oscServerPort() const override { return read(oscPort); }
    bool refreshHostInfoWithStallTimeout(double) override { return false; }
    std::optional<QJsonObject> jsonObjectForOSCMethodAtAddress(const QString& address, const QString&, double stall) override
    {
        std::lock_guard g(lock);
        fetched << address;
        if (address == "/")
            rootStalls << stall;
        if (!replies.contains(address))
            return std::nullopt;
        return replies.value(address);
    }
    bool websocketWentOffline() const override { return false; }
    void startListeningTo(const QString& a) override
    {
        std::lock_guard g(lock);
        listens << a;
    }
    void stopListeningTo(const QString& a) override
    {
        std::lock_guard g(lock);
        ignores << a;
    }
    void addDelegate(const std::weak_ptr<DIZAZQueryRemoteServerDelegate>&) override {}
    void removeDelegate(const DIZAZQueryRemoteServerDelegate*) override {}
};

struct RecordingDelegate : M5OSCQueryServerDelegate {
    int changed = 0, offline = 0;
    QStringList renames;
    QList<QList<OSCMessage::Ptr>> deliveries;
    std::function<void()> onDelivery;
    void queryServerAddressSpaceRenamedFromTo(const QString& from, const QString& to) override { renames << from + ">" + to; }
    void queryServerAddressSpaceChanged(const M5OSCQueryServer::Ptr&) override { ++changed; }
    void queryServerGoingOffline(const M5OSCQueryServer::Ptr&) override { ++offline; }
    // Called on the protocol layer's thread when the messages come from a real remote.
    void queryServerReceivedOSCMessages(const M5OSCQueryServer::Ptr&, const QList<OSCMessage::Ptr>& msgs) override
    {
        if (onDelivery)
            onDelivery();
        std::lock_guard g(deliveriesLock);
        deliveries << msgs;
    }
    qsizetype deliveryCount() const
    {
        std::lock_guard g(deliveriesLock);
        return deliveries.size();
    }
    mutable std::mutex deliveriesLock;
};


// The pieces of a remote's tree as its JSON gives them.
namespace OSCQueryTestTree {
inline QJsonObject leaf(const QString& path, const QString& type, const QJsonArray& value, const QJsonArray& range = {})
{
    QJsonObject o{{"FULL_PATH", path}, {"TYPE", type}, {"VALUE", value}};
    if (!range.isEmpty())
        o.insert("RANGE", range);
    return o;
}
inline QJsonObject minMax(double lo, double hi) { return {{"MIN", lo}, {"MAX", hi}}; }
} // namespace OSCQueryTestTree
