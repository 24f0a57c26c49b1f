/*
 * Drives the CSV import and export of a cue list through a real engine list, with the canvas and
 * the media bin replaced by plain string lists. Text goes in by a read that only proposes cues and
 * new targets; a separate apply step then puts them into the list, so tests can look at the
 * proposal, the changed list or both. Exported text is compared literally or read back, which ties
 * the writer and the reader to one form. The last test swaps files with Python's csv module, so a
 * mistake shared by writer and reader would still show.
 */
#include "plugins/cues/models/CueListCSV.h"

#include "plugins/cues/models/CueTypes.h"
#include "app/services/TheApplication.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Without starter content the list begins with no cues, so what a test counts afterwards came from
// its import. The name matters too: it becomes the "#" line at the top of an export.
CuesEngine::Ptr makeList(bool starter = false, const QString& name = QStringLiteral("Cue List"))
{
    CuesEngineSettings s;
    s.starterContent = starter;
    return CuesEngine::create(name, {}, s);
}

struct Fixture {
    CuesEngine::Ptr list = makeList();
    QStringList layers;                // what the canvas has
    QStringList binClips;              // paths in the media bin
    QStringList added;                 // paths the import put in the bin
    CueListCSVMedia media()
    {
        CueListCSVMedia m;
        m.layerNamed = [this](const QString& n) {
            // Returns the canvas's own spelling, not the one asked for, and the first match wins.
            // The null string after the loop is the "no such layer" answer.
            for (const QString& l : layers)
                if (CuesEngine::targetNamesMatch(l, n))
                    return l;
            return QString();
        };
        // Matches the whole path exactly; the second way of matching, by clip name, is not
        // modelled here.
        m.clipPathMatching = [this](const QString& p) { return binClips.contains(p) ? p : QString(); };
        // Records the expanded path in "added" but not in binClips, so a later lookup of the same
        // path still finds nothing.
        m.addToMediaBin = [this](const QString& p) {
            added.append(TheApplication::expandTilde(p));
            return added.last();
        };
        // Decides by the suffix alone, so the paths in the tests need not exist on disk.
        m.canOpenMedia = [](const QString& p) { return p.endsWith(QLatin1String(".mov")); };
        return m;
    }
    std::optional<CueListCSVImport> read(const QByteArray& text, PLError* e = nullptr)
    {
        return CueListCSV::importCuesFromData(*list, text, media(), e);
    }
    // Reads and applies, as "Continue" does.
    bool import(const QByteArray& text)
    {
        // A failed read skips the apply step, leaving the list as it was and returning false.
        const auto imp = read(text);
        if (imp)
            CueListCSV::applyImport(*list, *imp);
        return imp.has_value();
    }
};

