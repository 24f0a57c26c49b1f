/*
 * Exercises a slider's marks through the slider itself: searches, spacing, receivers, echo,
 * snapshots, descriptions and delegate notices. Most tests build a slider with sliderWithMarks(),
 * act on it and tear it down with prepareToBeDeleted(). Receiver tests bind an address with
 * listen() and send to it with dispatch(), then read the result at once, so they rely on delivery
 * being finished when dispatch() returns. The address space is shared by the whole process, which
 * is why the tests use distinct addresses.
 */
#include "ui/items/slider/SliderUIObject.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// The range is set before the marks are made, because the values are ranged: 40 and 60 only make
// sense once the maximum is 100. They may be given in any order, since the list sorts itself.
std::shared_ptr<SliderUIObject> sliderWithMarks(std::initializer_list<double> ranged, double maxRange = 1.0)
{
    auto s = SliderUIObject::create();
    s->setMaxRange(maxRange);
    for (double v : ranged)
        s->createMarkWithRangedValue(v);
    return s;
}

// NaN equals nothing, so a missing mark fails an EXPECT_DOUBLE_EQ instead of crashing the test on
// a null pointer.
double valueOf(const std::shared_ptr<SliderUIObjectMark>& m)
{
    return m ? m->markValue() : std::numeric_limits<double>::quiet_NaN();
}

void dispatch(const QString& address, const std::function<void(OSCMessage&)>& fill)
{
    auto msg = OSCMessage::createWithAddress(address);
    fill(*msg);
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
}

void listen(PLNodeReceiver& r, const QString& address)
{
    r.setSrcString(address);
    r.setEnabled(true);
}

} // namespace

TEST(SliderUIObjectMark, NextAndPreviousSkipCloseMarksAndWrapAround)
{
    // The values are positions, which here equal the ranged values because the range ends at 1.
    struct Case {
        double value;
        double next, prev;
    } const cases[] = {
        {0.505, 0.8, 0.2},   // the mark at 0.5 lies within 0.01
        {0.5, 0.8, 0.2},
        {0.9, 0.2, 0.8},     // next wraps to the first
        {0.1, 0.2, 0.8},     // previous wraps to the last
        {0.0, 0.2, 0.8},
        {1.0, 0.2, 0.8},
    };
    // Given out of order on purpose: the expected neighbours hold only if creation sorts the list.
    auto s = sliderWithMarks({0.8, 0.2, 0.5});
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(valueOf(s->findNextMarkForVal(c.value)), c.next) << c.value;
        EXPECT_DOUBLE_EQ(valueOf(s->findPrevMarkForVal(c.value)), c.prev) << c.value;
    }
    s->prepareToBeDeleted();

    // Without marks there is nothing to wrap to, so the searches return null.
    auto empty = SliderUIObject::create();
    EXPECT_FALSE(empty->findNextMarkForVal(0.5));
    EXPECT_FALSE(empty->findPrevMarkForVal(0.5));
    EXPECT_FALSE(empty->marks().atPosition(0.5, true));
    empty->prepareToBeDeleted();
}

TEST(SliderUIObjectMark, SearchesFollowTheirTieAndRangeRules)
{
    auto s = sliderWithMarks({0.4, 0.6});
    EXPECT_DOUBLE_EQ(valueOf(s->findMarkClosestToVal(0.5, 0.1)), 0.4);   // a tie keeps the lower mark
    // Both marks are 0.1 away, just beyond this proximity.
    EXPECT_FALSE(s->findMarkClosestToVal(0.5, 0.09));
    s->prepareToBeDeleted();

    // Ranged: the value becomes a position, the proximity stays one.
    auto r = sliderWithMarks({40, 60}, 100);
    // 57 of 100 becomes position 0.57, which is 0.03 from the mark at 0.6. In the next check 50
    // becomes 0.5, 0.1 from either mark and so out of reach.
    EXPECT_DOUBLE_EQ(valueOf(r->findMarkClosestToRangedVal(57, 0.05)), 60);
    EXPECT_FALSE(r->findMarkClosestToRangedVal(50, 0.05));
    r->prepareToBeDeleted();

    // 200 points: within 0.02 strictly, the first such mark rather than the nearest.
    auto snap = sliderWithMarks({0.5, 0.51});
    // 0.515 is 0.015 from the first mark and 0.005 from the second; both are in reach and the
    // first wins. At 0.529 the first is 0.029 away, so the second is taken at 0.019. At 0.54 even
    // the second is 0.03 away.
    EXPECT_DOUBLE_EQ(valueOf(snap->marks().findToSnapTo(0.515, 200)), 0.5);
    EXPECT_DOUBLE_EQ(valueOf(snap->marks().findToSnapTo(0.529, 200)), 0.51);
    EXPECT_FALSE(snap->marks().findToSnapTo(0.54, 200));
    EXPECT_FALSE(snap->marks().findToSnapTo(0.5, 0));
    snap->prepareToBeDeleted();
}

