/*
 * Runs the colour, text, position, multi-button and multi-slider items against the fixture's owner
 * and address space. For each kind it follows a value from a remote message into the element, out
 * to the send nodes in the chosen publishing form, and back into a remote node value. Remote
 * values must not count as use by the owner, while user changes must. The elements that were bound
 * are torn down explicitly at the end of their tests, which also lets some of them check that the
 * send nodes leave.
 */
#include "plugins/oscquery/models/OSCQColorElementHSV.h"
#include "plugins/oscquery/models/OSCQMultiButtonElement.h"
#include "plugins/oscquery/models/OSCQMultiSliderElement.h"
#include "plugins/oscquery/models/OSCQPositionElement.h"
#include "plugins/oscquery/models/OSCQStringElement.h"

#include "plugins/oscquery/models/tests/OSCQItemsFixture.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {
// One counter for both delegate protocols. Once set as the delegate it takes the place of the
// element, which is otherwise its own delegate, so it receives the element's output reports.
struct BangCounter : MultiSliderElementDelegate, MultiButtonElementDelegate {
    int bangs = 0;
    void multiSliderElementUsed(MultiSliderElement*) override { ++bangs; }
    void multiButtonElementUsed(MultiButtonElement*) override { ++bangs; }
};

class OSCQElementItemsTest : public OSCQItemsTest {
protected:
    // Sets the owner before the key, whose binding needs the owner's name for the send address.
    // The multi kinds are built by hand instead, because their counts are set before the key.
    template <class T>
    std::shared_ptr<T> bound(std::shared_ptr<T> item, const QString& key)
    {
        item->setCs(owner);
        item->setKey(key);
        return item;
    }
    // Reads one value of a message as a float; i is the position within the message.
    static float f(const OSCMessage::Ptr& m, int i = 0) { return m->valueAtIndex(i)->floatValue(); }
};
} // namespace

// ---- colour

TEST_F(OSCQElementItemsTest, ColourPublishesItsPartsOnSubNodesByPublishType)
{
    auto c = bound(OSCQColorElementHSV::create(), "/light/color_0");
    EXPECT_EQ(listens(), QStringList({"/light/color"}));
    ASSERT_NE(node("/OSCQ Client/light/color_0"), nullptr);
    EXPECT_EQ(node("/OSCQ Client/light/color_0")->nodeType(), OSCQItemNodeColor);
    EXPECT_EQ(c->colorUI()->dsDragSourceSnapshotsDict().value("ColorNodeReceiver").toMap().value("src").toString(),
              "/OSCQ Client/light/color_0");

    // Type 3 publishes both the RGB and the HSV part, so the colour node gains sub-nodes for the
    // two sets and one shared alpha.
    c->setPublishType(3);
    for (const char* n : {"R", "G", "B", "H", "S", "V", "A"})
        EXPECT_NE(node(QStringLiteral("/OSCQ Client/light/color_0/%1").arg(n)), nullptr) << n;
    // Full red makes the expected parts easy to tell: R is 1, V is 1, and the alpha of 0.5 stands
    // out from both. Output is off, so nothing goes out before publishVal.
    c->setRawRGBColor(1, 0, 0, 0.5, false);
    const auto colour = record("/OSCQ Client/light/color_0");
    const auto red = record("/OSCQ Client/light/color_0/R");
    const auto hue = record("/OSCQ Client/light/color_0/H");
    const auto value = record("/OSCQ Client/light/color_0/V");
    const auto alpha = record("/OSCQ Client/light/color_0/A");
    c->publishVal();
    ASSERT_EQ(colour->got.size(), 1);
    EXPECT_EQ(colour->got[0]->value()->colorValue().red(), 255);
    ASSERT_EQ(red->got.size(), 1);
    EXPECT_FLOAT_EQ(f(red->got[0]), 1.0f);
    ASSERT_EQ(hue->got.size(), 1);
    EXPECT_FLOAT_EQ(f(value->got[0]), 1.0f);
    ASSERT_EQ(alpha->got.size(), 1) << "alpha once for both parts";
    EXPECT_FLOAT_EQ(f(alpha->got[0]), 0.5f);

    // Type 2 keeps the HSV part. The R node goes, but alpha stays because HSV needs it as well;
    // type 0 then removes alpha too.
    c->setPublishType(2);
    EXPECT_EQ(node("/OSCQ Client/light/color_0/R"), nullptr);
    EXPECT_NE(node("/OSCQ Client/light/color_0/A"), nullptr);
    EXPECT_NE(node("/OSCQ Client/light/color_0/H"), nullptr);
    c->setPublishType(0);
    EXPECT_EQ(node("/OSCQ Client/light/color_0/A"), nullptr);
    c->prepareToBeDeleted();
    EXPECT_EQ(node("/OSCQ Client/light/color_0"), nullptr);
    EXPECT_EQ(ignores(), QStringList({"/light/color"}));
}

