// OSC messages per second from a UDP sender on loopback through the OSC manager (input port,
// routing under /OSC, nodes) to float receivers bound to those nodes, against a bare loop that
// receives the same packets (read the same way: recvmmsg, same receive buffer) and does the same
// work by hand: parses them with oscpack, finds the address in a hash table and sets that
// address's float; and the median time from a packet's send to its value arriving. The sender keeps a fixed number of packets in flight so
// that the socket buffer never overflows and the receiving side sets the pace.
// In process it also times each receiving stage without the kernel (best of several rounds).
//     build/bench/osc_dispatch/bench_osc_dispatch [--baseline]
// --baseline runs the bare loop alone (the command is printed first).
#include "bench/common/BenchArgs.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/FloatReceiverDelegateProtocol.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCPacket.h"
#include "platform/osc/OSCUDPSocket.h"

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kAddresses = 64;      // distinct bound nodes, sent to round robin
constexpr int kPool = 4096;         // distinct packets (values change, so nothing is a duplicate)
constexpr int kWindow = 128;        // packets in flight: well below what a socket's default buffer holds
constexpr int kBatch = 32;          // packets per send call
constexpr int kSenders = 3;         // sending threads, so that the receiving side sets the pace
constexpr int kMessages = 400000;   // per throughput run
constexpr int kRuns = 5;
constexpr int kLatencySamples = 20000;

using Clock = std::chrono::steady_clock;

std::int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

std::int64_t threadCpuNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// What the receiving side reports: how many values arrived, when the last one did, a sum of them
// so that no work can be skipped, and the CPU time of the thread that delivers them between two
// marked values.
struct Sink {
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::int64_t> lastNs{0};
    std::atomic<double> sum{0};
    std::atomic<std::uint64_t> firstMark{0}, lastMark{0};
    std::atomic<std::int64_t> cpuAtFirst{0}, cpuAtLast{0};

    void value(double v)
    {
        lastNs.store(nowNs(), std::memory_order_relaxed);
        sum.store(sum.load(std::memory_order_relaxed) + v, std::memory_order_relaxed);
        const std::uint64_t n = received.load(std::memory_order_relaxed) + 1;
        if (n == firstMark.load(std::memory_order_relaxed))
            cpuAtFirst.store(threadCpuNs());
        else if (n == lastMark.load(std::memory_order_relaxed))
            cpuAtLast.store(threadCpuNs());
        received.store(n, std::memory_order_release);
    }
};

std::vector<std::vector<char>> makePackets()
{
    std::vector<std::vector<char>> out;
    char buf[256];
    for (int i = 0; i < kPool; ++i) {
        osc::OutboundPacketStream s(buf, sizeof buf);
        char address[32];
        std::snprintf(address, sizeof address, "/bench/ch%02d", i % kAddresses);
        s << osc::BeginMessage(address) << float((i % 1000) / 1000.0) << osc::EndMessage;
        out.emplace_back(s.Data(), s.Data() + s.Size());
    }
    return out;
}

