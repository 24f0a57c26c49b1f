/*
 * Plays a MIDI system in memory. Ports, open inputs and recorded output live in one State, which
 * the backend and its connections share by shared_ptr, so a connection may outlive the backend
 * object. Bytes from a source go through deliver to the sinks filed under its key; bytes sent by
 * the program go through VirtualOutput into lists that the getters copy out. One non-recursive
 * mutex guards it all, so a sink must not call the backend or destroy a connection while it runs.
 */
#include "platform/midi/PLMIDIVirtualBackend.h"

struct PLMIDIVirtualBackend::State {
    struct Port {
        PLMIDIPortInfo info;
        bool source = false;
        QList<QByteArray> received;
        QList<std::uint64_t> stamps;   // one per entry of received
    };
    mutable std::mutex lock;   // everything; held while sinks run
    bool available = true;
    std::uint64_t generation = 1;
    int nextId = 1;
    QList<Port> ports;                                 // in the order they were added
    QMap<quint64, std::pair<QString, PLMIDIBytesSink>> sinks;   // connection → source id or "virtual:<name>"
    QMap<QString, QList<QByteArray>> virtualSent;
    QMap<QString, QList<std::uint64_t>> virtualStamps;
    quint64 nextConnection = 1;

    // The caller must hold lock, and may use the pointer only until it lets go or ports changes.
    Port* port(const QString& id)
    {
        for (Port& p : ports)
            if (p.info.id == id)
                return &p;
        return nullptr;
    }
    // Needs no look at available: going away empties sinks, and opening is refused until the
    // system is back.
    bool deliver(const QString& key, const QByteArray& bytes)
    {
        std::lock_guard g(lock);
        bool any = false;
        // A QMap runs in key order and connection numbers only grow, so several openers of one
        // source get the bytes in the order they opened it. The pointer leads into the caller's
        // array: a sink that wants the bytes later must copy them.
        for (auto& s : sinks)
            if (s.first == key) {
                s.second(reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()));
                any = true;
            }
        return any;
    }
};

namespace {

using State = PLMIDIVirtualBackend::State;

class VirtualInput : public PLMIDIInputConnection {
public:
    VirtualInput(std::shared_ptr<State> s, quint64 id) : s_(std::move(s)), id_(id) {}
    ~VirtualInput() override
    {
        std::lock_guard g(s_->lock);
        // Does nothing when setAvailable or removePort has dropped the sink already. Numbers are
        // not used again, so it cannot hit a newer connection.
        s_->sinks.remove(id_);
    }

private:
    std::shared_ptr<State> s_;
    quint64 id_;
};

class VirtualOutput : public PLMIDIOutputConnection {
public:
    VirtualOutput(std::shared_ptr<State> s, QString key, bool own, std::uint64_t generation)
        : s_(std::move(s)), key_(std::move(key)), own_(own), generation_(generation)
    {
    }
    bool send(const unsigned char* bytes, std::size_t count) override { return sendAt(bytes, count, 0); }
    // The time is only written down beside the packet; the packet is recorded at once, whatever
    // hostNanoseconds says.
    bool sendAt(const unsigned char* bytes, std::size_t count, std::uint64_t hostNanoseconds) override
    {
        std::lock_guard g(s_->lock);
        // An output does not survive an outage: opened in generation 1, it finds 2 once the system
        // is back, and has to be opened again.
        if (!s_->available || s_->generation != generation_ || !bytes || !count)
            return false;
        const QByteArray b(reinterpret_cast<const char*>(bytes), qsizetype(count));
        // Here the key is the plain name and no port is needed; outputs opened under the same name
        // add to the same lists.
        if (own_) {
            s_->virtualSent[key_].append(b);
            s_->virtualStamps[key_].append(hostNanoseconds);
            return true;
        }
        // Looked up at each send, since the port may be removed while the connection is open; the
        // send then fails.
        State::Port* p = s_->port(key_);
        if (!p)
            return false;
        p->received.append(b);
        p->stamps.append(hostNanoseconds);
        return true;
    }

private:
    std::shared_ptr<State> s_;
    QString key_;
    bool own_;
    std::uint64_t generation_;
};

} // namespace

PLMIDIVirtualBackend::PLMIDIVirtualBackend(const QString& apiName) : api_(apiName), s_(std::make_shared<State>()) {}

PLMIDIVirtualBackend::~PLMIDIVirtualBackend() = default;

void PLMIDIVirtualBackend::setAvailable(bool available)
{
    std::lock_guard g(s_->lock);
    // A repeated call must not raise the generation, which would cut off outputs that still work.
    if (available == s_->available)
        return;
    s_->available = available;
    if (available)
        ++s_->generation;
    else
        s_->sinks.clear();
}

QString PLMIDIVirtualBackend::addSource(const QString& device, const QString& name)
{
    std::lock_guard g(s_->lock);
    // Sources and destinations draw on one counter, so ports with equal names still differ:
    // "Dev:Keys #1" and "Dev:Keys #2".
    const QString id = QStringLiteral("%1:%2 #%3").arg(device, name).arg(s_->nextId++);
    s_->ports.append({{id, device, name}, true, {}, {}});
    return id;
}

