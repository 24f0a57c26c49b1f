/*
 * Drives the button grid and the slider bank through their controls or through OSCQuery messages,
 * then reads back the nodes, the variables and the fake owner's logs. The fixture's made() gives
 * an item its owner and key, which puts its nodes into the address spaces, and record() binds a
 * receiver that keeps what gets dispatched. Both spaces come from static accessors and keys such
 * as "pads" are reused, so an item is torn down before its key is taken again within a test, and
 * the fixture clears the trees after it. Rules that both kinds share run over tables of cases or
 * closures.
 */
#include "plugins/control-surface/models/CSItemFactory.h"
#include "plugins/control-surface/models/CSItemsB.h"
#include "plugins/control-surface/models/CSMultiButtonElement.h"
#include "plugins/control-surface/models/CSMultiSliderElement.h"
#include "plugins/control-surface/models/tests/CSFakeOwner.h"

#include "control/input/M5OSCManager.h"
#include "control/routing/BoolNodeReceiver.h"
#include "platform/osc/OSCMessage.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <limits>

namespace {
// Every message dispatched to the nodes it is bound to, by full address.
struct Recorder : OSCNodeDelegateProtocol {
    // Holds the messages themselves, not copies, so a message refilled after its delivery would
    // show its new contents here. Several tests rely on that.
    QList<std::pair<QString, OSCMessage::Ptr>> got;
    // The name is read at delivery, so it can be compared with the address inside the message
    // after a rename.
    void node(const std::shared_ptr<OSCNode>& n, const std::shared_ptr<OSCMessage>& m) override { got.append({n->fullName(), m}); }
};

// Lets buttons and sliders be handled through one list type. The pointers are borrowed: they hold
// good only while the group still owns its controls.
template <class List> QList<PLUIObject*> objectsOf(const List& list)
{
    QList<PLUIObject*> out;
    for (const auto& o : list)
        out << o.get();
    return out;
}

class CSMultiItemsTest : public ::testing::Test {
protected:
    // Items that a test leaves alive still have nodes in the shared spaces. Dropping the whole
    // "/CS" trees keeps them from being found by the next test under the same key.
    void TearDown() override
    {
        oscq->setNode(nullptr, QStringLiteral("/OSCQUERY/CS"));
        main()->setNode(nullptr, QStringLiteral("/CS"));
    }
    static std::shared_ptr<OSCAddressSpace> main() { return OSCAddressSpace::mainAddressSpace(); }
    static OSCNode::Ptr node(const QString& a) { return main()->findNodeForAddress(a); }
    // Turns OSCQuery on before the owner and the key are set, so tests can ask for oscqNode() as
    // soon as this returns. The item's addresses are then "/CS/<key>" and below.
    template <class T>
    std::shared_ptr<T> made(std::shared_ptr<T> item, const QString& key)
    {
        item->setOSCQEnabled(true);
        item->setCs(owner);
        item->setKey(key);
        return item;
    }
    std::shared_ptr<Recorder> record(const QList<OSCNode::Ptr>& nodes)
    {
        // One recorder serves all the nodes, so its list also shows the order of deliveries across
        // cells.
        auto r = std::make_shared<Recorder>();
        for (const auto& n : nodes)
            n->addDelegate(r);
        return r;
    }
    static OSCMessage::Ptr message(const QString& address, const QList<OSCValue::Ptr>& values)
    {
        auto m = OSCMessage::createWithAddress(address);
        for (const auto& v : values)
            m->addValue(v);
        return m;
    }
    static QStringList names(const QList<OSCNode::Ptr>& nodes)
    {
        QStringList out;
        for (const auto& n : nodes)
            out << n->fullName();
        return out;
    }

    // A new owner for each test. Its "used" and "published" lists collect what items report, setup
    // included, so tests clear them before the step they measure.
    std::shared_ptr<CSFakeOwner> owner = std::make_shared<CSFakeOwner>(QStringLiteral("CS"));
    std::shared_ptr<OSCAddressSpace> oscq = M5OSCManager::oscQueryAddressSpace();
};
} // namespace

TEST_F(CSMultiItemsTest, FactoryMakesBothKindsAndAnswersTheirTags)
{
    // The factory looks classes up by tag, so registration has to come before make() and kind().
    registerCSItemsB();
    for (const char* tag : {"MultiButtonElement", "MultiSliderElement"}) {
        SCOPED_TRACE(tag);
        const auto item = CSItemFactory::make(QString::fromLatin1(tag));
        ASSERT_NE(item, nullptr);
        EXPECT_NE(dynamic_cast<ControlSurfaceItem*>(item.get()), nullptr);
        // The way back from item to tag must give the same string that made the item, or a saved
        // item could not be made again from its tag.
        EXPECT_EQ(CSItemFactory::classTagForItem(item.get()), tag);
        EXPECT_EQ(CSItemFactory::kind(QString::fromLatin1(tag))->height, 54);
    }
}

