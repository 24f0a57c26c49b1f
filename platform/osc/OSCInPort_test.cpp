#include "platform/foundation/PLNetwork.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCInPort.h"
#include "platform/osc/OSCUDPSocket.h"
#include "platform/testing/PLChildProcess.h"
#include "tests/OSCTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <thread>
#include <unistd.h>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in loopbackAddress(std::uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return to;
}

// Sends raw bytes to 127.0.0.1:port from a socket of its own.
void sendRaw(std::uint16_t port, const QByteArray& bytes)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    const sockaddr_in to = loopbackAddress(port);
    // A failed ASSERT here leaves only this helper; the calling test runs on and then fails on the
    // message that never came.
    ASSERT_EQ(::sendto(fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), bytes.size());
    ::close(fd);
}

// Inodes of this process's own sockets: other programs on the machine may use the same port
// number on another address, and they are not ours to judge.
QSet<QByteArray> ownSocketInodes()
{
    QSet<QByteArray> inodes;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return inodes;
    while (const dirent* entry = ::readdir(dir)) {
        char target[64] = {};
        const QByteArray path = QByteArray("/proc/self/fd/") + entry->d_name;
        // readlink writes no terminator, so the answered length is what bounds the text; a failed
        // call gives an empty name, which the next check passes over.
        const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
        const QByteArray t(target, n > 0 ? int(n) : 0);
        // The link of a socket reads like "socket:[12345]": 14 characters, of which 8 come before
        // the number and 1 after, so mid(8, 14 - 9) yields "12345".
        if (t.startsWith("socket:[") && t.endsWith(']'))
            inodes.insert(t.mid(8, t.size() - 9));
    }
    ::closedir(dir);
    return inodes;
}

// The local IPv4 addresses the kernel lists for this process's UDP sockets on `port`
// (/proc/net/udp), dotted.
QStringList boundAddressesOfUdpPort(std::uint16_t port)
{
    QFile f(QStringLiteral("/proc/net/udp"));
    // An entry that is no address makes the comparison in the test fail visibly, where an empty
    // list would look like a port nobody has bound.
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable")};
    const QSet<QByteArray> own = ownSocketInodes();
    QStringList out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cols = lines[i].simplified().split(' ');
        if (cols.size() < 10 || !own.contains(cols[9]))
            continue;
        // Both halves are hexadecimal: 04D2 is port 1234. On a little-endian machine 0100007F lies
        // in memory as the bytes 7F 00 00 01, which inet_ntoa prints as 127.0.0.1.
        const QList<QByteArray> local = cols[1].split(':');   // "0100007F:04D2": raw address, port
        bool okA = false, okP = false;
        const quint32 raw = local.value(0).toUInt(&okA, 16);
        const uint p = local.value(1).toUInt(&okP, 16);
        if (!okA || !okP || p != port)
            continue;
        in_addr a{};
        a.s_addr = raw;   // printed as the in-memory word, so it goes back as it is
        out.append(QString::fromLatin1(::inet_ntoa(a)));
    }
    out.removeDuplicates();   // the kernel may list one socket more than once
    return out;
}

// Routes a port's messages into an address space, as the manager does.
class SpaceRouter : public OSCInPortDelegateProtocol {
public:
    explicit SpaceRouter(OSCAddressSpace::Ptr s) : space(std::move(s)) {}
    // Runs on the port's dispatch thread, so whatever the node's delegate does here holds up the
    // messages behind it.
    void receivedOSCMessage(const OSCMessage::Ptr& m) override { space->dispatchMessage(m); }
    OSCAddressSpace::Ptr space;
};

class InPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = OSCInPort::createWithPort(0, "test in");
        ASSERT_NE(port, nullptr);
        ASSERT_NE(port->port(), 0);
        // Delegate and node are in place before start(), so the first datagram already finds its
        // way to `bound`.
        port->setDelegate(router);
        space->findNodeForAddress("/a/b", true)->addDelegate(bound);
        port->start();
    }
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
    std::shared_ptr<SpaceRouter> router = std::make_shared<SpaceRouter>(space);
    std::shared_ptr<RecordingDelegate> bound = std::make_shared<RecordingDelegate>();
    // Declared last and therefore released first, while the router and the address space its
    // thread calls into still exist.
    OSCInPort::Ptr port;
};