// Cuts at each line feed, quoted or not, so it suits only exports whose fields hold no line
// breaks. The final line feed would yield one empty last entry, which is dropped; other empty
// lines stay and count.
QList<QByteArray> lines(const QByteArray& text)
{
    QList<QByteArray> out = text.split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

TEST(CueListCSV, StarterListExports)
{
    const auto list = makeList(true);
    const QList<QByteArray> out = lines(CueListCSV::textForCues(*list));
    // Seven lines are the "#" line, the header and five cues. The cues checked follow one ramp:
    // value 0 at 0 s, 0.25 at 15 s and 1 at 60 s.
    ASSERT_EQ(out.size(), 7) << CueListCSV::textForCues(*list).toStdString();
    EXPECT_EQ(out.at(0), "#Cue List");
    EXPECT_EQ(out.at(1), "SMPTE30,Target,Value,Title");
    EXPECT_EQ(out.at(2), "00:00:00:00,Float 1,0,");
    EXPECT_EQ(out.at(3), "00:00:15:00,Float 1,0.25,");
    EXPECT_EQ(out.at(6), "00:01:00:00,Float 1,1,");

    // An empty list: the comment and the four plain columns.
    EXPECT_EQ(CueListCSV::textForCues(*makeList()), "#Cue List\nSMPTE30,Target,Value,Title\n");
}

// Out and in again, in every time mode: the same cues at the same times with the same values.
TEST(CueListCSV, ExportedListsReadBackTheSame)
{
    for (std::int64_t mode : {0, 1, 2, 3, 4}) {
        const auto from = makeList(true);
        from->setTimeSignatureMode(mode);
        // Locking one cue and disabling a different one makes the two flags differ per row, so an
        // export that lost or swapped them would fail the comparisons below.
        from->cues().at(1)->setLocked(true);
        from->cues().at(2)->setEnabled(false);
        const QByteArray text = CueListCSV::textForCues(*from);
        Fixture f;
        ASSERT_TRUE(f.import(text)) << text.toStdString();
        const auto a = from->cues(), b = f.list->cues();
        ASSERT_EQ(a.size(), b.size()) << mode;
        for (qsizetype i = 0; i < a.size(); ++i) {
            // Mode 0 is written in whole numbers, hence the tolerance of half a unit; the other
            // modes must keep the time to a millionth.
            EXPECT_NEAR(a.at(i)->startTime(), b.at(i)->startTime(), mode == 0 ? 0.5 : 1e-6) << mode << " " << i;
            EXPECT_EQ(a.at(i)->targetName(), b.at(i)->targetName());
            EXPECT_EQ(a.at(i)->doubleValue(), b.at(i)->doubleValue()) << mode << " " << i;
            EXPECT_EQ(a.at(i)->type(), b.at(i)->type());
            EXPECT_EQ(a.at(i)->locked(), b.at(i)->locked());
            EXPECT_EQ(a.at(i)->enabled(), b.at(i)->enabled());
        }
        // Exporting the imported list must give the same bytes, which also proves that the time
        // mode was taken over from the header.
        EXPECT_EQ(CueListCSV::textForCues(*f.list), text) << mode;
    }
}

TEST(CueListCSV, TimeFieldsInEveryMode)
{
    // Beats, measures and divisions count from 1, and t is in measures for modes 1 and 2. With 4
    // beats, 0.125 becomes 0.125 * 4 + 1 = 1.5. In mode 2, 0.3125 is 1.25 beats into measure 1:
    // beat 2, and the left-over quarter beat is one of 4 divisions, so "1:2:2". In mode 4, 61.5 s
    // at 30 frames leaves half a second, frame 15.
    struct Case {
        std::int64_t mode;
        double t;
        const char* text;
    } cases[] = {
        {0, 3.7, "3"},           {1, 1.0, "5"},          {1, 0.125, "1.5"},
        {2, 1.5, "2:3:1"},       {2, 0.3125, "1:2:2"},   {3, 1.5, "1.5"},
        {3, 0.1, "0.1"},         {4, 61.5, "00:01:01:15"},
        {4, 59.99, "00:01:00:00"},   // frames that round up to a whole second carry
        {4, -1.5, "-00:00:01:15"},   {4, 36000, "10:00:00:00"},
    };
    for (const Case& c : cases) {
        const QString text = CueListCSVReader::timeFieldText(c.mode, c.t, 4, 4, 30);
        EXPECT_EQ(text, c.text) << c.mode << " " << c.t;
        // Reading back is checked only where the text keeps the whole time. Mode 0 drops the
        // fraction (3.7 becomes "3"), and 59.99 was rounded to frame 30 of 30, which carries to 60
        // s. Negative times are checked in the writing direction only.
        if (c.t >= 0 && c.mode != 0 && c.t != 59.99) {
            EXPECT_NEAR(CueListCSVReader::timeForField(c.mode, text, 4, 4, 30), c.t, 1e-6) << c.text;
        }
    }
    // An unknown mode must give a null string, not merely an empty one, so callers can tell "no
    // such column" from a blank field.
    EXPECT_TRUE(CueListCSVReader::timeFieldText(7, 1, 4, 4, 30).isNull());
    EXPECT_EQ(CueListCSVReader::timeForField(2, "5", 0, 4, 30), 0);   // no beats: nothing to count in
}

TEST(CueListCSV, ImportsSecondsWithANewFloatTarget)
{
    Fixture f;
    // The first value, 0.5, settles Dimmer as float; the second row joins the same proposed
    // target, so two cues yield one new data source.
    const auto imp = f.read("Seconds,Target,Value\n1.5,Dimmer,0.5\n3,Dimmer,1\n");
    ASSERT_TRUE(imp.has_value());
    EXPECT_EQ(imp->cueCount(), 2);
    ASSERT_EQ(imp->dataSources.size(), 1);
    EXPECT_EQ(imp->dataSources.first(), (QPair<QString, std::int64_t>("Dimmer", CueTypes::Float)));
    // Nothing changes before "Continue".
    EXPECT_TRUE(f.list->cues().isEmpty());
    EXPECT_FALSE(f.list->findDataSourceWithName("Dimmer"));

    CueListCSV::applyImport(*f.list, *imp);
    const auto ds = f.list->findDataSourceWithName("Dimmer");
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->type(), CueTypes::Float);
    const auto cues = f.list->cues();
    ASSERT_EQ(cues.size(), 2);
    EXPECT_EQ(cues.at(0)->startTime(), 1.5);   // exactly the file's time
    EXPECT_EQ(cues.at(1)->startTime(), 3.0);
    EXPECT_EQ(cues.at(1)->type(), CueTypes::Float);   // "1" alone would be bool; the target is float
    EXPECT_EQ(f.list->timeSignatureMode(), CuesEngine::TimeModeSeconds);
    // The latest time is 3, a third of it is 1, and 1.5 lies beyond that, so the list's start
    // moves up to the first cue.
    EXPECT_EQ(f.list->startTime(), 1.5);   // the earliest time lies beyond a third of the latest
}