TEST_F(OSCQElementItemsTest, ColourTakesOnlyAColourAtItsIndexAndWritesItBack)
{
    auto c = bound(OSCQColorElementHSV::create(), "/light/color_1");
    // Starting from blue makes a wrong index visible: the white at index 0 of the next message
    // would raise red to 255.
    c->setRawRGBColor(0, 0, 1, 1, false);
    const auto published = record("/OSCQ Client/light/color_1");
    c->receiveRemoteMessage(message({OSCValue::createWithColor(Qt::white), OSCValue::createWithFloat(3)}));
    EXPECT_EQ(c->color().blue(), 255) << "a float at the index is no colour";
    EXPECT_EQ(c->color().red(), 0);
    c->receiveRemoteMessage(message({OSCValue::createWithFloat(3), OSCValue::createWithColor(QColor(0, 255, 0))}));
    EXPECT_EQ(c->color().green(), 255);
    EXPECT_EQ(c->color().blue(), 0);
    // The first message changed nothing, as index 1 held a float, but it was still followed by a
    // publish of the current blue.
    EXPECT_EQ(published->got.size(), 2) << "every remote message is republished";
    EXPECT_EQ(owner->usedCount(), 0) << "remote values are never reported as used";
    c->setRawRGBColor(1, 1, 0, 1, true);
    EXPECT_EQ(owner->usedCount(), 1) << "a user change is";

    // The tag "r" is a colour. It starts as black, so a green of 255 can only come from the yellow
    // that the user change set.
    auto nv = nodeValue("fr", QJsonArray{0, "#000000ff"});
    c->writeRemoteValue(*nv, 1);
    EXPECT_EQ(nv->currentValForIndex(1)->colorValue().green(), 255);

    const QVariantMap snap = c->createSnapshot();
    EXPECT_EQ(snap.value("pubType"), 0);
    auto d = bound(OSCQColorElementHSV::create(), "/light/color_2");
    // A type other than 0 is set first, so that the 0 found after loading shows a reset and not
    // merely the starting state.
    d->setPublishType(1);
    QVariantMap noType = snap;
    noType.remove("pubType");
    d->loadSnapshot(noType);
    EXPECT_EQ(d->publishType(), 0);
    c->prepareToBeDeleted();
    d->prepareToBeDeleted();
}

// ---- text

