/*
 * Runs PrefsDedicatedSources against MIDI and OSC managers created for each test, and compares
 * what the model shows with what the manager holds. A typical test seeds the manager or the model,
 * edits through the model, then reads back through rows() or dedicatedSourcesSnapshot(). Both
 * managers share one address space and one defaults store, which is built on a file in a temporary
 * folder. CSV input for the import tests is written to that same folder, so import and export go
 * through real files.
 */
#include "prefs/models/PrefsDedicatedSources.h"

#include "control/input/M5MIDIManager.h"
#include "control/input/M5OSCManager.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Row = PrefsDedicatedSources::Row;

class DedicatedTable : public testing::Test {
protected:
    // The address space and the defaults already exist here, since their member initialisers run
    // when the fixture is constructed. A fresh fixture per test means numbering such as "Ded. MIDI
    // 1" starts over each time.
    void SetUp() override
    {
        M5MIDIManagerSettings s;
        s.midi.clientName = QStringLiteral("Test");
        s.space = space;
        s.defaults = defaults.get();
        midi = M5MIDIManager::create(std::move(s));
        osc = M5OSCManager::create(space, defaults.get());
    }
    // Both managers are told to shut down while the space and the defaults they were given still
    // exist. The members are destroyed only afterwards, in reverse order of declaration.
    void TearDown() override
    {
        midi->prepareToBeDeleted();
        osc->prepareToBeDeleted();
    }
    // Uses EXPECT_TRUE because googletest's ASSERT macros need a function returning void. The
    // QFile closes as it leaves scope, so the text is on disk before the caller opens the path.
    // Writing to the same name again truncates the file, which lets the import loop reuse
    // "in.csv".
    QString write(const char* name, const QByteArray& text)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    // Must stay the first member: the initialiser of `defaults` calls dir.filePath(), and reverse
    // destruction removes the folder last.
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.filePath("Defaults.plist"));
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
    M5MIDIManager::Ptr midi;
    M5OSCManager::Ptr osc;
};

} // namespace

// The keys are added so that key order gives beta, Alpha, gamma, so a table ordered by key or by
// insertion would fail the first case. Each search text differs in case from the field it should
// hit: "CH. 2" finds "/ch. 2/ctrl [1]" and "hand" finds the note "Left HAND".
TEST_F(DedicatedTable, RowsAreSortedByNameAndTheSearchMatchesKeyNameAndNote)
{
    PrefsDedicatedSources t(PrefsDedicatedSources::Kind::MIDI, midi);
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 1/ctrl [7]", "beta"));
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 2/ctrl [1]", "Alpha"));
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 3/note [60]", "gamma"));
    // setNote takes the note first and the key second. Both are strings, so swapping them would
    // still compile.
    midi->setNote("Left HAND", "/ch. 3/note [60]");
    const struct {
        const char* search;
        QStringList names;
    } cases[] = {
        {"", {"Alpha", "beta", "gamma"}},
        {"CH. 2", {"Alpha"}},        // the key
        {"ET", {"beta"}},            // the name
        {"hand", {"gamma"}},         // the note
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        QStringList names;
        for (const Row& r : t.rows(QString::fromLatin1(c.search)))
            names << r.name;
        EXPECT_EQ(names, c.names);
    }
    // value(0) gives a default Row when the list is empty, so a failed search shows up as a
    // mismatch instead of an out-of-range access.
    EXPECT_EQ(t.rows("hand").value(0), (Row{"/ch. 3/note [60]", "gamma", "Left HAND"}));
}

// The first key carries no number and the second gets 2, while the default names count from 1. The
// key "/new source 2" therefore happens to pair with "Ded. OSC 2", but the two numberings are
// separate.
TEST_F(DedicatedTable, ThreeAddsMakeNumberedNewSourcesWithDefaultNames)
{
    PrefsDedicatedSources t(PrefsDedicatedSources::Kind::OSC, osc);
    EXPECT_EQ(t.addNewSource(), "/new source");
    EXPECT_EQ(t.addNewSource(), "/new source 2");
    EXPECT_EQ(t.addNewSource(), "/new source 3");
    EXPECT_EQ(osc->dedicatedSourcesSnapshot(),
              QVariantMap({{"/new source", "Ded. OSC 1"}, {"/new source 2", "Ded. OSC 2"}, {"/new source 3", "Ded. OSC 3"}}));
}

