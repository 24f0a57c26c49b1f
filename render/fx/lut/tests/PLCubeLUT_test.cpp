/*
 * Feeds cube table text to the parser and checks both outcomes: the table it returns, or a null
 * result with the reason in the error string. The first three tests call PLCubeLUT::readCube on
 * byte arrays; the last goes through M5CubeLUT with URLs in a temporary folder, where a refusal
 * gives null and one log line. Expected reasons are matched as substrings, so a change to the
 * parser's wording has to be repeated here.
 */
#include "render/fx/lut/M5CubeLUT.h"
#include "render/fx/lut/PLCubeLUT.h"

#include "platform/testing/PLLogCapture.h"
#include "tests/CubeText.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Eight rows of a size-2 table (red fastest): the identity.
const QByteArray kRows2 = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// Indices go red, green, blue. The three colours are compared within 1e-5 because resampled
// entries are computed, not copied; the fourth float must be exactly 1, though the text has no
// column for it.
void expectEntry(const PLLUT& t, int r, int g, int b, std::array<float, 3> want)
{
    const float* e = t.entry(r, g, b);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(e[c], want[size_t(c)], 1e-5) << "entry " << r << g << b << " channel " << c;
    EXPECT_EQ(e[3], 1.0f);
}

} // namespace

// The rows describe the identity in each case, whatever the header looks like, so the same four
// corner checks serve them all.
TEST(PLCubeLUT, ReadsGoodTables)
{
    struct Case {
        const char* name;
        QByteArray text;
        int size;
    } cases[] = {
        {"plain", "LUT_3D_SIZE 2\n" + kRows2, 2},
        {"title, comments, blank lines, CRLF, tabs",
         "# made by hand\r\nTITLE \"Look # one\"\r\n\r\nLUT_3D_SIZE\t2\r\n# rows\r\n"
             + QByteArray(kRows2).replace("\n", " \r\n"),
         2},
        {"byte-order mark, signs, exponents, other tools' keywords",
         "\xEF\xBB\xBFLUT_3D_SIZE 2\nLUT_IN_VIDEO_RANGE\n+0 0e0 0\n1.0E0 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n", 2},
        {"explicit unit domain", "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 2\n" + kRows2, 2},
        {"33 points", cubetext::table(33, cubetext::identity), 33},
    };
    for (const auto& c : cases) {
        QString error;
        auto t = PLCubeLUT::readCube(c.text, &error);
        // Has to stop the test on null, since the checks below dereference t.
        ASSERT_TRUE(t) << c.name << ": " << error.toStdString();
        EXPECT_EQ(t->order(), 3u) << c.name;
        EXPECT_EQ(t->size(), (std::array<int64_t, 3>{c.size, c.size, c.size})) << c.name;
        // The last index stands for input 1: 32 for 33 points, 1 for 2 points. The corners also
        // prove the axis order: a reader that took blue as fastest would return blue at (m, 0, 0).
        const int m = c.size - 1;
        expectEntry(*t, m, 0, 0, {1, 0, 0});
        expectEntry(*t, 0, m, 0, {0, 1, 0});
        expectEntry(*t, 0, 0, m, {0, 0, 1});
        expectEntry(*t, m, m, m, {1, 1, 1});
    }
}

