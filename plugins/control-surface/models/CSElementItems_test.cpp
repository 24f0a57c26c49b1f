/*
 * Runs the colour, text and position items against the main and OSCQuery address spaces and checks
 * nodes, client notices, variables, snapshots and client writes. An item gets its owner and then
 * its key, which creates the nodes; a Recorder bound to the send nodes keeps what a publish pass
 * sends, and a NoticeServer keeps what clients are told. Client writes are dispatched into the
 * OSCQuery space, and the owner's used list counts the ones that were taken. The last tests go
 * through the item factory and a whole panel, including a saved layout loaded under another name.
 */
#include "plugins/control-surface/models/CSColorElementHSV.h"
#include "plugins/control-surface/models/CSItemFactory.h"
#include "plugins/control-surface/models/CSItemsB.h"
#include "plugins/control-surface/models/CSPositionElement.h"
#include "plugins/control-surface/models/CSStringElement.h"
#include "plugins/control-surface/models/ControlSurfaceView.h"
#include "plugins/control-surface/models/tests/CSFakeItems.h"
#include "plugins/control-surface/models/tests/CSFakeOwner.h"

#include "control/input/DIZAZQueryServer.h"
#include "control/input/M5OSCManager.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/osc/OSCMessage.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace {
// The notices an item sends to OSCQuery clients, as "added /p", "renamed /a /b", ...
struct NoticeServer : DIZAZQueryServer {
    NoticeServer() : DIZAZQueryServer(QStringLiteral("test")) {}
    QStringList notices;
    void sendPathAddedToClients(const QString& p) override { notices << "added " + p; }
    void sendPathChangedToClients(const QString& p) override { notices << "changed " + p; }
    void sendPathRenamedToClients(const QString& a, const QString& b) override { notices << "renamed " + a + " " + b; }
    void sendPathRemovedToClients(const QString& p) override { notices << "removed " + p; }
};

// Every message dispatched to the nodes it is bound to, in order, with the node's name.
struct Recorder : OSCNodeDelegateProtocol {
    QList<std::pair<QString, OSCMessage::Ptr>> got;
    void node(const std::shared_ptr<OSCNode>& n, const std::shared_ptr<OSCMessage>& m) override { got.append({n->nodeName(), m}); }
    QStringList names() const
    {
        QStringList out;
        for (const auto& g : got)
            out << g.first;
        return out;
    }
};

// The address spaces are shared by the whole process, so a test that left nodes under /CS or
// /Renamed would be seen by the next one. The fixture removes both branches from both spaces and
// lends its own NoticeServer to ControlSurfaceView for the length of one test.
class CSElementItemsTest : public ::testing::Test {
protected:
    void SetUp() override { ControlSurfaceView::setOSCQueryServer(&server); }
    void TearDown() override
    {
        // The server is taken out first: removing the branches then sends it no notices, and no
        // pointer to this fixture's member is left behind.
        ControlSurfaceView::setOSCQueryServer(nullptr);
        oscq->setNode(nullptr, QStringLiteral("/OSCQUERY/CS"));
        oscq->setNode(nullptr, QStringLiteral("/OSCQUERY/Renamed"));
        main()->setNode(nullptr, QStringLiteral("/CS"));
        main()->setNode(nullptr, QStringLiteral("/Renamed"));
    }
    static std::shared_ptr<OSCAddressSpace> main() { return OSCAddressSpace::mainAddressSpace(); }
    static OSCNode::Ptr node(const QString& a) { return main()->findNodeForAddress(a); }
    OSCNode::Ptr qnode(const QString& a) const { return oscq->findNodeForAddress(a); }
    // Switches OSCQuery and sets the owner before the key, because setKey creates the nodes and
    // both are needed for that. With key k and the owner CS the send node is /CS/k and the
    // OSCQuery node /OSCQUERY/CS/k.
    template <class T>
    std::shared_ptr<T> made(std::shared_ptr<T> item, const QString& key, bool oscqOn = true)
    {
        item->setOSCQEnabled(oscqOn);
        item->setCs(owner);
        item->setKey(key);
        return item;
    }
    // One Recorder serves the listed addresses together, so its list shows the order in which
    // messages reached different nodes.
    std::shared_ptr<Recorder> record(std::initializer_list<const char*> addresses)
    {
        auto r = std::make_shared<Recorder>();
        for (const char* a : addresses)
            main()->findNodeForAddress(QString::fromLatin1(a), true)->addDelegate(r);
        return r;
    }
    // Values are added in list order, and an empty list gives a message without a value, which the
    // colour test uses as a write to be ignored.
    static OSCMessage::Ptr message(const QString& address, const QList<OSCValue::Ptr>& values)
    {
        auto m = OSCMessage::createWithAddress(address);
        for (const auto& v : values)
            m->addValue(v);
        return m;
    }
    // Runs the Qt events waiting on this thread; the text item's writes and a loaded layout are
    // checked after it.
    static void settle() { QCoreApplication::processEvents(); }