TEST(SliderUIObjectMark, PositionsPickMarksByIndexOrFraction)
{
    struct Case {
        double x;
        bool normalized;
        double expected;   // the mark's value
    } const cases[] = {
        {2.7, false, 0.3}, {9, false, 0.4}, {-1, false, 0.1}, {std::nan(""), false, 0.1}, {0, false, 0.1},
        {0.5, true, 0.3},  {1.0, true, 0.4}, {0.24, true, 0.1}, {-3, true, 0.1},
    };
    // With four marks, index 2.7 is cut to 2 and gives 0.3, and 9 is past the end and gives the
    // last. As a fraction, 0.24 * 4 = 0.96 is cut to 0 and gives the first. Negative numbers and
    // NaN also fall to the first.
    auto s = sliderWithMarks({0.1, 0.2, 0.3, 0.4});
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(valueOf(s->marks().atPosition(c.x, c.normalized)), c.expected) << c.x << " " << c.normalized;
    s->prepareToBeDeleted();
}

TEST(SliderUIObjectMark, AutoSpacingUsesTheEndsOnlyForOddCounts)
{
    // Each row is a case of its own: its length is the number of marks, and its numbers are the
    // ranged values expected on a range of 0 to 10. Two marks step by 1/3, hence 10/3 and 20/3.
    const std::vector<std::vector<double>> expected = {
        {5}, {10.0 / 3, 20.0 / 3}, {0, 5, 10}, {2, 4, 6, 8}, {0, 2.5, 5, 7.5, 10}};
    for (const auto& e : expected) {
        auto s = SliderUIObject::create();
        s->setMaxRange(10);
        // Marks start at 9, 8, 7 and so on, created in descending order, so the starting values
        // are not evenly spread over the range.
        for (size_t i = 0; i < e.size(); ++i)
            s->createMarkWithRangedValue(9.0 - double(i));
        s->marks().autoSpace();
        const auto marks = s->markArray();
        // ASSERT rather than EXPECT, because the loop below indexes marks by the expected size.
        ASSERT_EQ(size_t(marks.size()), e.size());
        for (size_t i = 0; i < e.size(); ++i)
            EXPECT_NEAR(marks.at(qsizetype(i))->markValue(), e[i], 1e-9) << e.size() << " marks, #" << i;
        s->prepareToBeDeleted();
    }
}

