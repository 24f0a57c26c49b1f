/*
 * Checks the JSON that nodes of an address space give for a query, mostly as exact bytes, so
 * attribute order counts as well as content, and then the delegate counts. Each test builds its
 * own small tree with a surface, a fader and a toggle. Dispatching a message to a node sets what
 * its VALUE reports, and the reply helper turns a list of attribute names into a query.
 */
#include "platform/oscquery/OSCNodeAdditions.h"

#include "platform/osc/OSCAddressSpace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

struct Space {
    // The space member is made by its default initializer before this body runs. Asking for an
    // address with true also makes the nodes on the way, so the first call creates /OSCQUERY as
    // well as Surface.
    Space()
    {
        space->setNodeType(OSCNodeDirectory);
        space->setOSCDescription(QStringLiteral("root node"));
        plugin = space->findNodeForAddress(QStringLiteral("/OSCQUERY/Surface"), true);
        plugin->setOSCDescription(QStringLiteral("a surface"));
        fader = space->findNodeForAddress(QStringLiteral("/OSCQUERY/Surface/fader"), true);
        fader->setTypeTagString(QStringLiteral("f"));
        // MIN is given first but replies show MAX first, since a QVariantMap keeps its keys
        // sorted.
        fader->setRange({QVariantMap{{QStringLiteral("MIN"), 0}, {QStringLiteral("MAX"), 1}}});
        fader->setUnits({QStringLiteral("distance.m")});
        toggle = space->findNodeForAddress(QStringLiteral("/OSCQUERY/Surface/toggle"), true);
        toggle->setTypeTagString(QStringLiteral("T"));
    }
    // No list leaves the parameters unset, which asks for the whole subtree, as an empty list
    // would too; otherwise just the named attributes are picked. The values stay empty because
    // only the keys are looked up.
    QByteArray reply(const OSCNode::Ptr& n, std::optional<QStringList> params = std::nullopt)
    {
        DIZAZQuery q;
        q.path = n->fullName();
        if (params) {
            q.params.emplace();
            for (const QString& p : *params)
                q.params->insert(p, QString());
        }
        return OSCNodeAdditions::createReplyForOSCQuery(*n, q).jsonBytes();
    }
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName(QStringLiteral("/"));
    OSCNode::Ptr plugin, fader, toggle;
};

// VALUE is read from the node's last message, so each call replaces what the next reply reports.
// An empty list sends a message without values.
void dispatch(const OSCNode::Ptr& n, const QList<OSCValue::Ptr>& values)
{
    auto m = OSCMessage::createWithAddress(n->fullName());
    for (const OSCValue::Ptr& v : values)
        m->addValue(v);
    n->dispatchMessage(m);
}

} // namespace

TEST(OSCNodeAdditions, AttributesComeInTheirOrderAndMissingOnesAreLeftOut)
{
    Space s;
    dispatch(s.fader, {OSCValue::createWithFloat(0.5f)});
    EXPECT_EQ(s.reply(s.fader),
              R"({"FULL_PATH":"/OSCQUERY/Surface/fader","TYPE":"f","VALUE":[0.5],"RANGE":[{"MAX":1,"MIN":0}],"UNIT":["distance.m"]})");
    // Plain node: no VALUE, no CONTENTS, nothing null.
    const auto bare = s.space->findNodeForAddress(QStringLiteral("/bare"), true);
    EXPECT_EQ(s.reply(bare), R"({"FULL_PATH":"/bare"})");
}