    qsizetype usedCount() const { return owner->used.size(); }

    std::shared_ptr<CSFakeOwner> owner = std::make_shared<CSFakeOwner>(QStringLiteral("CS"));
    std::shared_ptr<OSCAddressSpace> oscq = M5OSCManager::oscQueryAddressSpace();
    NoticeServer server;
};
} // namespace

// ---- what the three kinds share: nodes, node attributes, arming, renames, teardown

TEST_F(CSElementItemsTest, EachKindKeepsItsSendAndOSCQueryNodesTypedAndDescribed)
{
    // The types on the two nodes can differ: position has 3 on its send node but 2, with two
    // floats, on the OSCQuery node. armedAtStart tells whether a new item already announces its
    // changes to clients.
    struct Case {
        std::shared_ptr<UIBuilderItem> item;
        int sendType, oscqType;
        QString typeTag, description;
        bool armedAtStart;
    };
    const Case cases[] = {
        {CSColorElementHSV::create(), 4, 4, "r", "Color k", false},
        {CSStringElement::create(), 5, 5, "s", "String k", true},
        {CSPositionElement::create(), 3, 2, "ff", "2d Position k", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        server.notices.clear();
        // ControlSurfaceItem is a separate base beside UIBuilderItem, so reaching it from the item
        // pointer takes a dynamic_cast.
        auto* side = dynamic_cast<ControlSurfaceItem*>(c.item.get());
        ASSERT_NE(side, nullptr);
        side->setOSCQEnabled(true);
        side->setCs(owner);
        EXPECT_EQ(side->sendOSCQChanges(), c.armedAtStart);
        c.item->setKey("k");
        const auto send = node("/CS/k");
        ASSERT_NE(send, nullptr);
        EXPECT_EQ(send->nodeType(), c.sendType);
        const auto q = side->oscqNode();
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->fullName(), "/OSCQUERY/CS/k");
        EXPECT_EQ(q->nodeType(), c.oscqType);
        EXPECT_EQ(q->typeTagString(), c.typeTag);
        EXPECT_EQ(q->oscDescription(), c.description);
        // The text item starts armed and announces its node; the other two add theirs silently
        // until setSendOSCQChanges(true).
        EXPECT_EQ(server.notices, c.armedAtStart ? QStringList{"added /OSCQUERY/CS/k"} : QStringList{});

        // A rename moves both nodes (the same send node answers at the new address).
        side->setSendOSCQChanges(true);
        server.notices.clear();
        c.item->setKey("j");
        EXPECT_EQ(node("/CS/j"), send);
        EXPECT_EQ(node("/CS/k"), nullptr);
        EXPECT_EQ(side->oscqNode(), q);
        EXPECT_EQ(q->fullName(), "/OSCQUERY/CS/j");
        ASSERT_FALSE(server.notices.isEmpty());
        EXPECT_EQ(server.notices.first(), "renamed /OSCQUERY/CS/k /OSCQUERY/CS/j");

        // Teardown leaves no node and tells the clients.
        server.notices.clear();
        c.item->prepareToBeDeleted();
        EXPECT_EQ(node("/CS/j"), nullptr);
        EXPECT_EQ(qnode("/OSCQUERY/CS/j"), nullptr);
        // One removal and nothing else: the null key set during teardown drops the OSCQuery node
        // while the item is still armed.
        EXPECT_EQ(server.notices, QStringList{"removed /OSCQUERY/CS/j"});
    }
}

TEST_F(CSElementItemsTest, WithOSCQueryOffThereIsNoNodeAndNoNotice)
{
    // OSCQuery is off here, so the key makes no OSCQuery node, and without that node there is no
    // value message.
    auto t = made(CSStringElement::create(), "t", false);
    EXPECT_EQ(t->oscqNode(), nullptr);
    EXPECT_EQ(t->createOSCQValueMessage(), nullptr);
    EXPECT_TRUE(server.notices.isEmpty());
    // Turned on and back off: the node goes, announced only while armed.
    t->setOSCQEnabled(true);
    t->updateOSCQNode();
    ASSERT_NE(t->oscqNode(), nullptr);
    t->setSendOSCQChanges(false);
    t->setOSCQEnabled(false);
    t->updateOSCQNode();
    EXPECT_EQ(t->oscqNode(), nullptr);
    // Just the first adding is announced: the text item starts armed, and disarming it before the
    // second update keeps the removal silent.
    EXPECT_EQ(server.notices, QStringList{"added /OSCQUERY/CS/t"});
}