// Walks detection through its two steps: detectedKeyOnPostingThread() turns a full address into a
// free key, and takeDetectedKey() checks again before dedicating it. The second check matters
// because the key can be taken, or detection stopped, between the two calls.
TEST_F(DedicatedTable, DetectionDedicatesEachNewControlOnceAndSaysHowMany)
{
    PrefsDedicatedSources t(PrefsDedicatedSources::Kind::MIDI, midi);
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 1/ctrl [7]", "Master"));
    EXPECT_EQ(t.detectButtonTitle(), "Detect New");
    EXPECT_EQ(t.detectStatusText(), "");
    t.startDetecting();
    EXPECT_EQ(t.detectButtonTitle(), "Stop Detecting");
    EXPECT_EQ(t.detectStatusText(), "Waiting for MIDI…");

    // Three reasons for a null key: the control is already dedicated, the address belongs to the
    // other kind's category, or nothing follows the category.
    EXPECT_TRUE(t.detectedKeyOnPostingThread("/MIDI/ch. 1/ctrl [7]").isNull()) << "already dedicated";
    EXPECT_TRUE(t.detectedKeyOnPostingThread("/OSC/ch. 5/ctrl [7]").isNull());
    EXPECT_TRUE(t.detectedKeyOnPostingThread("/MIDI").isNull());
    const QString key = t.detectedKeyOnPostingThread("/MIDI/ch. 5/ctrl [7]");
    EXPECT_EQ(key, "/ch. 5/ctrl [7]");
    // Two notifications of one control both pass the first test; the second adds nothing.
    EXPECT_TRUE(t.takeDetectedKey(key));
    EXPECT_FALSE(t.takeDetectedKey(key));
    // The number is 1 although "Master" is already in the table, so default names are not numbered
    // by the count of sources.
    EXPECT_EQ(midi->dedicatedSourcesSnapshot().value(key), "Ded. MIDI 1");
    EXPECT_EQ(t.detectStatusText(), "Added 1 source");
    EXPECT_TRUE(t.takeDetectedKey("/ch. 5/ctrl [8]"));
    EXPECT_EQ(t.detectStatusText(), "Added 2 sources");
    t.stopDetecting();
    // This key is still free, so the refusal comes from detection being off and not from a
    // duplicate.
    EXPECT_FALSE(t.takeDetectedKey("/ch. 5/ctrl [9]")) << "a late one after Stop";
    EXPECT_EQ(t.detectButtonTitle(), "Detect New");

    PrefsDedicatedSources o(PrefsDedicatedSources::Kind::OSC, osc);
    o.startDetecting();
    EXPECT_EQ(o.detectStatusText(), "Waiting for OSC…");
    EXPECT_EQ(o.detectedKeyOnPostingThread("/OSC/fader1"), "/fader1");
    EXPECT_TRUE(o.takeDetectedKey("/fader1"));
    EXPECT_EQ(osc->dedicatedSourcesSnapshot().value("/fader1"), "Ded. OSC 1");
}

TEST_F(DedicatedTable, CellEditsThatChangeNothingAreNoRefusalAndRefusedOnesKeepTheRow)
{
    PrefsDedicatedSources t(PrefsDedicatedSources::Kind::MIDI, midi);
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 5/ctrl [7]", "Master"));
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 5/ctrl [8]", "Other"));
    // This copy serves all the edits below. It keeps working because its key stays valid until the
    // last edit; its empty note goes out of date once "fader" is set.
    const Row row{"/ch. 5/ctrl [7]", "Master", ""};
    // Spaces around the entry and the closing slash are dropped, which leaves the row's own key,
    // so nothing changes and the answer is true. The next entry, " / ", has no key left in it and
    // is likewise treated as no change.
    EXPECT_TRUE(t.setSourceText(row, " /ch. 5/ctrl [7]/ "));
    EXPECT_TRUE(t.setSourceText(row, " / "));
    EXPECT_FALSE(t.setSourceText(row, "/ch. 5/ctrl [8]")) << "another's key";
    EXPECT_FALSE(t.setNameText(row, "Other")) << "another's name";
    // An empty name is accepted as an entry but ignored: the row is still called "Master".
    EXPECT_TRUE(t.setNameText(row, ""));
    EXPECT_EQ(midi->dedicatedSourcesSnapshot().value("/ch. 5/ctrl [7]"), "Master");
    t.setNoteText(row, "fader");
    EXPECT_EQ(t.rows().value(0).note, "fader");
    // A note of only spaces clears the stored one.
    t.setNoteText(row, "   ");
    EXPECT_EQ(t.rows().value(0).note, "");
    // The missing leading slash is supplied, so "ch. 6/ctrl [7]" is stored as "/ch. 6/ctrl [7]",
    // and the name moves along to the new key.
    EXPECT_TRUE(t.setSourceText(row, "ch. 6/ctrl [7]"));
    EXPECT_EQ(midi->dedicatedSourcesSnapshot().value("/ch. 6/ctrl [7]"), "Master");
}