// Sends a batch of datagrams in one call, so that the sender outpaces the receiving side.
class Sender {
public:
    explicit Sender(std::uint16_t toPort)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        to_.sin_family = AF_INET;
        to_.sin_port = htons(toPort);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sender() { ::close(fd_); }
    void send(const std::vector<char>& p)
    {
        ::sendto(fd_, p.data(), p.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }
    // Packets first .. first+count-1 of the pool, round robin.
    void sendBatch(const std::vector<std::vector<char>>& pool, std::uint64_t first, int count)
    {
        mmsghdr msgs[kBatch];
        iovec iov[kBatch];
        for (int i = 0; i < count; ++i) {
            const auto& p = pool[(first + std::uint64_t(i)) % pool.size()];
            iov[i] = {const_cast<char*>(p.data()), p.size()};
            msgs[i] = {};
            msgs[i].msg_hdr.msg_name = &to_;
            msgs[i].msg_hdr.msg_namelen = sizeof to_;
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        for (int done = 0; done < count;) {
            const int n = ::sendmmsg(fd_, msgs + done, unsigned(count - done), 0);
            if (n <= 0)
                break;
            done += n;
        }
    }

private:
    int fd_ = -1;
    sockaddr_in to_{};
};

// Waits until the sink has seen `count`; false after a stall (a packet lost).
bool waitFor(const Sink& sink, std::uint64_t count)
{
    const auto giveUp = Clock::now() + std::chrono::milliseconds(500);
    while (sink.received.load(std::memory_order_acquire) < count) {
        if (Clock::now() > giveUp)
            return false;
    }
    return true;
}

struct Throughput {
    double perSecond = 0;
    double cpuNsPerMessage = 0;   // on the receiving thread
    std::uint64_t lost = 0;
};

// kSenders threads share the window: each claims a batch when there is room for it. A run in
// which a packet is lost (the window stops moving) ends early and reports the loss.
Throughput measureThroughput(std::uint16_t port, Sink& sink, const std::vector<std::vector<char>>& packets)
{
    const std::uint64_t base = sink.received.load();
    sink.firstMark.store(base + 1);
    sink.lastMark.store(base + kMessages);
    std::atomic<std::uint64_t> claimed{0};
    std::atomic<bool> stalled{false};
    auto send = [&] {
        Sender sender(port);
        auto lastProgress = Clock::now();
        std::uint64_t lastSeen = 0;
        for (;;) {
            std::uint64_t c = claimed.load();
            if (c >= std::uint64_t(kMessages) || stalled.load())
                return;
            const std::uint64_t seen = sink.received.load(std::memory_order_acquire) - base;
            if (c + kBatch > seen + kWindow) {
                if (seen != lastSeen) {
                    lastSeen = seen;
                    lastProgress = Clock::now();
                } else if (Clock::now() - lastProgress > std::chrono::milliseconds(500)) {
                    stalled.store(true);
                }
                continue;
            }
            if (claimed.compare_exchange_weak(c, c + kBatch))
                sender.sendBatch(packets, c, kBatch);
        }
    };
    const std::int64_t t0 = nowNs();
    std::vector<std::thread> senders;
    for (int i = 0; i < kSenders; ++i)
        senders.emplace_back(send);
    for (auto& t : senders)
        t.join();
    const bool complete = !stalled.load() && waitFor(sink, base + kMessages);
    const std::uint64_t got = sink.received.load() - base;
    const std::int64_t t1 = sink.lastNs.load();
    const double cpu = complete ? double(sink.cpuAtLast.load() - sink.cpuAtFirst.load()) / double(kMessages - 1) : 0.0;
    return {double(got) / (double(t1 - t0) / 1e9), cpu, complete ? 0 : claimed.load() - got};
}

std::int64_t medianLatencyNs(Sender& sender, Sink& sink, const std::vector<std::vector<char>>& packets)
{
    std::vector<std::int64_t> samples;
    samples.reserve(kLatencySamples);
    for (int i = 0; i < kLatencySamples; ++i) {
        const std::uint64_t before = sink.received.load();
        const std::int64_t t0 = nowNs();
        sender.send(packets[std::size_t(i) % packets.size()]);
        if (waitFor(sink, before + 1))
            samples.push_back(sink.lastNs.load() - t0);
    }
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? -1 : samples[samples.size() / 2];
}

// --- the baseline: receive, parse, match the address, set its float

// The work by hand: oscpack's parse, the address found in a hash table, its float set.
class BareWork {
public:
    BareWork() : nodes_(kAddresses)
    {
        for (int i = 0; i < kAddresses; ++i) {
            char address[32];
            std::snprintf(address, sizeof address, "/bench/ch%02d", i);
            names_.emplace_back(address);
        }
        for (std::size_t i = 0; i < names_.size(); ++i)
            index_.emplace(names_[i], i);
    }
    // The value set, or nothing for a packet that sets none.
    std::optional<float> handle(const char* bytes, std::size_t length)
    {
        try {
            const osc::ReceivedPacket p(bytes, osc::osc_bundle_element_size_t(length));
            if (!p.IsMessage())
                return std::nullopt;
            const osc::ReceivedMessage m(p);
            const auto node = index_.find(std::string_view(m.AddressPattern()));
            if (node == index_.end())
                return std::nullopt;
            const auto arg = m.ArgumentsBegin();
            if (arg == m.ArgumentsEnd() || !arg->IsFloat())
                return std::nullopt;
            const float v = arg->AsFloat();
            nodes_[node->second].store(v, std::memory_order_relaxed);
            return v;
        } catch (const osc::Exception&) {
            return std::nullopt;
        }
    }

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string_view, std::size_t> index_;   // address to its float
    std::vector<std::atomic<float>> nodes_;
};

class BareReceiver {
public:
    explicit BareReceiver(Sink& sink) : sink_(sink)
    {
        fd_ = OSCUDPSocket::openBound(0, &port_);
        OSCUDPSocket::enlargeReceiveBuffer(fd_);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    ~BareReceiver()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t w = ::write(wake_, &one, sizeof one);
        thread_.join();
        ::close(fd_);
        ::close(wake_);
    }
    std::uint16_t port() const { return port_; }

private:
    // The plain loop reads with the ports' own batch of recvmmsg reads (at most 256 before
    // polling again) on a socket with the same large receive buffer, on one thread.
    void run()
    {
        OSCUDPSocket::DatagramBatch batch;
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                return;
            for (int taken = 0; taken < 256;) {
                const int got = batch.receive(fd_);
                if (got <= 0)
                    break;
                for (int i = 0; i < got; ++i)
                    parse(batch.data(i), batch.length(i));
                taken += got;
                if (got < OSCUDPSocket::DatagramBatch::kBatch)
                    break;
            }
        }
    }

    void parse(const char* bytes, qsizetype length)
    {
        if (const auto v = work_.handle(bytes, std::size_t(length)))
            sink_.value(*v);
    }

    Sink& sink_;
    BareWork work_;
    int fd_ = -1;
    int wake_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// --- the manager with float receivers

class ValueToSink : public FloatReceiverDelegateProtocol {
public:
    explicit ValueToSink(Sink& sink) : sink_(sink) {}
    void floatReceiverValueReceived(FloatNodeReceiver*, double value) override { sink_.value(value); }

private:
    Sink& sink_;
};

// In-process cost per message of each receiving stage, without the kernel: the bare loop's work
// (oscpack's parse, the address matched, its float set), the checked parse into messages, and
// the manager's routing through nodes to the receivers.
// Best of several rounds, as the machine is shared.
struct StageCosts {
    double bareNs = 0, parseNs = 0, routeNs = 0;
};

template <class F> double bestNsPerCall(int calls, F&& f)
{
    double best = 1e30;
    for (int round = 0; round < 7; ++round) {
        const std::int64_t t0 = threadCpuNs();
        for (int i = 0; i < calls; ++i)
            f(i);
        best = std::min(best, double(threadCpuNs() - t0) / calls);
    }
    return best;
}

StageCosts measureStages(const std::vector<std::vector<char>>& packets, M5OSCManager& manager)
{
    constexpr int kCalls = 200000;
    StageCosts c;
    float sink = 0;
    BareWork bare;
    c.bareNs = bestNsPerCall(kCalls, [&](int i) {
        const auto& p = packets[std::size_t(i) % packets.size()];
        sink += bare.handle(p.data(), p.size()).value_or(0.0f);
    });
    QList<OSCMessage::Ptr> parsed;
    OSCMessagePool pool;   // as the input port parses
    c.parseNs = bestNsPerCall(kCalls, [&](int i) {
        const auto& p = packets[std::size_t(i) % packets.size()];
        OSCPacket::parseMessagesInto(p.data(), qsizetype(p.size()), 0x7f000001, 9000, parsed, nullptr, &pool);
        sink += float(parsed.size());
    });
    std::vector<OSCMessage::Ptr> msgs;
    for (const auto& p : packets)
        if (OSCPacket::parseMessagesInto(p.data(), qsizetype(p.size()), 0x7f000001, 9000, parsed))
            msgs.push_back(parsed.first());
    c.routeNs = bestNsPerCall(kCalls, [&](int i) { manager.receivedOSCMessage(msgs[std::size_t(i) % msgs.size()]); });
    if (sink < 0)
        std::printf("%f\n", double(sink));
    return c;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("MIRX_NETWORK", "loopback");
    QCoreApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    bool baselineOnly = false;   // the bare loop alone, as run by hand
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--baseline") == 0)
            baselineOnly = true;
    std::printf("baseline by hand (the bare loop alone, same senders): %s --baseline\n", argv[0]);
    std::fflush(stdout);
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("Defaults.plist"));

    const auto space = OSCAddressSpace::createWithName();
    const auto manager = M5OSCManager::create(space, &defaults);
    const OSCInPort::Ptr in = manager->createNewInputForPort(0, "bench");
    if (!in) {
        std::fprintf(stderr, "bench_osc_dispatch: cannot open an input port\n");
        return 1;
    }
    Sink managed;
    const auto delegate = std::make_shared<ValueToSink>(managed);
    std::vector<FloatNodeReceiver::Ptr> receivers;
    for (int i = 0; i < kAddresses; ++i) {
        const QString src = QStringLiteral("/OSC/bench/ch%1").arg(i, 2, 10, QLatin1Char('0'));
        space->findNodeForAddress(src, true);
        FloatNodeReceiver::Ptr r = FloatNodeReceiver::createWithSrc(src, true, space);
        r->setDelegate(delegate);
        receivers.push_back(r);
    }

    Sink bare;
    BareReceiver baseline(bare);
    const auto packets = makePackets();
    Sender toManager(in->port());
    Sender toBare(baseline.port());

    if (baselineOnly) {
        std::vector<double> rates;
        for (int run = 0; run < kRuns; ++run)
            rates.push_back(measureThroughput(baseline.port(), bare, packets).perSecond);
        const std::int64_t latency = medianLatencyNs(toBare, bare, packets);
        std::printf("  bare loop:                  %10.0f messages/s (median of %d runs of %d messages)\n",
                    median(rates), kRuns, kMessages);
        std::printf("  send to value, median:      %10.1f us (bare)\n", double(latency) / 1000.0);
        for (const auto& r : receivers)
            r->prepareToBeDeleted();
        manager->prepareToBeDeleted();
        return 0;
    }

    // Warm-up: every node and receiver has seen a message.
    for (int i = 0; i < 4 * kAddresses; ++i) {
        toManager.send(packets[std::size_t(i) % packets.size()]);
        waitFor(managed, std::uint64_t(i + 1));
    }

    std::vector<double> managerRates, bareRates, managerCpu, bareCpu;
    std::uint64_t lost = 0;
    for (int run = 0; run < kRuns; ++run) {
        const Throughput m = measureThroughput(in->port(), managed, packets);
        const Throughput b = measureThroughput(baseline.port(), bare, packets);
        managerRates.push_back(m.perSecond);
        bareRates.push_back(b.perSecond);
        if (!m.lost)
            managerCpu.push_back(m.cpuNsPerMessage);
        if (!b.lost)
            bareCpu.push_back(b.cpuNsPerMessage);
        lost += m.lost + b.lost;
    }
    const StageCosts stages = measureStages(packets, *manager);
    const std::int64_t managerLatency = medianLatencyNs(toManager, managed, packets);
    const std::int64_t bareLatency = medianLatencyNs(toBare, bare, packets);

    const double mRate = median(managerRates);
    const double bRate = median(bareRates);
    std::printf("bench_osc_dispatch: %d messages per run, %d runs, %d senders, %d in flight, %d bound float receivers\n",
                kMessages, kRuns, kSenders, kWindow, kAddresses);
    std::printf("  manager -> float receivers: %10.0f messages/s (median)\n", mRate);
    std::printf("  bare loop:                  %10.0f messages/s (median)\n", bRate);
    const double mCpu = median(managerCpu);
    const double bCpu = median(bareCpu);
    std::printf("  delivering thread CPU:      %10.2f us/message (manager), %.2f us (bare): %.2fx the bare rate\n",
                mCpu / 1000.0, bCpu / 1000.0, bCpu / mCpu);
    std::printf("  send to value, median:      %10.1f us (manager), %.1f us (bare), %d samples each\n",
                double(managerLatency) / 1000.0, double(bareLatency) / 1000.0, kLatencySamples);
    std::printf("  in process, per message:    %10.0f ns bare (parse, match, set), %.0f ns checked parse + %.0f ns routing to the receivers\n",
                stages.bareNs, stages.parseNs, stages.routeNs);
    if (lost)
        std::printf("  packets lost: %llu\n", static_cast<unsigned long long>(lost));
    std::printf("  checksum: %.3f\n", managed.sum.load() + bare.sum.load());

    for (const auto& r : receivers)
        r->prepareToBeDeleted();
    manager->prepareToBeDeleted();
    std::fflush(stderr);
    // Last: manager over bare messages per second (above 1: the manager keeps up better).
    benchPrintRatio(bRate > 0 ? mRate / bRate : 0.0);
    std::fflush(stdout);
    return 0;
}