TEST(PLCubeLUT, OtherDomainsAreResampledOntoZeroToOne)
{
    // An identity over 0…2 per channel maps input 1 to 1 and input 0 to 0 after resampling;
    // a domain of 0.5…1 clamps inputs below 0.5 to the table's first entry.
    const QByteArray wide = cubetext::table(3, [](double r, double g, double b) {
        // Three points over 0…2 sit at inputs 0, 1 and 2, so doubling the 0…1 coordinate makes
        // each output equal its input.
        return std::array<double, 3>{2 * r, 2 * g, 2 * b};
    });
    // The same domain in two spellings, a pair of per-channel lines and a single range line; both
    // must give the same table.
    for (const QByteArray& header : {QByteArray("DOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n"),
                                     QByteArray("LUT_3D_INPUT_RANGE 0 2\n")}) {
        QString error;
        auto t = PLCubeLUT::readCube(header + wide, &error);
        ASSERT_TRUE(t) << error.toStdString();
        expectEntry(*t, 0, 0, 0, {0, 0, 0});
        // After resampling, index 1 of 3 stands for input 0.5, halfway between the source points
        // at 0 and 1, hence 0.5. Without resampling it would hold 1, and index 2 would hold 2.
        expectEntry(*t, 1, 1, 1, {0.5f, 0.5f, 0.5f});
        expectEntry(*t, 2, 0, 2, {1, 0, 1});
    }
    QString error;
    // Only the minimum is given, so the maximum stays at 1. Input 0 lies at (0 - 0.5) / 0.5 = -1
    // in table terms; the clamp turns that into the first entry.
    auto t = PLCubeLUT::readCube("DOMAIN_MIN 0.5 0.5 0.5\nLUT_3D_SIZE 2\n" + kRows2, &error);
    ASSERT_TRUE(t) << error.toStdString();
    expectEntry(*t, 0, 0, 0, {0, 0, 0});
    expectEntry(*t, 1, 1, 1, {1, 1, 1});
}