TEST(OSCNodeAdditions, ValueFollowsTheLastMessage)
{
    Space s;
    EXPECT_EQ(s.reply(s.toggle), R"({"FULL_PATH":"/OSCQUERY/Surface/toggle","TYPE":"T","VALUE":[true]})");
    s.toggle->setTypeTagString(QStringLiteral("F"));
    EXPECT_EQ(s.reply(s.toggle, QStringList{"VALUE"}), R"({"VALUE":[false]})");
    dispatch(s.toggle, {OSCValue::createWithBool(true)});
    EXPECT_EQ(s.reply(s.toggle, QStringList{"VALUE"}), R"({"VALUE":[true]})") << "the message wins over the type";

    struct Case { const char* name; QList<OSCValue::Ptr> values; const char* want; };
    // Among several values, those without a JSON form are skipped one by one, so two blobs still
    // give an empty array. A single value takes another path, where having no JSON form leaves
    // VALUE out, as an empty message does.
    const Case cases[] = {
        {"three values, one without a JSON form", {OSCValue::createWithInt(3), OSCValue::createWithBlob("x"), OSCValue::createWithString("a\"b")},
         R"({"VALUE":[3,"a\"b"]})"},
        {"two values, none with a JSON form", {OSCValue::createWithBlob("x"), OSCValue::createWithBlob("y")}, R"({"VALUE":[]})"},
        {"one value without a JSON form", {OSCValue::createWithBlob("x")}, "{}"},
        {"no values", {}, "{}"},
    };
    for (const Case& c : cases) {
        dispatch(s.fader, c.values);
        EXPECT_EQ(s.reply(s.fader, QStringList{"VALUE"}), c.want) << c.name;
    }
}

TEST(OSCNodeAdditions, TheWholeTreeReplyIsTheObjectWritten)
{
    // The whole-tree reply is written straight to bytes; it must say what the object says.
    Space s;
    // The name needs UTF-8 and escaped quotes, both inside FULL_PATH and as a key of the parent's
    // CONTENTS.
    const auto odd = s.space->findNodeForAddress(QString::fromUtf8("/OSCQUERY/Surface/caf\xc3\xa9 \"1\""), true);
    odd->setTags({QStringLiteral("a"), 2});
    odd->setExtendedType({QStringLiteral("position.x")});
    odd->setClipmode({QStringLiteral("both")});
    odd->setTypeTagString(QStringLiteral("fis"));
    dispatch(odd, {OSCValue::createWithFloat(0.125f), OSCValue::createWithInt(-4), OSCValue::createWithString("\t")});
    s.space->findNodeForAddress(QStringLiteral("/empty/leaf"), true);
    // The three starting points cover how child addresses are joined: below "/" no second slash is
    // added, giving /OSCQUERY, while below /OSCQUERY/Surface one is. The last node has no
    // children, so no CONTENTS is opened.
    for (const OSCNode::Ptr& n : {OSCNode::Ptr(s.space), s.plugin, odd}) {
        const auto o = OSCNodeAdditions::createJSONObjectForOSCQueryRecursively(*n, true);
        ASSERT_TRUE(o);
        EXPECT_EQ(s.reply(n), PLOrderedJSONWriter::write(*o));
        EXPECT_EQ(QJsonDocument::fromJson(s.reply(n)).object(), o->toJsonObject()) << "valid JSON";
    }
}

TEST(OSCNodeAdditions, QueriesPickAttributes)
{
    Space s;
    const QByteArray whole = s.reply(s.space);
    EXPECT_TRUE(whole.startsWith(R"({"FULL_PATH":"/","DESCRIPTION":"root node","CONTENTS":{"OSCQUERY":)")) << whole.constData();
    EXPECT_TRUE(whole.contains(R"("fader":{"FULL_PATH":"/OSCQUERY/Surface/fader")")) << "the whole subtree";

    // TYPE and CONTENTS: the type and the whole subtree, in the node's order.
    const QByteArray typeAndContents = s.reply(s.plugin, QStringList{"CONTENTS", "TYPE"});
    const QJsonObject tc = QJsonDocument::fromJson(typeAndContents).object();
    EXPECT_EQ(tc.keys(), (QStringList{"CONTENTS"})) << "the plugin has no TYPE";
    EXPECT_EQ(tc["CONTENTS"]["toggle"]["TYPE"].toString(), "T");
    const QJsonObject ft = QJsonDocument::fromJson(s.reply(s.fader, QStringList{"TYPE", "CONTENTS"})).object();
    EXPECT_EQ(ft, (QJsonObject{{"TYPE", "f"}}));
    // Asking for CONTENTS switches the source from one level to the whole subtree; one level would
    // end at OSCQUERY.
    const QByteArray rootTC = s.reply(s.space, QStringList{"TYPE", "CONTENTS"});
    EXPECT_TRUE(rootTC.contains(R"("toggle":{"FULL_PATH")")) << "CONTENTS reaches the leaves: " << rootTC.constData();

    // Without CONTENTS the one-level form is the source.
    EXPECT_EQ(s.reply(s.fader, QStringList{"NOSUCH"}), "{}");
    EXPECT_EQ(s.reply(s.fader, QStringList{"DESCRIPTION"}), "{}");

    // A node in no address space: 404 without parameters, {} with them.
    const OSCNode::Ptr loose = OSCNode::createWithName(QStringLiteral("loose"));
    // Without parameters the missing address gives 404 at once. With them, the selection starts as
    // an empty object and finds nothing to copy, so the reply is {}.
    DIZAZQuery q;
    EXPECT_EQ(OSCNodeAdditions::createReplyForOSCQuery(*loose, q).errorCode(), 404);
    EXPECT_EQ(s.reply(loose, QStringList{"VALUE"}), "{}");
}