TEST_F(OSCQElementItemsTest, TextTakesTheStringAtItsIndexPublishesAndWritesIt)
{
    auto t = bound(OSCQStringElement::create(), "/synth/name_1");
    EXPECT_EQ(node("/OSCQ Client/synth/name_1")->nodeType(), OSCQItemNodeString);
    EXPECT_EQ(t->oscqTextField()->oscqValIndex(), 1);
    const auto published = record("/OSCQ Client/synth/name_1");
    t->receiveRemoteMessage(message({OSCValue::createWithFloat(2), OSCValue::createWithString("lead")}));
    EXPECT_EQ(t->currentString(), "lead");
    ASSERT_EQ(published->got.size(), 1);
    EXPECT_EQ(published->got[0]->value()->stringValue(), "lead");
    // The string at index 0 must not be used as a substitute when the value at the item's own
    // index has the wrong type.
    t->receiveRemoteMessage(message({OSCValue::createWithString("x"), OSCValue::createWithFloat(2)}));
    EXPECT_EQ(t->currentString(), "lead") << "a float at the index is ignored";

    auto nv = nodeValue("fs", QJsonArray{0, "old"});
    t->writeRemoteValue(*nv, 1);
    EXPECT_EQ(nv->currentValForIndex(1)->stringValue(), "lead");
    EXPECT_TRUE(t->skipBoundsRotation());
    // An empty key unbinds the item: the value index goes back to -1 and the send node leaves the
    // address space.
    t->setKey(QString());
    EXPECT_EQ(t->oscqTextField()->oscqValIndex(), -1);
    EXPECT_EQ(node("/OSCQ Client/synth/name_1"), nullptr);
    t->prepareToBeDeleted();
}

// ---- position

TEST_F(OSCQElementItemsTest, PositionSetsPixelsFromTwoValuesAndPublishesEitherForm)
{
    auto p = bound(OSCQPositionElement::create(), "/pad/xy_0");
    EXPECT_EQ(p->size(), QSizeF(1, 1));
    EXPECT_EQ(node("/OSCQ Client/pad/xy_0")->nodeType(), OSCQItemNodePoint);
    ASSERT_NE(p->sendNodeX(), nullptr);
    EXPECT_EQ(p->sendNodeX()->fullName(), "/OSCQ Client/pad/xy_0/X");
    // The size must be known before a message arrives: 320 of 640 gives 0.5 and 120 of 480 gives
    // 0.25. At the initial 1 by 1 the same pixels would lie far outside the range.
    p->setSize(QSizeF(640, 480));
    const auto x = record("/OSCQ Client/pad/xy_0/X");
    const auto y = record("/OSCQ Client/pad/xy_0/Y");
    p->receiveRemoteMessage(message({OSCValue::createWithFloat(320), OSCValue::createWithFloat(120)}));
    EXPECT_EQ(p->point(), QPointF(0.5, 0.25));
    ASSERT_EQ(x->got.size(), 1);
    EXPECT_FLOAT_EQ(f(x->got[0]), 0.5f);
    EXPECT_FLOAT_EQ(f(y->got[0]), 0.25f);
    // In this form the X and Y nodes carry the pixels again, 0.5 * 640 = 320 and 0.25 * 480 = 120.
    p->setPublishNormalized(false);
    p->publishVal();
    EXPECT_FLOAT_EQ(f(x->got.last()), 320.0f);
    EXPECT_FLOAT_EQ(f(y->got.last()), 120.0f);
    // A point needs exactly two values here, so a message of three is dropped whole and not cut to
    // its first two.
    p->receiveRemoteMessage(message({OSCValue::createWithFloat(1), OSCValue::createWithFloat(2), OSCValue::createWithFloat(3)}));
    EXPECT_EQ(p->point(), QPointF(0.5, 0.25)) << "three values are no point";

    // The write takes two places in a row, x at the index and y right after it, and keeps the
    // integer type of both.
    auto nv = nodeValue("ii", QJsonArray{0, 0});
    p->writeRemoteValue(*nv, 0);
    EXPECT_EQ(nv->currentValForIndex(0)->intValue(), 320);
    EXPECT_EQ(nv->currentValForIndex(1)->intValue(), 120);

    QVariantMap snap = p->createSnapshot();
    snap.remove("pubNorm");
    // Switched on first, because the value expected after loading is off and would otherwise prove
    // nothing.
    p->setPublishNormalized(true);
    p->loadSnapshot(snap);
    EXPECT_FALSE(p->publishNormalized()) << "no \"pubNorm\": off";
    p->prepareToBeDeleted();
    EXPECT_EQ(node("/OSCQ Client/pad/xy_0"), nullptr);
}

