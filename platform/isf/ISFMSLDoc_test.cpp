/*
 * Feeds small ISF documents, written as raw JSON strings, to the document reader and checks the
 * inputs, passes, warnings, errors and sizes that come back. Most tests are tables: shader() wraps
 * a row's header, parse() reads it in memory, and the result is compared with the row's expected
 * fields, with the row traced so that a failure names it. Two tests also drive ISFPassSizer beside
 * passSizes and require equal sizes from both. Only the header-only test writes real files, in a
 * temporary folder.
 */
#include "platform/isf/ISFMSLDoc.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The header follows the comment's opening mark directly, and the body begins on the line after
// the closing mark. A header of {} therefore gives one line holding just the comment, then main().
QByteArray shader(const char* header, const char* body = "void main() { gl_FragColor = vec4(1.0); }\n")
{
    return QByteArray("/*") + header + "*/\n" + body;
}

// count passes with targets p0, p1, ... of that size (empty: the render's), comma-separated.
QByteArray manyPasses(int count, const char* width, const char* height)
{
    // Only the list's elements are built, without brackets, so the caller places them in a PASSES
    // list of its own. A count of 2 with an empty width and height gives
    // {"TARGET":"p0"},{"TARGET":"p1"}.
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        out += (i ? "," : "") + QByteArray("{\"TARGET\":\"p") + QByteArray::number(i) + "\"";
        // An empty string leaves the key out altogether, rather than writing an empty expression.
        if (*width)
            out += QByteArray(",\"WIDTH\":\"") + width + "\"";
        if (*height)
            out += QByteArray(",\"HEIGHT\":\"") + height + "\"";
        out += "}";
    }
    return out;
}