QString PLMIDIVirtualBackend::addDestination(const QString& device, const QString& name)
{
    std::lock_guard g(s_->lock);
    const QString id = QStringLiteral("%1:%2 #%3").arg(device, name).arg(s_->nextId++);
    s_->ports.append({{id, device, name}, false, {}, {}});
    return id;
}

void PLMIDIVirtualBackend::removePort(const QString& id)
{
    std::lock_guard g(s_->lock);
    for (qsizetype i = 0; i < s_->ports.size(); ++i)
        if (s_->ports[i].info.id == id)
            s_->ports.removeAt(i--);
    // Inputs open on the port stop here. Outputs need nothing done, as their next send no longer
    // finds the port.
    for (auto it = s_->sinks.begin(); it != s_->sinks.end();)
        it = it->first == id ? s_->sinks.erase(it) : std::next(it);
}

bool PLMIDIVirtualBackend::sendFromSource(const QString& id, const QByteArray& bytes)
{
    return s_->deliver(id, bytes);
}

bool PLMIDIVirtualBackend::isSourceOpen(const QString& id) const
{
    std::lock_guard g(s_->lock);
    for (const auto& s : s_->sinks)
        if (s.first == id)
            return true;
    return false;
}

QList<QByteArray> PLMIDIVirtualBackend::receivedAtDestination(const QString& id) const
{
    std::lock_guard g(s_->lock);
    for (const State::Port& p : s_->ports)
        if (p.info.id == id)
            return p.received;
    return {};
}

QList<std::uint64_t> PLMIDIVirtualBackend::stampsAtDestination(const QString& id) const
{
    std::lock_guard g(s_->lock);
    for (const State::Port& p : s_->ports)
        if (p.info.id == id)
            return p.stamps;
    return {};
}

bool PLMIDIVirtualBackend::sendToVirtualSource(const QString& name, const QByteArray& bytes)
{
    // Must be the same key that openVirtualSource files its sink under.
    return s_->deliver(QStringLiteral("virtual:") + name, bytes);
}

QList<QByteArray> PLMIDIVirtualBackend::receivedFromVirtualDestination(const QString& name) const
{
    std::lock_guard g(s_->lock);
    // value() gives an empty list for an unknown name and, unlike [], adds no entry.
    return s_->virtualSent.value(name);
}

QList<std::uint64_t> PLMIDIVirtualBackend::stampsFromVirtualDestination(const QString& name) const
{
    std::lock_guard g(s_->lock);
    return s_->virtualStamps.value(name);
}

bool PLMIDIVirtualBackend::refreshAvailability()
{
    return isAvailable();
}

bool PLMIDIVirtualBackend::isAvailable() const
{
    std::lock_guard g(s_->lock);
    return s_->available;
}

std::uint64_t PLMIDIVirtualBackend::generation() const
{
    std::lock_guard g(s_->lock);
    return s_->generation;
}

QList<PLMIDIPortInfo> PLMIDIVirtualBackend::sources()
{
    std::lock_guard g(s_->lock);
    QList<PLMIDIPortInfo> out;
    // While the system is away the ports are hidden, not dropped, so they return with the same
    // ids.
    if (s_->available)
        for (const State::Port& p : s_->ports)
            if (p.source)
                out.append(p.info);
    return out;
}

QList<PLMIDIPortInfo> PLMIDIVirtualBackend::destinations()
{
    std::lock_guard g(s_->lock);
    QList<PLMIDIPortInfo> out;
    if (s_->available)
        for (const State::Port& p : s_->ports)
            if (!p.source)
                out.append(p.info);
    return out;
}

std::unique_ptr<PLMIDIInputConnection> PLMIDIVirtualBackend::openSource(const PLMIDIPortInfo& port, PLMIDIBytesSink sink)
{
    std::lock_guard g(s_->lock);
    State::Port* p = s_->port(port.id);
    // Only port.id is looked up, so an info kept from before the port was removed gives null. An
    // empty sink is refused here because deliver calls what is filed without checking it.
    if (!s_->available || !p || !p->source || !sink)
        return nullptr;
    const quint64 id = s_->nextConnection++;
    s_->sinks.insert(id, {port.id, std::move(sink)});
    return std::make_unique<VirtualInput>(s_, id);
}

std::unique_ptr<PLMIDIOutputConnection> PLMIDIVirtualBackend::openDestination(const PLMIDIPortInfo& port)
{
    std::lock_guard g(s_->lock);
    State::Port* p = s_->port(port.id);
    if (!s_->available || !p || p->source)
        return nullptr;
    return std::make_unique<VirtualOutput>(s_, port.id, false, s_->generation);
}

std::unique_ptr<PLMIDIInputConnection> PLMIDIVirtualBackend::openVirtualSource(const QString& name, PLMIDIBytesSink sink)
{
    std::lock_guard g(s_->lock);
    if (!s_->available || !sink)
        return nullptr;
    const quint64 id = s_->nextConnection++;
    s_->sinks.insert(id, {QStringLiteral("virtual:") + name, std::move(sink)});
    return std::make_unique<VirtualInput>(s_, id);
}

std::unique_ptr<PLMIDIOutputConnection> PLMIDIVirtualBackend::openVirtualDestination(const QString& name)
{
    std::lock_guard g(s_->lock);
    // The name goes into no port list, so destinations() does not show it.
    if (!s_->available)
        return nullptr;
    return std::make_unique<VirtualOutput>(s_, name, true, s_->generation);
}
