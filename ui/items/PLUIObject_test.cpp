#include "ui/items/slider/SliderUIObject.h"

#include "control/routing/PLNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "tests/ItemTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// The base behaviour, through the slider kind.

namespace {
QStringList sources(const PLUIObject& item)
{
    QStringList out;
    for (const auto& r : item.receivers())
        out.append(r->srcString());
    return out;
}

QVariantMap receiverSnap(const QString& src)
{
    return {{"src", src}};
}
} // namespace

TEST(PLUIObject, ReceiversAreReconciledBySourceKeepingTheirIdentity)
{
    auto item = SliderUIObject::create();
    item->loadReceiverSnapArray({receiverSnap("/OSC/a"), receiverSnap("/OSC/c")});
    const auto before = item->receivers();
    ASSERT_EQ(before.size(), 2);

    item->loadReceiverSnapArray({receiverSnap("/OSC/a"), receiverSnap("/OSC/b"), QVariantMap{{"enabled", true}}, receiverSnap("/OSC/a")});
    const auto after = item->receivers();
    EXPECT_EQ(sources(*item), (QStringList{"/OSC/a", "/OSC/b", "/OSC/a"}));
    EXPECT_EQ(after.at(0), before.at(0));   // the existing A, then a new B and a new A
    EXPECT_NE(after.at(2), before.at(0));
    EXPECT_TRUE(before.at(1)->deleted());   // C went

    item->loadReceiverSnapArray({});
    EXPECT_TRUE(item->receivers().isEmpty());
    EXPECT_TRUE(after.at(1)->deleted());
    item->prepareToBeDeleted();
}

TEST(PLUIObject, BangNeedsALiveEnabledItemAnActionAndItsTarget)
{
    auto item = SliderUIObject::create();
    auto counter = std::make_shared<ActionCounter>();

    item->setDoubleValue(0.1);   // no action yet
    counter->attach(*item, counter);
    item->bang();
    EXPECT_EQ(counter->count, 1);

    item->setEnabled(false);
    item->bang();
    EXPECT_EQ(counter->count, 1);
    item->setEnabled(true);

    // An action without a target runs; once a target was given, it needs that target alive.
    int untargeted = 0;
    item->setTarget(nullptr);
    item->setAction([&](const std::shared_ptr<MirxObject>& target, const PLUISender&) {
        EXPECT_FALSE(target);
        ++untargeted;
    });
    item->bang();
    EXPECT_EQ(untargeted, 1);

    auto gone = std::make_shared<ActionCounter>();
    gone->attach(*item, gone);
    gone.reset();
    item->bang();
    EXPECT_EQ(untargeted, 1);

    counter->attach(*item, counter);
    item->prepareToBeDeleted();
    item->bang();
    EXPECT_EQ(counter->count, 1);
    EXPECT_TRUE(item->createSnapshot().isEmpty());
    EXPECT_FALSE(item->createNewReceiver());
    item->prepareToBeDeleted();   // a second teardown changes nothing
}

TEST(PLUIObject, TriggerOnMainQueuesTheActionToTheMainThread)
{
    auto item = SliderUIObject::create();
    auto counter = std::make_shared<ActionCounter>();
    counter->attach(*item, counter);
    item->setTriggerOnMain(true);
    item->bang();
    EXPECT_EQ(counter->count, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter->count, 1);

    // An item torn down before the queued call runs performs nothing.
    item->bang();
    item->prepareToBeDeleted();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter->count, 1);
}

TEST(PLUIObject, LoadingWithoutOutputDoesNotFire)
{
    auto item = SliderUIObject::create();
    auto counter = std::make_shared<ActionCounter>();
    counter->attach(*item, counter);
    item->loadSnapshot({{"val", 0.9}, {"rcvrs", QVariantList{receiverSnap("/OSC/quiet")}}}, false);
    EXPECT_EQ(counter->count, 0);
    EXPECT_DOUBLE_EQ(item->doubleValue(), 0.9);
    EXPECT_TRUE(item->outputOnReceiverUpdate());
    EXPECT_FALSE(item->triggeringPreset());
    item->prepareToBeDeleted();
}
