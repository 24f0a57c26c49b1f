#include "platform/isf/ISFMSLDoc.h"

#include <gtest/gtest.h>

namespace {

QByteArray shader(const char* header, const char* body = "void main() { gl_FragColor = vec4(1.0); }\n")
{
    return QByteArray("/*") + header + "*/\n" + body;
}

std::shared_ptr<const ISFMSLDoc> parse(const QByteArray& src, PLError* e = nullptr)
{
    return ISFMSLDoc::createFromSource(src, QStringLiteral("/tmp/shaders/Test.fs"), e);
}

}

TEST(ISFMSLDoc, ReadsEveryInputType)
{
    struct Row {
        const char* input;
        ISFValType type;
        double v0, v1;   // default value's first components
        double min0, max0;
    };
    const Row rows[] = {
        {R"J({"NAME":"fire","TYPE":"event"})J", ISFValType::Event, 0, 0, 0, 0},
        {R"J({"NAME":"on","TYPE":"bool","DEFAULT":true})J", ISFValType::Bool, 1, 0, 0, 0},
        {R"J({"NAME":"mode","TYPE":"long","VALUES":[2,4,8],"LABELS":["a","b","c"],"DEFAULT":4})J", ISFValType::Long, 4, 0, 0, 0},
        {R"J({"NAME":"amt","TYPE":"float","MIN":-2,"MAX":2,"DEFAULT":1.5})J", ISFValType::Float, 1.5, 0, -2, 2},
        {R"J({"NAME":"amt","TYPE":"float","MIN":0,"MAX":1,"DEFAULT":7})J", ISFValType::Float, 1, 0, 0, 1},
        {R"J({"NAME":"pos","TYPE":"point2D","DEFAULT":[3,4],"MIN":[0,0],"MAX":[10,10]})J", ISFValType::Point2D, 3, 4, 0, 10},
        {R"J({"NAME":"tint","TYPE":"color","DEFAULT":[0.25,0.5,0.75,1.0]})J", ISFValType::Color, 0.25, 0.5, 0, 1},
        {R"J({"NAME":"inputImage","TYPE":"image"})J", ISFValType::Image, 0, 0, 0, 0},
        {R"J({"NAME":"wave","TYPE":"audio","MAX":256})J", ISFValType::Audio, 0, 0, 0, 0},
        {R"J({"NAME":"fft","TYPE":"audioFFT"})J", ISFValType::AudioFFT, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.input);
        PLError e;
        auto doc = parse(shader(QByteArray(R"J({"DESCRIPTION":"d","CATEGORIES":["X"],"INPUTS":[)J") + r.input + "]}"), &e);
        ASSERT_TRUE(doc) << e.localizedDescription().toStdString();
        ASSERT_EQ(doc->inputs().size(), 1);
        const ISFAttr& a = doc->inputs().first();
        EXPECT_EQ(a.type, r.type);
        switch (r.type) {
        case ISFValType::Point2D:
            EXPECT_EQ(a.defaultVal.point2DVal(), QPointF(r.v0, r.v1));
            EXPECT_EQ(a.minVal.point2DVal().x(), r.min0);
            EXPECT_EQ(a.maxVal.point2DVal().x(), r.max0);
            break;
        case ISFValType::Color:
            ASSERT_TRUE(a.defaultVal.colorValuePointer());
            EXPECT_EQ(a.defaultVal.colorValuePointer()[0], r.v0);
            EXPECT_EQ(a.defaultVal.colorValuePointer()[1], r.v1);
            break;
        case ISFValType::Float:
            EXPECT_EQ(a.minVal.doubleValue(), r.min0);
            EXPECT_EQ(a.maxVal.doubleValue(), r.max0);
            [[fallthrough]];
        default:
            EXPECT_EQ(a.defaultVal.doubleValue(), r.v0);
        }
        EXPECT_EQ(a.currentVal.doubleValue(), a.defaultVal.doubleValue());
        EXPECT_EQ(doc->isfDescription(), QStringLiteral("d"));
        EXPECT_EQ(doc->categories(), QStringList{QStringLiteral("X")});
    }
    auto doc = parse(shader(R"J({"INPUTS":[{"NAME":"mode","TYPE":"long","VALUES":[2,4,8],"LABELS":["a","b","c"]},
                                          {"NAME":"wave","TYPE":"audio","MAX":256}]})J"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->inputs()[0].labelArray, (QStringList{"a", "b", "c"}));
    ASSERT_EQ(doc->inputs()[0].valArray.size(), 3);
    EXPECT_EQ(doc->inputs()[0].valArray[2].longValue(), 8);
    EXPECT_EQ(doc->inputs()[0].defaultVal.longValue(), 2);
    EXPECT_EQ(doc->inputs()[1].audioMax, 256);
}