// The element publishes x and y on their own nodes, so a slider must refuse its own node and what
// lies below it. The x slider may follow the Y node, since that one does not carry its output.
TEST_F(OSCQElementItemsTest, PositionSlidersFollowOnlyOutsideTheirOwnNodes)
{
    auto p = bound(OSCQPositionElement::create(), "/pad/xy_0");
    const auto rx = p->xSlider()->createNewReceiver();
    const auto ry = p->ySlider()->createNewReceiver();
    EXPECT_FALSE(p->xSlider()->receiverIsPathSafe(rx.get(), "/OSCQ Client/pad/xy_0/X"));
    EXPECT_FALSE(p->xSlider()->receiverIsPathSafe(rx.get(), "/OSCQ Client/pad/xy_0/X/deeper"));
    EXPECT_TRUE(p->xSlider()->receiverIsPathSafe(rx.get(), "/OSCQ Client/pad/xy_0/Y"));
    EXPECT_TRUE(p->ySlider()->receiverIsPathSafe(ry.get(), "/elsewhere"));
    // Without an X node there is no address to compare a source with, and the guard then refuses
    // even an unrelated one.
    p->setSendNodeX(nullptr);
    EXPECT_FALSE(p->xSlider()->receiverIsPathSafe(rx.get(), "/elsewhere")) << "no X node: every source refused";
    p->prepareToBeDeleted();
}

// ---- multi-button

TEST_F(OSCQElementItemsTest, MultiButtonPublishTypesAndPerButtonNodes)
{
    auto m = OSCQMultiButtonElement::create();
    m->setCs(owner);
    // The button count and publish type are set before the key, so the first binding can already
    // create one node for each of the three buttons.
    m->mbg()->setButtonCounts(QSize(3, 1), false);
    m->setPublishType(2);
    m->setKey("/drum/pads_0");
    const auto send = node("/OSCQ Client/drum/pads_0");
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->nodeType(), OSCQItemNodeGroup);
    QStringList names;
    for (const auto& n : m->buttonNodes())
        names << n->fullName();
    // "<c>,<r>", sanitised: OSC addresses hold no commas.
    EXPECT_EQ(names, QStringList({"/OSCQ Client/drum/pads_0/0_0", "/OSCQ Client/drum/pads_0/1_0", "/OSCQ Client/drum/pads_0/2_0"}));
    QList<std::shared_ptr<MessageRecorder>> per;
    for (const auto& n : names)
        per << record(n);
    // Button 1 is the middle one, so the loop below finds false on both sides of a single true.
    m->mbg()->buttonPressed(1, true);
    m->publishVal();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(per[i]->got.size(), 1) << i;
        EXPECT_EQ(per[i]->got[0]->value()->boolValue(), i == 1) << i;
    }
    // With a node per button the offer names that button's own node. In the other publish types
    // the buttons offer the element's node, as checked further down.
    EXPECT_EQ(m->mbg()->buttons().at(2)->dsDragSourceSnapshotsDict().value("FloatNodeReceiver").toMap().value("src").toString(),
              "/OSCQ Client/drum/pads_0/2_0");

    m->setPublishType(1);
    // The same send node is kept and changes its type, while the nodes below it leave the address
    // space.
    EXPECT_EQ(send->nodeType(), OSCQItemNodeSingle);
    EXPECT_TRUE(m->buttonNodes().isEmpty());
    EXPECT_EQ(node("/OSCQ Client/drum/pads_0/0_0"), nullptr);
    const auto whole = record("/OSCQ Client/drum/pads_0");
    // Type 1 sends the index of the pressed button, 1. Type 0 then sends it scaled by the last
    // index, 1 / (3 - 1) = 0.5.
    m->publishVal();
    m->setPublishType(0);
    m->publishVal();
    ASSERT_EQ(whole->got.size(), 2);
    EXPECT_FLOAT_EQ(f(whole->got[0]), 1.0f) << "the index";
    EXPECT_FLOAT_EQ(f(whole->got[1]), 0.5f) << "the normalised value";
    EXPECT_EQ(m->mbg()->buttons().at(0)->dsDragSourceSnapshotsDict().value("BoolNodeReceiver").toMap().value("src").toString(),
              "/OSCQ Client/drum/pads_0");
    m->prepareToBeDeleted();
}

