/*
 * Checks the ordered object and its writer against fixed bytes, against Qt's own JSON and number
 * output, and by parsing the result back. The same value is often sent through two entry points,
 * such as append() and appendVariant(), or appendString() and appendKey(), to show that they
 * agree. The last test hands the bytes to a python3 child process, so it needs that program on the
 * path.
 */
#include "platform/oscquery/PLOrderedJSONWriter.h"
#include "platform/testing/PLChildProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <limits>

TEST(PLOrderedJSONWriter, KeepsInsertionOrderAndReplacesInPlace)
{
    PLOrderedJSONObject inner;
    inner.insert("z", 1);
    inner.insert("a", 2);
    PLOrderedJSONObject o;
    o.insert("b", "x");
    o.insert("a", inner);
    // Stored as an entry but absent from both outputs below: the writer skips it, and
    // toJsonObject() drops it.
    o.insert("c", QJsonValue(QJsonValue::Undefined));
    o.insert("b", "y");
    EXPECT_EQ(PLOrderedJSONWriter::write(o), R"({"b":"y","a":{"z":1,"a":2}})");
    // QJsonObject equality ignores the order of insertion, so this checks the contents only; the
    // order is checked by the bytes above.
    EXPECT_EQ(o.toJsonObject(), (QJsonObject{{"b", "y"}, {"a", QJsonObject{{"z", 1}, {"a", 2}}}}));
    o.remove("b");
    EXPECT_EQ(PLOrderedJSONWriter::write(o), R"({"a":{"z":1,"a":2}})");
    EXPECT_EQ(PLOrderedJSONWriter::write({}), "{}");
}