TEST(SliderUIObjectMark, NavigationAndTriggerReceiversJumpToMarks)
{
    struct Case {
        const char* what;
        std::function<PLNodeReceiver*(SliderUIObject&)> receiver;
        std::function<void(OSCMessage&)> fill;
        double start;      // position
        double expected;   // ranged
        bool hidden;       // ignoring receivers while no view is visible
    };
    const auto on = [](OSCMessage& m) { m.addBOOL(true); };
    // Index 1.5 is cut to 1, the mark at 0.5. Float 0.99 over three marks gives 2.97, cut to 2,
    // the mark at 0.8. A mark's own receiver jumps straight to that mark. Where nothing should
    // happen, the expected value equals the start.
    const Case cases[] = {
        {"next", [](SliderUIObject& s) { return s.marks().nextReceiver().get(); }, on, 0.5, 0.8, false},
        {"next wraps", [](SliderUIObject& s) { return s.marks().nextReceiver().get(); }, on, 0.9, 0.2, false},
        {"previous", [](SliderUIObject& s) { return s.marks().prevReceiver().get(); }, on, 0.5, 0.2, false},
        {"false does nothing", [](SliderUIObject& s) { return s.marks().nextReceiver().get(); },
         [](OSCMessage& m) { m.addBOOL(false); }, 0.5, 0.5, false},
        {"index", [](SliderUIObject& s) { return s.marks().indexReceiver().get(); }, [](OSCMessage& m) { m.addFloat(1.5f); }, 0.0, 0.5,
         false},
        {"float", [](SliderUIObject& s) { return s.marks().floatReceiver().get(); }, [](OSCMessage& m) { m.addFloat(0.99f); }, 0.0, 0.8,
         false},
        {"mark trigger", [](SliderUIObject& s) { return s.markArray().at(1)->nodeReceiver().get(); }, on, 0.0, 0.5, false},
        {"hidden: ignored", [](SliderUIObject& s) { return s.marks().nextReceiver().get(); }, on, 0.5, 0.5, true},
        {"hidden trigger: ignored", [](SliderUIObject& s) { return s.markArray().at(0)->nodeReceiver().get(); }, on, 0.5, 0.5, true},
    };
    for (const auto& c : cases) {
        auto s = sliderWithMarks({0.2, 0.5, 0.8});
        // No view shows the slider in this test, so setting this flag makes it ignore its
        // receivers; the other cases need it off.
        s->setIgnoreReceiversIfNotVisible(c.hidden);
        s->setDoubleValue(c.start, false);
        // An address for each case keeps a message from reaching a receiver of an earlier one;
        // spaces in the name become underscores.
        const QString address = QStringLiteral("/OSC/mk/nav/%1").arg(QString::fromLatin1(c.what).replace(' ', '_'));
        listen(*c.receiver(*s), address);
        dispatch(address, c.fill);
        EXPECT_NEAR(s->rangedValue(), c.expected, 1e-6) << c.what;
        s->prepareToBeDeleted();
    }

    // With one mark the random draw has one outcome.
    auto one = sliderWithMarks({0.3});
    // Whatever the draw, 0 to 1 inclusive, it can only land on index 0 or on the last mark, and
    // here those are the same.
    listen(*one->marks().randomReceiver(), QStringLiteral("/OSC/mk/nav/random"));
    dispatch(QStringLiteral("/OSC/mk/nav/random"), on);
    EXPECT_DOUBLE_EQ(one->rangedValue(), 0.3);
    one->prepareToBeDeleted();
}

TEST(SliderUIObjectMark, EchoLightsTheNearestMarkAndSendsOnlyChanges)
{
    auto s = sliderWithMarks({0.2, 0.6, 0.95});
    // This copy keeps its marks alive after removal, which matters below: the removed mark is then
    // deleted but not yet destroyed.
    const auto marks = s->markArray();
    for (qsizetype i = 0; i < marks.size(); ++i)
        marks.at(i)->nodeReceiver()->setSrcString(QStringLiteral("/OSC/mk/echo/%1").arg(i));
    using Msg = std::shared_ptr<OSCMessage>;
    std::vector<Msg> seen(3);
    // The value each mark was sent since the last look: -1 none, else the BOOL as 0/1.
    const auto sent = [&]() {
        std::vector<double> out;
        for (qsizetype i = 0; i < marks.size(); ++i) {
            const auto r = marks.at(i)->nodeReceiver();   // none once the mark is deleted
            const Msg m = r ? r->lastEchoOSCMessage() : nullptr;
            // Messages are compared by identity, so an echo that repeats the same value still
            // counts as sent. Keeping the old message in seen also stops its address from being
            // reused by a new one.
            out.push_back(m != seen[size_t(i)] && m ? m->calculateDoubleValue() : -1.0);
            seen[size_t(i)] = m;
        }
        return out;
    };
    // The distances are 0.25, 0.15 and 0.5, so the middle mark is lit.
    s->setDoubleValue(0.45, false);
    EXPECT_EQ(sent(), (std::vector<double>{0, 1, 0}));   // first echo: every mark
    s->setDoubleValue(0.5, false);
    EXPECT_EQ(sent(), (std::vector<double>{-1, -1, -1}));   // still the same mark
    // 0.2 is now nearer, at 0.15 against 0.25. Only the mark going dark and the one lighting up
    // are sent; the third hears nothing.
    s->setDoubleValue(0.35, false);
    EXPECT_EQ(sent(), (std::vector<double>{1, 0, -1}));
    // The value hasn't moved, so the same mark stays lit; the setter drops the remembered mark to
    // force a full echo.
    s->marks().setEchoNoteOnVel(100);
    EXPECT_EQ(sent(), (std::vector<double>{1, 0, 0}));   // every mark again
    // The lit mark goes while the test still holds it, so echo() has to recognise it by deleted()
    // and not by an expired weak pointer.
    s->marks().remove(marks.at(0));
    s->setDoubleValue(0.9, false);
    const auto after = sent();
    EXPECT_EQ(after[1], 0);   // the lit mark was deleted: every remaining mark
    EXPECT_EQ(after[2], 1);
    s->prepareToBeDeleted();
}