TEST_F(OSCQElementItemsTest, MultiButtonTakesRemoteValuesQuietlyAndWritesEachButton)
{
    auto m = OSCQMultiButtonElement::create();
    auto counter = std::make_shared<BangCounter>();
    // The pointer shares ownership with the counter but points at its button-delegate base, since
    // the counter has two delegate bases.
    m->setDelegate(std::shared_ptr<MultiButtonElementDelegate>(counter, counter.get()));
    m->setCs(owner);
    m->mbg()->setButtonCounts(QSize(3, 1), false);
    m->mbg()->setToggleFlag(false, false);
    m->setKey("/drum/pads_0");
    // Taken after the setup, so that reports caused by the counts, the flag or the key do not
    // enter the comparison.
    const int before = counter->bangs;
    m->receiveRemoteMessage(message({OSCValue::createWithInt(1), OSCValue::createWithInt(0), OSCValue::createWithInt(1)}));
    EXPECT_EQ(m->mbg()->normalizedValArray(), (QList<double>{1, 0, 1}));
    // Two buttons are active at once although the toggle flag is off: remote values set the
    // buttons one by one.
    EXPECT_EQ(m->mbg()->activeButtons().size(), 2);
    EXPECT_EQ(counter->bangs, before) << "no output";
    // One value reaches button 0 alone. Button 2 keeps its 1 from the previous message, because a
    // short message does not clear the rest.
    m->receiveRemoteMessage(message({OSCValue::createWithInt(0)}));
    EXPECT_EQ(m->mbg()->normalizedValArray(), (QList<double>{0, 0, 1})) << "fewer values: only the first buttons";

    // Writing starts at index 1, so the float in front keeps its 9. The states 0, 0 and 1 replace
    // the three fives and stay integers.
    auto nv = nodeValue("fiii", QJsonArray{9, 5, 5, 5});
    m->writeRemoteValue(*nv, 1);
    EXPECT_EQ(nv->currentValForIndex(0)->floatValue(), 9.0f);
    EXPECT_EQ(nv->currentValForIndex(1)->type(), OSCValInt);
    EXPECT_EQ(nv->currentValForIndex(1)->intValue(), 0);
    EXPECT_EQ(nv->currentValForIndex(3)->intValue(), 1);
    m->prepareToBeDeleted();
}

// The multi kinds offer child nodes below the send node, so after a rename the offers of the
// single buttons and sliders have to move as well, not just the element's own.
TEST_F(OSCQElementItemsTest, AfterARenameEveryElementOffersItsMovedNode)
{
    auto b = OSCQMultiButtonElement::create();
    b->setCs(owner);
    b->mbg()->setButtonCounts(QSize(2, 1), false);
    b->setPublishType(2);
    b->setKey("/drum/pads_0");
    auto s = OSCQMultiSliderElement::create();
    s->setCs(owner);
    s->msg()->setSliderCounts(QSize(2, 1), false);
    s->setKey("/mix/faders_0");
    owner->name = "Renamed";
    space()->renameAddress("/OSCQ Client", "/Renamed");
    // The key is unchanged. Setting it again makes the element find its moved nodes and rebuild
    // the offers from their new addresses.
    b->setKey("/drum/pads_0");
    s->setKey("/mix/faders_0");
    EXPECT_EQ(b->mbg()->buttons().at(1)->dsDragSourceSnapshotsDict().value("BoolNodeReceiver").toMap().value("src").toString(),
              "/Renamed/drum/pads_0/1_0");
    EXPECT_EQ(s->msg()->sliders().at(1)->dsDragSourceSnapshotsDict().value("FloatNodeReceiver").toMap().value("src").toString(),
              "/Renamed/mix/faders_0/1_0");
    b->prepareToBeDeleted();
    s->prepareToBeDeleted();
}