TEST_F(CSElementItemsTest, SendingOffDropsTheSendNodesAndOnMakesThemAgain)
{
    auto c = made(CSColorElementHSV::create(), "c");
    auto t = made(CSStringElement::create(), "t");
    auto p = made(CSPositionElement::create(), "p");
    c->setSendEnabled(false);
    t->setSendEnabled(false);
    p->setSendEnabled(false);
    for (const char* a : {"/CS/c", "/CS/t", "/CS/p"})
        EXPECT_EQ(node(a), nullptr) << a;
    // With sending off the position item names no variables; switching it on again brings back p_x
    // and p_y along with the X and Y nodes.
    EXPECT_TRUE(p->expressionVariableNames().isEmpty());
    EXPECT_NE(c->oscqNode(), nullptr) << "the OSCQuery node stays";
    t->setSendEnabled(true);
    p->setSendEnabled(true);
    EXPECT_NE(node("/CS/t"), nullptr);
    EXPECT_NE(node("/CS/p/X"), nullptr);
    EXPECT_EQ(node("/CS/p/X")->nodeType(), 2);
    EXPECT_EQ(p->expressionVariableNames(), QStringList({"p_x", "p_y"}));
}

TEST_F(CSElementItemsTest, ReceiversMayNotFollowTheItemsOwnOutput)
{
    auto c = made(CSColorElementHSV::create(), "b");
    auto t = made(CSStringElement::create(), "b2");
    auto p = made(CSPositionElement::create(), "pos");
    auto* wheel = c->colorUI().get();
    auto* field = t->textField().get();
    PLLogCapture log;
    EXPECT_FALSE(c->isReceiverPathSafeForColorWheel(nullptr, "/CS/b/x", wheel));
    EXPECT_FALSE(c->isReceiverPathSafeForColorWheel(nullptr, "/CS/b", wheel));
    EXPECT_TRUE(c->isReceiverPathSafeForColorWheel(nullptr, "/CS/bb", wheel));
    EXPECT_FALSE(t->isReceiverPathSafeForStringElementTextField(nullptr, "/CS/b2/deep", field));
    // Allowed, as /CS/b belongs to the colour item c; the guard of t covers /CS/b2 and what lies
    // below it.
    EXPECT_TRUE(t->isReceiverPathSafeForStringElementTextField(nullptr, "/CS/b", field));
    // One line for each of the three refusals above; the two accepted paths log nothing.
    EXPECT_EQ(log.count("detected feedback loop, preventing receiver sync in"), 3);

    // The position sliders: each only off its own axis node.
    auto receiver = StringNodeReceiver::createWithSrc(QString(), false);
    auto* x = static_cast<SliderUIObjectProtocol*>(p->xSlider().get());
    auto* y = static_cast<SliderUIObjectProtocol*>(p->ySlider().get());
    EXPECT_FALSE(p->isReceiverPathSafe(receiver.get(), "/CS/pos/X/sub", x));
    EXPECT_TRUE(p->isReceiverPathSafe(receiver.get(), "/CS/pos/X/sub", y));
    EXPECT_FALSE(p->isReceiverPathSafe(receiver.get(), "/CS/pos/Y", y));
    // The item's main node lies above the axis nodes, so x may follow it; refusal starts at
    // /CS/pos/X.
    EXPECT_TRUE(p->isReceiverPathSafe(receiver.get(), "/CS/pos", x));
    p->setSendEnabled(false);
    // Without sending there is no X node that could feed the slider its own output, so the path is
    // accepted.
    EXPECT_TRUE(p->isReceiverPathSafe(receiver.get(), "/CS/pos/X", x));
}

// ---- colour

TEST_F(CSElementItemsTest, ColourVariablesFollowTheWheelInBothForms)
{
    auto c = made(CSColorElementHSV::create(), "k");
    EXPECT_EQ(c->expressionVariableNames(), QStringList({"k_r", "k_g", "k_b", "k_h", "k_s", "k_v", "k_a"}));
    struct Case {
        double hsva[4];
        double r, g, b;
    };
    const Case cases[] = {
        {{0, 1, 1, 1}, 1, 0, 0},          // pure red
        {{1, 1, 1, 1}, 1, 0, 0},          // hue 1 converts like hue 0
        {{0, 0, 0.5, 0.25}, 0.5, 0.5, 0.5},   // no saturation: grey
    };
    for (const auto& k : cases) {
        // The four numbers are hue, saturation, value and alpha. The third case has saturation 0,
        // so red, green and blue all equal the value 0.5 while alpha stays 0.25.
        c->colorUI()->setRawHSVColors(k.hsva);
        CSVariableDict published, full;
        c->publishValAndOutputToVariableDict(published);
        c->addValueToVariableDict(full);
        // Colour has no scaled form, so unlike the position item a publish pass and a full rebuild
        // must give the same variables.
        EXPECT_EQ(published, full);
        EXPECT_DOUBLE_EQ(published.value("k_r"), k.r);
        EXPECT_DOUBLE_EQ(published.value("k_g"), k.g);
        EXPECT_DOUBLE_EQ(published.value("k_b"), k.b);
        EXPECT_DOUBLE_EQ(published.value("k_a"), k.hsva[3]);
        EXPECT_DOUBLE_EQ(published.value("k_h"), k.hsva[0]);
        EXPECT_DOUBLE_EQ(published.value("k_s"), k.hsva[1]);
        EXPECT_DOUBLE_EQ(published.value("k_v"), k.hsva[2]);
    }
}