TEST(CueListCSV, HeaderRatesBeatsAndDivisions)
{
    // The rate after SMPTE is held between 24 and 100 and is 30 when absent. "SMPTE10" therefore
    // counts in 24ths, making frame 12 half a second, and "SMPTE200" in 100ths, making frame 50
    // the same. For "Beats 3", field 4 is (4 - 1) / 3 = 1 measure. For "Measures 12:2" the 12
    // becomes 9, so "1:2:2" is one ninth plus one eighteenth. Zeros in fps, beats or divisions
    // mean the header named none.
    struct Case {
        QByteArray header;
        QByteArray time;
        std::int64_t mode;
        double fps;
        int beats, divisions;
        double start;
    } cases[] = {
        {"SMPTE10", "00:00:01:12", 4, 24, 0, 0, 1.5},
        {"SMPTE", "00:00:01:15", 4, 30, 0, 0, 1.5},
        {"SMPTE29.97", "0", 4, 29.97, 0, 0, 0},
        {"SMPTE200", "00:00:01:50", 4, 100, 0, 0, 1.5},
        // Fields count in the header's own beats and divisions, clamped 1..9.
        {"Beats 3", "4", 1, 0, 3, 4, 1.0},
        {"Measures 12:2", "1:2:2", 2, 0, 9, 2, 1.0 / 9 + 1.0 / 18},
        {"Measures", "2:1:1", 2, 0, 4, 4, 1.0},   // no numbers: 4 and 4
        {"Index", "3", 0, 0, 0, 0, 3},
    };
    for (const Case& c : cases) {
        Fixture f;
        const auto imp = f.read(c.header + ",Target,Value\n" + c.time + ",Level,0.5\n");
        ASSERT_TRUE(imp.has_value()) << c.header.toStdString();
        EXPECT_EQ(imp->timeSignatureMode, c.mode) << c.header.toStdString();
        EXPECT_DOUBLE_EQ(imp->displayFPS, c.fps) << c.header.toStdString();
        EXPECT_EQ(imp->beatsPerMeasure, c.beats) << c.header.toStdString();
        EXPECT_EQ(imp->divisions, c.divisions) << c.header.toStdString();
        // The start time is read straight from the proposed snapshot, before any apply, so this
        // checks the reader alone.
        EXPECT_NEAR(imp->cues.first().toMap().value("startTime1").toDouble(), c.start, 1e-9) << c.header.toStdString();
    }
}

