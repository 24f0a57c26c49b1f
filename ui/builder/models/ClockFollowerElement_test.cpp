/*
 * Runs the tempo and measure position elements through the same checks, using a table of kinds and
 * a fixture that plays the part of the clock plugins. The fixture supplies the menu through a
 * service seam and creates matching nodes in the main address space. Tests then choose items,
 * publish messages or post the change notification, and look at the pop-up, the receiver and the
 * delegate count. Both the seam and the address space outlive a single test, so TearDown() has to
 * clear what was added.
 */
#include "ui/builder/models/BPMElement.h"
#include "ui/builder/models/MeasurePosElement.h"

#include "control/routing/FloatNodeReceiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/builder/models/ElementServiceSeams.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// One counter serves both interfaces, so the same expectations fit either kind of element.
struct Listener : BPMElementDelegate, MeasurePosElementDelegate {
    int used = 0;
    void bpmElementUsed(BPMElement*) override { ++used; }
    void measurePosElementUsed(MeasurePosElement*) override { ++used; }
};

const QString kNoClocks = QStringLiteral("No clocks- you need to create one if you want to use this!");

using Maker = std::function<std::shared_ptr<ClockFollowerElement>()>;
const struct Kind {
    const char* name;
    Maker make;
    const char* node;   // the followed node below a clock
    // Mirrors the element's redeliverOnEnable setting and decides the expected counts after a
    // switch of clock.
    bool redelivers;
} kKinds[] = {
    {"bpm", [] { return std::shared_ptr<ClockFollowerElement>(BPMElement::create()); }, "BPM", true},
    {"measure", [] { return std::shared_ptr<ClockFollowerElement>(MeasurePosElement::create()); }, "MeasurePosition", false},
};

// Clock plugins as the element sees them: their menu, and the nodes they publish.
class ClockFollowerElementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads clocks_ when it is called, so a clock added later shows up at the next
        // menu rebuild.
        ElementServiceSeams::menuRepOfClockPlugins.set([this] {
            auto menu = PLMenuRep::create();
            if (clocks_.isEmpty()) {
                menu->addItemWithTitle(kNoClocks);
                return menu;
            }
            // Takes index 0, which puts the first clock at index 1, where a new element looks for
            // it.
            menu->addItemWithTitle(QStringLiteral("-"));
            for (const QString& c : clocks_)
                menu->addItemWithTitle(c);
            return menu;
        });
    }
    void TearDown() override
    {
        // The installed lambda captures this fixture, so it must not stay behind once the fixture
        // is destroyed.
        ElementServiceSeams::menuRepOfClockPlugins.reset();
        for (const QString& c : clocks_)
            removeClock(c);
    }
    // A clock whose nodes exist; `value` is published to both when given.
    void addClock(const QString& name, std::optional<double> value = std::nullopt)
    {
        clocks_.append(name);
        for (const char* n : {"BPM", "MeasurePosition"}) {
            // Passing true creates the node when it is missing; the other lookups here pass false
            // and only search.
            const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(
                QStringLiteral("/%1/%2").arg(name, QString::fromLatin1(n)), true);
            node->setNodeType(OSCNodeTypeFloat);
            // Tests for presence, not for zero, so 0.0 would be published too. Without a value the
            // nodes hold no message, and there is nothing to redeliver.
            if (value)
                publish(node->fullName(), *value);
        }
    }
    void removeClock(const QString& name)
    {
        // Looks up the clock's parent node, such as "/ClockA"; a name with no node is passed over.
        if (const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/") + name, false))
            node->prepareToBeDeleted();
    }
    static void publish(const QString& address, double value)
    {
        const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, false);
        // A failed ASSERT returns from this helper only; the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(node);
        auto msg = OSCMessage::createWithAddress(address);
        // The message carries a float. Values such as 128 and 91 survive the narrowing exactly,
        // which lets the test compare them as doubles.
        msg->addFloat(float(value));
        node->dispatchMessage(msg);
    }
    QStringList clocks_;
};
} // namespace