TEST_F(CSElementItemsTest, ColourPublishesTheColourThenItsComponentsByPublishType)
{
    auto c = made(CSColorElementHSV::create(), "k");
    c->setRawRGBColor(1, 0, 0, 0.5, false);
    struct Case {
        int type;
        QStringList sent;
        QStringList absent;
    };
    // Type 3 sends both sets of components, 2 hue, saturation and value, 1 red, green and blue,
    // and 0 the colour alone. Alpha goes out with types 1 to 3: after B when RGB is sent, after V
    // in type 2.
    const Case cases[] = {
        {3, {"k", "R", "G", "B", "A", "H", "S", "V"}, {}},
        {2, {"k", "H", "S", "V", "A"}, {"R", "G", "B"}},
        {1, {"k", "R", "G", "B", "A"}, {"H", "S", "V"}},
        {0, {"k"}, {"R", "G", "B", "H", "S", "V", "A"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.type);
        c->setPublishTypeDS(k.type);
        // Nodes of the former type must be gone: going from 3 to 2 drops R, G and B, and from 2 to
        // 1 H, S and V.
        for (const auto& n : k.absent)
            EXPECT_EQ(node("/CS/k/" + n), nullptr) << n.toStdString();
        auto r = record({"/CS/k"});
        for (const auto& n : k.sent)
            if (n != "k")
                node("/CS/k/" + n)->addDelegate(r);
        CSVariableDict vars;
        c->publishValAndOutputToVariableDict(vars);
        EXPECT_EQ(r->names(), k.sent);
        ASSERT_FALSE(r->got.isEmpty());
        const QColor sent = r->got[0].second->value()->colorValue();
        EXPECT_EQ(sent.red(), 255);
        // Alpha 0.5 shows as 128 in the 8-bit reading of the colour; the A node carries 0.5 as a
        // float.
        EXPECT_EQ(sent.alpha(), 128);
        for (const auto& [name, m] : r->got) {
            if (name == "A") {
                EXPECT_FLOAT_EQ(m->value()->floatValue(), 0.5f);
            }
        }
        // The colour node lives on into the next turn, which binds a new Recorder, so the old one
        // is taken off.
        main()->findNodeForAddress("/CS/k")->removeDelegate(r);
    }
}

TEST_F(CSElementItemsTest, ColourSnapshotKeysAndWrongKinds)
{
    auto c = made(CSColorElementHSV::create(), "k");
    c->setPublishTypeDS(3);
    const QVariantMap snap = c->createSnapshot();
    EXPECT_EQ(snap.value("sendEnabled"), true);
    EXPECT_EQ(snap.value("pubType"), 3);
    EXPECT_TRUE(snap.contains("colorWheel"));

    auto d = made(CSColorElementHSV::create(), "d");
    d->loadSnapshot({{"sendEnabled", false}, {"pubType", 1}});
    EXPECT_FALSE(d->sendEnabled());
    EXPECT_EQ(node("/CS/d"), nullptr);
    // pubType 1 asks for R, G, B and A, but the components hang below the send node, which is off.
    EXPECT_EQ(d->componentNode("R"), nullptr) << "no send node, no components";

    auto e = made(CSColorElementHSV::create(), "e");
    e->loadSnapshot({{"sendEnabled", "yes"}, {"pubType", "3"}});
    EXPECT_FALSE(e->sendEnabled()) << "a string is no bool";
    EXPECT_EQ(e->publishTypeDS(), 0);
    auto f = made(CSColorElementHSV::create(), "f");
    f->loadSnapshot({{"sendEnabled", true}, {"pubType", 9}});
    EXPECT_EQ(f->publishTypeDS(), 0) << "out of range";
    f->loadSnapshot(snap);
    EXPECT_EQ(f->publishTypeDS(), 3);
    EXPECT_NE(node("/CS/f/V"), nullptr);
}

TEST_F(CSElementItemsTest, ColourTakesOSCQueryColoursButNotItsOwnMessage)
{
    auto c = made(CSColorElementHSV::create(), "k");
    c->setUseLabel(true);
    c->setLabel("Lamp");
    EXPECT_EQ(c->oscqNode()->oscDescription(), "Color k") << "the label leaves the node alone";
    c->setRawRGBColor(0, 0, 1, 1, false);

    // The message is built from the present blue and kept, so that it can be sent twice: first as
    // the last published one, later after another has taken its place.
    const auto own = c->createOSCQValueMessage();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->address(), "/OSCQUERY/CS/k");
    EXPECT_EQ(own->value()->colorValue().blue(), 255);
    c->setLastPublishedOSCQMsg(own);
    oscq->dispatchMessage(own);
    EXPECT_EQ(usedCount(), 0) << "its own message is skipped";
    // A client's colour: taken, reported, and republished by the panel (which comes back and is
    // skipped in its turn).
    oscq->dispatchMessage(message("/OSCQUERY/CS/k", {OSCValue::createWithColor(QColor::fromRgbF(1, 0, 0, 0.5))}));
    EXPECT_EQ(usedCount(), 1);
    EXPECT_EQ(c->color().red(), 255);
    EXPECT_NEAR(c->color().alphaF(), 0.5, 0.01);
    ASSERT_EQ(owner->published.size(), 1);
    EXPECT_EQ(owner->published[0]->value()->colorValue().red(), 255);
    oscq->dispatchMessage(own);
    EXPECT_EQ(usedCount(), 2) << "no longer the last one published";
    oscq->dispatchMessage(message("/OSCQUERY/CS/k", {OSCValue::createWithFloat(0.5f)}));
    oscq->dispatchMessage(message("/OSCQUERY/CS/k", {}));
    EXPECT_EQ(usedCount(), 2) << "no colour, nothing";
    // Blue again from the second sending of own; the float and the empty message left it alone.
    EXPECT_EQ(c->color().blue(), 255);
}