TEST_F(DedicatedTable, TheEditorsCreateAndApply)
{
    PrefsDedicatedSources t(PrefsDedicatedSources::Kind::MIDI, midi);
    // A name of two spaces counts as empty, so the default name is used.
    EXPECT_TRUE(t.createSource("/ch. 1/note [60]", "  ", "left"));
    EXPECT_EQ(t.rows(), (QList<Row>{{"/ch. 1/note [60]", "Ded. MIDI 1", "left"}}));
    // Refused for the key alone, since the name "Again" is free.
    EXPECT_FALSE(t.createSource("/ch. 1/note [60]", "Again", ""));
    EXPECT_TRUE(t.applyEdit("/ch. 1/note [60]", "Ded. MIDI 1", "/ch. 2/note [61]", "Kick", "right"));
    EXPECT_EQ(t.rows(), (QList<Row>{{"/ch. 2/note [61]", "Kick", "right"}}));
    ASSERT_TRUE(t.createSource("/ch. 3/note [62]", "Snare", ""));
    // A refused re-point still renames and sets the note on the old key, and says it failed.
    EXPECT_FALSE(t.applyEdit("/ch. 2/note [61]", "Kick", "/ch. 3/note [62]", "Bass", "x"));
    // Row 0 is the edited one because "Bass" sorts before "Snare".
    EXPECT_EQ(t.rows().value(0), (Row{"/ch. 2/note [61]", "Bass", "x"}));
}

// For MIDI the warning counts the keys that do not look like MIDI; for OSC it counts those that
// do. The wording depends on that count: one of several is "one of these", and an OSC file made up
// entirely of such keys says "all of these", even with a single row.
TEST_F(DedicatedTable, ImportQuestionsWarnAboutKeysOfTheOtherKind)
{
    const QByteArray midiLike = "/ch. 1/ctrl [1],a\n/ch. 1/ctrl [2],b\n/ch. 1/ctrl [3],c\n";
    const struct {
        PrefsDedicatedSources::Kind kind;
        QByteArray file;
        const char* message;
        const char* warning;   // "" for none
    } cases[] = {
        {PrefsDedicatedSources::Kind::MIDI, midiLike, "Import 3 dedicated MIDI sources?", ""},
        {PrefsDedicatedSources::Kind::MIDI, midiLike + "/fader,d\n", "Import 4 dedicated MIDI sources?",
         "Warning: one of these sources doesn't look like a MIDI source"},
        {PrefsDedicatedSources::Kind::MIDI, "/x,a\n/y,b\n/z,c\n", "Import 3 dedicated MIDI sources?",
         "Warning: 3 of these sources don't look like MIDI sources"},
        {PrefsDedicatedSources::Kind::OSC, "/ch. 1/ctrl [1],a\n", "Import 1 dedicated OSC source?",
         "Warning: all of these sources look like MIDI mappings"},
        {PrefsDedicatedSources::Kind::OSC, "/ch. 1/ctrl [1],a\n/f,b\n", "Import 2 dedicated OSC sources?",
         "Warning: one of these sources looks like a MIDI mapping"},
        {PrefsDedicatedSources::Kind::OSC, midiLike + "/f,d\n", "Import 4 dedicated OSC sources?",
         "Warning: 3 of these sources look like MIDI mappings"},
        {PrefsDedicatedSources::Kind::OSC, "/f,a\n", "Import 1 dedicated OSC source?", ""},
    };
    // Only the MIDI manager gets a mapping, so the cases cover both "1 existing mapping" and "0
    // existing mappings". The count stays the same through the loop because readImport() applies
    // nothing.
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 9/ctrl [9]", "kept"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const bool isMIDI = c.kind == PrefsDedicatedSources::Kind::MIDI;
        PrefsDedicatedSources t(c.kind, isMIDI ? std::shared_ptr<M5DedicatedSourcesOwner>(midi)
                                               : std::shared_ptr<M5DedicatedSourcesOwner>(osc));
        PLError e;
        const auto im = t.readImport(write("in.csv", c.file), &e);
        ASSERT_TRUE(im.has_value()) << qPrintable(e.localizedDescription());
        EXPECT_EQ(im->message, QString::fromUtf8(c.message));
        EXPECT_TRUE(im->info.startsWith(isMIDI ? "\"Replace All\" discards the 1 existing mapping.  "
                                               : "\"Replace All\" discards the 0 existing mappings.  "))
            << qPrintable(im->info);
        // contains() is true for an empty string, so the check below proves nothing when no
        // warning is expected. This line covers those cases.
        EXPECT_EQ(im->info.contains("Warning"), *c.warning != 0) << qPrintable(im->info);
        EXPECT_TRUE(im->info.contains(QString::fromUtf8(c.warning))) << qPrintable(im->info);
    }
    // The OSC reader refuses the reserved categories; a bad file is said, nothing is applied.
    PrefsDedicatedSources o(PrefsDedicatedSources::Kind::OSC, osc);
    PLError e;
    // Rows are counted from 1 in the reader's error text.
    EXPECT_FALSE(o.readImport(write("r.csv", "/OSCQUERY/x,a\n"), &e).has_value());
    EXPECT_EQ(e.localizedDescription(), "row 1: \"OSCQUERY\" is a reserved category and can't be dedicated");
}