TEST(CueListCSV, InfersTargetTypes)
{
    // A value may carry a line feed and the start of a second row for X, which is how the mixed
    // cases are built. Only a bare 0 or 1 counts as bool; "0.0" and "1.0" have a point and are
    // float. 1e999 is too large for a double, so it stays text, and a quoted empty field makes an
    // event.
    struct Case {
        QByteArray values;   // rows of one new target, in order
        std::int64_t type;
    } cases[] = {
        {"0.5", CueTypes::Float},   {"3", CueTypes::Index},       {"0", CueTypes::Bool},
        {"1", CueTypes::Bool},      {"word", CueTypes::String},   {"\"\"", CueTypes::Event},
        {"1 0 0 1", CueTypes::Color}, {"0.0", CueTypes::Float},   {"1.0", CueTypes::Float},
        {"0\n2,X,0.5", CueTypes::Float},      // bool, then float: float
        {"3\n2,X,1", CueTypes::Index},        // a later bool never narrows
        {"0.5\n2,X,word", CueTypes::String},  // a later word widens to a string
        {"1e999", CueTypes::String},
        {"take.two", CueTypes::String},       // a point without digits is no number
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_TRUE(f.import("Seconds,Target,Value\n1,X," + c.values + "\n")) << c.values.toStdString();
        const auto ds = f.list->findDataSourceWithName("X");
        ASSERT_TRUE(ds) << c.values.toStdString();
        EXPECT_EQ(ds->type(), c.type) << c.values.toStdString();
        // The target's final type applies to its earlier rows as well: with 0 and then 0.5, the
        // first cue also ends up float, although its own value looked like a bool.
        for (const auto& cue : f.list->cues())
            EXPECT_EQ(cue->type(), c.type) << c.values.toStdString();
    }
}

TEST(CueListCSV, TargetsMatchLiterallyIgnoringCaseAndDiacritics)
{
    Fixture f;
    // These names hold characters that are special in patterns, and "[" alone is not even a valid
    // expression, so a lookup that treated names as patterns would break here.
    for (const char* name : {"Clip (A)", "Float.*", "[", "Crème"})
        f.list->createDataSourceOfType(CueTypes::Index, name);
    f.layers = {"Layer 1"};
    f.binClips = {"/m/a.mov"};
    const auto imp = f.read("Seconds,Target,Value\n"
                            "1,clip (a),2\n"
                            "2,FLOAT.*,3\n"
                            "3,[,4\n"
                            "4,creme,5\n"
                            "5,Float 1,0.5\n"            // not matched by "Float.*": a new target
                            "6,layer 1,/m/a.mov\n"       // a clip in the bin
                            "7,Layer 1,~/b.mov\n"        // not in the bin: added
                            "8,Nowhere,/m/c.mov\n");     // a media path without a layer
    ASSERT_TRUE(imp.has_value());
    QStringList targets;
    for (const QVariant& c : imp->cues)
        targets.append(c.toMap().value("targetName").toString());
    // Matched targets take the spelling of the list or the canvas, not the file's: "creme" becomes
    // "Crème" and "layer 1" becomes "Layer 1".
    EXPECT_EQ(targets, QStringList({"Clip (A)", "Float.*", "[", "Crème", "Float 1", "Layer 1", "Layer 1", "Nowhere"}));
    QStringList proposed;
    for (const auto& [name, type] : imp->dataSources)
        proposed.append(name);
    // A layer is a target in its own right, so "Layer 1" is not proposed as a new data source.
    EXPECT_EQ(proposed, QStringList({"Float 1", "Nowhere"}));
    EXPECT_EQ(imp->cues.at(5).toMap().value("filePath").toString(), "/m/a.mov");
    EXPECT_EQ(imp->cues.at(5).toMap().value("type").toLongLong(), CueTypes::Media);
    // Only b.mov is added: a.mov is already in the bin, and c.mov has no layer to play on, so its
    // path stays a plain string value. The adding happens during the read, before any apply.
    EXPECT_EQ(f.added, QStringList({QDir::homePath() + "/b.mov"}));
    EXPECT_EQ(imp->cues.at(7).toMap().value("type").toLongLong(), CueTypes::String);
}