// ---- multi-slider

TEST_F(OSCQElementItemsTest, MultiSliderWritesRangedValuesWhateverItPublishes)
{
    auto m = OSCQMultiSliderElement::create();
    m->setCs(owner);
    m->setMinRange(0);
    m->setMaxRange(10);
    // Three columns by four rows make 12 sliders, and there is one node for each.
    m->msg()->setSliderCounts(QSize(3, 4), false);
    m->setKey("/mix/faders_0");
    ASSERT_EQ(m->sliderNodes().size(), 12);
    // Nodes run along the rows and are named by column and row: position 5 is column 5 % 3 = 2 in
    // row 5 / 3 = 1, hence "2_1".
    EXPECT_EQ(m->sliderNodes().at(5)->fullName(), "/OSCQ Client/mix/faders_0/2_1");
    // On the range 0 to 10 this is a ranged value of 2.5, which the writes must give in both
    // publishing forms.
    m->msg()->sliders().at(1)->setDoubleValue(0.25, false);
    for (const bool norm : {true, false}) {
        m->setPublishNormalized(norm);
        auto floats = nodeValue("fff", QJsonArray{0, 0, 0});
        m->writeRemoteValue(*floats, 0);
        EXPECT_FLOAT_EQ(floats->currentValForIndex(1)->floatValue(), 2.5f) << "normalised " << norm;
        auto doubles = nodeValue("dddd", QJsonArray{0, 0, 0, 0});
        // The write starts at index 1, so slider 1 lands on value 2. The fourth place shows that a
        // start offset shifts the sliders and does not skip them.
        m->writeRemoteValue(*doubles, 1);
        EXPECT_DOUBLE_EQ(doubles->currentValForIndex(2)->doubleValue(), 2.5) << "at the index plus one";
    }
    const auto second = record("/OSCQ Client/mix/faders_0/1_0");
    // The loop ended with normalised publishing off, so the slider's 0.25 goes out as 2.5 here and
    // as 0.25 after the switch below.
    m->publishVal();
    ASSERT_EQ(second->got.size(), 1);
    EXPECT_FLOAT_EQ(f(second->got[0]), 2.5f) << "not normalised: in range";
    m->setPublishNormalized(true);
    m->publishVal();
    EXPECT_FLOAT_EQ(f(second->got.last()), 0.25f);

    const auto used = owner->usedCount();
    // Remote values are read in the slider's range and not as normalised ones: 10 is the top of
    // the range and 5 its middle.
    m->receiveRemoteMessage(message({OSCValue::createWithFloat(10), OSCValue::createWithFloat(5)}));
    EXPECT_DOUBLE_EQ(m->msg()->sliders().at(0)->rangedValue(), 10);
    EXPECT_DOUBLE_EQ(m->msg()->sliders().at(1)->rangedValue(), 5);
    EXPECT_EQ(owner->usedCount(), used) << "remote values are not written back";
    m->msg()->sliders().at(3)->setValueWithRangedValue(4, true);   // the user's move
    EXPECT_EQ(owner->usedCount(), used + 1);
    m->prepareToBeDeleted();
    EXPECT_EQ(node("/OSCQ Client/mix/faders_0"), nullptr);
}

