/*
 * Drives a real manager and its thread through a scripted backend, checking names, order, removal
 * and value delivery. Each test plugs, unplugs or moves devices from the test thread, then calls
 * waitForIdle before looking at the results, because the handling happens on the HID thread.
 */
#include "platform/hid/PLHIDManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// The defaults describe a game pad (page 1, usage 5), which the manager lists. Tests override page
// and usage to get devices it must leave out.
PLHIDDeviceInfo pad(const QString& id, const QString& product, std::optional<int64_t> location = std::nullopt,
                    int32_t page = 1, int32_t usage = 5)
{
    PLHIDDeviceInfo info;
    info.id = id;
    info.product = product;
    info.usagePage = page;
    info.usage = usage;
    info.location = location;
    return info;
}

// The first two cookies have the type << 16 | code form of the evdev backend. The other two
// entries cover a collection, which must be skipped, and usage 500 on page 9, for which the table
// has no name.
const QList<PLHIDElementInfo> kElements = {
    {PLHIDElementAxis, (3u << 16) | 0, 1, 0x30, -32768, 32767},
    {PLHIDElementButton, (1u << 16) | 0x130, 9, 1, 0, 1},
    {PLHIDElementCollection, 7, 1, 5, 0, 0},
    {PLHIDElementMisc, 8, 9, 500, 0, 10},
};

// The callbacks run on the HID thread while the test thread owns the object, so both lists are
// filled under the mutex.
struct Recorder : PLHIDDeviceDelegate {
    std::mutex mutex;
    QList<std::pair<int32_t, double>> values;
    QStringList removed;
    void receivedHIDMessage(const PLHIDDeviceValue& m, PLHIDDevice&) override
    {
        std::lock_guard lock(mutex);
        values.append({m.cookie, m.value});
    }
    void deviceWasRemoved(PLHIDDevice& d) override
    {
        std::lock_guard lock(mutex);
        removed.append(d.MirxName());
    }
};

// Gives the display names in list order, so a comparison checks the sorting and the numbering
// together.
QStringList names(const PLHIDManager& m)
{
    QStringList out;
    for (const auto& d : m.devicesCopy())
        out.append(d->MirxName());
    return out;
}

} // namespace

TEST(PLHIDManager, UsageTableNamesWhatWeMap)
{
    const auto m = PLHIDManager::createWithBackend(PLHIDScriptedBackend::create());
    struct Case { int32_t page, usage; const char* name; };
    // The last four cases lie outside the table, below zero or past its end, and must give an
    // empty string instead of reading out of bounds.
    for (const Case& c : {Case{1, 0x30, "X"}, Case{1, 0x35, "Rz"}, Case{1, 0x39, "Hat switch"}, Case{9, 1, "Button 1"},
                          Case{9, 12, "Button 12"}, Case{2, 0xBB, "Throttle"}, Case{1, 3, "Reserved"}, Case{-1, 0, ""},
                          Case{9, -2, ""}, Case{9, 100000, ""}, Case{300, 1, ""}})
        EXPECT_EQ(m->displayStringForUsagePage(c.page, c.usage), QString::fromUtf8(c.name)) << c.page << "/" << c.usage;
}

