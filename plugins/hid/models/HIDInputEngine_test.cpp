/*
 * Drives HIDInputEngine over a scripted HID backend: devices are plugged in, chosen from the
 * engine's menu or by a snapshot, and moved, and the results are read from OSC nodes,
 * notifications and status text. Values and device changes are handled asynchronously, so the
 * tests call waitForIdle() before they look at the outcome. The address space and the notification
 * center are shared by the whole process, unlike the backend and manager, which are new for each
 * test. That is why engines get their own names and are told prepareToBeDeleted() at the end of a
 * test.
 */
#include "plugins/hid/models/HIDInputEngine.h"

#include "control/input/PLHIDMessage.h"
#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace {

// These numbers identify an element within its device: move() takes one, and the snapshot uses it,
// written in decimal, as the key of the element's entry.
constexpr uint32_t kX = (3u << 16) | 0;
constexpr uint32_t kY = (3u << 16) | 1;
constexpr uint32_t kButton = (1u << 16) | 0x130;

// The location returns as the menu item's tag and in the status text, as in "Pad (11)". The
// default usage gives the title its " - Game Pad" ending.
PLHIDDeviceInfo pad(const QString& id, const QString& product, std::optional<int64_t> location, int32_t usage = 5)
{
    PLHIDDeviceInfo info;
    info.id = id;
    info.product = product;
    info.usagePage = 1;
    info.usage = usage;
    info.location = location;
    return info;
}

// Both axes carry the same usage and so the same usage name; the second one's node is therefore
// called "X 1". Its range of 5 to 5 makes any raw value come out as 5.
const QList<PLHIDElementInfo> kElements = {
    {PLHIDElementAxis, kX, 1, 0x30, 0, 255},
    {PLHIDElementAxis, kY, 1, 0x30, 5, 5},   // a second "X", an empty range
    {PLHIDElementButton, kButton, 9, 1, 0, 1},
};

// Collects what a node publishes. Delivery is asynchronous, so appending takes the lock; the tests
// read the list without it, but only after waitForIdle().
struct Listener : OSCNodeDelegateProtocol {
    std::mutex mutex;
    QList<float> values;
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& m) override
    {
        std::lock_guard lock(mutex);
        values.append(m->calculateFloatValue());
    }
};

// The manager is built from the backend, so the backend has to stay declared before it.
struct HIDInputEngineTest : ::testing::Test {
    PLHIDScriptedBackend::Ptr backend = PLHIDScriptedBackend::create();
    PLHIDManager::Ptr manager = PLHIDManager::createWithBackend(backend);
    std::shared_ptr<Listener> listen(const QString& address)
    {
        auto l = std::make_shared<Listener>();
        const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
        // EXPECT is used because gtest's ASSERT macros need a function returning void. If the node
        // is missing, the caller gets a listener that hears nothing, and its later checks fail
        // too.
        EXPECT_TRUE(node) << qPrintable(address);
        if (node)
            node->addDelegate(l);
        return l;
    }
    // Returns once the manager has dealt with the arrival, so the next line of a test can rely on
    // the new device list.
    void plug(const PLHIDDeviceInfo& info, bool openable = true)
    {
        backend->plug(info, kElements, openable);
        manager->waitForIdle();
    }
};

QStringList nodeNames(const HIDInputEngine& e)
{
    QStringList out;
    for (const auto& ds : e.dataSources())
        out.append(ds->lengthyDescription());
    return out;
}

// Picks the item at `index` of `menu` as the plugin's pop-up does, by its tag and title.
void choose(HIDInputEngine& e, const std::shared_ptr<PLMenuRep>& menu, qint64 index)
{
    // A failing ASSERT leaves only this helper; the calling test goes on with whatever device was
    // chosen before.
    ASSERT_TRUE(menu);
    const auto item = menu->itemAtIndex(index);
    ASSERT_TRUE(item) << index;
    e.deviceChosen(item->tag(), item->title());
}

// Builds a fresh menu, so the index refers to the device list as it is now. To choose from an
// older menu, pass that menu to the other overload.
void choose(HIDInputEngine& e, qint64 index)
{
    choose(e, e.deviceMenu(), index);
}

} // namespace