TEST_F(InPortTest, MessageFromAnotherProgramArrivesTyped)
{
    const QString oscsend = QStandardPaths::findExecutable("oscsend");
    ASSERT_FALSE(oscsend.isEmpty()) << "this test needs oscsend from liblo-tools";
    // Five type tags but only three arguments: T and F carry their value in the tag itself, and
    // still count as values, which makes valueCount() 5.
    const int rc = PLChildProcess::execute(oscsend, {"127.0.0.1", QString::number(port->port()), "/a/b", "ifsTF", "1", "2.5", "hello"});
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(bound->waitFor('m', 1)) << "nothing arrived on the bound node";

    const RecordingDelegate::Event e = bound->events().first();
    EXPECT_NE(e.thread, std::this_thread::get_id()) << "delivered on the port's thread";
    const OSCMessage::Ptr m = e.msg;
    ASSERT_EQ(m->valueCount(), 5);
    EXPECT_EQ(m->valueAtIndex(0)->type(), OSCValInt);
    EXPECT_EQ(m->valueAtIndex(0)->intValue(), 1);
    EXPECT_EQ(m->valueAtIndex(1)->type(), OSCValFloat);
    EXPECT_FLOAT_EQ(m->valueAtIndex(1)->floatValue(), 2.5f);
    EXPECT_EQ(m->valueAtIndex(2)->stringValue(), "hello");
    EXPECT_EQ(m->valueAtIndex(3)->type(), OSCValBool);
    EXPECT_TRUE(m->valueAtIndex(3)->boolValue());
    EXPECT_FALSE(m->valueAtIndex(4)->boolValue());
    EXPECT_EQ(m->txAddress(), 0x7f000001u);
    EXPECT_NE(m->txPort(), 0);
}

TEST_F(InPortTest, MalformedDatagramsAreDroppedAndReceptionGoesOn)
{
    PLLogCapture log;
    // The length is given explicitly because the literal contains zero bytes. It comes to 8 bytes
    // of padded address and 4 of padded type tags, and ends where the float's 4 bytes should
    // begin.
    for (int i = 0; i < OSCInPort::kLoggedBadPackets + 5; ++i)
        sendRaw(port->port(), QByteArray("/a/b\0\0\0\0,f\0\0", 12));   // the float is missing
    // Sent last, so its arrival shows that the bad packets before it have been dealt with and the
    // log count below is final. Of the 15 bad ones, numbers 1 to 10 are logged; 11 to 15 are past
    // the limit and no multiple of 1000.
    sendRaw(port->port(), QByteArray("/a/b\0\0\0\0,i\0\0\0\0\0\7", 16));
    ASSERT_TRUE(bound->waitFor('m', 1));
    EXPECT_EQ(bound->count('m'), 1);
    EXPECT_EQ(bound->events().first().msg->calculateIntValue(), 7);
    EXPECT_EQ(log.count("dropped a malformed packet"), OSCInPort::kLoggedBadPackets) << "the log goes quiet after a few";
}

TEST_F(InPortTest, PortsCanMoveStopAndRefuseTakenPorts)
{
    EXPECT_EQ(OSCInPort::createWithPort(port->port(), "clash"), nullptr) << "a port in use cannot be opened twice";

    const QVariantMap snap = port->createSnapshot();
    EXPECT_EQ(snap.value("portLabel").toString(), "test in");
    EXPECT_EQ(snap.value("port").toInt(), port->port());

    const std::uint16_t before = port->port();
    // Never started, yet it occupies its number: the socket is bound on creation, not in start().
    const OSCInPort::Ptr blocker = OSCInPort::createWithPort(0, "blocker");
    ASSERT_NE(blocker, nullptr);
    // setPort opens the new socket before it stops the old receiver, so a refusal leaves the
    // running port untouched.
    EXPECT_FALSE(port->setPort(blocker->port()));
    EXPECT_EQ(port->port(), before) << "a refused move keeps the old port";

    // The old socket is still bound while the new one is opened, so the system has to choose a
    // different number. A port that was running is started again after the move.
    ASSERT_TRUE(port->setPort(0));
    EXPECT_NE(port->port(), before);
    EXPECT_TRUE(port->isRunning());
    sendRaw(port->port(), QByteArray("/a/b\0\0\0\0,i\0\0\0\0\0\1", 16));
    ASSERT_TRUE(bound->waitFor('m', 1));

    port->stop();
    EXPECT_FALSE(port->isRunning());
    port->prepareToBeDeleted();
    EXPECT_TRUE(port->deleted());
    // stop() alone would allow another start; it is the deleted flag set by prepareToBeDeleted()
    // that makes this call do nothing.
    port->start();
    EXPECT_FALSE(port->isRunning()) << "a torn-down port stays down";
}

TEST_F(InPortTest, ListensOnLoopbackOnlyWhenTheNetworkIsLoopbackOnly)
{
    ASSERT_TRUE(PLNetworkLoopbackOnly()) << "tests run with MIRX_NETWORK=loopback";
    EXPECT_EQ(boundAddressesOfUdpPort(port->port()), QStringList{"127.0.0.1"});
    ASSERT_TRUE(port->setPort(0));
    EXPECT_EQ(boundAddressesOfUdpPort(port->port()), QStringList{"127.0.0.1"}) << "also after a move";

    std::uint16_t outPort = 0;
    // The descriptor has to stay open until the table has been read, since a closed socket is no
    // longer listed.
    const int fd = OSCUDPSocket::openBound(0, &outPort);   // what output ports send from
    ASSERT_GE(fd, 0);
    EXPECT_EQ(boundAddressesOfUdpPort(outPort), QStringList{"127.0.0.1"});
    OSCUDPSocket::closeQuietly(fd);
}

