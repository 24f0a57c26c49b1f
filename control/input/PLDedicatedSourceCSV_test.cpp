/*
 * Checks the CSV reader and writer from the inside out: first records against bytes, then the
 * mapping rules on text in memory, then real files in a temporary directory. Most tests run a
 * table of cases through one loop and compare the whole result or the full error text, so a
 * changed message fails here too. Round trips compare the written bytes as well as the values read
 * back, which keeps writer and reader from drifting together.
 */
#include "control/input/PLDedicatedSourceCSV.h"
#include "platform/basics/PLCSVRecords.h"

#include "platform/testing/PLGuardedBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using Records = QList<QStringList>;

// Makes failed comparisons readable: the records {a, b} and {c} show as "[a|b] [c]".
QString show(const Records& r)
{
    QStringList out;
    for (const QStringList& rec : r)
        out.append(QLatin1Char('[') + rec.join(QLatin1Char('|')) + QLatin1Char(']'));
    return out.join(QLatin1Char(' '));
}

// Inputs the parser must accept, with the exact records. Empty input has no records, while each
// bare line end makes a record with one empty field.
TEST(DedicatedSourceCSV, ParsesRecords)
{
    // Two cases depend on how C++ reads literals. The byte-order mark is a separate literal
    // because a hex escape would take the following "a" as one more digit. The case with a zero
    // byte gives its length of 5, since the text would otherwise end at that byte.
    struct Case {
        QByteArray in;
        Records out;
    } cases[] = {
        {"a,b\n", {{"a", "b"}}},
        {"a,b", {{"a", "b"}}},                          // no line end at the end
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a\rb\r", {{"a"}, {"b"}}},
        {"\xEF\xBB\xBF" "a,b", {{"a", "b"}}},            // byte-order mark
        {"\"a,b\",c", {{"a,b", "c"}}},
        {"\"a\"\"b\"", {{"a\"b"}}},
        {"\"line1\nline2\",x\ny", {{"line1\nline2", "x"}, {"y"}}},
        {"\"x\r\ny\"", {{"x\r\ny"}}},
        {" a , b \t", {{"a", "b"}}},
        {"  \" a \"  ,b", {{" a ", "b"}}},               // blanks inside quotes stay
        {"ab\"c,d", {{"ab\"c", "d"}}},                  // a quote inside a bare field is text
        {"\"a\"b,c", {{"ab", "c"}}},                    // text after the closing quote is kept
        {"a\\,b", {{"a\\", "b"}}},                      // backslashes are ordinary
        {"\"\"", {{""}}},
        {"\n\n", {{""}, {""}}},
        {"", {}},
        {"a,,\n", {{"a", "", ""}}},
        {",", {{"", ""}}},
        {"\xC3\xA9t\xC3\xA9,\xE2\x82\xAC", {{"\u00e9t\u00e9", "\u20ac"}}},
        {QByteArray("a\0b,c", 5), {{QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"), "c"}}},
    };
    for (const Case& c : cases) {
        PLGuardedBytes guarded(c.in);
        PLError e;
        const auto got = PLDedicatedSourceCSV::parseRecords(guarded.bytes(), &e);
        // ASSERT leaves the test here, because the next line dereferences the optional.
        ASSERT_TRUE(got.has_value()) << c.in.toStdString() << ": " << qPrintable(e.localizedDescription());
        EXPECT_EQ(*got, c.out) << c.in.toStdString() << " gave " << qPrintable(show(*got));
    }
}

// Compares the exact bytes first, then parses them. The bytes matter on their own: a writer and
// reader with the same mistake would still agree with each other.
TEST(DedicatedSourceCSV, WrittenRecordsReadBack)
{
    struct Case {
        Records rows;
        QByteArray text;
    } cases[] = {
        {{{"a", "b"}}, "a,b\n"},
        {{{"a,b", "say \"hi\""}}, "\"a,b\",\"say \"\"hi\"\"\"\n"},
        {{{"x\ny"}, {""}}, "\"x\ny\"\n\n"},
        // The reader trims white space around unquoted fields, so padded fields are quoted.
        {{{" a", "b\t", "   "}}, "\" a\",\"b\t\",\"   \"\n"},
        {{{"\u00a0nbsp", "in side"}}, "\"\xC2\xA0nbsp\",in side\n"},
        // Not the text's byte-order mark (a QString from UTF-8 text would drop it, hence QChar).
        {{{QString(QChar::ByteOrderMark) + "/1/CC/7", "x"}}, "\"\xEF\xBB\xBF/1/CC/7\",x\n"},
    };
    for (const Case& c : cases) {
        const QByteArray text = PLCSVRecords::textForRows(c.rows);
        EXPECT_EQ(text, c.text);
        const auto back = PLDedicatedSourceCSV::parseRecords(text);
        ASSERT_TRUE(back.has_value()) << text.toStdString();
        // The record {""} is written as an empty line and has to come back as one empty field, not
        // vanish.
        EXPECT_EQ(*back, c.rows) << text.toStdString() << " gave " << qPrintable(show(*back));
    }
}

// Text that must be refused as a whole. For an unclosed quote the message names the row where the
// quote opens: in the first case it swallows the second line, yet row 1 is reported.
TEST(DedicatedSourceCSV, RefusesWhatIsNoCSVText)
{
    struct Case {
        QByteArray in;
        const char* error;
    } cases[] = {
        {"a,\"b\nc,d\n", "Couldn't read the file as CSV: the quoted field that starts in row 1 is never closed."},
        {"x\ny\n\"", "Couldn't read the file as CSV: the quoted field that starts in row 3 is never closed."},
        {"a,\xFF\xFE", "Couldn't read the file as CSV: it is not UTF-8 text."},
        {"a,\xC3", "Couldn't read the file as CSV: it is not UTF-8 text."},   // cut inside a character
    };
    for (const Case& c : cases) {
        PLGuardedBytes guarded(c.in);
        PLError e;
        EXPECT_FALSE(PLDedicatedSourceCSV::parseRecords(guarded.bytes(), &e).has_value()) << c.in.toStdString();
        // The parser's failures must arrive in this class's domain with code 1, as parseRecords
        // wraps them.
        EXPECT_EQ(e.domain, PLDedicatedSourceCSV::errorDomain());
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(e.localizedDescription(), c.error) << c.in.toStdString();
        // The reader hands the parser's error on.
        PLError r;
        EXPECT_FALSE(PLDedicatedSourceCSV::readMappingsFromData(c.in, {}, &r).has_value());
        EXPECT_EQ(r.localizedDescription(), c.error);
    }
}

// Tests the bounds on records, bytes and fields. Too many records or bytes refuse the input, while
// too many fields only shorten the record.
TEST(DedicatedSourceCSV, BoundsTheInput)
{
    PLError e;
    // More records than any list of sources holds.
    const QByteArray lines(PLDedicatedSourceCSV::kMaxRecords + 1, '\n');
    // Each line feed is one record, so this input is a single record over the limit; the same text
    // with exactly 200000 is accepted below.
    EXPECT_FALSE(PLDedicatedSourceCSV::parseRecords(lines, &e).has_value());
    EXPECT_TRUE(e.localizedDescription().startsWith("The file has more than 200000 rows")) << qPrintable(e.localizedDescription());
    EXPECT_TRUE(PLDedicatedSourceCSV::parseRecords(QByteArray(PLDedicatedSourceCSV::kMaxRecords, '\n')).has_value());

    // Larger than the file bound.
    PLGuardedBytes big(PLDedicatedSourceCSV::kMaxFileBytes + 1);
    // One byte over the limit, the same amount that readMappingsFromURL reads from a file that is
    // too large.
    EXPECT_FALSE(PLDedicatedSourceCSV::parseRecords(big.bytes(), &e).has_value());
    EXPECT_EQ(e.localizedDescription(), "The file is larger than 16 MB; it can't be a list of dedicated sources.");

    // A row of a million fields keeps only the first few.
    QByteArray wide = "/a,A,note";
    // Three fields and a million more commas make 1000003 fields, of which 16 are kept.
    wide += QByteArray(1000000, ',');
    const auto recs = PLDedicatedSourceCSV::parseRecords(wide);
    ASSERT_TRUE(recs.has_value());
    ASSERT_EQ(recs->size(), 1);
    EXPECT_EQ(recs->first().size(), PLDedicatedSourceCSV::kMaxFieldsPerRecord);
    // The first three columns lie within the kept fields, so the mapping and its note survive the
    // cut.
    const auto read = PLDedicatedSourceCSV::readMappingsFromData(wide);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value("notes").toMap(), QVariantMap({{"/a", "note"}}));
}

// The rules for rows: header, blank rows, trimming, normalised keys, reserved categories and
// duplicates, each with the exact result or message.
TEST(DedicatedSourceCSV, ReadsMappings)
{
    // Only the first component of a key is compared with these: "/x/OSCQUERY" is accepted,
    // "/OSCQUERY/x" is refused. Without the list "/Mirx/x" is accepted too.
    const QStringList oscReserved{"Mirx", "OSCQUERY"};
    // Fields left as {} are empty, and an empty initialiser makes error a null string, which marks
    // the case as one that must succeed.
    struct Case {
        const char* in;
        QStringList reserved;
        QVariantMap mappings;   // empty: the read fails with `error`
        QVariantMap notes;
        QString error;
    } cases[] = {
        {"Source,Data Source Name,Note\n/ch. 5/ctrl [7],Vol,\n", {}, {{"/ch. 5/ctrl [7]", "Vol"}}, {}, {}},
        {"ch. 5/ctrl [7]/,Vol", {}, {{"/ch. 5/ctrl [7]", "Vol"}}, {}, {}},   // no header, no note column
        {"SOURCE,x\n/a, A ,  my note  \n", {}, {{"/a", "A"}}, {{"/a", "my note"}}, {}},
        {"\n \n source ,x\n/a,A", {}, {{"/a", "A"}}, {}, {}},   // the first non-empty record is the header
        {"source,name\nSource,Data Source Name\n", {}, {{"/Source", "Data Source Name"}}, {}, {}},
        {" , , \n/a,A,n,extra,more", {}, {{"/a", "A"}}, {{"/a", "n"}}, {}},
        {"/Mirx/x,A\n", {}, {{"/Mirx/x", "A"}}, {}, {}},
        {"/x/OSCQUERY,A\n", oscReserved, {{"/x/OSCQUERY", "A"}}, {}, {}},
        {"/a,A\n/b,a\n", {}, {{"/a", "A"}, {"/b", "a"}}, {}, {}},   // names compare exactly
        {"/,X\n", {}, {}, {}, "row 1: invalid source \"/\""},
        {"/a,N\n/b,N\n", {}, {}, {}, "row 2: duplicate data source name \"N\""},
        {"Source,Data Source Name\n\n\nabc\n", {}, {}, {}, "row 4: expected 2 columns (source, data source name)"},
        {"/a,\n", {}, {}, {}, "row 1: empty data source name"},
        {"/a,A\n a/ ,B\n", {}, {}, {}, "row 2: duplicate source \"/a\""},
        {"/OSCQUERY/x,A\n", oscReserved, {}, {}, "row 1: \"OSCQUERY\" is a reserved category and can't be dedicated"},
        {"/,\n", {}, {}, {}, "row 1: invalid source \"/\""},   // a record stops at its first problem
        {"/a,\n/b,B\n//,X\n", {}, {}, {}, "row 1: empty data source name\nrow 3: invalid source \"//\""},
        {"Source,Data Source Name,Note\n", {}, {}, {}, "The file doesn't contain any mappings."},
        {"\n\n", {}, {}, {}, "The file doesn't contain any mappings."},
        {"", {}, {}, {}, "The file doesn't contain any mappings."},
    };
    for (const Case& c : cases) {
        PLError e;
        const auto got = PLDedicatedSourceCSV::readMappingsFromData(c.in, c.reserved, &e);
        // The null test chooses the branch, so a case that should fail needs its message filled
        // in.
        if (c.error.isNull()) {
            ASSERT_TRUE(got.has_value()) << c.in << ": " << qPrintable(e.localizedDescription());
            EXPECT_EQ(got->value("mappings").toMap(), c.mappings) << c.in;
            EXPECT_EQ(got->value("notes").toMap(), c.notes) << c.in;
        } else {
            EXPECT_FALSE(got.has_value()) << c.in;
            EXPECT_EQ(e.domain, PLDedicatedSourceCSV::errorDomain());
            EXPECT_EQ(e.code, 1);
            // The whole text is compared, so a good row between two bad ones must not be listed:
            // with rows 1 and 3 bad, the message has just those two lines.
            EXPECT_EQ(e.localizedDescription(), c.error) << c.in;
        }
    }
}

// Checks the cut in the problem list: 150 bad rows have to give 100 messages and one closing line
// with the other 50.
TEST(DedicatedSourceCSV, ListsAtMostAHundredProblems)
{
    QByteArray in;
    for (int i = 0; i < 150; ++i)
        in += "/,x\n";
    PLError e;
    EXPECT_FALSE(PLDedicatedSourceCSV::readMappingsFromData(in, {}, &e).has_value());
    const QStringList lines = e.localizedDescription().split('\n');
    // The size is asserted before at(99) and last(), which need the elements to exist.
    ASSERT_EQ(lines.size(), 101);
    // Index 99 is the hundredth message, so the listed rows run from 1 to 100 without a gap.
    EXPECT_EQ(lines.at(99), "row 100: invalid source \"/\"");
    EXPECT_EQ(lines.last(), "and 50 more problems");
}

// GoogleTest builds a new fixture for each test, so each gets its own directory, which
// QTemporaryDir removes at the end. Files of one test can't affect another.
class DedicatedSourceCSVFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Only joins the path; nothing is created, so tests can also name files that don't exist.
    QString file(const char* name) { return dir.filePath(QString::fromLatin1(name)); }
};

// Writes names and notes with commas, quotes, a line break and a non-ASCII letter, then checks the
// file's bytes and what the reader makes of them.
TEST_F(DedicatedSourceCSVFile, RoundTrip)
{
    const QVariantMap mappings{
        {"/ch. 5/ctrl [7]", "volume"},
        {"/mixer/fader1", "Master, left"},
        {"/b", "say \"hi\""},
        {"/c", "Caf\u00e9"},
        {"/d", "beta"},
    };
    // Two of the five sources have no note, to show that these get an empty third cell.
    const QVariantMap notes{{"/mixer/fader1", "line one\nline two"}, {"/b", "a, b"}, {"/d", "x"}};
    PLError e;
    ASSERT_TRUE(PLDedicatedSourceCSV::writeMappings(mappings, notes, file("s.csv"), &e))
        << qPrintable(e.localizedDescription());

    QFile f(file("s.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The order is by name, not by key: beta, Café, Master, say, volume. A comparison that minds
    // case would put the capitals first. The note with a line break spans two lines of the file
    // but remains one record.
    EXPECT_EQ(text,
              "Source,Data Source Name,Note\n"
              "/d,beta,x\n"
              "/c,Caf\xC3\xA9,\n"
              "/mixer/fader1,\"Master, left\",\"line one\nline two\"\n"
              "/b,\"say \"\"hi\"\"\",\"a, b\"\n"
              "/ch. 5/ctrl [7],volume,\n");

    const auto back = PLDedicatedSourceCSV::readMappingsFromURL(file("s.csv"), {}, &e);
    ASSERT_TRUE(back.has_value()) << qPrintable(e.localizedDescription());
    EXPECT_EQ(back->value("mappings").toMap(), mappings);
    // Empty notes are left out when reading, so the result equals the original map with its three
    // entries.
    EXPECT_EQ(back->value("notes").toMap(), notes);
}

// Walks through the failures outside the CSV text: empty path, wrong value type, missing
// directory, missing file and a directory in place of a file.
TEST_F(DedicatedSourceCSVFile, FileFailures)
{
    PLError e;
    EXPECT_FALSE(PLDedicatedSourceCSV::writeMappings({{"/a", "A"}}, {}, QString(), &e));
    EXPECT_EQ(e.localizedDescription(), "No file location was provided.");
    EXPECT_FALSE(PLDedicatedSourceCSV::readMappingsFromURL(QString(), {}, &e).has_value());
    EXPECT_EQ(e.localizedDescription(), "No file location was provided.");

    // A mapping that is no text: nothing is written, an existing file stays.
    ASSERT_TRUE(PLDedicatedSourceCSV::writeMappings({{"/a", "A"}}, {}, file("keep.csv")));
    // QVariant(3) could be converted to "3", so this shows that the type itself is checked.
    EXPECT_FALSE(PLDedicatedSourceCSV::writeMappings({{"/a", QVariant(3)}}, {}, file("keep.csv"), &e));
    EXPECT_EQ(e.localizedDescription(), "Couldn't generate CSV data from the mappings.");
    // Reading the file back proves that the failed write left the earlier content in place.
    const auto kept = PLDedicatedSourceCSV::readMappingsFromURL(file("keep.csv"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->value("mappings").toMap(), QVariantMap({{"/a", "A"}}));

    // File system errors come back as they are.
    EXPECT_FALSE(PLDedicatedSourceCSV::writeMappings({{"/a", "A"}}, {}, file("no/such/dir.csv"), &e));
    // The domain tells a file system failure from one of this class, which would carry
    // errorDomain().
    EXPECT_EQ(e.domain, "QFileDevice");
    // A missing file isn't stopped by the check for regular files; it fails on opening and so has
    // Qt's domain.
    EXPECT_FALSE(PLDedicatedSourceCSV::readMappingsFromURL(file("missing.csv"), {}, &e).has_value());
    EXPECT_EQ(e.domain, "QFileDevice");
    EXPECT_TRUE(e.localizedDescription().contains("missing.csv"));
    // Only regular files are read.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.csv"));
    // The directory exists, so it is refused before any attempt to open it.
    EXPECT_FALSE(PLDedicatedSourceCSV::readMappingsFromURL(file("folder.csv"), {}, &e).has_value());
    EXPECT_TRUE(e.localizedDescription().endsWith("is not a file."));
}

} // namespace

// A spreadsheet opening the export must not run a name or note as a formula: cells starting with
// "=+-@" are quoted, and read back as the same text.
TEST_F(DedicatedSourceCSVFile, FormulaLikeCellsAreQuotedAndReadBackAsText)
{
    // The case with inner quotes and a comma needs quoting anyway; its expected cell shows that
    // the quotes are doubled once, not again for the "=".
    const struct {
        const char* name;
        const char* written;   // the name's cell
    } cases[] = {
        {"=cmd|' /C calc'!A0", "\"=cmd|' /C calc'!A0\""},
        {"+1", "\"+1\""},
        {"-2+3", "\"-2+3\""},
        {"@SUM(A1)", "\"@SUM(A1)\""},
        {"=\"x\",y", "\"=\"\"x\"\",y\""},
        {"a=b", "a=b"},   // only the first character counts
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        // Adds the name to any failure message from this pass, since the checks below look alike
        // for all cases.
        SCOPED_TRACE(c.name);
        const QVariantMap mappings{{"/a", QString::fromUtf8(c.name)}};
        const QVariantMap notes{{"/a", "@note"}};
        PLError e;
        ASSERT_TRUE(PLDedicatedSourceCSV::writeMappings(mappings, notes, file("f.csv"), &e));
        QFile f(file("f.csv"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The note "@note" has to be quoted in each case, while the key "/a" stays bare as it
        // starts with a slash.
        EXPECT_EQ(f.readAll(), QByteArray("Source,Data Source Name,Note\n/a,") + c.written + ",\"@note\"\n");
        const auto back = PLDedicatedSourceCSV::readMappingsFromURL(file("f.csv"), {}, &e);
        ASSERT_TRUE(back.has_value()) << qPrintable(e.localizedDescription());
        EXPECT_EQ(back->value("mappings").toMap(), mappings);
        EXPECT_EQ(back->value("notes").toMap(), notes);
    }
}