// ---- position

TEST_F(CSElementItemsTest, PositionPublishesNormalisedOrScaledAndItsVariablesFollow)
{
    struct Case {
        QSizeF size;
        bool normalized;
        float sentX, sentY;          // on the X and Y nodes
        double passX, passY;         // variables after a publish pass
        double fullX, fullY;         // variables after a full rebuild
    };
    // The point is 0.5, 0.25. On a 1920 by 1080 field that is 0.5 * 1920 = 960 and 0.25 * 1080 =
    // 270. In the third case the nodes and the full rebuild carry the normalised pair, while the
    // publish pass writes the scaled one to the variables; with size 1 by 1 the two forms
    // coincide.
    const Case cases[] = {
        {{1, 1}, true, 0.5f, 0.25f, 0.5, 0.25, 0.5, 0.25},
        {{1, 1}, false, 0.5f, 0.25f, 0.5, 0.25, 0.5, 0.25},
        {{1920, 1080}, true, 0.5f, 0.25f, 960, 270, 0.5, 0.25},
        {{1920, 1080}, false, 960, 270, 960, 270, 960, 270},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.size.width());
        auto p = made(CSPositionElement::create(), "pos");
        p->setSize(k.size);
        p->setPublishNormalizedDS(k.normalized);
        p->setPoint({0.5, 0.25});
        auto r = record({"/CS/pos/X", "/CS/pos/Y"});
        CSVariableDict pass, full;
        p->publishValAndOutputToVariableDict(pass);
        p->addValueToVariableDict(full);
        ASSERT_EQ(r->names(), QStringList({"X", "Y"}));
        EXPECT_FLOAT_EQ(r->got[0].second->value()->floatValue(), k.sentX);
        EXPECT_FLOAT_EQ(r->got[1].second->value()->floatValue(), k.sentY);
        EXPECT_DOUBLE_EQ(pass.value("pos_x"), k.passX);
        EXPECT_DOUBLE_EQ(pass.value("pos_y"), k.passY);
        EXPECT_DOUBLE_EQ(full.value("pos_x"), k.fullX);
        EXPECT_DOUBLE_EQ(full.value("pos_y"), k.fullY);
        p->prepareToBeDeleted();
    }
}

