#include "platform/osc/OSCInPort.h"
#include "platform/osc/OSCUDPSocket.h"
#include "tests/OSCTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>

namespace {

class CountingDelegate : public OSCInPortDelegateProtocol {
public:
    void receivedOSCMessage(const OSCMessage::Ptr&) override { received.fetch_add(1, std::memory_order_release); }
    std::atomic<int> received{0};
};

// Waits until `count` has reached `target`, giving up after `idle` without progress (a lost
// datagram never comes). A bound for a slow machine, not a claim about speed.
bool waitForCount(const std::atomic<int>& count, int target, std::chrono::milliseconds idle = std::chrono::seconds(3))
{
    int last = count.load();
    auto lastProgress = std::chrono::steady_clock::now();
    while (count.load(std::memory_order_acquire) < target) {
        const int now = count.load();
        if (now != last) {
            last = now;
            lastProgress = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastProgress > idle) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

TEST(OSCInPortBurst, ABurstOfFiftyThousandDatagramsArrivesWithLittleLoss)
{
    constexpr int kTotal = 50000;
    // Up to this many unread at once: ten times what a socket's default buffer holds of these
    // datagrams, so without the large buffer most of each burst is dropped whatever the speeds.
    constexpr int kInFlight = 2048;
    constexpr int kBatch = 64;   // datagrams per send call

    const auto counter = std::make_shared<CountingDelegate>();
    const OSCInPort::Ptr port = OSCInPort::createWithPort(0, "burst");
    ASSERT_NE(port, nullptr);
    port->setDelegate(counter);
    port->start();

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray packet("/burst/v\0\0\0\0,i\0\0\0\0\0\1", 20);
    mmsghdr msgs[kBatch];
    iovec iov{const_cast<char*>(packet.constData()), size_t(packet.size())};
    for (mmsghdr& m : msgs) {
        m = {};
        m.msg_hdr.msg_name = &to;
        m.msg_hdr.msg_namelen = sizeof to;
        m.msg_hdr.msg_iov = &iov;
        m.msg_hdr.msg_iovlen = 1;
    }

    int sent = 0;
    bool stalled = false;
    while (sent < kTotal && !stalled) {
        // Back to back while the window has room; then wait for the port to read some.
        const int batch = std::min(kBatch, kTotal - sent);
        if (sent + batch - counter->received.load(std::memory_order_acquire) > kInFlight) {
            stalled = !waitForCount(counter->received, sent + batch - kInFlight);
            continue;
        }
        for (int done = 0; done < batch;) {
            const int n = ::sendmmsg(fd, msgs + done, unsigned(batch - done), 0);
            ASSERT_GT(n, 0) << std::strerror(errno);
            done += n;
        }
        sent += batch;
    }
    waitForCount(counter->received, sent);
    ::close(fd);
    port->prepareToBeDeleted();

    const int got = counter->received.load();
    EXPECT_FALSE(stalled) << "the window stopped moving after " << sent << " sent: datagrams were lost";
    EXPECT_GE(got, kTotal * 99 / 100) << got << " of " << kTotal << " arrived";
}

} // namespace
