// The drag codec: payloads checked type by type, the receiver kinds targets accept, the OSC-send
// decision and the arrow placement.
#include "control/routing/DataSourceDrag.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLLogCapture.h"

#include <QCoreApplication>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace DataSourceDrag;

namespace {

// Serves as the snapshot under several kind names, since the tests that use it look at the key and
// at "src". The extra "enabled" entry is there so that line-for-line equality further down also
// covers entries the codec does not check.
const QVariantMap kFloat{{"src", "/DS/a"}, {"enabled", true}};

// Every row is decoded by itself. A bad entry costs just that entry: the row mixing a string
// snapshot with a good one still yields BoolNodeReceiver, while a payload left with no good entry
// is refused as a whole.
TEST(DataSourceDragPayload, OnlyWellFormedPlainEntriesSurvive)
{
    struct Case {
        const char* what;
        QByteArray data;
        QStringList keys;   // empty: refused
    };
    // Float is listed first, yet the rows expect Bool first: a QVariantMap keeps its keys sorted,
    // and keys() returns them in that order.
    const QVariantMap both{{"FloatNodeReceiver", kFloat}, {"BoolNodeReceiver", QVariantMap{{"src", "/DS/a"}}}};
    // Archives as an object of class NSColor instead of a plain property-list value, which the
    // codec does not admit, so the row built on it expects a refusal.
    const QVariant colour = QVariant::fromValue(PLKeyedObject{"NSColor", {}, {{"NSRGB", QByteArray("1 0 0")}}});
    const Case cases[] = {
        {"two kinds", encode(both), {"BoolNodeReceiver", "FloatNodeReceiver"}},
        {"an unknown kind name is kept", encode({{"IndexNodeReceiver", kFloat}}), {"IndexNodeReceiver"}},
        {"a snapshot without src", encode({{"FloatNodeReceiver", QVariantMap{{"enabled", true}}}}), {"FloatNodeReceiver"}},
        {"a snapshot that is a string", encode({{"FloatNodeReceiver", "/DS/a"}, {"BoolNodeReceiver", kFloat}}),
         {"BoolNodeReceiver"}},
        {"only a bad entry", encode({{"FloatNodeReceiver", QVariantList{1, 2}}}), {}},
        {"src is a number", encode({{"FloatNodeReceiver", QVariantMap{{"src", 3}}}}), {}},
        {"an empty kind name", encode({{"", kFloat}}), {}},
        {"the root is an array", PLKeyedArchive::archivedDataWithRootObject(QVariantList{kFloat}), {}},
        {"the root is a string", PLKeyedArchive::archivedDataWithRootObject(QString("x")), {}},
        {"an archived class", PLKeyedArchive::archivedDataWithRootObject(QVariantMap{{"ColorNodeReceiver", colour}}), {}},
        {"a plain property list, no archive", PLPropertyList::write(both, PLPropertyListFormat::Binary), {}},
        {"garbage", QByteArray("not an archive"), {}},
        {"nothing", QByteArray(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = decodeDataSourcePayload(c.data);
        if (c.keys.isEmpty()) {
            EXPECT_FALSE(got);
            continue;
        }
        // ASSERT and not EXPECT, because the next line dereferences got, which is undefined for an
        // empty optional.
        ASSERT_TRUE(got);
        EXPECT_EQ(got->keys(), c.keys);
    }
    // The rows compare key names alone; this checks that the snapshot behind a key arrives whole,
    // its "enabled" entry included.
    EXPECT_EQ(decodeDataSourcePayload(encode(both))->value("FloatNodeReceiver").toMap(), kFloat);
    EXPECT_TRUE(encode({}).isEmpty());

    // From a drag's data: the type must be there.
    QMimeData mime;
    EXPECT_FALSE(dataSourcePayloadOf(&mime));
    EXPECT_FALSE(dataSourcePayloadOf(nullptr));
    mime.setData(kPasteboardType, encode(both));
    EXPECT_TRUE(dataSourcePayloadOf(&mime));
    // The two kinds of drag travel under different pasteboard types, so a data-source payload must
    // not be answered as an OSC-send one.
    EXPECT_FALSE(oscSendPayloadOf(&mime));
}

// Each row makes the full trip through encode() and decodeOSCSendPayload(), so the types are
// judged as they come out of the archive, not as they were put in.
TEST(DataSourceDragPayload, OSCSendPayloadsNeedAServerAndAValueReference)
{
    const QVariantMap snap{{"a", "/synth/cut"}, {"i", 0}, {"c", 1}};
    struct Case {
        const char* what;
        QVariantMap payload;
        bool ok;
    };
    // Builds a payload that differs from the complete one in a single snap entry. An invalid
    // QVariant, written {} in the rows, removes the key instead of setting it, so with("c", {}) is
    // a payload without a count.
    auto with = [&](const char* key, const QVariant& v) {
        QVariantMap s = snap;
        if (v.isValid())
            s.insert(key, v);
        else
            s.remove(key);
        return QVariantMap{{"serverName", "synth"}, {"snap", s}};
    };
    // The index rows pin down the type and not just the converted value: 0.5 truncated or false
    // converted would both give 0, which is a valid index, and both must be refused.
    const Case cases[] = {
        {"complete", {{"serverName", "synth"}, {"snap", snap}}, true},
        {"no count", with("c", {}), true},
        {"second value", with("i", 1), true},   // decoded; the decision refuses it
        {"no server", {{"snap", snap}}, false},
        {"empty server", {{"serverName", ""}, {"snap", snap}}, false},
        {"server is a number", {{"serverName", 4}, {"snap", snap}}, false},
        {"snap is a string", {{"serverName", "synth"}, {"snap", "/synth/cut"}}, false},
        {"no address", with("a", {}), false},
        {"address is a number", with("a", 5), false},
        {"negative index", with("i", -1), false},
        {"fractional index", with("i", 0.5), false},
        {"boolean index", with("i", false), false},
        {"zero count", with("c", 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = decodeOSCSendPayload(encode(c.payload));
        EXPECT_EQ(bool(got), c.ok);
        if (got) {
            // The payload comes back as it was archived. In the row without a count no "c" may
            // appear; the default of 1 belongs to OSCSendValue.
            EXPECT_EQ(*got, c.payload);
        }
    }
    // Works on the dictionary directly, with no archive between. Index 1 is read without complaint
    // here, because refusing it is the task of oscSendDecision().
    const auto v = oscSendValue(with("i", 1));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->serverName, "synth");
    EXPECT_EQ(v->address, "/synth/cut");
    EXPECT_EQ(v->index, 1);
    EXPECT_EQ(v->count, 1);
}

// Two rules are tested in turn: first the class relation between a target and the class its
// payload key stands for, then the whole fit, which also needs the key among the consumed kinds.
TEST(DataSourceDragKinds, TargetsTakeOnlyEntriesOfTheirReceiverKind)
{
    struct Case {
        const char* receiverClass;
        const char* kind;
        bool kindOf;
    };
    // The relation runs one way. MBTriggerReceiver derives from BoolNodeReceiver and takes its
    // entries, but not the reverse. A key outside the five kinds stands for the base class, so
    // even FloatNodeReceiver matches the key SliderFloatNodeReceiver. The empty class name matches
    // nothing here.
    const Case cases[] = {
        {"FloatNodeReceiver", "FloatNodeReceiver", true},
        {"SliderFloatNodeReceiver", "FloatNodeReceiver", true},
        {"FloatNodeReceiver", "SliderFloatNodeReceiver", true},   // no payload kind: the base class
        {"BoolNodeReceiver", "FloatNodeReceiver", false},
        {"MBTriggerReceiver", "BoolNodeReceiver", true},
        {"BoolNodeReceiver", "MBTriggerReceiver", false},
        {"ColorNodeReceiver", "ColorNodeReceiver", true},
        {"StringNodeReceiver", "ColorNodeReceiver", false},
        {"ColorNodeReceiver", "IndexNodeReceiver", true},   // any other name: the base class
        {"SomeFutureReceiver", "PLNodeReceiver", true},
        {"", "FloatNodeReceiver", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(receiverClassIsKindOf(c.receiverClass, receiverClassForKind(c.kind)), c.kindOf)
            << c.receiverClass << " / " << c.kind;

    const QVariantMap floatAndBool{{"FloatNodeReceiver", kFloat}, {"BoolNodeReceiver", kFloat}};
    const QVariantMap colourOnly{{"ColorNodeReceiver", kFloat}};
    // This key stands for the base class, from which FloatNodeReceiver derives, so the class rule
    // alone would let it through and the consumed kinds have to refuse it.
    const QVariantMap indexOnly{{"IndexNodeReceiver", kFloat}};
    EXPECT_TRUE(payloadFitsReceiver(floatAndBool, "BoolNodeReceiver", {"BoolNodeReceiver"}));
    // The target's class is not itself a key of the payload; the drop fits because the slider
    // class derives from FloatNodeReceiver, whose entry it consumes.
    EXPECT_TRUE(payloadFitsReceiver(floatAndBool, "SliderFloatNodeReceiver", {"FloatNodeReceiver"}));
    EXPECT_FALSE(payloadFitsReceiver(colourOnly, "BoolNodeReceiver", {"BoolNodeReceiver"}));
    EXPECT_FALSE(payloadFitsReceiver(colourOnly, "SliderFloatNodeReceiver", {"FloatNodeReceiver"}));
    // An entry the target would not build from is no reason to take the drop.
    EXPECT_FALSE(payloadFitsReceiver(indexOnly, "FloatNodeReceiver", {"FloatNodeReceiver"}));
    // The float entry is named among the consumed kinds, but ColorNodeReceiver does not derive
    // from FloatNodeReceiver. Both conditions have to hold for the same entry.
    EXPECT_FALSE(payloadFitsReceiver(floatAndBool, "ColorNodeReceiver", {"FloatNodeReceiver"}));
}

// A mask accepts a code when it contains the code's bit. Code 3 needs bit 8: 14 is 8 + 4 + 2 and
// has it, 39 is 32 + 4 + 2 + 1 and has not.
TEST(DataSourceDragOSCSend, ValueTypesNeedTheirSenderBit)
{
    PLLogCapture log;
    // Masks of the item kinds: base 4, button 39, slider 7, pop-up 14, colour 16, text 8.
    struct Case {
        int code;
        int bit;
        QList<int> acceptedBy;
    };
    const QList<int> masks = {4, 39, 7, 14, 16, 8};
    const Case cases[] = {
        {1, 2, {39, 7, 14}}, {5, 2, {39, 7, 14}}, {2, 4, {4, 39, 7, 14}}, {6, 4, {4, 39, 7, 14}},
        {3, 8, {14, 8}},     {8, 16, {16}},       {11, 32, {39}},         {12, 32, {39}},
        {4, 0, {}},          {7, 0, {}},          {9, 0, {}},             {10, 0, {}},
        {0, 0, {}},          {13, 0, {}},         {-1, 0, {}},
    };
    const OSCSendValue first{"synth", {}, "/synth/cut", 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(senderTypeBitForValueType(c.code), c.bit);
        for (int mask : masks) {
            // The remote side is given exactly one value and the dragged index is 0, so the sender
            // mask alone decides the outcome.
            const auto d = oscSendDecision(first, {1, c.code}, mask, "test");
            EXPECT_EQ(d == OSCSendRefusal::None, c.acceptedBy.contains(mask)) << "mask " << mask;
        }
    }
    // Counted after the whole table, which holds many refusals by type: those are silent, unlike
    // the two below.
    EXPECT_EQ(log.count("err:"), 0);

    // Mask 39 accepts type 2, so in these last checks the refusal can come from nothing but the
    // index or the value count.
    const OSCSendValue second{"synth", {}, "/synth/cut", 1, 1};
    EXPECT_EQ(oscSendDecision(second, {1, 2}, 39, "test"), OSCSendRefusal::NotFirstValue);
    EXPECT_EQ(log.count("dragged node value isn't the first item, test"), 1);
    EXPECT_EQ(oscSendDecision(first, {2, 2}, 39, "test"), OSCSendRefusal::NeedsList);
    EXPECT_EQ(log.count("dragged node value requires a list, test"), 1);
    EXPECT_EQ(oscSendDecision(first, {0, 2}, 39, "test"), OSCSendRefusal::NoRemoteValue);
}

// Origin adds 1 for left and 2 for below, so down and left is 3. With no movement neither applies
// and the origin is 0.
TEST(DataSourceDragArrow, TheTailSitsAtTheCornerNearestTheStart)
{
    struct Case {
        const char* what;
        QPointF point;
        int origin;
        QRect frame;
    };
    const QPointF start(100, 100);
    // For (150, 50) the unit squares span x 100 to 151 and y 50 to 101; grown by 12 that is 88 to
    // 163 and 38 to 113. QRect's second point is inclusive, hence 162 and 112. In the fractional
    // row, x ends at 113.5 and y starts at 87.25, which round outward to 114 and 87.
    const Case cases[] = {
        {"up and right", {150, 50}, 0, QRect(QPoint(88, 38), QPoint(162, 112))},
        {"up and left", {50, 50}, 1, QRect(QPoint(38, 38), QPoint(112, 112))},
        {"down and right", {150, 150}, 2, QRect(QPoint(88, 88), QPoint(162, 162))},
        {"down and left", {50, 150}, 3, QRect(QPoint(38, 88), QPoint(112, 162))},
        {"in place", {100, 100}, 0, QRect(88, 88, 25, 25)},
        {"fractional", {100.5, 99.25}, 0, QRect(QPoint(88, 87), QPoint(113, 112))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ArrowPlacement a = arrowPlacement(start, c.point);
        EXPECT_EQ(a.origin, c.origin);
        EXPECT_EQ(a.frame, c.frame);
    }
}

} // namespace
