#pragma once
// Helpers shared by the OSC tests: the log capture, a node delegate that records what it hears and
// an in-port delegate that records what arrives over the network.
#include "platform/testing/PLLogCapture.h"
#include "platform/osc/OSCInPort.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCUDPSocket.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A UDP port on loopback that nothing holds right now (for a peer program to listen on).
inline std::uint16_t freeLoopbackUdpPort()
{
    std::uint16_t port = 0;
    const int fd = OSCUDPSocket::openBound(0, &port);
    OSCUDPSocket::closeQuietly(fd);
    return port;
}

class RecordingDelegate : public OSCNodeDelegateProtocol {
public:
    struct Event {
        char kind;   // 'm' message, 'n' name changed, 'd' deleted
        OSCNode::Ptr node;
        OSCMessage::Ptr msg;
        std::thread::id thread;
    };
    void node(const OSCNode::Ptr& n, const OSCMessage::Ptr& m) override { add({'m', n, m, std::this_thread::get_id()}); }
    void nodeNameChanged(const OSCNode::Ptr& n) override { add({'n', n, nullptr, std::this_thread::get_id()}); }
    void nodeDeleted(const OSCNode::Ptr& n) override { add({'d', n, nullptr, std::this_thread::get_id()}); }

    QList<Event> events() const
    {
        std::lock_guard g(lock_);
        return events_;
    }
    int count(char kind) const
    {
        std::lock_guard g(lock_);
        int n = 0;
        for (const Event& e : events_)
            n += e.kind == kind ? 1 : 0;
        return n;
    }
    // Waits (generously) until `n` events of the kind arrived.
    bool waitFor(char kind, int n, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        std::unique_lock g(lock_);
        return cv_.wait_for(g, limit, [&] {
            int c = 0;
            for (const Event& e : events_)
                c += e.kind == kind ? 1 : 0;
            return c >= n;
        });
    }
    std::function<void(const OSCNode::Ptr&, const OSCMessage::Ptr&)> onMessage;

private:
    void add(Event e)
    {
        if (e.kind == 'm' && onMessage)
            onMessage(e.node, e.msg);
        std::lock_guard g(lock_);
        events_.append(std::move(e));
        cv_.notify_all();
    }
    mutable std::mutex lock_;
    std::condition_variable cv_;
    QList<Event> events_;
};

// Records "/address tags values…" (integers, floats and strings) for every message an in-port
// receives. A peer sends a marker message after its messages; on loopback it arrives after them.
class OSCTestInbox : public OSCInPortDelegateProtocol {
public:
    void receivedOSCMessage(const OSCMessage::Ptr& m) override
    {
        QStringList parts{m->address(), m->typeTagString()};
        for (const auto& v : m->valueArray()) {
            switch (v->type()) {
            case OSCValInt: parts << QString::number(v->intValue()); break;
            case OSCValFloat: parts << QString::number(v->floatValue()); break;
            case OSCValString: parts << v->stringValue(); break;
            default: break;
            }
        }
        std::lock_guard g(lock_);
        lines_.append(parts.join(QLatin1Char(' ')));
        cv_.notify_all();
    }
    // Waits (generously) for the marker line; answers every line before it and drops them with it.
    QStringList takeUntil(const QString& marker)
    {
        std::unique_lock g(lock_);
        if (!cv_.wait_for(g, std::chrono::seconds(20), [&] { return lines_.contains(marker); }))
            return {QStringLiteral("no marker")};
        const qsizetype i = lines_.indexOf(marker);
        QStringList before = lines_.mid(0, i);
        lines_.remove(0, i + 1);
        return before;
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    QStringList lines_;
};