TEST(CueListCSV, GroupsOutAndIn)
{
    Fixture f;
    // A row with target "/" opens a group, and its value says how many following rows belong to
    // it. "Both" takes the A and B rows; "Empty" asks for 0 and closes at once, so the row at 6 is
    // top-level again.
    ASSERT_TRUE(f.import("Seconds,Target,Value,Title,Enabled\n"
                         "2,/,2,Both,1\n"
                         "2,A,0.5,,0\n"
                         "2,B,3,,1\n"
                         "4,/,0,Empty,1\n"
                         "6,A,0.25,,\n"));
    const auto cues = f.list->cues();
    ASSERT_EQ(cues.size(), 3);
    EXPECT_TRUE(cues.at(0)->isGroup());
    EXPECT_EQ(cues.at(0)->cueName(), "Both");
    ASSERT_EQ(cues.at(0)->subCueCount(), 2);
    EXPECT_FALSE(cues.at(0)->subCueAtIndex(0)->enabled());
    EXPECT_TRUE(cues.at(1)->isGroup());
    EXPECT_EQ(cues.at(1)->subCueCount(), 0);
    EXPECT_FALSE(cues.at(2)->enabled());   // an empty "Enabled" field is off

    // Out again: the group row carries "/" and its count, the sub-cues their group's time.
    const QList<QByteArray> out = lines(CueListCSV::textForCues(*f.list));
    // The "#" line, the header, "Both" with its two members, "Empty" and the last cue make seven
    // lines.
    ASSERT_GE(out.size(), 7);
    EXPECT_EQ(out.at(1), "Seconds,Target,Value,Title,Enabled");
    EXPECT_EQ(out.at(2), "2,/,2,Both,1");
    EXPECT_EQ(out.at(3), "2,A,0.5,,0");
    EXPECT_EQ(out.at(4), "2,B,3,,1");

    // A group row inside an open group becomes one of its members; a group still open at the
    // end is dropped with its rows.
    Fixture g;
    // The first group wants 2 members and gets the "/" row and A; the inner count of 5 opens
    // nothing. The second group wants 4, finds 1 row before the text ends and is dropped, leaving
    // one cue.
    const auto imp = g.read("Seconds,Target,Value\n1,/,2\n1,/,5\n1,A,1\n3,/,4\n3,A,1\n");
    ASSERT_TRUE(imp.has_value());
    ASSERT_EQ(imp->cueCount(), 1);
    const QVariantList subs = imp->cues.first().toMap().value("subCues").toList();
    ASSERT_EQ(subs.size(), 2);
    EXPECT_EQ(subs.first().toMap().value("type").toLongLong(), CueTypes::None);
}

TEST(CueListCSV, BadFilesChangeNothing)
{
    // Two ways to fail are kept apart: text that parses but holds no cue, and text that is not
    // readable CSV, here through a quote never closed or a byte that is not valid UTF-8. In the
    // latter two, the rows before the fault do not rescue the import.
    struct Case {
        QByteArray text;
        qint64 code;
    } cases[] = {
        {"Seconds,Target,Value\n", CueListCSV::NoCues},
        {"#only a comment\n", CueListCSV::NoCues},
        {"Seconds,Target,Value\n1,A,\"open\n2,B,1\n", CueListCSV::Unreadable},
        {"Seconds,Target,Value\n1,A,\xFF\n", CueListCSV::Unreadable},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Starts from the five default cues, so the count at the end of the loop would show a cue
        // added or removed by a failed read.
        f.list->resetToDefault();
        PLError e;
        EXPECT_FALSE(f.read(c.text, &e).has_value()) << c.text.toStdString();
        EXPECT_EQ(e.code, c.code) << c.text.toStdString();
        EXPECT_FALSE(e.localizedDescription().isEmpty());
        EXPECT_EQ(f.list->cues().size(), 5);
    }
    // A million rows: refused at the bound, naming the record.
    QByteArray million = "Seconds,Target,Value\n";
    for (int i = 0; i < 1000000; ++i)
        million += "1,A,1\n";
    Fixture f;
    PLError e;
    EXPECT_FALSE(f.read(million, &e).has_value());
    // The error names the first record past the bound, so the read is refused there and not cut
    // short with a partial import.
    EXPECT_EQ(e.userInfo.value("record").toLongLong(), CueListCSV::kMaxRecords + 1);

    // A byte-order mark, CR LF and comments are fine; a row without a target is still a cue.
    const auto imp = f.read("\xEF\xBB\xBF#Cue List\r\nSeconds,Target,Value\r\n#note\r\n1,,5\r\n2,A,1\r\n");
    ASSERT_TRUE(imp.has_value());
    EXPECT_EQ(imp->cueCount(), 2);
    EXPECT_EQ(imp->cues.first().toMap().value("type").toLongLong(), CueTypes::None);
}