// The dispatch thread holds a temporary reference for the length of a batch, so the port outlives
// the delegate call and is destroyed on that very thread once the batch ends. stop() then
// recognises its own thread and detaches it, because joining itself could not work.
TEST(OSCInPortLifetime, ReleasingThePortFromItsOwnDelegateCallIsSafe)
{
    // The delegate drops the last reference to the port while the port's thread is calling it.
    struct Dropper : OSCInPortDelegateProtocol {
        OSCInPort::Ptr held;
        std::atomic<bool> done{false};
        void receivedOSCMessage(const OSCMessage::Ptr&) override
        {
            held.reset();
            done.store(true);
        }
    };
    auto d = std::make_shared<Dropper>();
    OSCInPort::Ptr p = OSCInPort::createWithPort(0, "self");
    ASSERT_NE(p, nullptr);
    // Read now, because `p` is already empty when the datagram is sent.
    const std::uint16_t n = p->port();
    p->setDelegate(d);
    d->held = p;   // before start(), so the port thread's reset is ordered after this write
    p->start();
    // From here `held` is the only lasting reference; the port's weak hold on its delegate keeps
    // the two from forming a cycle.
    p.reset();
    sendRaw(n, QByteArray("/x\0\0,i\0\0\0\0\0\1", 12));
    for (int i = 0; i < 4000 && !d->done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(d->done.load());
}

} // namespace

namespace {

// Counts the values that reach its node, in order, and stalls once when told: a delegate that
// is busy for a while, as on a loaded machine.
class CountingNode : public OSCNodeDelegateProtocol {
public:
    explicit CountingNode(int stallAt, std::chrono::milliseconds stall) : stallAt_(stallAt), stall_(stall) {}
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& m) override
    {
        const int v = m->calculateIntValue();
        // Catches gaps and repeats as well as swaps: after 0, 1 the value 3 differs from the
        // expected 2 and sets the flag for good. Counting then resumes from the value seen.
        if (v != next_)
            outOfOrder_.store(true);
        next_ = v + 1;
        if (v == stallAt_)
            std::this_thread::sleep_for(stall_);
        // Counted after the stall, so the total is reached only when the last message has been
        // fully handled.
        received_.fetch_add(1);
    }
    int received() const { return received_.load(); }
    bool outOfOrder() const { return outOfOrder_.load(); }

private:
    const int stallAt_;
    const std::chrono::milliseconds stall_;
    // Plain, as only the port's dispatch thread touches it; the two atomics below are read by the
    // test's thread.
    int next_ = 0;
    std::atomic<int> received_{0};
    std::atomic<bool> outOfOrder_{false};
};

// `count` messages "/rate/v" with the values 0, 1, ... at `perSecond`, in 1 ms slices.
void sendPaced(std::uint16_t port, int count, int perSecond)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    const sockaddr_in to = loopbackAddress(port);
    QByteArray packet("/rate/v\0,i\0\0\0\0\0\0", 16);
    const auto start = std::chrono::steady_clock::now();
    for (int sent = 0; sent < count;) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Worked out from the total time elapsed, so a sleep that runs long is made up in the next
        // round. At 30,000 a second, 0.5 ms gives 15 + 1 = 16 messages due; the 1 sends the first
        // without delay.
        const int due = std::min(count, int(elapsed * perSecond) + 1);
        for (; sent < due; ++sent) {
            const std::uint32_t be = htonl(std::uint32_t(sent));
            // The argument starts at byte 12, after 8 bytes of address and 4 of type tags, and OSC
            // integers are big-endian.
            std::memcpy(packet.data() + 12, &be, 4);
            ::sendto(fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ::close(fd);
}

// During the 500 ms stall some 15,000 messages arrive. Each takes 32 bytes in the port's ring (16
// of header, 16 of packet), about 480,000 bytes in all, which is far below its 8 MB.
TEST(OSCInPortRate, APacedStreamLosesNothingEvenWhenTheDelegateStalls)
{
    // 30,000 messages a second for a second; a stall of half a second holds back far more than
    // the kernel's buffer keeps for a socket.
    const struct {
        const char* what;
        // The value at which the delegate sleeps; -1 never occurs in the stream, so that case runs
        // without a stall.
        int stallAt;
        std::chrono::milliseconds stall;
    } cases[] = {
        {"a steady delegate", -1, std::chrono::milliseconds(0)},
        {"a delegate that stalls for 500 ms", 3000, std::chrono::milliseconds(500)},
    };
    constexpr int kRate = 30000, kCount = 30000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto space = OSCAddressSpace::createWithName();
        const auto counter = std::make_shared<CountingNode>(c.stallAt, c.stall);
        space->findNodeForAddress("/rate/v", true)->addDelegate(counter);
        const auto router = std::make_shared<SpaceRouter>(space);
        const OSCInPort::Ptr p = OSCInPort::createWithPort(0, "rate");
        ASSERT_NE(p, nullptr);
        p->setDelegate(router);
        p->start();
        sendPaced(p->port(), kCount, kRate);
        // Waits up to about 10 seconds for the backlog, and leaves as soon as the count is
        // complete.
        for (int i = 0; i < 2000 && counter->received() < kCount; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(counter->received(), kCount);
        EXPECT_FALSE(counter->outOfOrder()) << "one sender's messages arrive in its order, none skipped";
        p->prepareToBeDeleted();
    }
}

} // namespace