TEST_F(CSMultiItemsTest, NewButtonGridPublishesNormalisedValueAndDescribesFourIntegers)
{
    const auto e = made(CSMultiButtonElement::create(), "pads");
    EXPECT_EQ(e->mbg()->buttonCounts(), QSize(2, 2));
    const auto send = node("/CS/pads");
    ASSERT_NE(send, nullptr);
    // The send node has type 2 while it carries the value itself; in form 2, where it just holds
    // the cells, the type is 1.
    EXPECT_EQ(send->nodeType(), 2);
    const auto q = e->oscqNode();
    ASSERT_NE(q, nullptr);
    // The OSCQuery form starts at 2, one integer per button, so a 2 by 2 grid gives four tags and
    // four ranges.
    EXPECT_EQ(q->typeTagString(), "iiii");
    EXPECT_EQ(q->range().size(), 4);
    EXPECT_EQ(q->range().at(3).toMap().value("MAX").toInt(), 1);
    EXPECT_EQ(q->oscDescription(), "Multi-Button pads");
    const auto r = record({send});
    CSVariableDict vars;
    e->publishValAndOutputToVariableDict(vars);
    // Nothing has been pressed, yet publishing still sends one message: an untouched grid reads as
    // 0 on the node and in the variable alike.
    ASSERT_EQ(r->got.size(), 1);
    EXPECT_FLOAT_EQ(r->got.at(0).second->valueAtIndex(0)->floatValue(), 0.0f);
    EXPECT_EQ(vars, (CSVariableDict{{"pads", 0.0}}));
    EXPECT_EQ(e->expressionVariableNames(), QStringList{"pads"});
}

