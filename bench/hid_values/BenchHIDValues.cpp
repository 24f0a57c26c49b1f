// 200,000 scripted axis values of a game pad through the HID layer (its thread polling the scripted
// backend), the HID input plugin's core (element look-up, normalisation, the message, the monitor
// notification), the element's node and a bound float receiver; against the same normalised floats
// dispatched straight to the address space, to the same node and receiver. Both sides make the
// same hand-off between threads: the values are scripted on main into a scripted backend and a
// thread polling it dispatches them (the bare side's thread dispatches straight, without the HID
// layer's device or the plugin). Both sides end when the receiver has counted every value. Best
// of several rounds each, the sides alternating by round. Also shown,
// not in the ratio: the plugin's core fed the same values on one thread, without the HID layer's
// hand-off between threads, which tells the plugin's own share.
//     build/bench/hid_values/bench_hid_values [rounds]
// --baseline runs the bare dispatch alone.
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/FloatReceiverDelegateProtocol.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/hid/PLHIDManager.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/hid/models/HIDInputEngine.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

constexpr int kValues = 200000;
constexpr uint32_t kX = 3u << 16;
constexpr int kMax = 255;

class Counter : public FloatReceiverDelegateProtocol {
public:
    void floatReceiverValueReceived(FloatNodeReceiver*, double value) override
    {
        sum_.store(sum_.load(std::memory_order_relaxed) + value, std::memory_order_relaxed);
        count_.fetch_add(1, std::memory_order_release);
    }
    int count() const { return count_.load(std::memory_order_acquire); }
    void reset() { count_.store(0); }

private:
    std::atomic<int> count_{0};
    std::atomic<double> sum_{0};
};

// Consecutive values differ, as a moving stick's do.
int64_t rawValue(int i)
{
    return i % (kMax + 1);
}