std::shared_ptr<const ISFMSLDoc> parse(const QByteArray& src, PLError* e = nullptr)
{
    // The file need not exist. The path gives the folder, /tmp/shaders, against which imported
    // images are resolved, so ../img/logo.png is expected as /tmp/img/logo.png.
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
    // The three amt rows pin down the default of a float: 1.5 lies within -2 to 2 and is kept, 7
    // is above the MAX of 1 and becomes 1, and a missing DEFAULT with a MIN of 2 gives 2 rather
    // than 0.
    const Row rows[] = {
        {R"J({"NAME":"fire","TYPE":"event"})J", ISFValType::Event, 0, 0, 0, 0},
        {R"J({"NAME":"on","TYPE":"bool","DEFAULT":true})J", ISFValType::Bool, 1, 0, 0, 0},
        {R"J({"NAME":"mode","TYPE":"long","VALUES":[2,4,8],"LABELS":["a","b","c"],"DEFAULT":4})J", ISFValType::Long, 4, 0, 0, 0},
        {R"J({"NAME":"amt","TYPE":"float","MIN":-2,"MAX":2,"DEFAULT":1.5})J", ISFValType::Float, 1.5, 0, -2, 2},
        {R"J({"NAME":"amt","TYPE":"float","MIN":0,"MAX":1,"DEFAULT":7})J", ISFValType::Float, 1, 0, 0, 1},
        {R"J({"NAME":"amt","TYPE":"float","MIN":2,"MAX":5})J", ISFValType::Float, 2, 0, 2, 5},
        {R"J({"NAME":"pos","TYPE":"point2D","DEFAULT":[3,4],"MIN":[0,0],"MAX":[10,10]})J", ISFValType::Point2D, 3, 4, 0, 10},
        {R"J({"NAME":"tint","TYPE":"color","DEFAULT":[0.25,0.5,0.75,1.0]})J", ISFValType::Color, 0.25, 0.5, 0, 1},
        {R"J({"NAME":"inputImage","TYPE":"image"})J", ISFValType::Image, 0, 0, 0, 0},
        {R"J({"NAME":"wave","TYPE":"audio","MAX":256})J", ISFValType::Audio, 0, 0, 0, 0},
        {R"J({"NAME":"fft","TYPE":"audioFFT"})J", ISFValType::AudioFFT, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.input);
        PLError e;
        // The row's input is set between a fixed start and end, so the description and categories
        // are checked beside every input type.
        auto doc = parse(shader(QByteArray(R"J({"DESCRIPTION":"d","CATEGORIES":["X"],"INPUTS":[)J") + r.input + "]}"), &e);
        ASSERT_TRUE(doc) << e.localizedDescription().toStdString();
        EXPECT_TRUE(doc->warnings().isEmpty());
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
            // Asserted rather than expected, because the next two lines index through the pointer.
            ASSERT_TRUE(a.defaultVal.colorValuePointer());
            EXPECT_EQ(a.defaultVal.colorValuePointer()[0], r.v0);
            EXPECT_EQ(a.defaultVal.colorValuePointer()[1], r.v1);
            break;
        case ISFValType::Float:
            EXPECT_EQ(a.minVal.doubleValue(), r.min0);
            EXPECT_EQ(a.maxVal.doubleValue(), r.max0);
            // A float has its range compared and then shares the default's comparison with the
            // remaining kinds. Image and audio rows land there too, with 0 expected.
            [[fallthrough]];
        default:
            EXPECT_EQ(a.defaultVal.doubleValue(), r.v0);
        }
        // An input starts at its default, which is what a scene loading the document puts in its
        // cells before anyone sets a value.
        EXPECT_EQ(a.currentVal.doubleValue(), a.defaultVal.doubleValue());
        EXPECT_EQ(doc->isfDescription(), QStringLiteral("d"));
        EXPECT_EQ(doc->categories(), QStringList{QStringLiteral("X")});
    }
    // With no DEFAULT, a long starts at the first of its VALUES, so 2 is expected below and not 0.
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
    // With div at its default of 4, 640/4 is 160. The evaluator takes the stored expression as it
    // is, its $ signs already removed.
    EXPECT_EQ(ISFMSLDoc::evaluateSizeExpression(doc->passes()[0].widthExpr, 640, 480, doc->inputs()), 160);
    // The odd height shows that floor is applied: 481/2 is 240.5 and gives 240, where rounding
    // would give 241.
    EXPECT_EQ(ISFMSLDoc::evaluateSizeExpression(doc->passes()[0].heightExpr, 640, 481, doc->inputs()), 240);
    EXPECT_TRUE(doc->passes()[1].persistent);
    // A pass without a TARGET key is accepted and draws into the output, unlike an empty TARGET
    // string, which the refusal table below expects to fail.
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
    // The code must match exactly, but the message needs only to be contained in the error's text,
    // so the wording around it is free to change.
    struct Row {
        QByteArray source;
        int code;
        const char* message;
    };
    // The budget rows work out as follows. 64 passes of twice the width and twice the height need
    // 64 * 4 = 256 times the render's pixels. 17 passes at the render size need 17 times, just one
    // more than the 16 allowed. The side limit is just as close: a HEIGHT of 16385 is one above
    // the largest. The row with $d shows that inputs take part in the check with their defaults,
    // since the zero divisor comes from there.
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
        {shader(R"J({"PASSES":[{"TARGET":"b","WIDTH":"$WIDTH*100000"}]})J"), ISFMSLDoc::BadSizeExpression,
         "WIDTH of pass 0 is larger than the largest texture (16384): \"WIDTH*100000\""},
        {shader(R"J({"PASSES":[{"TARGET":"b","HEIGHT":16385}]})J"), ISFMSLDoc::BadSizeExpression,
         "HEIGHT of pass 0 is larger than the largest texture"},
        {shader(QByteArray(R"J({"PASSES":[)J") + manyPasses(64, "$WIDTH*2", "$HEIGHT*2") + "]}"),
         ISFMSLDoc::BadSizeExpression, "the passes need 256 times the pixels of the render size, more than 16"},
        {shader(QByteArray(R"J({"PASSES":[)J") + manyPasses(17, "", "") + "]}"), ISFMSLDoc::BadSizeExpression,
         "the passes need 17 times"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.source.toStdString());
        PLError e;
        // A refusal gives a null pointer, not a partly filled document, and the error carries the
        // domain, code and text checked below.
        EXPECT_FALSE(parse(r.source, &e));
        EXPECT_EQ(e.domain, QString::fromLatin1(ISFMSLDoc::errorDomain));
        EXPECT_EQ(e.code, r.code);
        EXPECT_TRUE(e.localizedDescription().contains(QString::fromUtf8(r.message)))
            << e.localizedDescription().toStdString();
    }
}