TEST_F(CSMultiItemsTest, PublishFormsSendWhatTheyNameAndWriteTheirVariables)
{
    // One publish form with the grid size and press it is tried on, and what must arrive at the
    // nodes and in the dictionary.
    struct Case {
        std::int64_t form;
        QSize counts;
        int pressed;   // the newest active button
        QStringList addresses;
        QList<float> sent;   // bools as 1 and 0
        CSVariableDict vars;
    };
    // Form 0 divides the index by the highest one: button 2 of four gives 2 / 3. Form 1 sends the
    // index as it is. In form 2 cells run row by row, so with three columns button 4 is column 1,
    // row 1: "1_1", the fifth address.
    const Case cases[] = {
        {0, {2, 2}, 2, {"/CS/pads"}, {2.0f / 3.0f}, {{"pads", 2.0 / 3.0}}},
        {1, {3, 2}, 4, {"/CS/pads"}, {4}, {{"pads", 4}}},
        {2, {3, 2}, 4,
         {"/CS/pads/0_0", "/CS/pads/1_0", "/CS/pads/2_0", "/CS/pads/0_1", "/CS/pads/1_1", "/CS/pads/2_1"},
         {0, 0, 0, 0, 1, 0},
         {{"pads_0_0", 0}, {"pads_1_0", 0}, {"pads_2_0", 0}, {"pads_0_1", 0}, {"pads_1_1", 1}, {"pads_2_1", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const auto e = made(CSMultiButtonElement::create(), "pads");
        e->setPublishTypeDS(c.form);
        e->mbg()->setButtonCounts(c.counts, false);
        e->mbg()->buttonPressed(c.pressed, true);
        EXPECT_EQ(node("/CS/pads")->nodeType(), c.form == 2 ? 1 : 2);
        QList<OSCNode::Ptr> targets;
        // Looked up after the form and the counts are set, because both decide which nodes exist.
        for (const auto& a : c.addresses)
            targets << node(a);
        ASSERT_FALSE(targets.contains(nullptr));
        if (c.form == 2) {
            EXPECT_EQ(names(e->buttonNodes()), c.addresses);
        }
        const auto r = record(targets);
        CSVariableDict vars;
        e->publishValAndOutputToVariableDict(vars);
        ASSERT_EQ(r->got.size(), c.sent.size());
        for (int i = 0; i < c.sent.size(); ++i) {
            EXPECT_EQ(r->got.at(i).first, c.addresses.at(i));
            const auto v = r->got.at(i).second->valueAtIndex(0);
            EXPECT_FLOAT_EQ(c.form == 2 ? (v->boolValue() ? 1.0f : 0.0f) : v->floatValue(), c.sent.at(i));
        }
        // Comparing the sizes catches extra variables, and the -1 default below makes a missing
        // name fail even where 0 is expected.
        EXPECT_EQ(vars.keys().size(), c.vars.size());
        for (auto it = c.vars.cbegin(); it != c.vars.cend(); ++it)
            EXPECT_DOUBLE_EQ(vars.value(it.key(), -1), it.value()) << it.key().toStdString();
        EXPECT_EQ(e->expressionVariableNames().size(), c.vars.size());
        // The next case takes the key "pads" again, so this item has to give up its nodes first.
        // The cell lookup holds for forms 0 and 1 too, which never had one.
        e->prepareToBeDeleted();
        EXPECT_EQ(node("/CS/pads"), nullptr);
        EXPECT_EQ(node("/CS/pads/1_1"), nullptr);
    }
}

TEST_F(CSMultiItemsTest, LeavingPerButtonFormDropsTheCellsAndPointsOffersAtTheSendNode)
{
    const auto e = made(CSMultiButtonElement::create(), "pads");
    e->setPublishTypeDS(2);
    ASSERT_NE(node("/CS/pads/1_0"), nullptr);
    // Button 1 is the second in the first row, hence column 1, row 0. In form 2 its drag offer
    // names its own cell and not the send node.
    EXPECT_EQ(e->mbg()->buttons().at(1)->dsDragSourceSnapshotsDict().value("BoolNodeReceiver").toMap().value("src"), "/CS/pads/1_0");
    e->setPublishTypeDS(1);
    // The cells go, but the send node stays and turns from a holder back into a value node. Offers
    // left on the old cell addresses would point at nothing, so they are checked on all the
    // buttons.
    EXPECT_EQ(node("/CS/pads/1_0"), nullptr);
    EXPECT_EQ(node("/CS/pads")->nodeType(), 2);
    for (const auto& b : e->mbg()->buttons())
        EXPECT_EQ(b->dsDragSourceSnapshotsDict().value("FloatNodeReceiver").toMap().value("src"), "/CS/pads");
}

TEST_F(CSMultiItemsTest, RenameMovesTheCellNodesAndTheOffersFollow)
{
    const auto e = made(CSMultiButtonElement::create(), "pads");
    e->setPublishTypeDS(2);
    // Kept to compare pointers after the rename: the node has to move rather than be replaced, so
    // that whatever is bound to it stays bound.
    const auto cell = node("/CS/pads/1_1");
    ASSERT_NE(cell, nullptr);
    e->setKey("grid");
    EXPECT_EQ(node("/CS/grid/1_1"), cell);
    EXPECT_EQ(node("/CS/pads/1_1"), nullptr);
    // The offer holds the address as text, so moving the node alone does not update it; the rename
    // has to write the offers anew.
    EXPECT_EQ(e->mbg()->buttons().at(3)->dsDragSourceSnapshotsDict().value("BoolNodeReceiver").toMap().value("src"), "/CS/grid/1_1");
}

// A button that listened to an address its own item publishes would feed back into itself, so the
// item refuses its send node and whatever lies below it.
TEST_F(CSMultiItemsTest, ReceiversNeverFollowTheItemsOwnAddresses)
{
    const auto e = made(CSMultiButtonElement::create(), "pads");
    e->setPublishTypeDS(2);
    const auto g = e->mbg().get();
    // No receiver is passed, so the answer here rests on the path alone.
    EXPECT_FALSE(e->isReceiverPathSafeForMultiButtonGroup(nullptr, "/CS/pads/1_0", g));
    EXPECT_FALSE(e->isReceiverPathSafeForMultiButtonGroup(nullptr, "/CS/pads", g));
    // "/CS/padsX" begins with the same text as "/CS/pads" but is another node. A plain prefix
    // comparison would refuse it; the match has to end at a slash or at the end of the path.
    EXPECT_TRUE(e->isReceiverPathSafeForMultiButtonGroup(nullptr, "/CS/padsX", g));
    const auto s = made(CSMultiSliderElement::create(), "ms");
    EXPECT_FALSE(s->isReceiverPathSafeForMultiSliderGroup(nullptr, "/CS/ms/0_1", s->msg().get()));
    EXPECT_TRUE(s->isReceiverPathSafeForMultiSliderGroup(nullptr, "/CS/other", s->msg().get()));
}

TEST_F(CSMultiItemsTest, OSCQueryWritesPickButtonsInEachFormAndBangOnceOnAChange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // "written" is what a client sends, "states" the buttons afterwards and "uses" how often the
    // owner hears of it.
    struct Case {
        std::int64_t form;
        QSize counts;
        QList<float> written;
        QList<double> states;
        int uses;
    };
    // Button 0 is on before each write. In form 0 a written 0.5 on four buttons falls at 0.5 * 3 =
    // 1.5 and picks button 2. NaN picks nothing, so button 0 stays on and no use is reported. The
    // last case writes 1 to a button that is already on, which is no change and so no use.
    const Case cases[] = {
        {2, {2, 2}, {0, 1, 0, 0}, {0, 1, 0, 0}, 1},
        {1, {3, 2}, {3}, {0, 0, 0, 1, 0, 0}, 1},
        {0, {2, 2}, {0.5f}, {0, 0, 1, 0}, 1},
        {0, {2, 2}, {nan}, {1, 0, 0, 0}, 0},
        {2, {2, 2}, {1}, {1, 0, 0, 0}, 0},   // fewer values: only the first buttons
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const auto e = made(CSMultiButtonElement::create(), "pads");
        // With the mutex flag set, one button at a time is on, so picking a new one also has to
        // switch button 0 off.
        e->mbg()->setMutexFlag(true, false);
        e->mbg()->setButtonCounts(c.counts, false);
        e->setPublishTypeOSCQ(c.form);
        e->mbg()->buttonPressed(0, true);
        // The setup press above counts as a use as well; clearing here leaves just what the write
        // causes.
        owner->used.clear();
        QList<OSCValue::Ptr> values;
        for (float v : c.written)
            values << (c.form == 0 ? OSCValue::createWithFloat(v) : OSCValue::createWithInt(int(v)));
        // Fetched after the form and counts are set, so the message goes to the node that
        // describes the current form.
        const auto q = e->oscqNode();
        ASSERT_NE(q, nullptr);
        oscq->dispatchMessage(message(q->fullName(), values));
        // Lets queued work run before the states and the number of uses are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(e->mbg()->normalizedValArray(), c.states);
        EXPECT_EQ(owner->used.size(), c.uses);
        // The same write again changes nothing.
        owner->used.clear();
        oscq->dispatchMessage(message(q->fullName(), values));
        EXPECT_EQ(owner->used.size(), 0);
        e->prepareToBeDeleted();
    }
}

TEST_F(CSMultiItemsTest, EachUsesOSCQueryValueKeepsItsOwnValuesWhileHeld)
{
    // The panel keeps each use's value message (owner->published) while later uses make theirs:
    // none may be refilled under its holder, the node carries the latest, and one let go by
    // everybody is made again with the new values only.
    struct Case {
        const char* what;
        std::function<std::shared_ptr<ControlSurfaceItem>()> make;
        std::function<void(ControlSurfaceItem&, int)> use;   // the item's use number k
        std::function<QList<float>(int)> values;             // what use k's message holds
    };
    // The static casts hold because a case's use closure is handed just the item that its own make
    // closure built.
    const auto grid = [](ControlSurfaceItem& i) -> CSMultiButtonElement& { return static_cast<CSMultiButtonElement&>(i); };
    const auto bank = [](ControlSurfaceItem& i) -> CSMultiSliderElement& { return static_cast<CSMultiSliderElement&>(i); };
    const Case cases[] = {
        {"buttons per cell",
         [&] {
             auto e = made(CSMultiButtonElement::create(), "pads");
             e->mbg()->setMutexFlag(true, false);
             e->setPublishTypeOSCQ(2);
             return std::static_pointer_cast<ControlSurfaceItem>(e);
         },
         [&](ControlSurfaceItem& i, int k) { grid(i).mbg()->buttonPressed(k % 4, true); },
         [](int k) {
             // The mutex flag leaves one button on, so use 5 gives 0, 1, 0, 0.
             QList<float> v{0, 0, 0, 0};
             v[k % 4] = 1;
             return v;
         }},
        {"slider bank",
         [&] { return std::static_pointer_cast<ControlSurfaceItem>(made(CSMultiSliderElement::create(), "ms")); },
         [&](ControlSurfaceItem& i, int k) { bank(i).msg()->sliders().at(k % 4)->setDoubleValue(0.0625 * (k + 1), true); },
         [](int k) {
             // Replays uses 0 to k, since a slider keeps its value until its next turn. After use
             // 5 the bank reads 5/16, 6/16, 3/16, 4/16. Sixteenths are exact in binary, so the
             // lists can be compared with plain equality.
             QList<float> v{0.5f, 0.5f, 0.5f, 0.5f};   // sliders start half way
             for (int j = 0; j <= k; ++j)
                 v[j % 4] = 0.0625f * float(j + 1);
             return v;
         }},
    };
    // Buttons arrive as integers and sliders as floats; both become floats so that one comparison
    // serves the two cases.
    const auto numbers = [](const OSCMessage::Ptr& m) {
        QList<float> out;
        for (const auto& v : m->valueArray())
            out << (v->type() == OSCValInt ? float(v->intValue()) : v->floatValue());
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto item = c.make();
        // Setup may have published already, and the lists below are indexed by use number.
        owner->published.clear();
        constexpr int kUses = 6;
        for (int k = 0; k < kUses; ++k)
            c.use(*item, k);
        ASSERT_EQ(owner->published.size(), kUses);
        // Read back after all six uses, not after each one: a message reused while the owner still
        // held it would now show a later use's values.
        for (int k = 0; k < kUses; ++k)
            EXPECT_EQ(numbers(owner->published.at(k)), c.values(k)) << "use " << k;
        const auto q = oscq->findNodeForAddress(owner->published.last()->address());
        ASSERT_NE(q, nullptr);
        // Compares pointers: the node and the owner share one message instead of two equal ones.
        EXPECT_EQ(q->lastReceivedMessage(), owner->published.last());
        // Let go by the panel: the next uses' messages hold their own values and no other's.
        owner->published.clear();
        // The list is emptied after each use, so the owner no longer holds a message when the next
        // one is made, and the item is free to take an old one again. Values left over or appended
        // twice would make the lists differ.
        for (int k = kUses; k < 2 * kUses; ++k) {
            c.use(*item, k);
            ASSERT_FALSE(owner->published.isEmpty());
            EXPECT_EQ(numbers(owner->published.last()), c.values(k)) << "use " << k;
            // A message taken again must not bring along a port or info from its earlier trip.
            EXPECT_EQ(owner->published.last()->txPort(), 0);
            EXPECT_TRUE(owner->published.last()->msgInfo().isNull());
            owner->published.clear();
        }
        // The owner has let go of its messages, but the node still carries the last one, from use
        // 11.
        EXPECT_EQ(numbers(q->lastReceivedMessage()), c.values(2 * kUses - 1));
        if (auto* g = dynamic_cast<CSMultiButtonElement*>(item.get()))
            g->prepareToBeDeleted();
        else
            bank(*item).prepareToBeDeleted();
    }
}

TEST_F(CSMultiItemsTest, CellMessagesAndValuesKeptByReceiversNeverChangeUnderThem)
{
    // A cell reuses its own messages once nobody else holds them. Here one cell's receiver keeps
    // every message, another keeps only each message's value, and a third cell has no receiver:
    // what was kept holds what it was dispatched with, and each node carries the latest.
    struct ValueKeeper : OSCNodeDelegateProtocol {
        QList<OSCValue::Ptr> got;
        // Keeps the value and lets the message go. The message may then be reused while its value
        // is still held, so the item has to look at the holders of both.
        void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& m) override { got.append(m->value()); }
    };
    // Publishes the item again from inside the first cell's delivery, once, as a feedback loop
    // through a receiver would: that publish must not take the messages the outer one is using.
    struct Again : OSCNodeDelegateProtocol {
        std::function<void()> publish;
        // Without this flag the inner publish would reach this cell again and recurse without end.
        bool inside = false;
        void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>&) override
        {
            if (inside || !publish)
                return;
            inside = true;
            publish();
            inside = false;
        }
    };
    struct Case {
        const char* what;
        bool grid;
    };
    for (const Case c : {Case{"buttons per cell", true}, Case{"slider bank", false}}) {
        SCOPED_TRACE(c.what);
        // Just one of the two is set in each round, and the closures below choose by c.grid.
        std::shared_ptr<CSMultiButtonElement> g;
        std::shared_ptr<CSMultiSliderElement> b;
        QList<OSCNode::Ptr> cells;
        if (c.grid) {
            g = made(CSMultiButtonElement::create(), "pads");
            g->mbg()->setMutexFlag(true, false);
            // Cell nodes exist for buttons in form 2 alone, so the form is set before the list is
            // taken.
            g->setPublishTypeDS(2);
            cells = g->buttonNodes();
        } else {
            b = made(CSMultiSliderElement::create(), "ms");
            cells = b->sliderNodes();
        }
        ASSERT_EQ(cells.size(), 4);
        // Use k sets cell k % 4 (on, or to (k + 1) / 16); every cell's number after use k:
        const auto expected = [&](int k, int cell) {
            if (c.grid)
                return k % 4 == cell ? 1.0f : 0.0f;
            float v = 0.5f;
            // Steps through the uses that touched this cell. For cell 1 after use 6 these are 1
            // and 5, which leaves 6/16; a cell that has had no turn yet stays at 0.5.
            for (int j = cell; j <= k; j += 4)
                v = float(j + 1) / 16.0f;
            return v;
        };
        const auto number = [&](const OSCValue::Ptr& v) { return c.grid ? (v->boolValue() ? 1.0f : 0.0f) : v->floatValue(); };
        CSVariableDict vars;
        const auto publish = [&] {
            if (c.grid)
                g->publishValAndOutputToVariableDict(vars);
            else
                b->publishValAndOutputToVariableDict(vars);
        };
        const auto values = std::make_shared<ValueKeeper>();
        cells.at(0)->addDelegate(values);
        const auto messages = record({cells.at(1)});
        const auto again = std::make_shared<Again>();
        again->publish = publish;
        // This is the last cell in row order, so the outer publish has already served the other
        // three when the inner one starts. Its messages are still in use at that moment.
        cells.at(3)->addDelegate(again);
        // Ten uses over four cells bring every cell round at least twice, so a message kept from
        // an early turn meets later ones that could overwrite it.
        constexpr int kUses = 10;
        for (int k = 0; k < kUses; ++k) {
            if (c.grid)
                g->mbg()->buttonPressed(k % 4, true);
            else
                b->msg()->sliders().at(k % 4)->setDoubleValue((k + 1) / 16.0, false);
            publish();
            // Nobody keeps this cell's messages apart from its node, so they are the ones most
            // open to reuse; the node must still show the newest value.
            EXPECT_EQ(number(cells.at(2)->lastReceivedMessage()->value()), expected(k, 2)) << "use " << k;
        }
        // Each use publishes twice (once more from the third cell's delivery).
        ASSERT_EQ(values->got.size(), 2 * kUses);
        ASSERT_EQ(messages->got.size(), 2 * kUses);
        for (int k = 0; k < kUses; ++k)
            for (int twice = 0; twice < 2; ++twice) {
                // Checked after the last use, so an overwritten value or message shows up as a
                // later number. For the sliders, cell 0 must still read 1/16 for uses 0 to 3 and
                // 5/16 for uses 4 to 7.
                EXPECT_EQ(number(values->got.at(2 * k + twice)), expected(k, 0)) << "use " << k;
                const auto& m = messages->got.at(2 * k + twice).second;
                EXPECT_EQ(m->address(), cells.at(1)->fullName());
                EXPECT_EQ(number(m->value()), expected(k, 1)) << "use " << k;
            }
        cells.at(0)->removeDelegate(values.get());
        cells.at(1)->removeDelegate(messages.get());
        // The publish closure refers to locals of this round, so it has to be unbound before they
        // go.
        cells.at(3)->removeDelegate(again.get());
        if (g)
            g->prepareToBeDeleted();
        else
            b->prepareToBeDeleted();
    }
}

TEST_F(CSMultiItemsTest, ButtonSnapshotsRestoreFormsAndMissingKeysReadAsTheirDefaults)
{
    const auto e = made(CSMultiButtonElement::create(), "pads");
    // Forms, counts and press all differ from a new item's, so a key that was not restored cannot
    // pass by chance.
    e->setPublishTypeDS(2);
    e->setPublishTypeOSCQ(1);
    e->mbg()->setButtonCounts(QSize(4, 2), false);
    e->mbg()->buttonPressed(5, true);
    const QVariantMap snap = e->createSnapshot();
    // Torn down after the snapshot is taken, since the restored item uses the same key and
    // addresses.
    e->prepareToBeDeleted();

    const auto back = made(CSMultiButtonElement::create(), "pads");
    back->loadSnapshot(snap);
    EXPECT_EQ(back->publishTypeDS(), 2);
    EXPECT_EQ(back->publishTypeOSCQ(), 1);
    EXPECT_EQ(back->mbg()->buttonCounts(), QSize(4, 2));
    EXPECT_DOUBLE_EQ(back->mbg()->doubleValue(), 5);
    // Form 2 and the 4 by 2 counts have to meet: the cells must be built for the restored grid of
    // eight, not for the starting four.
    EXPECT_EQ(back->buttonNodes().size(), 8);
    // Form 1 describes a single index, however many buttons there are.
    EXPECT_EQ(back->oscqNode()->typeTagString(), "i");
    back->prepareToBeDeleted();

    QVariantMap bare = snap;
    bare.remove("pubTypeOSCQ");
    // A new item sends by default, so loading a snapshot without this key has to switch sending
    // off and take the send node and the variables away. "pubType" stays at 2, yet no names are
    // listed.
    bare.remove("sendEnabled");
    const auto plain = made(CSMultiButtonElement::create(), "pads");
    plain->loadSnapshot(bare);
    EXPECT_EQ(plain->publishTypeOSCQ(), 2);
    EXPECT_EQ(plain->oscqNode()->typeTagString(), "iiiiiiii");
    EXPECT_EQ(plain->sendNode(), nullptr);
    EXPECT_TRUE(plain->expressionVariableNames().isEmpty());
}

TEST_F(CSMultiItemsTest, ReceiverSettingAButtonKeepsTheRadioRuleAndReportsTheUse)
{
    const auto e = made(CSMultiButtonElement::create(), "pads");
    const auto g = e->mbg();
    g->setMutexFlag(true, false);
    g->buttonPressed(0, true);
    owner->used.clear();
    // What a receiver does with its button: set with output.
    g->buttons().at(2)->setBoolValue(true, true);
    // The group's answer to a button set from outside may be queued, so it is given a chance to
    // run before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(g->normalizedValArray(), (QList<double>{0, 0, 1, 0}));
    EXPECT_DOUBLE_EQ(g->doubleValue(), 2);
    // Two buttons change, 0 going off and 2 coming on, but the owner hears of one use.
    EXPECT_EQ(owner->used.size(), 1);
}

TEST_F(CSMultiItemsTest, SliderBankPublishesEachCellAndItsRangedVariable)
{
    const auto e = made(CSMultiSliderElement::create(), "ms");
    const auto send = node("/CS/ms");
    ASSERT_NE(send, nullptr);
    // The bank's send node has type 1, a holder, as the button grid's has in form 2; the values
    // travel on the cells.
    EXPECT_EQ(send->nodeType(), 1);
    const QStringList cells{"/CS/ms/0_0", "/CS/ms/1_0", "/CS/ms/0_1", "/CS/ms/1_1"};
    EXPECT_EQ(names(e->sliderNodes()), cells);
    EXPECT_EQ(node("/CS/ms/1_0")->nodeType(), 2);
    EXPECT_EQ(e->oscqNode()->typeTagString(), "ffff");
    EXPECT_EQ(e->expressionVariableNames(), (QStringList{"ms_0_0", "ms_1_0", "ms_0_1", "ms_1_1"}));

    // The range applies to the variables and not to the nodes: slider 1 at 0.5 gives "ms_1_0" =
    // 5.0 while its cell still sends 0.5.
    e->setMaxRange(10);
    e->msg()->sliders().at(1)->setDoubleValue(0.5, false);
    const auto r = record(e->sliderNodes());
    CSVariableDict vars;
    e->publishValAndOutputToVariableDict(vars);
    EXPECT_DOUBLE_EQ(vars.value("ms_1_0"), 5.0);
    ASSERT_EQ(r->got.size(), 4);
    EXPECT_EQ(r->got.at(1).first, "/CS/ms/1_0");
    EXPECT_FLOAT_EQ(r->got.at(1).second->valueAtIndex(0)->floatValue(), 0.5f);
    // This path yields 0.5 where the publish above gave 5.0, so the two ways of filling a
    // dictionary differ once a range is set.
    CSVariableDict full;
    e->addValueToVariableDict(full);
    EXPECT_DOUBLE_EQ(full.value("ms_1_0"), 0.5) << "a rebuilt dictionary holds what the nodes carry";

    // Ranged OSCQuery: ranges follow the group's, writes are in its scale; NaN is dropped.
    e->setPublishNormalizedOSCQ(false);
    EXPECT_DOUBLE_EQ(e->oscqNode()->range().at(0).toMap().value("MAX").toDouble(), 10.0);
    // Two values for four sliders: the first sets slider 0 to 2.5 on the 0 to 10 scale, the NaN
    // leaves slider 1 at 5.0, and the others are not addressed.
    oscq->dispatchMessage(message(e->oscqNode()->fullName(), {OSCValue::createWithFloat(2.5f),
                                                              OSCValue::createWithFloat(std::numeric_limits<float>::quiet_NaN())}));
    EXPECT_DOUBLE_EQ(e->msg()->sliders().at(0)->rangedValue(), 2.5);
    EXPECT_DOUBLE_EQ(e->msg()->sliders().at(1)->rangedValue(), 5.0);

    // Three columns and one row: the second row's cells must leave the space, a third column's
    // cell appears, and the OSCQuery node describes three floats.
    e->msg()->setSliderCounts(QSize(3, 1), false);
    EXPECT_EQ(names(e->sliderNodes()), (QStringList{"/CS/ms/0_0", "/CS/ms/1_0", "/CS/ms/2_0"}));
    EXPECT_EQ(node("/CS/ms/1_1"), nullptr);
    EXPECT_EQ(e->oscqNode()->typeTagString(), "fff");
}

TEST_F(CSMultiItemsTest, BothGridsMoveTheirCellsOnARenameAndLeaveNoNodeOnceDeleted)
{
    const auto pads = made(CSMultiButtonElement::create(), "pads");
    pads->setPublishTypeDS(2);
    const auto bank = made(CSMultiSliderElement::create(), "bank");
    // Closures hide the two item types, so the same steps can run on both. They capture the shared
    // pointers by value and so keep the items alive for the whole test.
    struct Grid {
        QString key;
        std::function<void(const QString&)> rename;
        std::function<QList<OSCNode::Ptr>()> cells;
        std::function<OSCNode::Ptr()> oscqNode;
        std::function<void()> remove;
        std::function<QString()> lastCellOffer;   // where the last cell's drag points
        std::function<void(CSVariableDict&)> publish;
    };
    const QList<Grid> grids{
        {"pads", [pads](const QString& k) { pads->setKey(k); }, [pads] { return pads->buttonNodes(); },
         [pads] { return pads->oscqNode(); }, [pads] { pads->prepareToBeDeleted(); },
         [pads] { return pads->mbg()->buttons().at(3)->dsDragSourceSnapshotsDict().value("FloatNodeReceiver").toMap().value("src").toString(); },
         [pads](CSVariableDict& d) { pads->publishValAndOutputToVariableDict(d); }},
        {"bank", [bank](const QString& k) { bank->setKey(k); }, [bank] { return bank->sliderNodes(); },
         [bank] { return bank->oscqNode(); }, [bank] { bank->prepareToBeDeleted(); },
         [bank] { return bank->msg()->sliders().at(3)->dsDragSourceSnapshotsDict().value("FloatNodeReceiver").toMap().value("src").toString(); },
         [bank](CSVariableDict& d) { bank->publishValAndOutputToVariableDict(d); }},
    };
    for (const auto& g : grids) {
        SCOPED_TRACE(g.key.toStdString());
        const QString moved = g.key + "2";
        const auto cell = node("/CS/" + g.key + "/1_1");
        ASSERT_NE(cell, nullptr);
        CSVariableDict vars;
        g.publish(vars);   // the cells' addresses as they were, known to the item
        g.rename(moved);
        // Comparing with the pointer taken before the rename tells a moved node from a new one at
        // the new address.
        EXPECT_EQ(node("/CS/" + moved + "/1_1"), cell) << "the same node, moved";
        const auto r = record(g.cells());
        g.publish(vars);
        ASSERT_EQ(r->got.size(), 4);
        // The earlier publish gave the item messages with the old addresses. One reused without
        // being readdressed would name "/CS/pads/..." although its node has moved.
        for (const auto& [at, m] : r->got)
            EXPECT_EQ(m->address(), at) << "a publish after the move names the moved cells";
        EXPECT_EQ(r->got.last().second->address(), "/CS/" + moved + "/1_1");
        EXPECT_EQ(node("/CS/" + g.key), nullptr);
        EXPECT_EQ(g.cells().size(), 4);
        EXPECT_EQ(g.lastCellOffer(), "/CS/" + moved + "/1_1") << "a drag from the cell finds its moved node";
        ASSERT_NE(g.oscqNode(), nullptr);
        // Saved before the removal, because afterwards the item may have no node left to ask for
        // its address.
        const QString oscqAddress = g.oscqNode()->fullName();
        EXPECT_TRUE(oscqAddress.endsWith(moved));
        g.remove();
        EXPECT_EQ(node("/CS/" + moved), nullptr);
        EXPECT_EQ(node("/CS/" + moved + "/1_1"), nullptr);
        EXPECT_TRUE(g.cells().isEmpty());
        EXPECT_EQ(oscq->findNodeForAddress(oscqAddress), nullptr);
        g.remove();   // a second teardown finds nothing left to do
        EXPECT_TRUE(g.cells().isEmpty());
    }
}

TEST_F(CSMultiItemsTest, ACellRemovedFromTheSpaceIsNeitherPublishedNorKeptAlive)
{
    const auto pads = made(CSMultiButtonElement::create(), "pads");
    pads->setPublishTypeDS(2);
    // With two columns, button 2 is column 0, row 1. It is set without output, so the state waits
    // for the publishes below.
    pads->mbg()->buttons().at(2)->setBoolValue(true, false);   // the cell 0_1
    const auto bank = made(CSMultiSliderElement::create(), "bank");
    // Four different values, 1/8 to 4/8, so a value sent from the wrong slider shows. If the
    // remaining cells were paired by position, "0_1" would get 0.25 instead of 0.375.
    for (int i = 0; i < 4; ++i)
        bank->msg()->sliders().at(i)->setDoubleValue((i + 1) / 8.0, false);
    struct Grid {
        QString key;
        std::function<QList<OSCNode::Ptr>()> cells;
        std::function<void(CSVariableDict&)> publish;
        // What a publish sends once "1_0" is gone: the other cells each with its own control's
        // value, as before (buttons as 1 and 0).
        QList<std::pair<QString, float>> reached;
        QString offerKey;
        std::function<QList<PLUIObject*>()> controls;
    };
    const QList<Grid> grids{
        {"pads", [pads] { return pads->buttonNodes(); }, [pads](CSVariableDict& d) { pads->publishValAndOutputToVariableDict(d); },
         {{"/CS/pads/0_0", 0}, {"/CS/pads/0_1", 1}, {"/CS/pads/1_1", 0}}, "BoolNodeReceiver",
         [pads] { return objectsOf(pads->mbg()->buttons()); }},
        {"bank", [bank] { return bank->sliderNodes(); }, [bank](CSVariableDict& d) { bank->publishValAndOutputToVariableDict(d); },
         {{"/CS/bank/0_0", 0.125f}, {"/CS/bank/0_1", 0.375f}, {"/CS/bank/1_1", 0.5f}}, "FloatNodeReceiver",
         [bank] { return objectsOf(bank->msg()->sliders()); }},
    };
    for (const auto& g : grids) {
        SCOPED_TRACE(g.key.toStdString());
        CSVariableDict vars;
        g.publish(vars);   // the item now knows its cells
        std::weak_ptr<OSCNode> gone;
        {
            // The inner block drops the test's own pointer to the cell. Otherwise the weak pointer
            // could not expire, whatever the item does.
            const auto cell = node("/CS/" + g.key + "/1_0");
            ASSERT_NE(cell, nullptr);
            gone = cell;
            // Removes the cell directly, without going through the item, which has to notice by
            // itself.
            cell->prepareToBeDeleted();
        }
        EXPECT_EQ(g.cells().size(), 3) << "the item lists the remaining cells";
        const auto r = record(g.cells());
        // The second pass shows that the publish after the removal left the item in a state that
        // can publish again with the same result.
        for (int i = 0; i < 2; ++i) {
            g.publish(vars);
            QList<std::pair<QString, float>> reached;
            for (const auto& [at, m] : r->got)
                reached.append({at, float(m->valueAtIndex(0)->calculateDoubleValue())});
            EXPECT_EQ(reached, g.reached);
            EXPECT_TRUE(gone.expired()) << "the item holds no count on a cell the space removed";
            r->got.clear();
        }
    }
    // A rename moves the remaining cells along: each control offers its own cell, the one whose
    // cell is gone offers none.
    pads->setKey("pads2");
    bank->setKey("bank2");
    for (const auto& g : grids) {
        SCOPED_TRACE(g.key.toStdString());
        QStringList offers;
        for (auto* c : g.controls())
            offers << c->dsDragSourceSnapshotsDict().value(g.offerKey).toMap().value("src").toString();
        const QString to = "/CS/" + g.key + "2/";
        // The gap stays at control 1. Reading a missing offer gives an empty string, so the later
        // controls keep their own cells instead of moving up one place.
        EXPECT_EQ(offers, (QStringList{to + "0_0", "", to + "0_1", to + "1_1"}));
    }
}
