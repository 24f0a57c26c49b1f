#pragma once
// Helpers shared by the OSC tests: the log capture and a node delegate that records what it hears.
#include "platform/testing/PLLogCapture.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCUDPSocket.h"

#include <QByteArray>
#include <QList>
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
