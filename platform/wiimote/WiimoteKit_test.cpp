/*
 * Tests the kit at two points: device numbering, driven through a manager on a scripted backend,
 * and the pure mapping from xwiimote key events to button bits. The manager reports on its own
 * thread, so the numbering test records reports under a mutex and polls a copy of them.
 */
#include "platform/wiimote/WiimoteKit.h"

#include <gtest/gtest.h>

#include <QMap>

#include <xwiimote.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// Up to 5000 tries with a 1 ms sleep after each, so a condition that stays false costs at least
// five seconds; it is tested once more after the last sleep.
bool eventually(const std::function<bool()>& pred)
{
    for (int i = 0; i < 5000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

struct Numbers : WKHIDManagerDelegate {
    std::mutex mutex;
    QMap<QString, int> found;
    void managerFoundDevice(WKHIDManager&, const WKDevice::Ptr& d) override
    {
        std::lock_guard lock(mutex);
        found[d->id()] = d->number();
    }
    void managerLostDevice(WKHIDManager&, const WKDevice::Ptr& d) override
    {
        std::lock_guard lock(mutex);
        found.remove(d->id());
    }
    // Returns a copy, so the test thread compares a settled map while the kit thread may go on
    // writing.
    QMap<QString, int> taken()
    {
        std::lock_guard lock(mutex);
        return found;
    }
};

TEST(WKHIDManager, ARepluggedDeviceTakesTheFirstFreeNumber)
{
    const auto backend = WKScriptedBackend::create();
    backend->plug(QStringLiteral("a"), {});
    const auto numbers = std::make_shared<Numbers>();
    const auto manager = WKHIDManager::create(backend);
    manager->setDelegate(numbers);
    manager->open();
    backend->plug(QStringLiteral("b"), {});
    backend->plug(QStringLiteral("c"), {});
    // All three must be in before the unplug: then a, b and c hold 1, 2 and 3, and only 1 is free
    // for a2.
    ASSERT_TRUE(eventually([&] { return numbers->taken().size() == 3; }));
    backend->unplug(QStringLiteral("a"));
    backend->plug(QStringLiteral("a2"), {});
    ASSERT_TRUE(eventually([&] { return numbers->taken().contains(QStringLiteral("a2")); }));
    EXPECT_EQ(numbers->taken(), (QMap<QString, int>{{"b", 2}, {"c", 3}, {"a2", 1}}));
    manager->close();
}

TEST(WKXwiimote, KeysMapToTheKitsBits)
{
    struct Case {
        unsigned type, code;
        int source;
        uint32_t bit;
    } cases[] = {
        {XWII_EVENT_KEY, XWII_KEY_TWO, 0, 1},       {XWII_EVENT_KEY, XWII_KEY_ONE, 0, 2},
        {XWII_EVENT_KEY, XWII_KEY_A, 0, 8},         {XWII_EVENT_KEY, XWII_KEY_HOME, 0, 128},
        {XWII_EVENT_KEY, XWII_KEY_UP, 0, 2048},     {XWII_EVENT_KEY, XWII_KEY_PLUS, 0, 4096},
        {XWII_EVENT_KEY, XWII_KEY_X, 0, 0},         // not on a remote
        {8, XWII_KEY_UP, 2, 1},                     {8, XWII_KEY_ZR, 2, 4},
        {8, XWII_KEY_TR, 2, 512},                   {8, XWII_KEY_TL, 2, 8192},
        {8, XWII_KEY_RIGHT, 2, 32768},              {10, XWII_KEY_THUMBR + 2, 1, 1},
        {10, XWII_KEY_THUMBR + 1, 1, 2},            {10, XWII_KEY_A, 1, 0},
        {XWII_EVENT_ACCEL, XWII_KEY_A, -1, 0},
    };
    for (const Case& c : cases) {
        // No case expects 99, so a call that leaves the source unwritten fails the comparison
        // below, even where the bit is rightly 0.
        int source = 99;
        EXPECT_EQ(WKXwiimoteButtonBit(c.type, c.code, &source), c.bit) << c.type << "/" << c.code;
        EXPECT_EQ(source, c.source) << c.type << "/" << c.code;
    }
}

} // namespace