TEST(PLOrderedJSONWriter, PropertyListsWriteAsQtsJSONForm)
{
    const QVariant cases[] = {
        QVariantList{QVariantMap{{"MIN", 0.0}, {"MAX", 1.0}}},
        QVariantMap{},
        QVariantMap{{"b\"q", QVariantList{}}, {"a", QVariantMap{{"x", true}, {"y", "s"}}}},
        QVariantList{QVariantMap{{"VALS", QVariantList{1, 2.5, "c"}}}, QVariantMap{}},
    };
    for (const QVariant& v : cases) {
        QByteArray out;
        PLOrderedJSONWriter::appendVariant(out, v);
        const QJsonValue qt = QJsonValue::fromVariant(v);
        // QJsonDocument holds an array or an object at its top, so the expected text is built
        // through whichever the case is.
        const QByteArray want = qt.isArray() ? QJsonDocument(qt.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(qt.toObject()).toJson(QJsonDocument::Compact);
        EXPECT_EQ(out, want);
    }
}

TEST(PLOrderedJSONWriter, ValuesParseBackAsWritten)
{
    struct Case { QJsonValue value; const char* want; };
    const Case cases[] = {
        {true, "true"},
        {QJsonValue(QJsonValue::Null), "null"},
        {0.5, "0.5"},
        {-3.0, "-3"},
        {qint64(9007199254740993LL), "9007199254740993"},
        {0.1, "0.1"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {QString::fromUtf8("q\"\\\n\x01\xc3\xa9\xf0\x9f\x8e\xb5"), "\"q\\\"\\\\\\n\\u0001\xc3\xa9\xf0\x9f\x8e\xb5\""},
        {QJsonArray{1, "a", QJsonArray{}}, R"([1,"a",[]])"},
        {QJsonObject{{"MIN", 0}, {"MAX", 1.5}}, R"({"MAX":1.5,"MIN":0})"},
    };
    for (const Case& c : cases) {
        QByteArray out;
        PLOrderedJSONWriter::append(out, c.value);
        EXPECT_EQ(out, c.want);
        // Qt's parser reads back the same value.
        const QJsonDocument d = QJsonDocument::fromJson("[" + out + "]");
        ASSERT_TRUE(d.isArray()) << out.constData();
        // NaN was written as null, which reads back as Null and can't equal the original.
        if (c.value.isDouble() && !std::isfinite(c.value.toDouble()))
            continue;
        EXPECT_EQ(d.array().at(0), c.value) << out.constData();
    }
}

TEST(PLOrderedJSONWriter, FractionsAndHugeNumbersWriteAsQtShortestForm)
{
    // Where the plain and the exponent forms change places; the shorter wins, plain on a tie.
    const double cases[] = {0.0001, 0.00058496, 1e-05, -1.5e-07, 0.1, 1.0 / 3, -2.5, 123456.789, 0.000776841,
                            1e21, 776840624911418400000.0, 4.4592231374843874e21, -1.7976931348623157e308, 5e-324,
                            double(0.37f), 1e15 + 0.5};
    for (const double d : cases) {
        QByteArray out;
        PLOrderedJSONWriter::append(out, QJsonValue(d));
        EXPECT_EQ(out, QByteArray::number(d, 'g', QLocale::FloatingPointShortest)) << d;
        // A QVariant double goes straight to appendDouble(), while a QJsonValue passes
        // appendNumber() first; both must end in the same digits.
        QByteArray fromVariant;
        PLOrderedJSONWriter::appendVariant(fromVariant, QVariant(d));
        EXPECT_EQ(fromVariant, out);
    }
}

TEST(PLOrderedJSONWriter, StringsOfAnyLengthAndKeysEscapeAlike)
{
    // Lengths around where the writer stops escaping on the stack, ASCII and not.
    for (const int n : {0, 1, 80, 84, 85, 200, 5000})
        for (const QString& unit : {QStringLiteral("a"), QStringLiteral("\""), QString::fromUtf8("\xc3\xa9")}) {
            // The added newline counts towards the length: 80 gives 81 characters and a worst case
            // of 489 bytes, on the stack, while 84 gives 85 and 513, past the 512-byte buffer.
            const QString s = unit.repeated(n) + QStringLiteral("\n");
            // Starting from a non-empty buffer makes the writer append at an offset, on either
            // path; mid(1) takes the "x" off again.
            QByteArray out = "x";
            PLOrderedJSONWriter::appendString(out, s);
            const QJsonDocument d = QJsonDocument::fromJson("[" + out.mid(1) + "]");
            ASSERT_TRUE(d.isArray()) << n;
            EXPECT_EQ(d.array().at(0).toString(), s) << n;
            QByteArray key;
            PLOrderedJSONWriter::appendKey(key, ',', s);
            EXPECT_EQ(key, "," + out.mid(1) + ":") << n;
        }
}

// Every byte below 0x20 is escaped, in keys and values, wherever it stands in the string: the
// output holds no raw control byte and a strict reader takes it back unchanged.
TEST(PLOrderedJSONWriter, EveryControlCharacterIsEscaped)
{
    QString controls;
    // Starts at NUL, so the string is built one QChar at a time rather than from a C string, which
    // would end there.
    for (char16_t u = 0; u < 0x20; ++u)
        controls += QChar(u);
    // All of them, in the ASCII run and after a character that sends the rest through UTF-8.
    const QString texts[] = {controls, QStringLiteral("a") + controls + QStringLiteral("z"),
                             QString::fromUtf8("\xc3\xa9") + controls};
    for (const QString& text : texts) {
        QByteArray out;
        PLOrderedJSONWriter::appendKey(out, '{', text);
        PLOrderedJSONWriter::appendString(out, text);
        out += '}';
        for (qsizetype i = 0; i < out.size(); ++i)
            ASSERT_GE(uchar(out[i]), 0x20) << "raw byte " << int(uchar(out[i])) << " at " << i;
        // Python's reader with strict=True refuses any raw control character in a string.
        PLChildProcess p;
        // The JSON travels as hex, which keeps the argument plain ASCII. The unpacking in the
        // third line fails unless there is exactly one member, and the last line checks both that
        // key and value agree and that all 32 control characters came back in order.
        const char* check = "import json,sys\n"
                            "d=json.loads(bytes.fromhex(sys.argv[1]).decode('utf-8'), strict=True)\n"
                            "(k,v),=d.items()\n"
                            "print(k==v, [ord(c) for c in v if ord(c) < 32] == list(range(32)))";
        ASSERT_TRUE(p.start(QStringLiteral("python3"), {"-c", check, QString::fromLatin1(out.toHex())}));
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray("True True")) << p.readAllStandardError().constData();
    }
}