TEST(SliderUIObjectMark, SnapshotsKeepMarksAndTheirReceivers)
{
    auto s = sliderWithMarks({2, 7}, 10);
    s->markArray().at(1)->nodeReceiver()->setSrcString(QStringLiteral("/OSC/mk/snap/seven"));
    s->marks().nextReceiver()->setSrcString(QStringLiteral("/OSC/mk/snap/next"));
    s->marks().floatReceiver()->setSrcString(QStringLiteral("/OSC/mk/snap/float"));
    const QVariantMap snap = s->createLocalSnapshot();
    const QVariantList marks = snap.value("markArray").toList();
    // Must hold before the entries are indexed below.
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks.at(0).toMap(), (QVariantMap{{"mval", 2.0}}));   // a default receiver adds nothing
    EXPECT_GT(marks.at(1).toMap().size(), 1);
    for (const char* key : {"markNextReceiver", "markFloatReceiver"})
        EXPECT_TRUE(snap.contains(key)) << key;
    for (const char* key : {"markPrevReceiver", "markRandomReceiver", "markIndexReceiver"})
        EXPECT_FALSE(snap.contains(key)) << key;
    EXPECT_FALSE(s->defaultState());

    auto copy = SliderUIObject::create();
    copy->setMaxRange(10);
    copy->loadLocalSnapshot(snap, false);
    // Compares the whole snapshot, so a key lost or added on the way through loading would show.
    EXPECT_EQ(copy->createLocalSnapshot(), snap);
    EXPECT_EQ(copy->markArray().at(1)->nodeReceiver()->srcString(), QStringLiteral("/OSC/mk/snap/seven"));
    EXPECT_EQ(copy->marks().floatReceiver()->srcString(), QStringLiteral("/OSC/mk/snap/float"));

    // Without the keys: marks go and the receivers return to their defaults.
    QVariantMap bare = snap;
    bare.remove("markArray");
    bare.remove("markNextReceiver");
    bare.remove("markFloatReceiver");
    copy->loadLocalSnapshot(bare, false);
    EXPECT_TRUE(copy->markArray().isEmpty());
    EXPECT_TRUE(copy->marks().nextReceiver()->defaultState());
    EXPECT_TRUE(copy->marks().floatReceiver()->defaultState());
    // The flag tells the position receiver from the index receiver; returning to defaults must not
    // change it on either.
    EXPECT_TRUE(copy->marks().floatReceiver()->normalizedFlag());
    EXPECT_FALSE(copy->marks().indexReceiver()->normalizedFlag());

    // A lone value resets a mark's receiver.
    auto m = copy->createMarkWithRangedValue(1);
    m->nodeReceiver()->setSrcString(QStringLiteral("/OSC/mk/snap/one"));
    // Checked first, so that the default state found after loading is known to come from the load.
    ASSERT_FALSE(m->nodeReceiver()->defaultState());
    m->loadSnapshot({{"mval", 4.0}});
    EXPECT_TRUE(m->nodeReceiver()->defaultState());
    EXPECT_DOUBLE_EQ(m->markValue(), 4.0);
    copy->prepareToBeDeleted();
    s->prepareToBeDeleted();
}

