// Reference times: the search, the list operations of the engine, and the CSV text both ways.
#include "plugins/timecode/models/TimecodeEngine.h"
#include "plugins/timecode/models/TimecodeRefTimesCSV.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLLogCapture.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Ref = TimecodePluginRefTime;

// Nameless references in the order given, so a caller can build an unsorted list too.
QList<Ref::Ptr> refsAt(std::initializer_list<double> times)
{
    QList<Ref::Ptr> refs;
    for (double t : times)
        refs.append(Ref::create(QString(), t));
    return refs;
}

// The encoder writes no byte-order mark by default, so it is put in front by hand; the reader
// needs it to recognise UTF-16.
QByteArray utf16le(const QString& text)
{
    QStringEncoder e(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(e(text));
}

// The engine and its receiver share one OSC address space made here. LTC is off and the canvas
// rate is fixed at 25 fps, so no test depends on audio input or a real canvas.
TimecodeEngineSettings quietSettings()
{
    TimecodeEngineSettings s;
    s.space = OSCAddressSpace::createWithName();
    s.receiver.withLTC = false;
    s.receiver.canvasFPS = [] { return 25.0; };
    s.receiver.space = s.space;
    return s;
}

// Keeps the engine's list order, so comparing the result checks sorting and moves as well as
// names.
QStringList namesOf(const TimecodeEngine& e)
{
    QStringList n;
    for (const auto& r : e.refTimes())
        n.append(r->name());
    return n;
}

// Gives each test an engine and a temporary folder of its own; the engine is told to wind down in
// TearDown, before the fixture releases it.
class RefTimesTest : public testing::Test {
protected:
    void SetUp() override { engine = TimecodeEngine::create(QStringLiteral("Timecode"), {}, quietSettings()); }
    void TearDown() override { engine->prepareToBeDeleted(); }
    // Each call takes the next number, so files of one test do not overwrite each other. The QFile
    // closes on return, so the bytes are on disk before the caller passes the path on.
    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("refs%1.csv").arg(++files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    TimecodeEngine::Ptr engine;
    QTemporaryDir dir;
    int files = 0;
};

} // namespace

// The result is the latest time not after t, and among equal times the lowest index: in {0, 8, 8,
// 20}, t = 8 gives 1, not 2. The same holds unsorted: in {10, 5, 10}, t = 12 gives 0.
TEST(TimecodePluginRefTime, LastAtOrBefore)
{
    struct Case {
        std::initializer_list<double> times;
        // Passed on to the search as the caller's promise about the order; the lists marked false
        // really are out of order.
        bool sorted;
        double t;
        std::int64_t index;
    } cases[] = {
        {{0, 8, 8, 20}, true, 5, 0},   {{0, 8, 8, 20}, true, 8, 1},      {{0, 8, 8, 20}, true, 25, 3},
        {{0, 8, 8, 20}, true, 0, 0},   {{0, 8, 8, 20}, true, -1, Ref::kNotFound},
        {{0, 8, 8, 20}, true, 19.99, 1},
        {{10, 5, 10}, false, 12, 0},   {{10, 5, 10}, false, 7, 1},       {{10, 5, 10}, false, 4, Ref::kNotFound},
        {{}, true, 3, Ref::kNotFound}, {{4}, true, 4, 0},
    };
    for (const Case& c : cases) {
        const auto refs = refsAt(c.times);
        EXPECT_EQ(Ref::indexOfLastRefTimeAtOrBefore(c.t, refs, c.sorted), c.index) << c.t << " sorted " << c.sorted;
    }
    // A binary search agrees with the plain pass over longer sorted lists with runs of equal times.
    QList<Ref::Ptr> many;
    // Integer division gives runs of three: 0, 0, 0, 1, 1, 1 and so on up to 66, which appears
    // twice.
    for (int i = 0; i < 200; ++i)
        many.append(Ref::create(QString(), double(i / 3)));
    // Starts before the first time and runs past the last. Steps of 0.5 are exact in a double, so
    // t meets the whole numbers exactly as well as the gaps between them.
    for (double t = -1; t < 70; t += 0.5)
        EXPECT_EQ(Ref::indexOfLastRefTimeAtOrBefore(t, many, true), Ref::indexOfLastRefTimeAtOrBefore(t, many, false)) << t;
}

TEST(TimecodePluginRefTime, Snapshots)
{
    const auto r = Ref::create(QStringLiteral("Act 2"), 750.48);
    // The keys are part of the saved form; renaming one would stop existing snapshots from
    // loading.
    EXPECT_EQ(r->createSnapshot(), QVariantMap({{"n", "Act 2"}, {"t", 750.48}}));
    auto back = Ref::create();
    back->loadSnapshot(r->createSnapshot());
    EXPECT_EQ(back->name(), "Act 2");
    EXPECT_DOUBLE_EQ(back->time(), 750.48);
    // A null name leaves the "n" key out instead of storing an empty string.
    EXPECT_EQ(Ref::create()->createSnapshot(), QVariantMap({{"t", 0.0}}));
    // Bad values replace the old ones with defaults; "Act 2" and 750.48 must not linger from the
    // load above.
    back->loadSnapshot({{"n", 7}, {"t", "nan"}});   // wrong types from disk
    EXPECT_TRUE(back->name().isNull());
    EXPECT_DOUBLE_EQ(back->time(), 0);
    // Legacy times come in one frame later, here 9 + 1/30 s at 30 fps.
    back->loadLegacySnapshot({{"n", "Old"}, {"t", 9.0}}, 30);
    EXPECT_NEAR(back->time(), 9.0 + 1.0 / 30, 1e-12);
    // The whole map is skipped, name included, since one frame has no length at rate 0.
    back->loadLegacySnapshot({{"n", "Other"}, {"t", 1.0}}, 0);   // no rate: ignored
    EXPECT_EQ(back->name(), "Old");
}

TEST(TimecodeRefTimesCSV, ExportsTheExample)
{
    // 750.48 s is 12 min 30 s and 0.48 s over; 0.48 * 25 = 12 frames, hence 00:12:30:12.
    EXPECT_EQ(TimecodeRefTimesCSV::textForRefTimes("Timecode", 25, {{"Intro", 10}, {"Act 2", 750.48}}),
              QByteArray("#Timecode\nSMPTE25,Name\n00:00:10:00,Intro\n00:12:30:12,Act 2\n"));
    // 29.97 is written as 30; a name with a comma is quoted; none is an empty field; two-line
    // plugin names give two comment lines.
    EXPECT_EQ(TimecodeRefTimesCSV::textForRefTimes("TC\nA", 29.97, {{"a, b", 1.5}, {QString(), 2}}),
              QByteArray("#TC\n#A\nSMPTE30,Name\n00:00:01:15,\"a, b\"\n00:00:02:00,\n"));
}

TEST(TimecodeRefTimesCSV, ReadsHeadersAndEncodings)
{
    // Times are picked so that a wrong rate shows: 00:00:01:12 is 1.48 s at the header's 25 fps
    // but would be 1.4 s at the default 30.
    struct Case {
        const char* name;
        QByteArray bytes;
        int rows;
        double firstTime;
        QString firstName;
        double fps;
    } cases[] = {
        {"no header", "00:00:05:00,Start\n", 1, 5, "Start", 30},
        {"seconds", "Seconds,Name\n12.5,Hit\n", 1, 12.5, "Hit", 30},
        {"rate from header", "# c\nSMPTE25,Name\n00:00:01:12,X\n", 1, 1.48, "X", 25},
        {"bare smpte keeps the default", "SMPTE,Name\n00:00:01:15,X\n", 1, 1.5, "X", 30},
        {"reference time", "Name,Reference Time\nY,00:00:02:00\n", 1, 2, "Y", 30},
        {"lone name header: time in the first other column", "Name,When\nZ,00:00:03:00\n", 1, 3, "Z", 30},
        {"lone name in column 1", "When,Name\n00:00:04:00,W\n", 1, 4, "W", 30},
        {"short rows and empty times skipped", "Time,Name\n,A\n00:00:01:00\n", 1, 1, QString(), 30},
        {"unreadable time is 0", "Time,Name\nsoon,B\n", 1, 0, "B", 30},
        {"UTF-16 LE with its mark", utf16le(QString::fromUtf8("00:00:07:00,\xC3\xA9\n")), 1, 7, QString::fromUtf8("\xC3\xA9"), 30},
        {"Mac OS Roman without a mark", "00:00:09:00,Caf\x8E\n", 1, 9, QString::fromUtf8("Caf\xC3\xA9"), 30},
    };
    for (const Case& c : cases) {
        PLError e;
        PLLogCapture log;
        const auto r = TimecodeRefTimesCSV::read(c.bytes, 30, &e);
        // Must stop the test on failure, as the lines below dereference r; the row count is
        // asserted for the same reason before rows[0] is used.
        ASSERT_TRUE(r) << c.name << ": " << qPrintable(e.localizedDescription());
        ASSERT_EQ(r->rows.size(), c.rows) << c.name;
        EXPECT_NEAR(r->rows[0].time, c.firstTime, 1e-9) << c.name;
        EXPECT_EQ(r->rows[0].name, c.firstName) << c.name;
        EXPECT_DOUBLE_EQ(r->fps, c.fps) << c.name;
    }
    // An unclosed quote refuses the text; so does a text past the bound.
    EXPECT_FALSE(TimecodeRefTimesCSV::read("Time,Name\n00:00:01:00,\"open\n", 30));
    // One byte over the limit, so the size check itself refuses it. No error pointer is passed,
    // which read has to accept.
    EXPECT_FALSE(TimecodeRefTimesCSV::read(QByteArray(TimecodeRefTimesCSV::kMaxBytes + 1, 'a'), 30));
    // A rate in the header past any real one is bounded.
    const auto big = TimecodeRefTimesCSV::read("SMPTE1e300,Name\n00:00:01:00,A\n", 30);
    // 1e300 is finite and so passes as a rate, then is cut to 1000.
    ASSERT_TRUE(big);
    EXPECT_LE(big->fps, 1000);
}

TEST_F(RefTimesTest, NamesCreationAndMoves)
{
    // Numbers 1 and 3 are taken, so the new reference must fill the gap with 2 instead of counting
    // on from the highest.
    engine->refTimesArray().lockAddObject(Ref::create("Ref Time 1", 3));
    engine->refTimesArray().lockAddObject(Ref::create("Ref Time 3", 1));
    const auto made = engine->createRefTime();
    EXPECT_EQ(made->name(), "Ref Time 2");
    EXPECT_DOUBLE_EQ(made->time(), 0);
    EXPECT_EQ(namesOf(*engine), QStringList({"Ref Time 2", "Ref Time 3", "Ref Time 1"}));   // sorted by time
    // A taken name gets " 2" appended even if it already ends in a number, while a null name asks
    // for the next free "Ref Time" number, 4 here.
    EXPECT_EQ(engine->_uniqueRefTimeNameForName("Ref Time 3"), "Ref Time 3 2");
    EXPECT_EQ(engine->_uniqueRefTimeNameForName(QString()), "Ref Time 4");
    EXPECT_FALSE(engine->isRefTimeNameUnique(QString()));

    // Moves apply only while the user orders the list: {0, 1} of five to 4 land at 2 and 3.
    engine->deleteAllRefTimes();
    // All at time 0, so sorting by time has only ties and must leave them in the order they were
    // added.
    for (const char* n : {"a", "b", "c", "d", "e"})
        engine->refTimesArray().lockAddObject(Ref::create(n, 0));
    engine->moveRefTimesAtIndexes({0, 1}, 4);
    EXPECT_EQ(namesOf(*engine), QStringList({"a", "b", "c", "d", "e"}));
    engine->setSortRefTimesByTime(false);
    // The target counts positions before the move: a and b go in front of e, at index 4, and
    // taking them out first shifts that place to 2.
    engine->moveRefTimesAtIndexes({0, 1}, 4);
    EXPECT_EQ(namesOf(*engine), QStringList({"c", "d", "a", "b", "e"}));
    // Index 9 does not exist, and -1 and 5 lie just outside a list of five; the count must stay at
    // five after all three calls.
    engine->moveRefTimesAtIndexes({1, 9}, 0);   // out of range: nothing
    engine->deleteRefTimeAtIndex(-1);
    engine->deleteRefTimeAtIndex(5);
    EXPECT_EQ(engine->refTimes().size(), 5);
}

TEST_F(RefTimesTest, ImportAndExportFiles)
{
    // One file round trip: the same records come back, and a second import adds nothing.
    engine->addRefTimes({QVariantMap{{"time", 10.0}, {"name", "Intro"}, {"fps", 25.0}},
                         QVariantMap{{"time", 750.48}, {"name", "Act 2"}}, QVariantMap{{"name", "no time"}}, QVariant(3)});
    // The map without a time and the plain number are passed over, and the valid entries beside
    // them still go in.
    ASSERT_EQ(namesOf(*engine), QStringList({"Intro", "Act 2"}));
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    ASSERT_TRUE(engine->writeRefTimesToCSVFileAtPath(out));
    // The return value is the number of references added, so 0 means success with nothing new;
    // failure is -1.
    EXPECT_EQ(engine->importRefTimesFromCSVFileAtPath(out), 0);

    // A clash of names at another time gets " 2"; a row with no name is always added.
    EXPECT_EQ(engine->importRefTimesFromCSVFileAtPath(write("00:00:05:00,Intro\n00:00:06:00\n")), 2);
    // Sorted by time: 5, 6, 10 and 750.48 s. The row without a name has received a generated one.
    EXPECT_EQ(namesOf(*engine), QStringList({"Intro 2", "Ref Time 1", "Intro", "Act 2"}));

    // Files that cannot be read: -1 with the log line, nothing added.
    PLLogCapture log;
    EXPECT_EQ(engine->importRefTimesFromCSVFileAtPath(dir.filePath("missing.csv")), -1);
    // The quote is never closed, so the text is refused as a whole and its first field is not
    // imported.
    EXPECT_EQ(engine->importRefTimesFromCSVFileAtPath(write("a,\"b\n")), -1);
    EXPECT_TRUE(log.has("could not read"));
    // Still the two original references and the two imported above.
    EXPECT_EQ(engine->refTimes().size(), 4);
    // The parent folder does not exist, so the file cannot be opened; the call reports false and
    // does not create the folders.
    EXPECT_FALSE(engine->writeRefTimesToCSVFileAtPath(dir.filePath("no/such/folder/x.csv")));
    EXPECT_TRUE(log.has("could not init csv writer"));
}