TEST(ISFMSLDoc, BoundsPassSizesByTheLargestTextureAndTheBudget)
{
    struct Row {
        const char* name;
        QByteArray passes;
        QSize render;
        int largest;
        QList<QSize> sizes;
    };
    // 10/4 is 2.5 and 6/4 is 1.5, which round to 3 and 2, while 0-5 is raised to 1. Sides are
    // capped one by one, so 3840 becomes 2048 and the height stays 1080. The 4096 x 4096 buffer is
    // far beyond 16 times 64 x 32, yet it stays whole: its 16.8 million pixels are below 16 times
    // 1920 x 1080, about 33.2 million, the least the budget can be.
    const Row rows[] = {
        {"a quarter that rounds", R"J({"TARGET":"b","WIDTH":"$WIDTH/4","HEIGHT":"$HEIGHT/4"},{})J", {10, 6}, 16384,
         {{3, 2}, {10, 6}}},
        {"at least a pixel", R"J({"TARGET":"b","WIDTH":"$WIDTH/100","HEIGHT":"0-5"})J", {10, 6}, 16384, {{1, 1}}},
        {"no target: the output's size, not counted", R"J({"WIDTH":"$WIDTH*4"},{})J", {100, 50}, 16384,
         {{400, 50}, {100, 50}}},
        {"the device's largest texture", R"J({"TARGET":"b","WIDTH":"$WIDTH*2"},{})J", {1920, 1080}, 2048,
         {{2048, 1080}, {1920, 1080}}},
        {"the budget: 16 times the render's pixels, exactly", R"J({"TARGET":"b","WIDTH":"$WIDTH*4","HEIGHT":"$HEIGHT*4"})J",
         {4000, 2000}, 16384, {{16000, 8000}}},
        {"never below the budget at 1920 x 1080", R"J({"TARGET":"b","WIDTH":4096,"HEIGHT":4096},{})J", {64, 32}, 16384,
         {{4096, 4096}, {64, 32}}},
        {"values move the sizes beyond it: all buffers shrink together",
         R"J({"TARGET":"a","WIDTH":"$WIDTH*$k","HEIGHT":"$HEIGHT*$k"},{"TARGET":"b","WIDTH":"$WIDTH*$k","HEIGHT":"$HEIGHT*$k"},{})J",
         {1920, 1080}, 16384, {{5430, 3054}, {5430, 3054}, {1920, 1080}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PLError e;
        const auto doc = parse(shader(QByteArray(R"J({"INPUTS":[{"NAME":"k","TYPE":"float","DEFAULT":1,"MAX":100}],"PASSES":[)J") +
                                      r.passes + "]}"),
                               &e);
        ASSERT_TRUE(doc) << e.localizedDescription().toStdString();
        QList<ISFAttr> inputs = doc->inputs();
        // The header was accepted with k at 1, so only this value exceeds the budget. Two buffers
        // of 15360 x 8640 are 128 times the render's pixels, so each side shrinks by the square
        // root of 16/128, about 0.3536: 5430.6 and 3054.7 are cut to 5430 and 3054, which keeps
        // the sum within the budget.
        inputs[0].currentVal = ISFMSLSceneVal::createWithFloat(8);   // only the last row uses it
        EXPECT_EQ(doc->passSizes(r.render, inputs, r.largest), r.sizes);

        // Compiled once, the same sizes, also when worked out again with another value (that it
        // then takes nothing, the generator's real-time case counts).
        ISFPassSizer sizer(doc);
        std::vector<QSize> sizes;
        // The numbers go by input index, and k is the only input. Working the sizes out at 1 first
        // and then at 8, into the same vector, would expose a sizer that held on to old values or
        // appended to old sizes.
        const double at1[] = {1}, at8[] = {8};
        sizer.sizesInto(r.render, at1, r.largest, sizes);
        sizer.sizesInto(r.render, at8, r.largest, sizes);
        EXPECT_EQ(QList<QSize>(sizes.cbegin(), sizes.cend()), r.sizes);
    }
}

TEST(ISFMSLDoc, APassSizerReadsItsNamesAsTheExpressionEvaluatorDoes)
{
    // A name in another case, a whole number and a switch, beside inputs no expression reads.
    PLError e;
    // Names match whatever their case, so $width and $N read WIDTH and n. At 100 x 50 with n at 3
    // and the switch on, pass a is 100*3 by 50+1, and pass b is 100/(1+1) by 7.
    const auto doc = parse(shader(R"J({"INPUTS":[{"NAME":"k","TYPE":"float","DEFAULT":1},{"NAME":"n","TYPE":"long","DEFAULT":2},
        {"NAME":"on","TYPE":"bool","DEFAULT":true},{"NAME":"pos","TYPE":"point2D"}],
        "PASSES":[{"TARGET":"a","WIDTH":"$width*$N","HEIGHT":"$HEIGHT+$on"},{"TARGET":"b","WIDTH":"$WIDTH/(1+$on)","HEIGHT":"7"}]})J"),
                           &e);
    ASSERT_TRUE(doc) << e.localizedDescription().toStdString();
    QList<ISFAttr> inputs = doc->inputs();
    // The document cannot be changed, so the values go into a copy of its inputs. 3 differs from
    // the default of 2, which shows that the current value is the one read.
    inputs[1].currentVal = ISFMSLSceneVal::createWithLong(3);
    inputs[2].currentVal = ISFMSLSceneVal::createWithBool(true);
    const QList<QSize> expected = doc->passSizes({100, 50}, inputs, 16384);
    EXPECT_EQ(expected, (QList<QSize>{{300, 51}, {50, 7}}));
    ISFPassSizer sizer(doc);
    std::vector<QSize> sizes;
    // One number per input in declared order: k, n, on, pos. No expression names k, so its 7 must
    // not show in any size, and the last entry only fills the place of pos.
    const double numbers[] = {7, 3, 1, 0};
    sizer.sizesInto({100, 50}, numbers, 16384, sizes);
    EXPECT_EQ(QList<QSize>(sizes.cbegin(), sizes.cend()), expected);
}