TEST_F(HIDInputEngineTest, ChosenDevicePublishesNormalisedElementsAndDisabledRemovesThem)
{
    plug(pad("a", "Pad", 11));
    const auto e = HIDInputEngine::create(manager, QStringLiteral("HIDEng1"));
    const auto menu = e->deviceMenu();
    ASSERT_TRUE(menu);
    // The first device is at index 2, which is why choose(*e, 2) picks the first device throughout
    // these tests.
    ASSERT_EQ(menu->numberOfItems(), 3);
    EXPECT_EQ(menu->itemAtIndex(0)->title(), "Disabled");
    EXPECT_EQ(menu->itemAtIndex(2)->title(), "Pad - Game Pad");
    EXPECT_EQ(menu->itemAtIndex(2)->tag(), 11);
    EXPECT_EQ(e->statusText(), "No device selected");

    choose(*e, 2);
    EXPECT_EQ(nodeNames(*e), (QStringList{"X", "X 1", "Button 1"}));
    EXPECT_EQ(e->statusText(), "Pad (11)");
    const auto x = listen("/HIDEng1/X");
    const auto flat = listen("/HIDEng1/X 1");
    const auto button = listen("/HIDEng1/Button 1");
    int learns = 0;
    int monitors = 0;
    auto& center = NotificationCenter::defaultCenter();
    // The observers capture locals by reference while the center outlives the test, so both tokens
    // have to be removed before the function returns.
    auto t1 = center.addObserver(PLNodeReceiver::kButtonDetectNotification, nullptr, [&](const PLNotification&) { ++learns; });
    auto t2 = center.addObserver(PLHIDNonButtonDetectNotification, nullptr, [&](const PLNotification& n) {
        ++monitors;
        // Only the start of the text is compared, so a text that goes on after the X passes as
        // well.
        EXPECT_TRUE(n.userInfo.value("msgString").toString().startsWith("Pad: X"));
    });
    // With a range of 0 to 255, 51 becomes 51 / 255 = 0.2 and 300 becomes about 1.18, because
    // values are not clamped. The repeated 51 reaches the node again but is posted to the monitor
    // only once.
    for (int64_t v : {int64_t(51), int64_t(51), int64_t(300)})
        backend->move("a", kX, v);
    backend->move("a", kY, 9);
    backend->move("a", kButton, 1);
    backend->move("a", kButton, 0);
    backend->move("a", 0xdead, 1);   // no such element
    manager->waitForIdle();
    ASSERT_EQ(x->values.size(), 3);
    EXPECT_FLOAT_EQ(x->values[0], 0.2f);
    EXPECT_GT(x->values[2], 1.0f);
    EXPECT_EQ(flat->values, QList<float>{5.0f});
    EXPECT_EQ(button->values, (QList<float>{1.0f, 0.0f}));
    EXPECT_EQ(learns, 2);
    EXPECT_EQ(monitors, 2 + 1);   // 0.2 once, above 1, and the flat axis's 5 (posted with its own text)
    center.removeObserver(t1);
    center.removeObserver(t2);

    // Index 0 is "Disabled". It removes the plugin's own node along with the element nodes, and
    // releases the device for others.
    choose(*e, 0);
    EXPECT_TRUE(e->dataSources().isEmpty());
    EXPECT_FALSE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/HIDEng1"));
    EXPECT_FALSE(manager->deviceWithId("a")->inUse());
    e->prepareToBeDeleted();
}

TEST_F(HIDInputEngineTest, CorrectedRangeAndRenameAndSnapshot)
{
    plug(pad("a", "Pad", 11));
    const auto e = HIDInputEngine::create(manager, QStringLiteral("HIDEng2"));
    choose(*e, 2);
    const auto ds = e->dataSources().first();
    // With the range corrected to 10 to 200, the raw 105 sent below gives (105 - 10) / (200 - 10)
    // = 95 / 190 = 0.5.
    ds->setLogicalMin(10);
    ds->setLogicalMax(200);
    // The element nodes follow the rename, so the listener is added under the new name.
    e->setPluginName(QStringLiteral("HIDEng2b"));
    const auto x = listen("/HIDEng2b/X");
    backend->move("a", kX, 105);
    manager->waitForIdle();
    EXPECT_EQ(x->values, QList<float>{0.5f});

    QVariantMap s;
    e->addToSnapshot(s);
    EXPECT_EQ(s.value("location").toLongLong(), 11);
    EXPECT_EQ(s.value("deviceName").toString(), "Pad");
    EXPECT_EQ(s.value("dataSourcesArray").toMap().value(QString::number(kX)).toMap().value("logicalMin").toLongLong(), 10);
    e->prepareToBeDeleted();

    // A snapshot naming an absent device waits for it; it links when the device arrives.
    const auto f = HIDInputEngine::create(manager, QStringLiteral("HIDEng3"));
    // The snapshot was taken with device "a". Its replacement "b" has another id but the same
    // product and location, which shows that the link does not depend on the id.
    backend->unplug("a");
    manager->waitForIdle();
    f->loadFromSnapshot(s);
    EXPECT_EQ(f->statusText(), "Pad unavailable");
    plug(pad("b", "Pad", 11));
    // Called directly instead of waiting for the device list's notification to reach the engine.
    f->devicesChanged();
    ASSERT_TRUE(f->currentDevice());
    EXPECT_EQ(f->currentDevice()->deviceId(), "b");
    f->prepareToBeDeleted();
}