TEST_F(ClockFollowerElementTest, WithoutClocksTheOnlyItemIsChosenAndNothingIsFollowed)
{
    for (const Kind& k : kKinds) {
        auto element = k.make();
        const auto popUp = element->popUpButton();
        EXPECT_EQ(popUp->leafTitles(), QStringList{kNoClocks}) << k.name;
        // One item is fewer than two, so generalInit() falls back from index 1 to index 0.
        EXPECT_EQ(popUp->indexOfSelectedItem(), 0) << k.name;
        EXPECT_FALSE(element->receiver()->enabled()) << k.name;
        element->prepareToBeDeleted();
    }
}

TEST_F(ClockFollowerElementTest, ANewElementFollowsTheFirstClockAndReportsEveryValue)
{
    addClock(QStringLiteral("ClockA"), 120.0);
    addClock(QStringLiteral("ClockB"), 90.0);
    for (const Kind& k : kKinds) {
        auto element = k.make();
        // Attached after creation, so the 120 or other value that a new element may receive at
        // once isn't counted and the tally starts from 0.
        auto listener = std::make_shared<Listener>();
        // Handed over through one interface; the measure position element must still find the
        // other one on the same object.
        element->setDelegate(std::static_pointer_cast<BPMElementDelegate>(listener));   // answers both kinds
        const auto popUp = element->popUpButton();
        EXPECT_EQ(popUp->indexOfSelectedItem(), 1) << k.name;
        EXPECT_TRUE(element->receiver()->enabled()) << k.name;
        EXPECT_EQ(element->receiver()->srcString(), QStringLiteral("/ClockA/%1").arg(QString::fromLatin1(k.node)));

        publish(QStringLiteral("/ClockA/%1").arg(QString::fromLatin1(k.node)), 128.0);
        EXPECT_EQ(listener->used, 1) << k.name;
        EXPECT_DOUBLE_EQ(element->receiver()->lastReceivedVal(), 128.0) << k.name;

        // Choosing the other clock: the tempo it already published arrives at once; the position
        // waits for the clock's next value.
        popUp->selectItemWithTitle(QStringLiteral("ClockB"), true);
        // For the tempo, the stored 90 makes the count 2 and the later 91 makes it 3. The position
        // goes from 1 to 2, on the 91 alone.
        EXPECT_EQ(listener->used, k.redelivers ? 2 : 1) << k.name;
        publish(QStringLiteral("/ClockB/%1").arg(QString::fromLatin1(k.node)), 91.0);
        EXPECT_EQ(listener->used, k.redelivers ? 3 : 2) << k.name;
        element->prepareToBeDeleted();
    }
}

TEST_F(ClockFollowerElementTest, ChoosingTheSeparatorDisablesTheReceiverAndShowsIndexZero)
{
    addClock(QStringLiteral("ClockA"));
    for (const Kind& k : kKinds) {
        auto element = k.make();
        element->popUpButton()->selectItemAtIndex(0, true);
        EXPECT_FALSE(element->receiver()->enabled()) << k.name;
        EXPECT_EQ(element->popUpButton()->indexOfSelectedItem(), 0) << k.name;
        // The lookup passes false, so the check can't itself create the node it expects to be
        // absent.
        EXPECT_FALSE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress(
            QStringLiteral("/-/%1").arg(QString::fromLatin1(k.node)), false));
        element->prepareToBeDeleted();
    }
}

