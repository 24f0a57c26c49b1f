/*
 * Calls the request-target parser and encoder, the JSON object reader, the reply value and the
 * retry schedule directly, with literals and a hand-moved clock in place of a network and real
 * waiting. Targets go through a table, then the limits, then encoding and back. The tests share no
 * state.
 */
#include "platform/oscquery/DIZAZQuery.h"
#include "platform/oscquery/DIZAZQueryJSON.h"
#include "platform/oscquery/DIZAZQueryReply.h"
#include "platform/oscquery/DIZAZQueryRetrySchedule.h"

#include <gtest/gtest.h>

using Kind = DIZAZQueryRequestTarget::Kind;

TEST(DIZAZQueryRequestTarget, ReadsPathsQueriesAndRefusesDotSegments)
{
    struct Case {
        const char* target;
        Kind kind;
        const char* path;        // the query's path, or the static file
        const char* params;      // keys joined by ",", "-" for none
    };
    // Keys are listed sorted, whatever their order in the target, because they are read back from
    // a QVariantMap: "TYPE&CONTENTS" gives "CONTENTS,TYPE". A bare "?" counts as no parameters at
    // all, and the empty item in "VALUE=1&&TYPE" adds no key.
    const Case cases[] = {
        {"/", Kind::Query, "/", "-"},
        {"/a/b", Kind::Query, "/a/b", "-"},
        {"/a/b/", Kind::Query, "/a/b", "-"},
        {"//a//b", Kind::Query, "/a/b", "-"},
        {"/a?", Kind::Query, "/a", "-"},
        {"/a?VALUE", Kind::Query, "/a", "VALUE"},
        {"/a?TYPE&CONTENTS", Kind::Query, "/a", "CONTENTS,TYPE"},
        {"/a?VALUE=1&&TYPE", Kind::Query, "/a", "TYPE,VALUE"},
        {"/my%20node?VALUE", Kind::Query, "/my node", "VALUE"},
        {"/a#frag", Kind::Query, "/a", "-"},
        {"/?HOST_INFO", Kind::HostInfo, "/", "-"},
        {"/oscqueryhtml", Kind::StaticFile, "index.html", "-"},
        {"/oscqueryhtml/js/app.js", Kind::StaticFile, "js/app.js", "-"},
        // A literal "%2e%2e" after one decoding is a name, not a dot segment.
        {"/a/%252e%252e", Kind::Query, "/a/%2e%2e", "-"},
        {"/..", Kind::Refused, "", "-"},
        {"/../", Kind::Refused, "", "-"},
        {"/a/../b", Kind::Refused, "", "-"},
        {"/a/./b", Kind::Refused, "", "-"},
        {"/%2e%2e/etc/passwd", Kind::Refused, "", "-"},
        {"/%2E%2E/", Kind::Refused, "", "-"},
        {"/.%2e/", Kind::Refused, "", "-"},
        {"/oscqueryhtml/../../etc/passwd", Kind::Refused, "", "-"},
        {"/oscqueryhtml/%2e%2e/secret", Kind::Refused, "", "-"},
        {"/oscqueryhtml/..%5c..%5csecret", Kind::Refused, "", "-"},
        {"/a%00b", Kind::Refused, "", "-"},
        {"/a%0ab", Kind::Refused, "", "-"},
        {"/a%ff", Kind::Refused, "", "-"},
        {"a/b", Kind::Refused, "", "-"},
        {"", Kind::Refused, "", "-"},
        {"/a?%00", Kind::Refused, "", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const DIZAZQueryRequestTarget t = DIZAZQueryParseRequestTarget(QByteArrayView(c.target));
        EXPECT_EQ(t.kind, c.kind) << t.error.toStdString();
        if (c.kind == Kind::Query) {
            EXPECT_EQ(t.query.path, QString::fromUtf8(c.path));
        }
        if (c.kind == Kind::StaticFile) {
            EXPECT_EQ(t.staticFile, QString::fromUtf8(c.path));
        }
        if (c.kind == Kind::Query) {
            if (QByteArray(c.params) == "-") {
                EXPECT_FALSE(t.query.params.has_value());
            } else {
                EXPECT_EQ(t.query.params.value_or(QVariantMap()).keys().join(u','), QString::fromUtf8(c.params));
            }
        }
    }
}

TEST(DIZAZQueryRequestTarget, BoundsTargetLengthAndAttributeCount)
{
    // The slash makes the target one byte longer than the limit. The status is checked as well as
    // the kind, since 414 is HTTP's answer for a target that is too long.
    const QByteArray huge = "/" + QByteArray(kDIZAZQueryMaxTargetBytes, 'a');
    const auto t = DIZAZQueryParseRequestTarget(huge);
    EXPECT_EQ(t.kind, Kind::Refused);
    EXPECT_EQ(t.refusedStatus, 414);

    QByteArray many = "/a?";
    // The loop includes the limit itself, which makes one key too many. The numbers keep the keys
    // distinct, so they cannot fold into one map entry.
    for (int i = 0; i <= kDIZAZQueryMaxParams; ++i)
        many += "K" + QByteArray::number(i) + "&";
    EXPECT_EQ(DIZAZQueryParseRequestTarget(many).kind, Kind::Refused);
}

TEST(DIZAZQueryRequestTarget, EncodingReadsBack)
{
    // The later paths hold text that would change meaning if written raw: "?" would start the
    // query, "#" a fragment, and "%2e" would decode to a dot segment unless its percent sign is
    // escaped. A query may bring its own question mark.
    for (const auto& [path, query] : {std::pair{"/", ""}, {"/a b/c?d", "VALUE&TYPE"}, {"/x/%2e", "?CONTENTS"}, {"/ü/#", ""}}) {
        SCOPED_TRACE(path);
        const auto t = DIZAZQueryParseRequestTarget(DIZAZQueryEncodeRequestTarget(QString::fromUtf8(path), QString::fromUtf8(query)));
        ASSERT_EQ(t.kind, Kind::Query) << t.error.toStdString();
        EXPECT_EQ(t.query.path, QString::fromUtf8(path));
        EXPECT_EQ(t.query.params.has_value(), *query != 0);
    }
}

TEST(DIZAZQueryJSON, RefusesNonObjectsAndDeepNesting)
{
    EXPECT_TRUE(DIZAZQueryParseJSONObject(R"({"FULL_PATH":"/","CONTENTS":{"a":{"b":[1,2,"]]]"]}}})"));
    QString error;
    EXPECT_FALSE(DIZAZQueryParseJSONObject("<html>404</html>", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(DIZAZQueryParseJSONObject("[1,2]"));
    EXPECT_FALSE(DIZAZQueryParseJSONObject(""));

    // The outer object is one level and the arrays are the rest: nested(3) is {"a":[[]]}. So the
    // first two calls below sit exactly at the limit and one past it.
    auto nested = [](int depth) { return QByteArray(depth - 1, '[').prepend("{\"a\":") + QByteArray(depth - 1, ']') + "}"; };
    EXPECT_TRUE(DIZAZQueryParseJSONObject(nested(kDIZAZQueryMaxJSONDepth)));
    EXPECT_FALSE(DIZAZQueryParseJSONObject(nested(kDIZAZQueryMaxJSONDepth + 1), &error));
    EXPECT_FALSE(DIZAZQueryParseJSONObject(nested(100000)));
    // Brackets inside strings, escaped quotes included, do not count.
    EXPECT_EQ(DIZAZQueryJSONNestingDepth(R"({"a":"[[[\"[[["})"), 1);
}

TEST(DIZAZQueryReply, KeepsWrittenBytesAndErrorCodes)
{
    // A QJsonObject would sort DESCRIPTION before FULL_PATH, so equal bytes show that the text was
    // not parsed and written again.
    const QByteArray ordered = R"({"FULL_PATH":"/","DESCRIPTION":"root node"})";
    const auto bytes = DIZAZQueryReply::fromJSONBytes(ordered);
    EXPECT_FALSE(bytes.isError());
    EXPECT_EQ(bytes.jsonBytes(), ordered);
    EXPECT_EQ(bytes.statusCode(), 200);
    const DIZAZQueryReply missing(404);
    EXPECT_TRUE(missing.isError());
    EXPECT_EQ(missing.statusCode(), 404);
    EXPECT_EQ(DIZAZQueryReply(QJsonObject{{"VALUE", 1}}).jsonBytes(), QByteArray(R"({"VALUE":1})"));
}

TEST(DIZAZQueryRetrySchedule, BacksOffToThirtySecondsAndStartsOverOnSuccess)
{
    // The schedule reads this variable through the lambda, so adding to it moves time on without
    // waiting.
    double now = 1000;
    DIZAZQueryRetrySchedule r([&] { return now; });
    EXPECT_TRUE(r.isDue());
    // Delays double up to 16 and then stay at 30, where doubling would give 32. Each counts from
    // the clock at the failure: one at 1000 sets 1001, the next at 1001 sets 1003, the next at
    // 1003 sets 1007.
    const double expected[] = {1, 2, 4, 8, 16, 30, 30, 30};
    for (double delay : expected) {
        r.failed();
        EXPECT_EQ(r.nextAttemptTime(), now + delay);
        now += delay - 0.01;
        EXPECT_FALSE(r.isDue());
        now += 0.01;
        EXPECT_TRUE(r.isDue());
    }
    r.succeeded();
    r.failed();
    EXPECT_EQ(r.nextAttemptTime(), now + 1);
}