TEST_F(CSElementItemsTest, PositionOSCQueryRangeAndWritesFollowTheSetting)
{
    auto p = made(CSPositionElement::create(), "pos");
    p->setSendOSCQChanges(true);
    const auto q = p->oscqNode();
    ASSERT_NE(q, nullptr);
    // Flattens the node's range to MIN and MAX of x, then MIN and MAX of y.
    const auto range = [&q] {
        QList<double> out;
        for (const auto& v : q->range())
            out << v.toMap().value("MIN").toDouble() << v.toMap().value("MAX").toDouble();
        return out;
    };
    EXPECT_EQ(range(), QList<double>({0, 1, 0, 1}));
    p->setSize({1920, 1080});
    EXPECT_TRUE(server.notices.isEmpty()) << "normalised: the description did not change";
    // Turning normalisation off puts the size into the range, so clients get one notice for the
    // node. A size change does the same from here on, but not when the size is the same or
    // refused.
    p->setPublishNormalizedOSCQ(false);
    EXPECT_EQ(range(), QList<double>({0, 1920, 0, 1080}));
    EXPECT_EQ(server.notices, QStringList{"changed /OSCQUERY/CS/pos"});
    server.notices.clear();
    p->setSize({1920, 1080});
    EXPECT_TRUE(server.notices.isEmpty()) << "the same size";
    // A width of 0 gives nothing to divide a client's x by, so the size stays at 1920 by 1080.
    p->setSize({0, 1080});
    EXPECT_EQ(p->size(), QSizeF(1920, 1080)) << "no area: refused";
    p->setSize({1280, 720});
    EXPECT_EQ(range(), QList<double>({0, 1280, 0, 720}));
    EXPECT_EQ(server.notices, QStringList{"changed /OSCQUERY/CS/pos"});
    p->setSize({1920, 1080});

    struct Write {
        QList<OSCValue::Ptr> values;
        bool taken;
        QPointF point;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Writes are in units of the size: 960 / 1920 and 540 / 1080 give 0.5, 0.5. A write needs
    // exactly two finite numbers; NaN, infinity, one value or three are refused whole, so the
    // point stays at 0.5, 0.5 and x is not taken alone. Integers count too: 480 and 270 give 0.25,
    // 0.25.
    const Write writes[] = {
        {{OSCValue::createWithFloat(960), OSCValue::createWithFloat(540)}, true, {0.5, 0.5}},
        {{OSCValue::createWithFloat(nan), OSCValue::createWithFloat(540)}, false, {0.5, 0.5}},
        {{OSCValue::createWithFloat(480), OSCValue::createWithFloat(inf)}, false, {0.5, 0.5}},
        {{OSCValue::createWithFloat(480), OSCValue::createWithInfinity()}, false, {0.5, 0.5}},
        {{OSCValue::createWithFloat(480)}, false, {0.5, 0.5}},
        {{OSCValue::createWithInt(480), OSCValue::createWithInt(270), OSCValue::createWithInt(1)}, false, {0.5, 0.5}},
        {{OSCValue::createWithInt(480), OSCValue::createWithInt(270)}, true, {0.25, 0.25}},
    };
    qsizetype used = 0;
    for (const auto& w : writes) {
        oscq->dispatchMessage(message("/OSCQUERY/CS/pos", w.values));
        used += w.taken ? 1 : 0;
        EXPECT_EQ(usedCount(), used);
        EXPECT_EQ(p->point(), w.point);
    }
    const auto own = p->createOSCQValueMessage();
    ASSERT_EQ(own->valueCount(), 2);
    // The message scales back: 0.25 * 1920 = 480. With normalisation on again, it carries the
    // plain 0.25.
    EXPECT_FLOAT_EQ(own->valueAtIndex(0)->floatValue(), 480);
    p->setLastPublishedOSCQMsg(own);
    oscq->dispatchMessage(own);
    EXPECT_EQ(usedCount(), used) << "its own message is skipped";
    p->setPublishNormalizedOSCQ(true);
    EXPECT_FLOAT_EQ(p->createOSCQValueMessage()->valueAtIndex(0)->floatValue(), 0.25f);
}

TEST_F(CSElementItemsTest, PositionSnapshotKeysAndDefaults)
{
    auto p = made(CSPositionElement::create(), "pos");
    p->setSize({640, 480});
    p->setPublishNormalizedOSCQ(false);
    const QVariantMap snap = p->createSnapshot();
    for (const char* key : {"sendEnabled", "pubNorm", "pubNormOSCQ", "width", "height", "X", "Y"})
        EXPECT_TRUE(snap.contains(key)) << key;

    auto q = made(CSPositionElement::create(), "q");
    // Missing keys have their own defaults: sending and normalised sending read as off, normalised
    // OSCQuery as on.
    q->loadSnapshot({{"width", 800}});
    EXPECT_EQ(q->size(), QSizeF(1, 1)) << "width alone leaves the size";
    EXPECT_FALSE(q->sendEnabled());
    EXPECT_FALSE(q->publishNormalizedDS());
    EXPECT_TRUE(q->publishNormalizedOSCQ());
    // Width and height are both present here, but a negative width has no area, so the size stays
    // 1 by 1.
    q->loadSnapshot({{"sendEnabled", true}, {"width", -3}, {"height", 10}, {"pubNormOSCQ", "no"}});
    EXPECT_EQ(q->size(), QSizeF(1, 1)) << "no area";
    EXPECT_TRUE(q->publishNormalizedOSCQ()) << "a wrong kind reads as missing";
    q->loadSnapshot(snap);
    EXPECT_EQ(q->size(), QSizeF(640, 480));
    EXPECT_FALSE(q->publishNormalizedOSCQ());
    EXPECT_TRUE(q->sendEnabled());
    EXPECT_NE(node("/CS/q/Y"), nullptr);
}

// ---- text

TEST_F(CSElementItemsTest, TextPublishesItsStringAndTakesOSCQueryStrings)
{
    auto t = made(CSStringElement::create(), "t");
    // Text has no number to offer, so it names no variable and leaves the dictionary empty.
    EXPECT_TRUE(t->expressionVariableNames().isEmpty());
    CSVariableDict vars;
    auto r = record({"/CS/t"});
    t->publishValAndOutputToVariableDict(vars);
    t->publishValAndOutputToVariableDict(vars);
    EXPECT_TRUE(vars.isEmpty());
    ASSERT_EQ(r->got.size(), 2) << "every pass sends";
    EXPECT_EQ(r->got[0].second->value()->stringValue(), "");

    oscq->dispatchMessage(message("/OSCQUERY/CS/t", {OSCValue::createWithInt(3)}));
    // Queued events run before the count is read, so a write that was merely delayed would show up
    // here.
    settle();
    EXPECT_EQ(usedCount(), 0) << "no string, nothing";
    oscq->dispatchMessage(message("/OSCQUERY/CS/t", {OSCValue::createWithString("hello")}));
    // Text is taken through the event loop, unlike the colour and position writes, which are
    // checked straight after the dispatch; the wait keeps running events until the use is
    // reported.
    EXPECT_TRUE(PLWaitFor([&] { settle(); return usedCount() == 1; }));
    EXPECT_EQ(t->currentString(), "hello");
    oscq->dispatchMessage(message("/OSCQUERY/CS/t", {OSCValue::createWithString("hello")}));
    EXPECT_TRUE(PLWaitFor([&] { settle(); return usedCount() == 2; })) << "the same text is published again";

    const auto own = t->createOSCQValueMessage();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->value()->stringValue(), "hello");
    // The client's equal text was counted just before, so what makes this one skipped is its being
    // the last published message.
    t->setLastPublishedOSCQMsg(own);
    oscq->dispatchMessage(own);
    settle();
    EXPECT_EQ(usedCount(), 2) << "its own message is skipped";

    t->publishValAndOutputToVariableDict(vars);
    EXPECT_EQ(r->got.last().second->value()->stringValue(), "hello");
}