TEST_F(HIDInputEngineTest, StaleChoiceFoundByLocationThenNameAndInUseDevicesAreNotTaken)
{
    plug(pad("a", "Pad", 11));
    plug(pad("b", "Pad", 22));
    plug(pad("c", "Stick", 33, 4));
    const auto one = HIDInputEngine::create(manager, QStringLiteral("HIDEng4"));
    const auto two = HIDInputEngine::create(manager, QStringLiteral("HIDEng5"));
    // Location 22 belongs to "b", so the first engine gets it although "a" has the same name and
    // is also free.
    QVariantMap wantB{{"location", 22}, {"deviceName", "Pad"}, {"deviceUsage", 5}, {"deviceUsagePage", 1}};
    one->loadFromSnapshot(wantB);
    ASSERT_TRUE(one->currentDevice());
    EXPECT_EQ(one->currentDevice()->deviceId(), "b");
    // The same wish elsewhere takes a free device of that name.
    two->loadFromSnapshot(wantB);
    ASSERT_TRUE(two->currentDevice());
    EXPECT_EQ(two->currentDevice()->deviceId(), "a");
    // Choosing a device in use only records the wish.
    const auto three = HIDInputEngine::create(manager, QStringLiteral("HIDEng6"));
    // Index 3 is the second device in the list.
    choose(*three, 3);   // "Pad 2" = b, in use by one
    EXPECT_FALSE(three->currentDevice());
    // A device in use elsewhere gives the same status text as one that is absent.
    EXPECT_EQ(three->statusText(), "Pad unavailable");
    // An item no device matches any more takes nothing.
    three->deviceChosen(99, QStringLiteral("Gone - Game Pad"));
    EXPECT_FALSE(three->currentDevice());
    for (const auto& e : {one, two, three})
        e->prepareToBeDeleted();
}

TEST_F(HIDInputEngineTest, AChoiceFromAMenuOlderThanTheListTakesTheDeviceItShowed)
{
    plug(pad("a", "Pad", 11));
    plug(pad("b", "Stick", 33, 4));
    const auto e = HIDInputEngine::create(manager, QStringLiteral("HIDEng8"));
    const auto menu = e->deviceMenu();
    // Two fixed items and two devices: "Pad" at index 2 and "Stick" at index 3.
    ASSERT_EQ(menu->numberOfItems(), 4);
    // The list changes on the HID thread before main rebuilds the menu.
    backend->unplug("a");
    // plug() waits for the manager to be idle, which also covers the unplug just before it.
    plug(pad("w", "Wheel", 44, 8));
    // The engine is given the item's tag, 33, and its title rather than its index, so the change
    // in the list does not shift the choice to another device.
    choose(*e, menu, 3);   // "Stick"
    ASSERT_TRUE(e->currentDevice());
    EXPECT_EQ(e->currentDevice()->deviceId(), "b");
    // The device the item showed is gone: nothing is taken.
    choose(*e, menu, 2);   // "Pad"
    EXPECT_FALSE(e->currentDevice());
    // Back at another location under the same title: found by its title.
    plug(pad("a2", "Pad", 12));
    // The old item still has tag 11 while the returned device is at 12, so the tag finds nothing
    // and the title decides.
    choose(*e, menu, 2);
    ASSERT_TRUE(e->currentDevice());
    EXPECT_EQ(e->currentDevice()->deviceId(), "a2");
    e->prepareToBeDeleted();
}