TEST_F(DedicatedTable, MergeRefusesTwoSourcesOfOneNameAndReplaceAllTakesTheFile)
{
    PrefsDedicatedSources t(PrefsDedicatedSources::Kind::MIDI, midi);
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 1/ctrl [1]", "Master"));
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 1/ctrl [2]", "Keep"));
    midi->setNote("old", "/ch. 1/ctrl [2]");
    const QVariantMap before = midi->dedicatedSourcesSnapshot();
    PLError e;
    const auto clash = t.readImport(write("c.csv", "/ch. 2/ctrl [1],Master,new\n"), &e);
    ASSERT_TRUE(clash.has_value());
    // The file's "/ch. 2/ctrl [1]" and the table's "/ch. 1/ctrl [1]" would both be named "Master",
    // so the whole merge is refused and not just that row.
    EXPECT_FALSE(t.merge(*clash));
    EXPECT_EQ(midi->dedicatedSourcesSnapshot(), before);

    // The file's entry wins for a key in both; the notes merge the same way.
    const auto both = t.readImport(write("m.csv", "/ch. 1/ctrl [1],Main,n1\n/ch. 3/ctrl [3],Third\n"), &e);
    ASSERT_TRUE(both.has_value());
    EXPECT_TRUE(t.merge(*both));
    EXPECT_EQ(t.rows(), (QList<Row>{{"/ch. 1/ctrl [2]", "Keep", "old"}, {"/ch. 1/ctrl [1]", "Main", "n1"},
                                   {"/ch. 3/ctrl [3]", "Third", ""}}));

    // The import that merge() refused is fine here, because the old holder of "Master" goes away
    // with the rest of the table.
    t.replaceAll(*clash);
    EXPECT_EQ(t.rows(), (QList<Row>{{"/ch. 2/ctrl [1]", "Master", "new"}}));
    // Kept for the next launch.
    midi->applyDedicatedDict({});
    midi->loadDedicatedFromDefaults();
    EXPECT_EQ(midi->dedicatedSourcesSnapshot(), QVariantMap({{"/ch. 2/ctrl [1]", "Master"}}));
}

TEST_F(DedicatedTable, ExportWritesWhatImportReadsAndClearAllEmptiesTheTable)
{
    PrefsDedicatedSources t(PrefsDedicatedSources::Kind::MIDI, midi);
    EXPECT_EQ(t.exportFileName(), "Mirx Dedicated MIDI Sources.csv");
    // The leading "=" in the name and the comma and quotes in the note are characters that CSV
    // writing has to handle specially. They must come back unchanged.
    ASSERT_TRUE(midi->dedicateSourceKey("/ch. 1/ctrl [1]", "=cmd"));
    midi->setNote("a, \"b\"", "/ch. 1/ctrl [1]");
    PLError e;
    const QString path = dir.filePath("out.csv");
    ASSERT_TRUE(t.exportTo(path, t.mappings(), &e)) << qPrintable(e.localizedDescription());
    // The rows are copied before clearAll() so that the imported table can be compared with them,
    // note included.
    const QList<Row> rows = t.rows();
    EXPECT_EQ(t.clearAllMessage(), "Clear all 1 dedicated MIDI source?");
    t.clearAll();
    EXPECT_TRUE(t.rows().isEmpty());
    const auto im = t.readImport(path, &e);
    ASSERT_TRUE(im.has_value()) << qPrintable(e.localizedDescription());
    t.replaceAll(*im);
    EXPECT_EQ(t.rows(), rows);
}