TEST(ISFMSLDoc, AValueOfTheWrongTypeIsReportedAndTheFallbackUsed)
{
    struct Row {
        const char* input;
        const char* warning;  // nullptr: none
        double def, min, max; // first components
    };
    // A number in quotes is not converted: "0.5" is ignored and the default becomes 0. A float
    // without a usable MIN or MAX falls back to 0 or 1. A null counts as an absent value and gives
    // no warning. A list with one bad element is dropped whole, so [3,"x"] gives 0 for both
    // components.
    const Row rows[] = {
        {R"J({"NAME":"amt","TYPE":"float","DEFAULT":"0.5","MIN":0,"MAX":1})J",
         "input \"amt\": DEFAULT is not a number and is ignored", 0, 0, 1},
        {R"J({"NAME":"amt","TYPE":"float","MIN":[0],"MAX":2,"DEFAULT":1})J", "input \"amt\": MIN is not a number", 1, 0, 2},
        {R"J({"NAME":"amt","TYPE":"float","MAX":{},"DEFAULT":0.5})J", "input \"amt\": MAX is not a number", 0.5, 0, 1},
        {R"J({"NAME":"amt","TYPE":"float","DEFAULT":null})J", nullptr, 0, 0, 1},
        {R"J({"NAME":"n","TYPE":"long","DEFAULT":"two","MIN":0,"MAX":3})J", "input \"n\": DEFAULT is not a number", 0, 0, 3},
        {R"J({"NAME":"on","TYPE":"bool","DEFAULT":[true]})J", "input \"on\": DEFAULT is not a boolean", 0, 0, 0},
        {R"J({"NAME":"pos","TYPE":"point2D","DEFAULT":[3,"x"]})J", "input \"pos\": DEFAULT is not a list of 2 numbers", 0, 0, 0},
        {R"J({"NAME":"pos","TYPE":"point2D","DEFAULT":[3,4],"MAX":5})J", "input \"pos\": MAX is not a list of 2 numbers", 3, 0, 0},
        {R"J({"NAME":"tint","TYPE":"color","DEFAULT":[1,0.5,"red"]})J", "input \"tint\": DEFAULT is not a list of 3 or 4 numbers",
         0, 0, 0},
        {R"J({"NAME":"wave","TYPE":"audio","MAX":"256"})J", "input \"wave\": MAX is not a number", 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.input);
        PLError e;
        const auto doc = parse(shader(QByteArray(R"J({"INPUTS":[)J") + r.input + "]}"), &e);
        ASSERT_TRUE(doc) << e.localizedDescription().toStdString();
        if (!r.warning) {
            EXPECT_TRUE(doc->warnings().isEmpty()) << doc->warnings().join('\n').toStdString();
        } else {
            // Exactly one line is expected, so one bad value must not set off further warnings.
            // Asserting the count also guards the call to first() below.
            ASSERT_EQ(doc->warnings().size(), 1);
            EXPECT_TRUE(doc->warnings().first().startsWith(QString::fromUtf8(r.warning))) << doc->warnings().first().toStdString();
        }
        const ISFAttr& a = doc->inputs().first();
        switch (a.type) {
        case ISFValType::Point2D:
            EXPECT_EQ(a.defaultVal.point2DVal().x(), r.def);
            // The row holds only the first component, so y is derived from it: a point that fell
            // back is 0, 0, and the one good default is 3, 4.
            EXPECT_EQ(a.defaultVal.point2DVal().y(), r.def == 0 ? 0 : 4);
            // One point row gives no MAX and the other gives one of the wrong type. Both leave the
            // limit null, with no made-up value in its place.
            EXPECT_TRUE(a.maxVal.isNull());
            break;
        case ISFValType::Color:
            ASSERT_TRUE(a.defaultVal.colorValuePointer());
            EXPECT_EQ(a.defaultVal.colorValuePointer()[0], 0);   // all of it falls back, not the part read
            // Alpha falls back to 1, so the fallback color is opaque.
            EXPECT_EQ(a.defaultVal.colorValuePointer()[3], 1);
            break;
        case ISFValType::Audio:
            EXPECT_EQ(a.audioMax, 0);
            break;
        case ISFValType::Float:
        case ISFValType::Long:
            EXPECT_EQ(a.minVal.doubleValue(), r.min);
            EXPECT_EQ(a.maxVal.doubleValue(), r.max);
            [[fallthrough]];
        default:
            EXPECT_EQ(a.defaultVal.doubleValue(), r.def);
        }
    }
}

