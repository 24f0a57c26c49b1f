// OSC input from a peer through the manager into float receivers bound to its nodes: once every
// node, route and buffer has been used, the port's delivering thread allocates nothing and takes
// no lock per message, and what arrives (values, each node's last message, learn notifications) stays right.
#include "control/input/M5OSCManager.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/FloatReceiverDelegateProtocol.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCPacket.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kAddresses = 8;

QString addressOf(int i) { return QStringLiteral("/alloc/ch%1").arg(i); }

// Stands between the port and the manager: counts what the delivering thread allocates from the
// message `armAt` to the message `disarmAt`, everything it does between them included.
class CountingRelay : public OSCInPortDelegateProtocol {
public:
    CountingRelay(M5OSCManager::Ptr manager, int armAt, int disarmAt) : manager_(std::move(manager)), armAt_(armAt), disarmAt_(disarmAt) {}
    void receivedOSCMessage(const OSCMessage::Ptr& msg) override
    {
        const int n = ++seen_;
        if (n == armAt_)
            dsptest::armRealTimeCounter();
        manager_->receivedOSCMessage(msg);
        if (n == disarmAt_) {
            const dsptest::RealTimeCounts c = dsptest::disarmRealTimeCounter();
            std::lock_guard g(lock_);
            counts_ = c;
            done_ = true;
            cv_.notify_all();
        }
    }
    bool waitCounted(dsptest::RealTimeCounts& out)
    {
        std::unique_lock g(lock_);
        if (!cv_.wait_for(g, std::chrono::seconds(20), [&] { return done_; }))
            return false;
        out = counts_;
        return true;
    }
    int seen() const { return seen_.load(); }

private:
    const M5OSCManager::Ptr manager_;
    const int armAt_, disarmAt_;
    std::atomic<int> seen_{0};
    std::mutex lock_;
    std::condition_variable cv_;
    bool done_ = false;
    dsptest::RealTimeCounts counts_;
};

class LastValue : public FloatReceiverDelegateProtocol {
public:
    void floatReceiverValueReceived(FloatNodeReceiver*, double value) override
    {
        last.store(value);
        ++count;
    }
    std::atomic<double> last{-1};
    std::atomic<int> count{0};
};

class Peer {
public:
    explicit Peer(std::uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Peer() { ::close(fd_); }
    // Message i goes to address i % kAddresses with the value i / 10000 (a float or an int).
    void send(int i, bool asInt)
    {
        const OSCMessage::Ptr m = OSCMessage::createWithAddress(addressOf(i % kAddresses));
        if (asInt)
            m->addInt(i);
        else
            m->addFloat(float(i / 10000.0));
        const auto p = OSCPacket::createWithContent(m);
        ::sendto(fd_, p->payload(), std::size_t(p->bufferLength()), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }

private:
    int fd_ = -1;
    sockaddr_in to_{};
};

TEST(OSCInputAllocations, ASteadyStreamIntoBoundFloatReceiversAllocatesNothingPerMessage)
{
    const struct {
        const char* what;
        bool asInt;
    } cases[] = {{"float values", false}, {"int values", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("Defaults.plist"));
        const auto space = OSCAddressSpace::createWithName();
        const auto manager = M5OSCManager::create(space, &defaults);
        const OSCInPort::Ptr in = manager->createNewInputForPort(0, "alloc");
        ASSERT_NE(in, nullptr);
        const auto sink = std::make_shared<LastValue>();
        std::vector<FloatNodeReceiver::Ptr> receivers;
        for (int i = 0; i < kAddresses; ++i) {
            space->findNodeForAddress("/OSC" + addressOf(i), true);
            receivers.push_back(FloatNodeReceiver::createWithSrc("/OSC" + addressOf(i), true, space));
            receivers.back()->setDelegate(sink);
        }
        // Warmed up by a few rounds over every address; then counted over many more.
        constexpr int kWarm = 40 * kAddresses, kCounted = 2000;
        const auto relay = std::make_shared<CountingRelay>(manager, kWarm, kWarm + kCounted);
        in->setDelegate(relay);
        Peer peer(in->port());
        for (int i = 0; i < kWarm + kCounted; ++i) {
            peer.send(i, c.asInt);
            if (i % 64 == 63)   // a steady stream, not a flood that the socket might drop
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        dsptest::RealTimeCounts counts;
        ASSERT_TRUE(relay->waitCounted(counts)) << relay->seen() << " messages arrived";
#if DSP_COUNTS_REAL_TIME
        EXPECT_EQ(counts.allocations, 0) << "over " << kCounted << " messages";
        EXPECT_EQ(counts.locks, 0) << "over " << kCounted << " messages";
#endif
        EXPECT_EQ(sink->count.load(), kWarm + kCounted);
        const int last = kWarm + kCounted - 1;
        EXPECT_DOUBLE_EQ(sink->last.load(), c.asInt ? double(last) : double(float(last / 10000.0)));
        // Each node still holds its own last message, however messages are reused.
        for (int i = 0; i < kAddresses; ++i) {
            const int lastHere = last - ((last - i) % kAddresses);
            const OSCMessage::Ptr m = space->findNodeForAddress("/OSC" + addressOf(i), false)->lastReceivedMessage();
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->address(), addressOf(i));
            ASSERT_EQ(m->valueCount(), 1);
            if (c.asInt)
                EXPECT_EQ(m->value()->intValue(), lastHere);
            else
                EXPECT_FLOAT_EQ(m->value()->floatValue(), float(lastHere / 10000.0));
        }

        // Someone listening for learn from now on sees every message with its node.
        std::atomic<int> detected{0}, wrong{0};
        PLObserverToken learn(NotificationCenter::defaultCenter().addObserver(
            DIZAZDetectNotification, nullptr, [&](const PLNotification& n) {
                const auto* msg = static_cast<const OSCMessage*>(n.object);
                const OSCNode::Ptr node = M5OSCManager::nodeFromDetectNotification(n);
                if (!msg || !node || node->fullName() != "/OSC" + msg->address())
                    ++wrong;
                ++detected;
            }));
        for (int i = 0; i < 3 * kAddresses; ++i)
            peer.send(i, c.asInt);
        for (int i = 0; i < 2000 && detected.load() < 3 * kAddresses; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(detected.load(), 3 * kAddresses);
        EXPECT_EQ(wrong.load(), 0);
        learn.reset();

        for (const auto& r : receivers)
            r->prepareToBeDeleted();
        manager->prepareToBeDeleted();
    }
}

} // namespace