TEST(ISFMSLDoc, ReadsPassesImportsAndBody)
{
    auto doc = parse(shader(R"J({
        "INPUTS":[{"NAME":"inputImage","TYPE":"image"},{"NAME":"div","TYPE":"float","DEFAULT":4,"MIN":1,"MAX":8}],
        "PASSES":[{"TARGET":"half","WIDTH":"$WIDTH/$div","HEIGHT":"floor($HEIGHT/2)","FLOAT":true},
                  {"TARGET":"acc","PERSISTENT":true},{}],
        "IMPORTED":{"logo":{"PATH":"../img/logo.png"}}
    })J"));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->isFilter());
    ASSERT_EQ(doc->passes().size(), 3);
    EXPECT_EQ(doc->passes()[0].target, QStringLiteral("half"));
    EXPECT_TRUE(doc->passes()[0].floatBuffer);
    EXPECT_FALSE(doc->passes()[0].persistent);
    EXPECT_EQ(ISFMSLDoc::evaluateSizeExpression(doc->passes()[0].widthExpr, 640, 480, doc->inputs()), 160);
    EXPECT_EQ(ISFMSLDoc::evaluateSizeExpression(doc->passes()[0].heightExpr, 640, 481, doc->inputs()), 240);
    EXPECT_TRUE(doc->passes()[1].persistent);
    EXPECT_TRUE(doc->passes()[2].target.isEmpty());
    ASSERT_EQ(doc->imported().size(), 1);
    EXPECT_EQ(doc->imported()[0].path, QStringLiteral("/tmp/img/logo.png"));
    EXPECT_TRUE(doc->fragmentBody().contains("void main()"));
    EXPECT_EQ(doc->bodyFirstLine(), 6);   // the line the header ends on

    // The older form: persistent buffers listed apart from the passes; no passes means one.
    auto old = parse(shader(R"J({"PERSISTENT_BUFFERS":["acc"],"PASSES":[{"TARGET":"acc"},{}]})J"));
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->passes()[0].persistent);
    auto plain = parse(shader("{}"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->passes().size(), 1);
    EXPECT_FALSE(plain->isFilter());
}

TEST(ISFMSLDoc, RefusesBadHeadersWithAClearMessage)
{
    struct Row {
        QByteArray source;
        int code;
        const char* message;
    };
    const Row rows[] = {
        {"void main() {}", ISFMSLDoc::NoHeader, "no JSON header"},
        {"/* {\"INPUTS\": [ */ void main() {}", ISFMSLDoc::BadJSON, "malformed JSON header"},
        {shader("[1, 2]"), ISFMSLDoc::BadJSON, "malformed JSON header"},
        {shader(R"J({"INPUTS":[{"NAME":"x","TYPE":"matrix"}]})J"), ISFMSLDoc::UnknownInputType,
         "unknown input type \"matrix\" of input \"x\""},
        {shader(R"J({"INPUTS":[{"NAME":"x"}]})J"), ISFMSLDoc::UnknownInputType, "unknown input type"},
        {shader(R"J({"INPUTS":[{"NAME":"a b; }","TYPE":"float"}]})J"), ISFMSLDoc::BadInput, "no usable NAME"},
        {shader(R"J({"INPUTS":[{"NAME":"TIME","TYPE":"float"}]})J"), ISFMSLDoc::BadInput, "no usable NAME"},
        {shader(R"J({"INPUTS":[{"NAME":"a","TYPE":"float"},{"NAME":"a","TYPE":"bool"}]})J"), ISFMSLDoc::BadInput,
         "used twice"},
        {shader(R"J({"PASSES":[{"TARGET":""}]})J"), ISFMSLDoc::MissingTarget, "pass 0 names a missing target"},
        {shader(R"J({"PASSES":[{},{"TARGET":7}]})J"), ISFMSLDoc::MissingTarget, "pass 1 names a missing target"},
        {shader(R"J({"PERSISTENT_BUFFERS":["acc"],"PASSES":[{"TARGET":"other"}]})J"), ISFMSLDoc::MissingTarget,
         "persistent buffer \"acc\" names a missing target"},
        {shader(R"J({"PASSES":[{"TARGET":"b","WIDTH":"$WIDTH/0"}]})J"), ISFMSLDoc::BadSizeExpression,
         "WIDTH of pass 0 divides by zero"},
        {shader(R"J({"INPUTS":[{"NAME":"d","TYPE":"float","DEFAULT":0}],"PASSES":[{"TARGET":"b","HEIGHT":"$HEIGHT/$d"}]})J"),
         ISFMSLDoc::BadSizeExpression, "HEIGHT of pass 0 divides by zero"},
        {shader(R"J({"PASSES":[{"TARGET":"b","WIDTH":"$WIDTH * $nothing"}]})J"), ISFMSLDoc::BadSizeExpression,
         "not a usable expression"},
        {shader(R"J({"PASSES":[{"TARGET":"b","WIDTH":"$WIDTH +* 2"}]})J"), ISFMSLDoc::BadSizeExpression,
         "not a usable expression"},
        {shader(R"J({"IMPORTED":{"pic":{}}})J"), ISFMSLDoc::BadImported, "imported image \"pic\""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.source.toStdString());
        PLError e;
        EXPECT_FALSE(parse(r.source, &e));
        EXPECT_EQ(e.domain, QString::fromLatin1(ISFMSLDoc::errorDomain));
        EXPECT_EQ(e.code, r.code);
        EXPECT_TRUE(e.localizedDescription().contains(QString::fromUtf8(r.message)))
            << e.localizedDescription().toStdString();
    }
}