TEST(PLHIDManager, ListsSortedWithUniqueNamesAndDropsKeyboardsAndMice)
{
    const auto backend = PLHIDScriptedBackend::create();
    const auto m = PLHIDManager::createWithBackend(backend);
    std::atomic<int> changes{0};
    auto token = NotificationCenter::defaultCenter().addObserver(PLHIDDevicesChangedNotification, nullptr,
                                                                 [&](const PLNotification&) { ++changes; });
    // Lets the manager's first rebuild pass, so that its notification is not counted once
    // `changes` is reset.
    m->waitForIdle();
    EXPECT_TRUE(m->devicesCopy().isEmpty());
    changes = 0;
    backend->plug(pad("a", "Pad"), kElements);
    m->waitForIdle();
    backend->plug(pad("b", "Pad"), kElements);
    backend->plug(pad("c", "Alpha"), kElements);
    backend->plug(pad("k", "Keys", std::nullopt, 1, 6), kElements);
    backend->plug(pad("m", "Mouse", std::nullopt, 1, 2), kElements);
    backend->plug(pad("v", "Vendor", std::nullopt, 0xff00, 1), kElements);
    backend->plug(pad("u", QString()), kElements);
    m->waitForIdle();
    // Keys, Mouse and Vendor are filtered out by usage or page, and the null product name turns
    // into "Unknown Device".
    EXPECT_EQ(names(*m), (QStringList{"Alpha", "Pad", "Pad 2", "Unknown Device"}));
    // A lower bound, because the plugs made after the first wait may fall into one pass or
    // several, and each pass with an arrival posts once.
    EXPECT_GE(changes, 2);

    // Collections never join; an element the table cannot name is named by page and usage.
    const auto elements = m->deviceWithId("a")->elements();
    ASSERT_EQ(elements.size(), 3);
    EXPECT_EQ(elements[0]->usageName(), "X");
    EXPECT_EQ(elements[1]->usageName(), "Button 1");
    EXPECT_EQ(elements[2]->usageName(), "9 - 500");
    // The observer refers to locals of this test, so it has to go before they do.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(PLHIDManager, ReplugTakesFirstFreeNumberAndRemovalTellsTheDelegateFirst)
{
    const auto backend = PLHIDScriptedBackend::create();
    const auto m = PLHIDManager::createWithBackend(backend);
    for (const char* id : {"a", "b", "c"})
        backend->plug(pad(id, "Pad"), kElements);
    m->waitForIdle();
    ASSERT_EQ(names(*m), (QStringList{"Pad", "Pad 2", "Pad 3"}));
    const auto rec = std::make_shared<Recorder>();
    m->deviceWithId("b")->setDelegate(rec);
    // Holds the list as the latest notification saw it, which shows whether the device had already
    // left when observers were told.
    QStringList listedWhenRemoved;
    auto token = NotificationCenter::defaultCenter().addObserver(PLHIDDevicesChangedNotification, nullptr,
                                                                 [&](const PLNotification&) { listedWhenRemoved = names(*m); });
    backend->unplug("b");
    m->waitForIdle();
    EXPECT_EQ(rec->removed, QStringList{"Pad 2"});
    EXPECT_EQ(listedWhenRemoved, (QStringList{"Pad", "Pad 3"}));
    // Removal must also close the device in the backend, not just drop it from the list.
    EXPECT_FALSE(backend->isOpen("b"));
    backend->plug(pad("d", "Pad"), kElements);
    m->waitForIdle();
    // "Pad" and "Pad 3" are still taken, so the freed 2 is used before 4.
    EXPECT_EQ(m->deviceWithId("d")->MirxName(), "Pad 2");
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(PLHIDManager, ValuesReachTheDelegateWholeAndAClosedDeviceStaysListedSilent)
{
    const auto backend = PLHIDScriptedBackend::create();
    const auto m = PLHIDManager::createWithBackend(backend);
    PLLogCapture log;
    backend->plug(pad("a", "Pad"), kElements);
    // The last argument makes openDevice refuse this one.
    backend->plug(pad("locked", "Locked"), kElements, false);
    m->waitForIdle();
    EXPECT_EQ(names(*m), (QStringList{"Locked", "Pad"}));
    const auto locked = m->deviceWithId("locked");
    // A device that cannot be opened still counts as running and stays listed, but has no
    // elements.
    EXPECT_TRUE(locked->running());
    EXPECT_FALSE(locked->opened());
    EXPECT_TRUE(locked->elements().isEmpty());
    EXPECT_EQ(log.count("error: opening HID device"), 1);

    const auto rec = std::make_shared<Recorder>();
    m->deviceWithId("a")->setDelegate(rec);
    locked->setDelegate(rec);
    backend->move("a", 3u << 16, 70000);   // wider than 16 bits
    backend->move("a", 3u << 16, -40000);
    // The backend drops this move because the device was never opened, so the shared recorder ends
    // up with only the two values of "a".
    backend->move("locked", 3u << 16, 5);
    m->waitForIdle();
    EXPECT_EQ(rec->values, (QList<std::pair<int32_t, double>>{{3 << 16, 70000.0}, {3 << 16, -40000.0}}));
}

// A burst from another thread while the HID thread polls: every value, in order, none left queued
// (a poller sleeping on an empty queue must be woken by the value that fills it).
TEST(PLHIDManager, ABurstFromAnotherThreadArrivesWholeAndInOrder)
{
    const auto backend = PLHIDScriptedBackend::create();
    const auto m = PLHIDManager::createWithBackend(backend);
    backend->plug(pad("a", "Pad"), kElements);
    m->waitForIdle();
    const auto rec = std::make_shared<Recorder>();
    m->deviceWithId("a")->setDelegate(rec);
    // Far more values than one poll is likely to collect, so the queue empties and refills many
    // times during the burst.
    constexpr int kBurst = 5000;
    std::thread mover([&] {
        for (int i = 0; i < kBurst; ++i) {
            backend->move("a", 3u << 16, i);
            // True for i = 0, 700 and so on up to 4900, which makes eight pauses.
            if (i % 700 == 0)
                std::this_thread::yield();   // let the poller drain and sleep between runs
        }
    });
    // Every value must be queued before waitForIdle starts counting passes, or the later ones
    // could miss the passes it waits for.
    mover.join();
    m->waitForIdle();
    std::lock_guard lock(rec->mutex);
    // An assertion that ends the test, since the loop below indexes up to kBurst.
    ASSERT_EQ(rec->values.size(), kBurst);
    for (int i = 0; i < kBurst; ++i)
        ASSERT_EQ(rec->values[i].second, double(i)) << i;
}