TEST_F(HIDInputEngineTest, ADeviceWeMayNotOpenIsListedButPublishesNothing)
{
    // The capture has to exist before the device is plugged in: the failed opening is logged on
    // arrival, before an engine has been made.
    PLLogCapture log;
    plug(pad("z", "Locked", 44), false);
    EXPECT_TRUE(log.has("error: opening HID device"));
    const auto e = HIDInputEngine::create(manager, QStringLiteral("HIDEng7"));
    ASSERT_EQ(e->deviceMenu()->numberOfItems(), 3);
    choose(*e, 2);
    // The choice itself succeeds, so the device is current even though it has no elements to
    // publish.
    EXPECT_TRUE(e->currentDevice());
    EXPECT_TRUE(e->dataSources().isEmpty());
    e->prepareToBeDeleted();
}

// Values flow while nobody observes; an observer added later sees the next posts with their text,
// one removed sees no more, and one added again sees them again.
TEST_F(HIDInputEngineTest, ObserversAddedOrRemovedBetweenValuesSeeExactlyTheValuesWhileTheyListen)
{
    plug(pad("a", "Pad", 11));
    const auto e = HIDInputEngine::create(manager, QStringLiteral("HIDEng6"));
    choose(*e, 2);
    const auto x = listen("/HIDEng6/X");
    auto& center = NotificationCenter::defaultCenter();
    std::mutex mutex;
    QStringList seen;
    // The tag is captured by copy because the returned observer outlives the call that made it. An
    // entry reads "axis Pad: X"; a post with no message text leaves just the tag and a space,
    // hence "learn ".
    const auto record = [&](const QString& tag) {
        return [&, tag](const PLNotification& n) {
            std::lock_guard lock(mutex);
            seen.append(tag + ' ' + n.userInfo.value("msgString").toString());
        };
    };
    struct Step {
        bool listening;
        int64_t axis;
        QStringList expected;   // what the step adds
    };
    // The axis value differs in each step, since an unchanged axis value would not be posted
    // again. The button is sent 1 each time without a release, and is still expected to post
    // whenever someone listens.
    const Step steps[] = {
        {false, 10, {}},
        {true, 20, {"axis Pad: X", "button Pad: Button 1", "learn "}},
        {false, 30, {}},
        {true, 40, {"axis Pad: X", "button Pad: Button 1", "learn "}},
    };
    QStringList expected;
    for (const Step& s : steps) {
        NotificationCenter::Token t1 = 0, t2 = 0, t3 = 0;
        if (s.listening) {
            t1 = center.addObserver(PLHIDNonButtonDetectNotification, nullptr, record("axis"));
            t2 = center.addObserver(PLHIDButtonDetectNotification, nullptr, record("button"));
            t3 = center.addObserver(PLNodeReceiver::kButtonDetectNotification, nullptr, record("learn"));
        }
        backend->move("a", kX, s.axis);
        backend->move("a", kButton, 1);
        manager->waitForIdle();
        // Observers leave only after waitForIdle(), so the posts of this step have arrived by
        // then.
        if (s.listening) {
            center.removeObserver(t1);
            center.removeObserver(t2);
            center.removeObserver(t3);
        }
        // Both lists grow over the steps and are never cleared, so a post that slipped through in
        // a silent step would show as an extra entry.
        expected += s.expected;
        std::lock_guard lock(mutex);
        // Sorted copies are compared because the order of the three posts within a step is not
        // part of the test.
        QStringList sorted = seen;
        sorted.sort();
        QStringList want = expected;
        want.sort();
        EXPECT_EQ(sorted, want) << s.axis;
    }
    EXPECT_EQ(x->values.size(), 4);   // the nodes get every value either way

    // The messages carry the node's address as it is now, after a rename as before it.
    struct Addresses : OSCNodeDelegateProtocol {
        std::mutex mutex;
        QStringList seen;
        void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& m) override
        {
            std::lock_guard lock(mutex);
            seen.append(m->address());
        }
    };
    const auto addresses = std::make_shared<Addresses>();
    OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/HIDEng6/X")->addDelegate(addresses);
    backend->move("a", kX, 50);
    manager->waitForIdle();
    // A value has already been sent under the old name, so an address remembered from then would
    // show up as a second "/HIDEng6/X".
    e->setPluginName(QStringLiteral("HIDEng6b"));
    backend->move("a", kX, 60);
    manager->waitForIdle();
    std::lock_guard lock(addresses->mutex);
    EXPECT_EQ(addresses->seen, (QStringList{"/HIDEng6/X", "/HIDEng6b/X"}));
    e->prepareToBeDeleted();
}