// python3's csv module on both sides of the file.
TEST(CueListCSV, PythonCsvIsAPeer)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Fails instead of skipping when python3 is absent, so the exchange cannot silently go
    // unchecked.
    ASSERT_FALSE(python.isEmpty()) << "this test needs python3 on PATH";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = dir.filePath("in.csv"), out = dir.filePath("out.csv");

    // Python writes (CR LF, quotes where needed), the list imports.
    QProcess w;
    // newline='' stops Python from translating line ends, so the file holds the csv module's own
    // CR LF between records and a bare line feed inside the quoted field.
    w.start(python, {"-c",
                     "import csv,sys\n"
                     "with open(sys.argv[1],'w',newline='',encoding='utf-8') as f:\n"
                     "  w=csv.writer(f)\n"
                     "  w.writerow(['Seconds','Target','Value','Title'])\n"
                     "  w.writerow(['1.25','Words','say \"hi\", then go','Intro, part 1'])\n"
                     "  w.writerow(['2.5','Words','two\\nlines',''])\n",
                     in});
    // The exit code means something only once the process has ended, so the wait is asserted
    // first; a hang fails after 30 seconds.
    ASSERT_TRUE(w.waitForFinished(30000));
    ASSERT_EQ(w.exitCode(), 0) << w.readAllStandardError().toStdString();
    const auto list = makeList(false);
    const auto imp = CueListCSV::importCuesFromTextFileAtPath(*list, in);
    ASSERT_TRUE(imp.has_value());
    CueListCSV::applyImport(*list, *imp);
    const auto cues = list->cues();
    ASSERT_EQ(cues.size(), 2);
    EXPECT_EQ(cues.at(0)->startTime(), 1.25);
    EXPECT_EQ(cues.at(0)->stringValue(), "say \"hi\", then go");
    EXPECT_EQ(cues.at(0)->cueName(), "Intro, part 1");
    EXPECT_EQ(cues.at(1)->stringValue(), "two\nlines");

    // The list exports, Python reads it back field for field.
    ASSERT_TRUE(CueListCSV::writeCuesToTextFileAtPath(*list, out));
    QProcess r;
    // Python's csv module has no notion of comments, so the script drops rows starting with "#"
    // itself, here the list's name line, and prints the rest as JSON to make field limits and line
    // breaks visible.
    r.start(python, {"-c",
                     "import csv,sys,json\n"
                     "with open(sys.argv[1],newline='',encoding='utf-8') as f:\n"
                     "  rows=[row for row in csv.reader(f) if not (row and row[0].startswith('#'))]\n"
                     "print(json.dumps(rows))\n",
                     out});
    ASSERT_TRUE(r.waitForFinished(30000));
    ASSERT_EQ(r.exitCode(), 0) << r.readAllStandardError().toStdString();
    // trimmed() removes the line end that print adds. "\n" within the raw string is JSON's escape,
    // showing that the line break came back inside a single field.
    EXPECT_EQ(r.readAllStandardOutput().trimmed(),
              R"([["Seconds", "Target", "Value", "Title"], ["1.25", "Words", "say \"hi\", then go", "Intro, part 1"], )"
              R"(["2.5", "Words", "two\nlines", ""]])");
}

} // namespace