TEST(OSCNodeAdditions, OneLevelListsChildrenWithoutTheirItems)
{
    Space s;
    const auto oscq = s.space->findNodeForAddress(QStringLiteral("/OSCQUERY"), false);
    const auto o = OSCNodeAdditions::createJSONObjectForOSCQuery(*oscq);
    ASSERT_TRUE(o);
    // Surface has two children of its own, yet they are left out, since children at this level are
    // described without CONTENTS.
    EXPECT_EQ(PLOrderedJSONWriter::write(*o),
              R"({"FULL_PATH":"/OSCQUERY","CONTENTS":{"Surface":{"FULL_PATH":"/OSCQUERY/Surface","DESCRIPTION":"a surface"}}})");
    // What a control surface compares before and after a change.
    auto before = *OSCNodeAdditions::createJSONObjectForOSCQuery(*s.fader);
    dispatch(s.fader, {OSCValue::createWithFloat(0.25f)});
    auto after = *OSCNodeAdditions::createJSONObjectForOSCQuery(*s.fader);
    // The fader had no message before, so only the second object has VALUE. Removing it from the
    // first changes nothing, and the rest must then be equal.
    EXPECT_NE(before, after);
    before.remove("VALUE");
    after.remove("VALUE");
    EXPECT_EQ(before, after);
    EXPECT_FALSE(OSCNodeAdditions::createJSONObjectForOSCQueryRecursively(*OSCNode::createWithName("loose"), true));
}

TEST(OSCNodeAdditions, DelegatesCountOnlyWhileTheyLive)
{
    Space s;
    // The test holds the only owning pointers. The count drops after reset(), so a node does not
    // keep its delegates alive.
    auto live = std::make_shared<OSCNodeDelegateProtocol>();
    auto gone = std::make_shared<OSCNodeDelegateProtocol>();
    s.fader->addDelegate(live);
    s.fader->addDelegate(gone);
    EXPECT_EQ(OSCNodeAdditions::numberOfDelegates(*s.fader), 2);
    gone.reset();
    EXPECT_EQ(OSCNodeAdditions::numberOfDelegates(*s.fader), 1);
    const auto oscq = s.space->findNodeForAddress(QStringLiteral("/OSCQUERY"), false);
    s.space->findNodeForAddress(QStringLiteral("/other/deep"), true);
    // The answer names the direct child, though the delegate sits on the fader two levels below
    // it. The /other branch has no delegate and is left out.
    EXPECT_EQ(OSCNodeAdditions::subNodesWithDescendantDelegates(*s.space), (QList<OSCNode::Ptr>{oscq}));
    EXPECT_EQ(OSCNodeAdditions::subNodesWithDescendantDelegates(*s.plugin), (QList<OSCNode::Ptr>{s.fader}));
    live.reset();
    EXPECT_TRUE(OSCNodeAdditions::subNodesWithDescendantDelegates(*s.space).isEmpty());
}