TEST(SliderUIObjectMark, DescriptionsNameTheSliderAndEachReceiver)
{
    auto s = sliderWithMarks({0.5});
    s->setSliderName(QStringLiteral("Opacity"));
    s->setUIItemDescription(QStringLiteral("Layer 1"));
    // The slider puts its own name into the description it is given, and the receivers extend that
    // combined text.
    const QString d = QStringLiteral("Layer 1 -> 'Opacity' Slider");
    EXPECT_EQ(s->uiItemDescription(), d);
    EXPECT_EQ(s->marks().nextReceiver()->receiverDescription(), d + " -> 'next mark'");
    EXPECT_EQ(s->marks().prevReceiver()->receiverDescription(), d + " -> 'prev mark'");
    EXPECT_EQ(s->marks().randomReceiver()->receiverDescription(), d + " -> 'random mark'");
    EXPECT_EQ(s->marks().indexReceiver()->receiverDescription(), d + " -> 'mark index'");
    EXPECT_EQ(s->marks().floatReceiver()->receiverDescription(), d + " -> 'mark float'");
    EXPECT_EQ(s->markArray().at(0)->nodeReceiver()->receiverDescription(), d + " Mark");
    // A mark made after the description was set has to pick it up as well.
    EXPECT_EQ(s->createNewMark()->nodeReceiver()->receiverDescription(), d + " Mark");
    s->prepareToBeDeleted();
    // Passes whether teardown empties the slot or leaves a receiver that is marked deleted.
    EXPECT_FALSE(s->marks().nextReceiver() && !s->marks().nextReceiver()->deleted());
}

TEST(SliderUIObjectMark, ListChangesTellTheDelegate)
{
    struct Listener : PLSliderDelegateProtocol {
        // Counts only property 3, so other slider notices don't disturb the totals.
        int marksChanged = 0;
        void sliderPropertyDidChange(SliderUIObjectProtocol*, int property) override { marksChanged += property == 3; }
    };
    // told is an exact count, so a doubled notice fails as surely as a missing one. A deletion
    // past the end still tells once, while setting a mark to the value it already has tells
    // nothing.
    struct Case {
        const char* what;
        std::function<void(SliderUIObject&)> act;
        int told;
        size_t left;
    } const cases[] = {
        {"create", [](SliderUIObject& s) { s.createNewMark(); }, 1, 3},
        {"delete by index", [](SliderUIObject& s) { s.marks().deleteAtIndex(0); }, 1, 1},
        {"delete past the end", [](SliderUIObject& s) { s.marks().deleteAtIndex(7); }, 1, 2},
        {"delete a mark", [](SliderUIObject& s) { s.marks().remove(s.markArray().last()); }, 1, 1},
        {"delete all", [](SliderUIObject& s) { s.deleteAllMarks(); }, 1, 0},
        {"auto-space", [](SliderUIObject& s) { s.marks().autoSpace(); }, 1, 2},
        {"a value with output", [](SliderUIObject& s) { s.markArray().first()->setMarkValue(0.9); }, 1, 2},
        {"a value without output", [](SliderUIObject& s) { s.markArray().first()->setMarkValue(0.9, false); }, 0, 2},
        {"an unchanged value", [](SliderUIObject& s) { s.markArray().first()->setMarkValue(0.1); }, 0, 2},
    };
    for (const auto& c : cases) {
        // Both marks exist before the listener is attached, so creating them isn't counted.
        auto s = sliderWithMarks({0.1, 0.7});
        auto listener = std::make_shared<Listener>();
        s->setDelegate(listener);
        c.act(*s);
        EXPECT_EQ(listener->marksChanged, c.told) << c.what;
        EXPECT_EQ(size_t(s->markArray().size()), c.left) << c.what;
        s->prepareToBeDeleted();
    }

    auto s = sliderWithMarks({0.1});
    const auto first = s->markArray().first();
    // The mark goes from 0.1 to 0.9, and the new one at 0.5 must then sort in front of it, leaving
    // the old first mark last.
    s->markArray().first()->setMarkValue(0.9);   // moving a mark re-sorts
    s->createMarkWithRangedValue(0.5);
    EXPECT_EQ(s->markArray().last(), first);
    s->prepareToBeDeleted();
    // Tearing down the slider deletes its marks, and from then on it refuses to make new ones.
    EXPECT_TRUE(first->deleted());
    EXPECT_FALSE(s->createMarkWithRangedValue(0.5));
    EXPECT_FALSE(SliderUIObjectMark::createWithSlider(nullptr));
}