TEST_F(OSCQElementItemsTest, MultiSliderRoundsIntegersAsTheSliderDoes)
{
    auto m = OSCQMultiSliderElement::create();
    m->setCs(owner);
    m->msg()->setSliderCounts(QSize(3, 1), false);
    m->setKey("/mix/faders_0");
    struct Case {
        double lo, hi;
        double normalized[3];
        const char* types;
        double written[3];
    };
    // On the range -10 to 10 the value 0.625 gives 0.625 * 20 - 10 = 2.5, which an integer type
    // rounds to 3. Likewise 0.375 gives -2.5 and then -3, with halves going away from zero, and
    // 0.6245 gives 2.49 and then 2.
    const Case cases[] = {
        {-10, 10, {0.625, 0.375, 0.6245}, "iii", {3, -3, 2}},   // 2.5, -2.5, 2.49
        {-10, 10, {0.625, 0.375, 0.6245}, "hhh", {3, -3, 2}},
        {-1, 1, {0, 0.5, 1}, "fff", {-1, 0, 1}},
        {-1, 1, {0, 0.5, 1}, "iii", {-1, 0, 1}},
        {-10, 10, {0.625, 0.375, 0.6245}, "ddd", {2.5, -2.5, 2.49}},
    };
    for (const Case& c : cases) {
        m->setMinRange(c.lo);
        m->setMaxRange(c.hi);
        for (int j = 0; j < 3; ++j)
            m->msg()->sliders().at(j)->setDoubleValue(c.normalized[j], false);
        auto nv = nodeValue(c.types, QJsonArray{0, 0, 0});
        m->writeRemoteValue(*nv, 0);
        for (int j = 0; j < 3; ++j) {
            // The tolerance allows for float values, which cannot hold the converted doubles
            // exactly.
            EXPECT_NEAR(nv->currentValForIndex(j)->calculateDoubleValue(), c.written[j], 1e-6) << c.types << " slider " << j;
            EXPECT_EQ(nv->valTypeForIndex(j), OSCValue::typeForTypeTagChar(c.types[j])) << "the remote type is kept";
        }
    }
    m->prepareToBeDeleted();
}

TEST_F(OSCQElementItemsTest, MultiSliderRangeBangsOnlyWhenPublishingInRangeAndSnapshotsDefault)
{
    auto m = OSCQMultiSliderElement::create();
    auto counter = std::make_shared<BangCounter>();
    m->setDelegate(std::shared_ptr<MultiSliderElementDelegate>(counter, counter.get()));
    // This call comes before setCs on purpose; the same call further down, with an owner, takes
    // effect.
    m->setMaxRange(4);
    EXPECT_EQ(m->msg()->maxRange(), 1) << "without an owner nothing changes";
    m->setCs(owner);
    m->setKey("/mix/faders_0");
    int before = counter->bangs;
    m->setMaxRange(4);
    // Normalised output does not depend on the range, so a new maximum gives receivers nothing
    // new.
    EXPECT_EQ(counter->bangs, before) << "normalised: no bang";
    m->setPublishNormalized(false);
    // Counted again, because changing the publishing form may itself have caused a report.
    before = counter->bangs;
    m->setMaxRange(8);
    // In-range output changes with the maximum even when no slider moves, so the change is
    // reported once.
    EXPECT_EQ(counter->bangs, before + 1);

    m->msg()->setFillValue(0.5);
    const QVariantMap snap = m->createSnapshot();
    EXPECT_EQ(snap.value("publishNorm"), false);
    EXPECT_EQ(snap.value("fill"), 0.5);
    // The snapshot holds nothing but the grid frame. Publishing and fill must go back to their
    // defaults, normalised and 0, and not keep the false and 0.5 set above.
    m->loadSnapshot(QVariantMap{{"grdFrm", "{{0, 0}, {8, 8}}"}});
    EXPECT_TRUE(m->publishNormalized());
    EXPECT_EQ(m->fillValue(), 0.0);
    m->prepareToBeDeleted();
}
