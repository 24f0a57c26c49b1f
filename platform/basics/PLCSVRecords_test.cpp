#include "platform/basics/PLCSVRecords.h"

#include "platform/testing/PLGuardedBytes.h"

#include <gtest/gtest.h>

namespace {

PLCSVRecord rec(qint64 n, QStringList fields)
{
    PLCSVRecord r;
    r.number = n;
    r.fields = std::move(fields);
    return r;
}

PLCSVRecord comment(const QString& text)
{
    PLCSVRecord r;
    r.isComment = true;
    r.comment = text;
    return r;
}

PLCSVRecords::Options withComments()
{
    PLCSVRecords::Options o;
    o.comments = true;
    return o;
}

TEST(PLCSVRecords, CommentsAndRecordNumbers)
{
    struct Case {
        QByteArray in;
        QList<PLCSVRecord> out;
    } cases[] = {
        {"#Cue List\nSeconds,Target\n1.5,Dimmer\n", {comment("Cue List"), rec(1, {"Seconds", "Target"}), rec(2, {"1.5", "Dimmer"})}},
        // Byte-order mark, CR LF, a comment between records and at the end without a line end.
        {"\xEF\xBB\xBF#a\r\nx\r\n#b,c\r\ny\r\n#z", {comment("a"), rec(1, {"x"}), comment("b,c"), rec(2, {"y"}), comment("z")}},
        // Only a "#" that starts a line; a quoted line break does not start one.
        {"a,#b\n \"#c\"\n\"x\n#y\"\n", {rec(1, {"a", "#b"}), rec(2, {"#c"}), rec(3, {"x\n#y"})}},
        {"#\n\n", {comment(""), rec(1, {""})}},
    };
    for (const Case& c : cases) {
        PLGuardedBytes guarded(c.in);
        PLError e;
        const auto got = PLCSVRecords::read(guarded.bytes(), withComments(), &e);
        ASSERT_TRUE(got.has_value()) << c.in.toStdString() << ": " << qPrintable(e.localizedDescription());
        EXPECT_EQ(*got, c.out) << c.in.toStdString();
    }
    // Without comments a "#" line is a record like any other.
    const auto plain = PLCSVRecords::read("#a,b\n", {});
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, QList<PLCSVRecord>{rec(1, {"#a", "b"})});
}

TEST(PLCSVRecords, BadTextNamesTheRecord)
{
    PLError e;
    // The open quote is in the third record; the comment is not counted.
    EXPECT_FALSE(PLCSVRecords::read("#c\nh\nr\n\"open,x\ny\n", withComments(), &e).has_value());
    EXPECT_EQ(e.code, PLCSVRecords::UnclosedQuote);
    EXPECT_EQ(e.userInfo.value("record").toLongLong(), 3);
    EXPECT_EQ(e.localizedDescription(), "Couldn't read the file as CSV: the quoted field that starts in row 3 is never closed.");

    // A million rows against a bound of a thousand: refused at the first record past it.
    PLCSVRecords::Options o = withComments();
    o.maxRecords = 1000;
    o.kind = "a cue list";
    QByteArray million;
    million.reserve(6 * 1000000);
    for (int i = 0; i < 1000000; ++i)
        million += "1,a,\n";
    EXPECT_FALSE(PLCSVRecords::read(million, o, &e).has_value());
    EXPECT_EQ(e.code, PLCSVRecords::TooManyRecords);
    EXPECT_EQ(e.userInfo.value("record").toLongLong(), 1001);
    EXPECT_EQ(e.localizedDescription(), "The file has more than 1000 rows; it can't be a cue list.");

    o.maxBytes = 1024 * 1024;
    EXPECT_FALSE(PLCSVRecords::read(million, o, &e).has_value());
    EXPECT_EQ(e.code, PLCSVRecords::TooLarge);
    EXPECT_FALSE(PLCSVRecords::read("a,\xFF", o, &e).has_value());
    EXPECT_EQ(e.code, PLCSVRecords::NotUTF8);
}

TEST(PLCSVRecords, WrittenTextReadsBackWithComments)
{
    const QList<QStringList> rows{{"#not a comment", "#x"}, {"a,b", "say \"hi\""}, {" pad", "line\nbreak"}, {""}};
    const QByteArray text = PLCSVRecords::textForComment("Cue\nList").toUtf8() + PLCSVRecords::textForRows(rows);
    EXPECT_TRUE(text.startsWith("#Cue List\n\"#not a comment\",#x\n")) << text.toStdString();
    const auto back = PLCSVRecords::read(text, withComments());
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 5);
    EXPECT_EQ(back->first(), comment("Cue List"));
    EXPECT_EQ(*PLCSVRecords::readRows(text, withComments()), rows);
}

} // namespace