bool waitForCount(const Counter& c, int n)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (c.count() < n) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    const int rounds = int(args.number(0, 5));
    const auto space = OSCAddressSpace::mainAddressSpace();
    const QString address = QStringLiteral("/Bench HID/X");

    PLHIDDeviceInfo info;
    info.id = QStringLiteral("pad");
    info.product = QStringLiteral("Pad");
    info.usagePage = 1;
    info.usage = 5;
    info.location = 1;
    const QList<PLHIDElementInfo> elements{{PLHIDElementAxis, kX, 1, 0x30, 0, kMax}};

    // The bare side's hand-off: the same scripted backend, polled by a thread that dispatches
    // each value straight to the address space.
    const auto relay = PLHIDScriptedBackend::create();
    relay->plug(info, elements);
    relay->openDevice(info.id, nullptr);
    std::atomic<bool> relayStop{false};
    std::thread relayThread([&] {
        while (!relayStop.load())
            for (const PLHIDEvent& e : relay->poll(33)) {
                if (e.kind != PLHIDEvent::Value)
                    continue;
                auto msg = OSCMessage::createWithAddress(address);
                msg->addFloat(float(double(e.value) / kMax));
                space->dispatchMessage(msg);
            }
    });
    relay->poll(0);   // the arrival, which the thread may not have taken yet, is dropped either way

    const auto counter = std::make_shared<Counter>();
    auto bare = [&]() -> double {
        space->findNodeForAddress(address, true)->setNodeType(2);
        const auto receiver = FloatNodeReceiver::createWithSrc(address, true, space);
        receiver->setDelegate(counter);
        counter->reset();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kValues; ++i)
            relay->move(info.id, kX, rawValue(i));
        const bool ok = waitForCount(*counter, kValues);
        const double ms = benchMsSince(t0);
        receiver->prepareToBeDeleted();
        return ok ? ms : -1;
    };
    // The same dispatch on one thread, for the plugin core's own share (not in the ratio).
    auto bareOneThread = [&]() -> double {
        const auto receiver = FloatNodeReceiver::createWithSrc(address, true, space);
        receiver->setDelegate(counter);
        counter->reset();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kValues; ++i) {
            auto msg = OSCMessage::createWithAddress(address);
            msg->addFloat(float(double(rawValue(i)) / kMax));
            space->dispatchMessage(msg);
        }
        const bool ok = waitForCount(*counter, kValues);
        const double ms = benchMsSince(t0);
        receiver->prepareToBeDeleted();
        return ok ? ms : -1;
    };
    const auto stopRelay = [&] {
        relayStop.store(true);
        if (relayThread.joinable())
            relayThread.join();
    };
    struct AtExit {
        std::function<void()> fn;
        ~AtExit() { fn(); }
    } joinRelay{stopRelay};

    double bareBest = 1e300;
    if (args.baselineOnly) {
        for (int r = 0; r < rounds; ++r)
            if (const double ms = bare(); ms >= 0)
                bareBest = std::min(bareBest, ms);
        stopRelay();
        std::printf("bare dispatch: %.1f ms for %d values (%.2f us a value)\n", bareBest, kValues, bareBest * 1000 / kValues);
        return 0;
    }

    const auto backend = PLHIDScriptedBackend::create();
    const auto manager = PLHIDManager::createWithBackend(backend);
    backend->plug(info, elements);
    manager->waitForIdle();
    const auto engine = HIDInputEngine::create(manager, QStringLiteral("Bench HID"));
    const auto menu = engine->deviceMenu();
    if (!menu || menu->numberOfItems() < 3) {
        std::fprintf(stderr, "bench_hid_values: the scripted pad is not listed\n");
        return 1;
    }
    engine->deviceChosen(menu->itemAtIndex(2)->tag(), menu->itemAtIndex(2)->title());
    if (!space->findNodeForAddress(address)) {
        std::fprintf(stderr, "bench_hid_values: the pad's X node is missing\n");
        return 1;
    }

    double oursBest = 1e300;
    for (int r = 0; r < rounds; ++r) {
        if (const double ms = bare(); ms >= 0)
            bareBest = std::min(bareBest, ms);
        const auto receiver = FloatNodeReceiver::createWithSrc(address, true, space);
        receiver->setDelegate(counter);
        counter->reset();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kValues; ++i)
            backend->move(QStringLiteral("pad"), kX, rawValue(i));
        const bool ok = waitForCount(*counter, kValues);
        const double ms = benchMsSince(t0);
        receiver->prepareToBeDeleted();
        if (!ok) {
            std::fprintf(stderr, "bench_hid_values: %d of %d values arrived\n", counter->count(), kValues);
            return 1;
        }
        oursBest = std::min(oursBest, ms);
    }
    stopRelay();
    std::printf("bare dispatch: %.1f ms for %d values (%.2f us a value)\n", bareBest, kValues, bareBest * 1000 / kValues);
    double coreBest = 1e300, oneThreadBest = 1e300;
    if (const auto device = manager->deviceWithId(QStringLiteral("pad"))) {
        for (int r = 0; r < rounds; ++r) {
            if (const double ms = bareOneThread(); ms >= 0)
                oneThreadBest = std::min(oneThreadBest, ms);
            const auto receiver = FloatNodeReceiver::createWithSrc(address, true, space);
            receiver->setDelegate(counter);
            counter->reset();
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kValues; ++i)
                engine->receivedHIDMessage(PLHIDDeviceValue{int32_t(kX), double(rawValue(i))}, *device);
            const bool ok = waitForCount(*counter, kValues);
            const double ms = benchMsSince(t0);
            receiver->prepareToBeDeleted();
            if (ok)
                coreBest = std::min(coreBest, ms);
        }
        std::printf("plugin core alone, one thread: %.1f ms (%.2f us a value, %.2f x the bare dispatch on one thread, %.1f ms)\n",
                    coreBest, coreBest * 1000 / kValues, coreBest / oneThreadBest, oneThreadBest);
    }
    engine->prepareToBeDeleted();
    std::printf("HID layer, plugin, node, receiver: %.1f ms for %d values (%.2f us a value; aim <= 20)\n", oursBest, kValues,
                oursBest * 1000 / kValues);
    benchPrintRatio(oursBest / bareBest, "ours/bare: scripted values through the HID plugin against straight dispatch (aim <= 1.5)");
    return 0;
}