TEST_F(ClockFollowerElementTest, SnapshotsReselectTheClockTheReceiverFollows)
{
    addClock(QStringLiteral("ClockA"));
    addClock(QStringLiteral("ClockB"));
    for (const Kind& k : kKinds) {
        auto source = k.make();
        source->popUpButton()->selectItemWithTitle(QStringLiteral("ClockB"), true);
        QVariantMap snap = source->createSnapshot();
        ASSERT_TRUE(snap.contains(QStringLiteral("rec")) && snap.contains(QStringLiteral("PUB")));
        // A stored pop-up choice that disagrees with the receiver loses.
        auto other = k.make();
        // A fresh element follows ClockA, so its pop-up snapshot contradicts the "rec" entry,
        // which names ClockB.
        snap.insert(QStringLiteral("PUB"), other->popUpButton()->createSnapshot());

        auto target = k.make();
        target->loadSnapshot(snap);
        EXPECT_EQ(target->receiver()->srcString(), QStringLiteral("/ClockB/%1").arg(QString::fromLatin1(k.node))) << k.name;
        // Holds because loadSnapshot() finishes by selecting from the receiver's source, after the
        // pop-up's own snapshot was applied.
        EXPECT_EQ(target->popUpButton()->titleOfSelectedItem(), QStringLiteral("ClockB")) << k.name;
        for (const auto& e : {source, other, target})
            e->prepareToBeDeleted();
    }
}

TEST_F(ClockFollowerElementTest, TheMenuFollowsTheClockPlugins)
{
    addClock(QStringLiteral("ClockA"));
    auto element = BPMElement::create();
    // Adding a clock posts nothing, so the element keeps its two items until the notification
    // below.
    addClock(QStringLiteral("ClockC"));
    EXPECT_EQ(element->popUpButton()->numberOfItems(), 2);
    // Observers run on the posting thread, so the rebuilt menu can be checked straight away.
    NotificationCenter::defaultCenter().post(PLClockPluginsChangedNotificationName);
    EXPECT_EQ(element->popUpButton()->leafTitles(), (QStringList{"-", "ClockA", "ClockC"}));
    // ClockA stays selected across the rebuild because the receiver still follows "/ClockA/BPM".
    EXPECT_EQ(element->popUpButton()->titleOfSelectedItem(), QStringLiteral("ClockA"));
    element->prepareToBeDeleted();
    EXPECT_TRUE(element->receiver()->deleted());
}

TEST(ClockFollowerElement, DelegatesAndDescriptionsFollowTheKind)
{
    auto bpm = BPMElement::create();
    auto pos = MeasurePosElement::create();
    // Answers only the tempo call, so the measure position element must refuse it and keep a null
    // delegate.
    struct BPMOnly : BPMElementDelegate {
        void bpmElementUsed(BPMElement*) override {}
    };
    auto listener = std::make_shared<BPMOnly>();
    bpm->setDelegate(listener);
    pos->setDelegate(listener);
    EXPECT_NE(bpm->delegate(), nullptr);
    EXPECT_EQ(pos->delegate(), nullptr);

    bpm->setKey(QStringLiteral("tempo"));
    pos->setKey(QStringLiteral("phase"));
    bpm->setUIItemDescription(QStringLiteral("QC"));
    pos->setUIItemDescription(QStringLiteral("QC"));
    // The format "%1 -> BPM UI '%2'" takes the item description "QC" first and the key "tempo"
    // second.
    EXPECT_EQ(bpm->uiItemDescription(), QStringLiteral("QC -> BPM UI 'tempo'"));
    // Reads the text from the receiver, which shows that the description is passed on to the
    // element's parts.
    EXPECT_EQ(pos->receiver()->receiverDescription(), QStringLiteral("QC -> Measure Pos. UI 'phase'"));
    bpm->prepareToBeDeleted();
    pos->prepareToBeDeleted();
}

TEST(ClockFollowerElement, DroppingAnElementTearsItsReceiverDown)
{
    for (const Kind& k : kKinds) {
        // Declared outside the inner scope so the receiver outlives its element and can still be
        // examined.
        std::shared_ptr<FloatNodeReceiver> receiver;
        {
            auto element = k.make();
            receiver = element->receiver();
        }
        // Also shows that the notification observer doesn't own the element: a strong reference
        // there would have kept the destructor from running.
        EXPECT_TRUE(receiver->deleted()) << k.name;
    }
}