TEST_F(CSElementItemsTest, TextSnapshotAndSlashedKeys)
{
    // The inner slash stays, so the key makes a nested path: /a/b/ becomes /CS/a/b.
    auto t = made(CSStringElement::create(), "/a/b/");
    EXPECT_NE(node("/CS/a/b"), nullptr) << "one leading and one trailing slash go";
    ASSERT_NE(t->oscqNode(), nullptr);
    EXPECT_TRUE(t->oscqNode()->fullName().startsWith("/OSCQUERY/CS/"));

    const QVariantMap snap = t->createSnapshot();
    EXPECT_EQ(snap.value("sendEnabled"), true);
    EXPECT_TRUE(snap.contains("txtField"));
    auto u = made(CSStringElement::create(), "u");
    // A snapshot with the text field but without sendEnabled switches sending off and drops the
    // node that the key had made.
    u->loadSnapshot({{"txtField", QVariantMap{{"txt", "x"}}}});
    EXPECT_FALSE(u->sendEnabled()) << "missing reads as off";
    EXPECT_EQ(node("/CS/u"), nullptr);
    u->loadSnapshot(snap);
    EXPECT_TRUE(u->sendEnabled());
    EXPECT_NE(node("/CS/u"), nullptr);
}

// ---- registration

TEST_F(CSElementItemsTest, TheKindsAreMadeAndRecognisedByTheirClassTags)
{
    registerCSItemsB();
    struct Case {
        const char* tag;
        double height;
    };
    for (const auto& c : {Case{"ColorElementHSV", 120}, Case{"StringElement", 37}, Case{"PositionElement", 50}}) {
        SCOPED_TRACE(c.tag);
        const auto kind = CSItemFactory::kind(c.tag);
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(kind->height, c.height);
        const auto item = CSItemFactory::make(c.tag);
        ASSERT_NE(item, nullptr);
        EXPECT_NE(dynamic_cast<ControlSurfaceItem*>(item.get()), nullptr);
        // The tag is found again from the item itself; a panel's layout lists its items by these
        // tags.
        EXPECT_EQ(CSItemFactory::classTagForItem(item.get()), c.tag);
        item->prepareToBeDeleted();
    }
}

// ---- through the panel: creation by tag, a use, the publish pass and a layout round trip