// Some rows look like numbers and must still fail: 1e39 fits a double but exceeds the largest
// float, about 3.4e38, and 5000 zeros are refused for their length alone.
TEST(PLCubeLUT, RefusesBadTablesWithTheReason)
{
    // Cuts at the start of the last row, which leaves seven complete rows, each with its newline.
    const QByteArray rows7 = kRows2.left(kRows2.lastIndexOf("1 1 1"));
    struct Case {
        const char* name;
        QByteArray text;
        const char* reason;
    } cases[] = {
        {"empty file", "", "no LUT_3D_SIZE line"},
        {"no size line", kRows2, "line 1: table rows before the LUT_3D_SIZE line"},
        {"size without a value", "LUT_3D_SIZE\n" + kRows2, "line 1: LUT_3D_SIZE needs one whole number"},
        {"size not a number", "LUT_3D_SIZE two\n" + kRows2, "LUT_3D_SIZE needs one whole number"},
        {"size with two values", "LUT_3D_SIZE 2 2\n" + kRows2, "LUT_3D_SIZE needs one whole number"},
        {"size not whole", "LUT_3D_SIZE 2.5\n" + kRows2, "LUT_3D_SIZE needs one whole number"},
        {"size below 2", "LUT_3D_SIZE 1\n0 0 0\n", "LUT_3D_SIZE needs one whole number of at least 2"},
        {"size above 256", "LUT_3D_SIZE 257\n0 0 0\n", "line 1: LUT_3D_SIZE 257 is above 256"},
        {"two size lines", "LUT_3D_SIZE 2\nLUT_3D_SIZE 2\n" + kRows2, "line 2: a second LUT_3D_SIZE line"},
        {"a missing row", "LUT_3D_SIZE 2\n" + rows7, "1 of the 8 rows of a size-2 table are missing"},
        {"an extra row", "LUT_3D_SIZE 2\n" + kRows2 + "1 1 1\n", "line 10: more than the 8 rows"},
        {"a word in a row", "LUT_3D_SIZE 2\n0 0 zero\n", "line 2: \"zero\" is not a number"},
        {"a lower-case word as a row", "LUT_3D_SIZE 2\nabc 0 0\n", "\"abc\" is not a number"},
        {"nan", "LUT_3D_SIZE 2\n0 nan 0\n", "\"nan\" is not a number"},
        {"infinity", "LUT_3D_SIZE 2\ninf 0 0\n", "\"inf\" is not a number"},
        {"beyond float", "LUT_3D_SIZE 2\n1e39 0 0\n", "\"1e39\" is not a number"},
        {"two values in a row", "LUT_3D_SIZE 2\n0 0\n", "line 2: a row needs three numbers, found 2 values"},
        {"four values in a row", "LUT_3D_SIZE 2\n0 0 0 0\n", "a row needs three numbers, found 4 values"},
        {"1D table", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n", "1D tables (LUT_1D_SIZE) are not supported"},
        {"domain with two numbers", "DOMAIN_MIN 0 0\nLUT_3D_SIZE 2\n" + kRows2, "line 1: DOMAIN_MIN needs three numbers"},
        {"domain not numbers", "DOMAIN_MAX a b c\nLUT_3D_SIZE 2\n" + kRows2, "DOMAIN_MAX needs three numbers"},
        {"domain upside down", "DOMAIN_MIN 1 0 0\nDOMAIN_MAX 0 1 1\nLUT_3D_SIZE 2\n" + kRows2,
         "DOMAIN_MIN must be below DOMAIN_MAX"},
        {"keyword after the rows", "LUT_3D_SIZE 2\n0 0 0\nTITLE \"late\"\n", "line 3: keyword TITLE after the table rows"},
        {"line too long", "LUT_3D_SIZE 2\n" + QByteArray(5000, '0') + "\n", "line 2: line too long"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a reason left by the one before cannot satisfy the check.
        QString error;
        EXPECT_EQ(PLCubeLUT::readCube(c.text, &error), nullptr) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
    }
}

TEST(PLCubeLUT, EntriesFromFilesAndTheOneLogLineOfARefusal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file closes when the lambda returns, so its text is on disk before the URL is used.
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return QUrl::fromLocalFile(dir.filePath(name));
    };
    const QUrl good = write(QStringLiteral("Warm.Look.CUBE"), "LUT_3D_SIZE 2\n" + kRows2);
    const QUrl bad = write(QStringLiteral("bad.cube"), "LUT_3D_SIZE 2\n0 0 x\n");
    // Carries the table suffix, so the refusal must come from its being a folder and not from its
    // name.
    QDir(dir.path()).mkdir(QStringLiteral("folder.cube"));

    auto entry = M5CubeLUT::createWithURL(good);
    ASSERT_TRUE(entry);
    // Only the last suffix is cut, in upper case too; the dot inside the name stays.
    EXPECT_EQ(entry->title(), QStringLiteral("Warm.Look"));
    EXPECT_EQ(entry->url(), good);
    EXPECT_EQ(entry->texture(), nullptr);   // no render device in unit tests

    struct Refused {
        QUrl url;
        const char* reason;
    } refused[] = {
        {bad, "line 2: \"x\" is not a number"},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("folder.cube"))), "is a folder"},
        {QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.cube"))), "cannot be read"},
        {QUrl(QStringLiteral("https://example.invalid/x.cube")), "not a file"},
    };
    for (const auto& r : refused) {
        // A new capture for each URL, so the total counts the lines of this refusal alone.
        PLLogCapture log;
        EXPECT_EQ(M5CubeLUT::createWithURL(r.url), nullptr) << r.reason;
        EXPECT_EQ(log.total(), 1) << r.reason;
        EXPECT_TRUE(log.has("ERR: cube LUT refused")) << r.reason;
        EXPECT_TRUE(log.has(r.reason)) << r.reason;
    }

    auto identity = M5CubeLUT::identity();
    ASSERT_TRUE(identity);
    // Compares pointers: both calls must hand out the same shared entry.
    EXPECT_EQ(identity, M5CubeLUT::identity());
    EXPECT_EQ(identity->title(), QStringLiteral("Identity"));
    EXPECT_TRUE(identity->url().isEmpty());
    EXPECT_EQ(identity->lut()->order(), 3u);
    EXPECT_EQ(identity->lut()->size(), (std::array<int64_t, 3>{3, 3, 3}));
    // With three points per axis, index 1 is input 0.5 and index 2 is input 1, so entry (1, 2, 0)
    // holds 0.5, 1, 0.
    expectEntry(*identity->lut(), 1, 2, 0, {0.5f, 1, 0});
}
