/*
 * Feeds hand-built JSON to the mirror update and checks the resulting tree. The fixture gives each
 * test a new address space; two tests start from tree() and apply later replies on top, so their
 * checks depend on that order. PLLogCapture shows which limit or refusal was hit where the return
 * value alone does not tell.
 */
#include "control/input/M5OSCQueryMirrorUpdate.h"

#include "control/input/M5OSCNode.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using namespace M5OSCQueryMirrorUpdate;

// Leaves RANGE out when none is given, so the same helper also makes replies that lack it.
QJsonObject leaf(const QString& path, const QString& type, const QJsonArray& value, const QJsonArray& range = {})
{
    QJsonObject o{{"FULL_PATH", path}, {"TYPE", type}, {"VALUE", value}};
    if (!range.isEmpty())
        o["RANGE"] = range;
    return o;
}

QJsonObject tree()
{
    QJsonObject synth{{"FULL_PATH", "/synth"}, {"DESCRIPTION", "the synth"},
                      {"CONTENTS", QJsonObject{{"cutoff", leaf("/synth/cutoff", "f", {0.25}, {QJsonObject{{"MIN", 0}, {"MAX", 1}}})},
                                               {"on", leaf("/synth/on", "T", {true})}}}};
    return QJsonObject{{"FULL_PATH", "/"}, {"CONTENTS", QJsonObject{{"synth", synth}}}};
}

class MirrorUpdateTest : public ::testing::Test {
protected:
    // Gives null for an address the mirror lacks, which the checks for removed and refused nodes
    // rely on.
    OSCNode::Ptr node(const QString& a) { return as->findNodeForAddress(a); }
    M5OSCAddressSpace::Ptr as = M5OSCAddressSpace::createWithName();
};

TEST_F(MirrorUpdateTest, BuildsTheTreeAndFollowsItsContents)
{
    ASSERT_TRUE(populateOSCNodeWithOSCQueryJSONObj(*as, tree()));
    const auto cutoff = std::dynamic_pointer_cast<M5OSCNode>(node("/synth/cutoff"));
    ASSERT_NE(cutoff, nullptr);
    EXPECT_EQ(cutoff->nodeType(), OSCNodeTypeFloat);
    EXPECT_EQ(cutoff->typeTagString(), "f");
    // The leaf carries no ACCESS, so this is the fallback value.
    EXPECT_EQ(cutoff->access(), 3);
    ASSERT_NE(cutoff->nodeValue(), nullptr);
    EXPECT_FLOAT_EQ(cutoff->nodeValue()->currentValForIndex(0)->floatValue(), 0.25f);
    EXPECT_EQ(node("/synth")->nodeType(), OSCNodeDirectory);
    EXPECT_EQ(node("/synth")->oscDescription(), "the synth");

    // A path reply for /synth no longer listing "on" but a new "res": "on" goes, "res" comes;
    // attributes the reply leaves out are cleared.
    QJsonObject synth{{"FULL_PATH", "/synth"}, {"ACCESS", 1},
                      {"CONTENTS", QJsonObject{{"cutoff", leaf("/synth/cutoff", "f", {0.5})}, {"res", leaf("/synth/res", "i", {3})}}}};
    ASSERT_TRUE(populateOSCNodeWithOSCQueryJSONObj(*as, synth));
    EXPECT_EQ(node("/synth/on"), nullptr);
    ASSERT_NE(node("/synth/res"), nullptr);
    EXPECT_EQ(node("/synth")->oscDescription(), QString());
    EXPECT_EQ(node("/synth")->access(), 1);
    // Reads through the pointer taken before the second reply: the update changed the existing
    // node instead of replacing it.
    EXPECT_FLOAT_EQ(cutoff->nodeValue()->currentValForIndex(0)->floatValue(), 0.5f);

    // A node without CONTENTS loses its children.
    ASSERT_TRUE(populateOSCNodeWithOSCQueryJSONObj(*as, QJsonObject{{"FULL_PATH", "/synth"}}));
    // The missing CONTENTS counts as an empty list of children, while the node named by FULL_PATH
    // itself remains.
    EXPECT_EQ(node("/synth/cutoff"), nullptr);
    EXPECT_NE(node("/synth"), nullptr);
}