// The header alone is refused only without readable JSON; what the full read refuses later
// (here an unknown input type) still gives its description and categories.
TEST(ISFMSLDoc, HeaderOnlyReadGivesDescriptionAndCategories)
{
    // The folder and the files in it are removed when this object goes out of scope, also when an
    // assertion ends the test early.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Row {
        const char* file;
        QByteArray source;
        int code;   // 0: read
        const char* description;
        QStringList categories;
    };
    // The 3 among the categories of good.fs is skipped, and its neighbours are kept. In bom.fs a
    // byte order mark and two spaces stand before the comment, and the reader has to step over
    // both.
    const Row rows[] = {
        {"good.fs", shader(R"J({"DESCRIPTION":"d","CATEGORIES":["A", 3, "B"]})J"), 0, "d", {"A", "B"}},
        {"later.fs", shader(R"J({"DESCRIPTION":"x","CATEGORIES":["C"],"INPUTS":[{"NAME":"x","TYPE":"matrix"}]})J"), 0,
         "x", {"C"}},
        {"bom.fs", "\xEF\xBB\xBF  " + shader(R"J({"CATEGORIES":["D"]})J"), 0, "", {"D"}},
        {"bare.fs", "void main() {}", ISFMSLDoc::NoHeader, "", {}},
        {"json.fs", "/* {\"INPUTS\": [ */", ISFMSLDoc::BadJSON, "", {}},
        {"list.fs", shader("[1]"), ISFMSLDoc::BadJSON, "", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        const QString path = dir.filePath(QString::fromLatin1(r.file));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.source);
        // Closing writes out what QFile still buffers, so the read below finds the whole document.
        f.close();
        PLError e;
        const auto h = ISFMSLDoc::readHeaderWithURL(path, &e);
        ASSERT_EQ(h.has_value(), r.code == 0) << e.localizedDescription().toStdString();
        if (h) {
            EXPECT_EQ(h->description, QString::fromLatin1(r.description));
            EXPECT_EQ(h->categories, r.categories);
        } else {
            EXPECT_EQ(e.code, r.code);
        }
    }
    PLError e;
    // This file was never written, so it shows that a file that cannot be opened has a code of its
    // own, apart from a file without a header.
    EXPECT_FALSE(ISFMSLDoc::readHeaderWithURL(dir.filePath(QStringLiteral("none.fs")), &e));
    EXPECT_EQ(e.code, ISFMSLDoc::Unreadable);
}