namespace {
// Returns the owner with the panel so that the caller holds both; the owner has its name and view
// before the panel is given it.
std::pair<ControlSurfaceView::Ptr, std::shared_ptr<CSPanelOwner>> panel(const QString& name)
{
    auto view = ControlSurfaceView::create();
    auto owner = std::make_shared<CSPanelOwner>();
    owner->name = name;
    owner->view = view;
    view->setControlSurface(owner);
    return {view, owner};
}
} // namespace

TEST_F(CSElementItemsTest, ThePanelMakesPublishesAndRestoresTheKinds)
{
    registerCSItemsB();
    auto [view, plugin] = panel("CS");
    auto p = std::dynamic_pointer_cast<CSPositionElement>(view->createItemWithClassTag("PositionElement", "p"));
    auto c = std::dynamic_pointer_cast<CSColorElementHSV>(view->createItemWithClassTag("ColorElementHSV", "c"));
    auto t = std::dynamic_pointer_cast<CSStringElement>(view->createItemWithClassTag("StringElement", "t"));
    ASSERT_TRUE(p && c && t);
    EXPECT_EQ(p->title(), "p");
    EXPECT_EQ(ControlSurfaceView::classTagForItem(c.get()), "ColorElementHSV");

    p->setSize({1920, 1080});
    p->setPublishNormalizedDS(false);
    c->setPublishTypeDS(1);
    auto r = record({"/CS/p/X", "/CS/p/Y", "/CS/c/R"});
    const auto q = oscq->findNodeForAddress("/OSCQUERY/CS/p");
    ASSERT_NE(q, nullptr);
    // Listens on the OSCQuery node, where the panel's answer to a use arrives before the publish
    // pass runs.
    auto oscqSeen = std::make_shared<Recorder>();
    q->addDelegate(oscqSeen);
    p->positionUIUpdated({0.5, 0.25});   // the pad: the item reports its use
    c->setRawRGBColor(0.25, 0, 0, 1, true);
    ASSERT_EQ(oscqSeen->got.size(), 1) << "the panel sent the value to OSCQuery at once";
    EXPECT_FLOAT_EQ(oscqSeen->got[0].second->valueAtIndex(0)->floatValue(), 0.5f);
    EXPECT_EQ(p->point(), QPointF(0.5, 0.25)) << "the item's own OSCQuery message came back and was skipped";

    view->publishCallback();
    QMap<QString, float> sent;   // the pass takes the queued items in no fixed order
    for (const auto& [name, m] : r->got)
        sent.insert(name, m->value()->floatValue());
    // The listened nodes are X, Y and R, one message each; G, B and A have no Recorder. X and Y
    // are scaled, 0.5 * 1920 and 0.25 * 1080, because normalised sending was turned off.
    ASSERT_EQ(r->got.size(), 3);
    EXPECT_FLOAT_EQ(sent.value("X"), 960);
    EXPECT_FLOAT_EQ(sent.value("Y"), 270);
    EXPECT_FLOAT_EQ(sent.value("R"), 0.25f);

    t->setCurrentString("words", false);
    const QVariantMap layout = view->createLocalPresetSnapshot();
    EXPECT_EQ(layout.value("classArray").toStringList(), QStringList({"PositionElement", "ColorElementHSV", "StringElement"}));

    // The second panel has another name, so its nodes lie under /Renamed beside those under /CS
    // and do not collide.
    auto [other, otherPlugin] = panel("Renamed");
    other->loadLocalPresetSnapshot(layout);
    settle();
    const auto p2 = std::dynamic_pointer_cast<CSPositionElement>(other->elementForKey("p"));
    const auto c2 = std::dynamic_pointer_cast<CSColorElementHSV>(other->elementForKey("c"));
    const auto t2 = std::dynamic_pointer_cast<CSStringElement>(other->elementForKey("t"));
    ASSERT_TRUE(p2 && c2 && t2);
    EXPECT_EQ(p2->size(), QSizeF(1920, 1080));
    EXPECT_NEAR(p2->point().x(), 0.5, 1e-9);
    EXPECT_NEAR(p2->point().y(), 0.25, 1e-9);
    EXPECT_FALSE(p2->publishNormalizedDS());
    EXPECT_EQ(c2->publishTypeDS(), 1);
    EXPECT_NE(node("/Renamed/c/R"), nullptr);
    EXPECT_NEAR(c2->color().redF(), 0.25, 0.01);
    EXPECT_EQ(t2->currentString(), "words");
    view->prepareToBeDeleted();
    other->prepareToBeDeleted();
    // Tearing down the panels must take their items' nodes along, although p, c and the copies are
    // still held by this test.
    EXPECT_EQ(node("/CS/p"), nullptr);
    EXPECT_EQ(node("/Renamed/c"), nullptr);
}