TEST_F(MirrorUpdateTest, BadRepliesKeepWhatTheMirrorHad)
{
    ASSERT_TRUE(populateOSCNodeWithOSCQueryJSONObj(*as, tree()));
    // Capturing starts after the good tree is in place, so the messages found come from the bad
    // replies.
    PLLogCapture log;

    // Not JSON, not a dictionary, nested 10^5 deep: no object at all.
    for (const QByteArray& bytes : {QByteArray("<html>"), QByteArray("[1,2]"),
                                    QByteArray(100000, '[') + QByteArray(100000, ']')})
        EXPECT_FALSE(parseReply(bytes).has_value());
    EXPECT_TRUE(log.has("reply is no JSON dictionary"));

    // applied is the expected return value. It is true for the last two cases although their
    // children are kept, because the node was found and only part or none of the description was
    // taken.
    struct Case {
        const char* what;
        QJsonObject reply;
        bool applied;
        const char* logged;
    } cases[] = {
        {"no FULL_PATH", QJsonObject{{"CONTENTS", QJsonObject{}}}, false, "without a usable FULL_PATH"},
        {"FULL_PATH a number", QJsonObject{{"FULL_PATH", 3}}, false, "without a usable FULL_PATH"},
        {"CONTENTS an array", QJsonObject{{"FULL_PATH", "/synth"}, {"CONTENTS", QJsonArray{1}}}, true, "is no dictionary"},
        {"100000 VALS", QJsonObject{{"FULL_PATH", "/synth"}, {"CONTENTS", QJsonObject{}}, {"TYPE", "i"},
                                    {"RANGE", QJsonArray{QJsonObject{{"VALS", QJsonArray::fromVariantList(QVariantList(100000, 1))}}}}},
         true, "more than 1024"},
    };
    // The cases share one mirror, so none may disturb it for the next. The VALS case also sends an
    // empty CONTENTS, which alone would remove both children; their survival shows that the size
    // check comes before any change.
    for (const Case& c : cases) {
        EXPECT_EQ(populateOSCNodeWithOSCQueryJSONObj(*as, c.reply), c.applied) << c.what;
        EXPECT_TRUE(log.has(c.logged)) << c.what;
        EXPECT_NE(node("/synth/cutoff"), nullptr) << c.what;
        EXPECT_NE(node("/synth/on"), nullptr) << c.what;
    }
}

TEST_F(MirrorUpdateTest, ChildrenArePlacedByTheirKeysAndNestingIsCut)
{
    PLLogCapture log;
    // A child claiming to live elsewhere lands under its parent; wrong-typed fields read as none.
    QJsonObject root{{"FULL_PATH", "/"},
                     {"CONTENTS", QJsonObject{{"a", QJsonObject{{"FULL_PATH", "/etc/passwd"}, {"TYPE", 5}, {"DESCRIPTION", QJsonArray{}},
                                                                {"TAGS", "x"}, {"ACCESS", "rw"}}},
                                              {"bad/name", QJsonObject{{"FULL_PATH", "/bad/name"}}},
                                              {"noPath", QJsonObject{{"TYPE", "f"}}},
                                              {"notObject", 7}}}};
    ASSERT_TRUE(populateOSCNodeWithOSCQueryJSONObj(*as, root));
    // Logged for "a", whose claimed path does not match "/" plus its key.
    EXPECT_TRUE(log.has("placed by its key"));
    ASSERT_NE(node("/a"), nullptr);
    EXPECT_EQ(node("/etc"), nullptr);
    // The key "bad/name" is refused whole, so not even its first part becomes a node.
    EXPECT_EQ(node("/bad"), nullptr);
    EXPECT_EQ(node("/noPath"), nullptr);
    EXPECT_EQ(node("/notObject"), nullptr);
    EXPECT_EQ(node("/a")->typeTagString(), QString());
    // TYPE 5 is not a string and reads as no type, which makes the node a directory; the string
    // ACCESS likewise falls back to 3.
    EXPECT_EQ(node("/a")->nodeType(), OSCNodeDirectory);
    EXPECT_EQ(node("/a")->access(), 3);
    EXPECT_TRUE(node("/a")->tags().isEmpty());

    // 100 levels: the mirror stops at 64.
    QJsonObject deep{{"FULL_PATH", "/x"}};
    // Wraps the innermost node 100 times, giving 101 nested descriptions that all claim "/x".
    // Their places come from the keys alone, so they land at "/x", "/x/x" and so on.
    for (int i = 0; i < 100; ++i)
        deep = QJsonObject{{"FULL_PATH", "/x"}, {"CONTENTS", QJsonObject{{"x", deep}}}};
    QJsonObject top{{"FULL_PATH", "/"}, {"CONTENTS", QJsonObject{{"x", deep}}}};
    ASSERT_TRUE(populateOSCNodeWithOSCQueryJSONObj(*as, top));
    EXPECT_TRUE(log.has("nested deeper than 64"));
    QString path;
    for (int i = 0; i < kMaxDepth; ++i)
        path += "/x";
    // The root is depth 0, so the node at depth 63 still gets its child and the one at depth 64
    // keeps its CONTENTS unread: 64 names exist, a 65th does not.
    EXPECT_NE(node(path), nullptr);
    EXPECT_EQ(node(path + "/x"), nullptr);
}

} // namespace
