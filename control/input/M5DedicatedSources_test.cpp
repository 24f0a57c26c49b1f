/*
 * Checks a registry's rules from the outside: which keys and names it accepts, how nodes travel
 * between plain and dedicated addresses, and when the defaults are written. The fixture gives each
 * test its own defaults file and address space, shared by one OSC and one MIDI registry, so a test
 * sees only what it set up itself. The edit tests run an operation, then read the snapshots, look
 * nodes up by address and ask whether the defaults keys have come back. Comparing node pointers
 * taken before and after an edit tells a moved node from a newly made one.
 */
#include "control/input/M5DedicatedSources.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/testing/PLLogCapture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <thread>

namespace {

// Ignores its messages. It is there to be counted, so that a test can see whether a node kept its
// delegates through a move.
class Delegate : public OSCNodeDelegateProtocol {
public:
    void node(const OSCNode::Ptr&, const OSCMessage::Ptr&) override {}
};

// The order of the members matters: path needs dir, defaults needs path, and both registries need
// space and defaults. Being declared last, the registries are also destroyed first, while the
// store they point to still exists.
class DedicatedSourcesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Defaults.plist"));
    // Held by pointer so that a test can close the store and open the same file again. The
    // registries keep the raw pointer, so osc and midi must not be used after such a reset.
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(path);
    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
    M5DedicatedSources osc{M5DedicatedSourceKind::osc(), space, defaults.get()};
    M5DedicatedSources midi{M5DedicatedSourceKind::midi(), space, defaults.get()};

    // Leaves out the create argument that other calls pass as true, so asking for a node does not
    // make it.
    bool exists(const QString& address) { return space->findNodeForAddress(address) != nullptr; }
    // Forgets what the defaults hold so that a test can see whether an operation wrote them.
    void forgetDefaults()
    {
        for (const char* k : {"OSCDedicatedDict", "OSCDedicatedNotesDict", "_MIDIDedicatedDict",
                              "_MIDIDedicatedNotesDict"})
            defaults->removeObjectForKey(QString::fromLatin1(k));
    }
    // Looks only at the two sources dictionaries. That covers note edits too, because saving a
    // note writes the sources along with it; the Notes test relies on this.
    bool wroteDefaults() { return defaults->hasKey("OSCDedicatedDict") || defaults->hasKey("_MIDIDedicatedDict"); }
};

TEST(DedicatedSourceKey, Normalizing)
{
    // White space goes first and slashes second, with no further trim. So "/ a /" loses only its
    // slashes and comes back as "/ a ", while "\t\nMyFader/\r\n" first becomes "MyFader/" and then
    // "/MyFader".
    struct Case {
        QString in;
        QString out;   // null: no key
    } cases[] = {
        {"/a/b", "/a/b"},
        {" /a/b/ ", "/a/b"},
        {"\t\nMyFader/\r\n", "/MyFader"},
        {"/MyFader", "/MyFader"},
        {"ch. 5/ctrl [7]/", "/ch. 5/ctrl [7]"},
        {"//a//", "/a"},          // every outer slash goes, inner ones stay
        {"/a//b", "/a//b"},
        {"/ a /", "/ a "},       // blanks inside the slashes are part of the name
        {"/", QString()},
        {"///", QString()},
        {"   ", QString()},
        {"", QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        const QString got = M5DedicatedSources::normalizedSourceKey(c.in);
        EXPECT_EQ(got, c.out) << qPrintable(c.in);
        // QString treats a null and an empty string as equal, so the comparison above would let an
        // empty result pass for null. Callers test for null, hence the separate check.
        EXPECT_EQ(got.isNull(), c.out.isNull()) << qPrintable(c.in);
    }
}

TEST(DedicatedSourceKey, Reserved)
{
    // Only the first component counts, and it must match as a whole: "/Mirxy/x" merely starts with
    // a reserved word and passes, as does a reserved word in second place.
    struct Case {
        const char* key;
        bool reserved;
    } cases[] = {
        {"/Mirx/x", true}, {"/OSCQUERY/x", true}, {"/Mirx", true}, {"/", true}, {"", true},
        {"/mirx/x", false},   // exact comparison
        {"/x/OSCQUERY", false}, {"/Mirxy/x", false}, {"/mixer/fader1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(M5DedicatedSources::_sourceKeyIsReserved(c.key), c.reserved) << c.key;
    EXPECT_EQ(M5DedicatedSources::reservedFirstComponents(), QStringList({"Mirx", "OSCQUERY"}));
}

TEST_F(DedicatedSourcesTest, DedicateRefusals)
{
    // Each row goes to both registries, and accepted rows stay in them for the rows that follow.
    // The usable names all differ, so no row is refused merely because an earlier one took its
    // name.
    struct Case {
        const char* key;
        QString name;
        bool oscAccepts;
        bool midiAccepts;
    } cases[] = {
        {"/Mirx/x", "A", false, true},
        {"/OSCQUERY/x", "B", false, true},
        {"/", "C", false, false},
        {"  ", "D", false, false},
        {"/x/OSCQUERY", "E", true, true},
        {"/k1", "", false, false},
        {"/k2", QString(), false, false},
        {"/k3", "//", false, false},   // would address the top node of the dedicated kind
    };
    for (const Case& c : cases) {
        EXPECT_EQ(osc.dedicateSourceKey(c.key, c.name), c.oscAccepts) << c.key;
        EXPECT_EQ(midi.dedicateSourceKey(c.key, c.name), c.midiAccepts) << c.key;
    }
    // The one row OSC accepted is the one it holds, so the refused calls left nothing behind.
    EXPECT_EQ(osc.dedicatedSourcesSnapshot(), QVariantMap({{"/x/OSCQUERY", "E"}}));
}

TEST_F(DedicatedSourcesTest, DedicateMovesThePlainNodeOrCreatesTheDedicatedOne)
{
    // Made before the edit, so that the registry finds a plain node to move. The delegate added to
    // it shows below that the node kept what was attached to it.
    const auto node = space->findNodeForAddress("/OSC/mixer/fader1", true);
    const auto d = std::make_shared<Delegate>();
    node->addDelegate(d);

    // The untidy key becomes "/mixer/fader1", whose plain address "/OSC/mixer/fader1" is that of
    // the node made above.
    EXPECT_TRUE(osc.dedicateSourceKey(" mixer/fader1/ ", "Master"));
    EXPECT_FALSE(exists("/OSC/mixer/fader1"));
    EXPECT_EQ(space->findNodeForAddress("/Dedicated OSC/Master"), node);
    EXPECT_EQ(node->delegateArray().size(), 1);
    EXPECT_EQ(osc._publishedNameForSourceKey("/mixer/fader1"), "Master");
    EXPECT_TRUE(osc._publishedNameForSourceKey("mixer/fader1").isNull());   // lookups take keys as given

    // No plain MIDI node exists here, so the dedicated node has to be created, and no plain one
    // may be left over.
    EXPECT_TRUE(midi.dedicateSourceKey("/ch. 1/ctrl [7]", "Volume"));
    EXPECT_TRUE(exists("/Dedicated MIDI/Volume"));
    EXPECT_FALSE(exists("/MIDI/ch. 1/ctrl [7]"));

    EXPECT_TRUE(osc.dedicateSourceKey("/deep", "Bank/Knob"));   // a "/" in a name makes a deeper path
    EXPECT_TRUE(exists("/Dedicated OSC/Bank/Knob"));

    // Saved at once.
    EXPECT_EQ(defaults->dictionaryForKey("OSCDedicatedDict"),
              QVariantMap({{"/mixer/fader1", "Master"}, {"/deep", "Bank/Knob"}}));
}

TEST_F(DedicatedSourcesTest, EachKeyAndEachNameOnce)
{
    ASSERT_TRUE(osc.dedicateSourceKey("/a", "Master"));
    // The refusals below must come from the registry in memory, since the stored copy is gone by
    // then.
    forgetDefaults();
    EXPECT_FALSE(osc.dedicateSourceKey("/b", "Master"));
    // "/a/" is normalised to "/a", which already has a name. Dedicating a key again does not
    // rename it; that takes renameDedicatedSourceKey.
    EXPECT_FALSE(osc.dedicateSourceKey("/a/", "Other"));
    EXPECT_TRUE(osc.dedicateSourceKey("/b", "master"));   // names compare exactly
    EXPECT_EQ(osc.dedicatedSourcesSnapshot(), QVariantMap({{"/a", "Master"}, {"/b", "master"}}));
    EXPECT_EQ(osc.sourceKeyForPublishedNameIgnoringCase("MASTER"), "/a");   // the first in key order
    EXPECT_TRUE(osc.sourceKeyForPublishedNameIgnoringCase("nobody").isNull());
}

TEST_F(DedicatedSourcesTest, Rename)
{
    ASSERT_TRUE(osc.dedicateSourceKey("/a", "Master"));
    ASSERT_TRUE(osc.dedicateSourceKey("/b", "Other"));
    forgetDefaults();
    // Each row fails for a reason of its own, and together they must leave the defaults untouched,
    // which is checked once after the loop.
    struct Case {
        const char* key;
        QString name;
        bool ok;
    } refused[] = {
        {"/a", "Master", false},   // same name
        {"/a", "Other", false},    // used by /b
        {"/c", "New", false},      // not dedicated
        {"/a", "", false},
        {"/", "New", false},
    };
    for (const Case& c : refused)
        EXPECT_EQ(osc.renameDedicatedSourceKey(c.key, c.name), c.ok) << c.key << " " << qPrintable(c.name);
    EXPECT_FALSE(wroteDefaults());

    // Fetched before the rename, so that the pointer can show the same node under the new name.
    const auto node = space->findNodeForAddress("/Dedicated OSC/Master");
    EXPECT_TRUE(osc.renameDedicatedSourceKey("a/", "Main"));
    EXPECT_EQ(space->findNodeForAddress("/Dedicated OSC/Main"), node);
    EXPECT_FALSE(exists("/Dedicated OSC/Master"));
    EXPECT_EQ(osc._publishedNameForSourceKey("/a"), "Main");
    EXPECT_TRUE(wroteDefaults());
}

TEST_F(DedicatedSourcesTest, Repoint)
{
    ASSERT_TRUE(osc.dedicateSourceKey("/a", "Master"));
    ASSERT_TRUE(osc.dedicateSourceKey("/c", "Other"));
    osc.setNote("the big one", "/a");
    forgetDefaults();

    EXPECT_FALSE(osc.repointDedicatedPublishedName("Master", "/c"));        // /c is dedicated
    EXPECT_FALSE(osc.repointDedicatedPublishedName("Master", "/a"));        // already there
    EXPECT_FALSE(osc.repointDedicatedPublishedName("Nobody", "/b"));
    EXPECT_FALSE(osc.repointDedicatedPublishedName("Master", "/Mirx/b"));   // reserved
    EXPECT_FALSE(osc.repointDedicatedPublishedName("", "/b"));
    EXPECT_FALSE(wroteDefaults());

    // Both nodes are fetched beforehand because both move: this one leaves the dedicated address,
    // and the plain node of /b takes its place.
    const auto dedicated = space->findNodeForAddress("/Dedicated OSC/Master");
    const auto plainB = space->findNodeForAddress("/OSC/b", true);
    EXPECT_TRUE(osc.repointDedicatedPublishedName("Master", " b "));
    EXPECT_EQ(osc.dedicatedSourcesSnapshot(), QVariantMap({{"/b", "Master"}, {"/c", "Other"}}));
    // The note belongs to the published name here: it leaves /a and follows Master to /b.
    EXPECT_EQ(osc.dedicatedNotesSnapshot(), QVariantMap({{"/b", "the big one"}}));
    // The node of the name goes back to the old key; the new key's node takes the name.
    EXPECT_EQ(space->findNodeForAddress("/OSC/a"), dedicated);
    EXPECT_EQ(space->findNodeForAddress("/Dedicated OSC/Master"), plainB);
    EXPECT_FALSE(exists("/OSC/b"));
    EXPECT_TRUE(wroteDefaults());

    // Without a plain node for the new key one is made and moved.
    EXPECT_TRUE(osc.repointDedicatedPublishedName("Other", "/d"));
    EXPECT_TRUE(exists("/Dedicated OSC/Other"));
    EXPECT_TRUE(exists("/OSC/c"));
    EXPECT_FALSE(exists("/OSC/d"));
}

TEST_F(DedicatedSourcesTest, Remove)
{
    ASSERT_TRUE(midi.dedicateSourceKey("/ch. 1/ctrl [7]", "Bank/Knob"));
    ASSERT_TRUE(midi.dedicateSourceKey("/ch. 2/note [60]", "Pad"));
    midi.setNote("x", "/ch. 1/ctrl [7]");
    const auto node = space->findNodeForAddress("/Dedicated MIDI/Bank/Knob");
    forgetDefaults();

    // Unknown, null and empty keys are passed over one by one. As nothing changed, nothing is
    // saved.
    midi.removeDedicatedSourceKeys({"/nothing", QString(), "/"});
    EXPECT_FALSE(wroteDefaults());
    EXPECT_EQ(midi.dedicatedSourcesSnapshot().size(), 2);

    // One usable key among unknown ones is still removed. Its name has two components, so the node
    // comes back from "/Dedicated MIDI/Bank/Knob" to its plain address.
    midi.removeDedicatedSourceKeys({"ch. 1/ctrl [7]/", "/nothing"});
    EXPECT_EQ(space->findNodeForAddress("/MIDI/ch. 1/ctrl [7]"), node);
    EXPECT_FALSE(exists("/Dedicated MIDI/Bank/Knob"));
    EXPECT_TRUE(midi.dedicatedNotesSnapshot().isEmpty());
    EXPECT_EQ(defaults->dictionaryForKey("_MIDIDedicatedDict"), QVariantMap({{"/ch. 2/note [60]", "Pad"}}));

    midi.removeDedicatedSourceKey("/ch. 2/note [60]");
    EXPECT_TRUE(midi.dedicatedSourcesSnapshot().isEmpty());
    EXPECT_TRUE(exists("/MIDI/ch. 2/note [60]"));
}

TEST_F(DedicatedSourcesTest, Notes)
{
    ASSERT_TRUE(osc.dedicateSourceKey("/a", "A"));
    // The rows build on each other, so their order matters: "hello" counts as unchanged in the
    // fourth row only because the third row stored it.
    struct Case {
        QString note;
        const char* key;
        QVariantMap notesAfter;
        bool writes;
    } cases[] = {
        {"   ", "/a", {}, false},                      // nothing to remove
        {"hello", "/b", {}, false},                    // only dedicated keys carry notes
        {" hello \n", "a/", {{"/a", "hello"}}, true},  // trimmed, key normalised
        {"hello", "/a", {{"/a", "hello"}}, false},     // unchanged
        {"bye", "/a", {{"/a", "bye"}}, true},
        {"\t", "/a", {}, true},                        // blank removes
        {QString(), "/a", {}, false},
        {"x", "", {}, false},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that the check below reports a write by this row and not by an
        // earlier one.
        forgetDefaults();
        osc.setNote(c.note, c.key);
        EXPECT_EQ(osc.dedicatedNotesSnapshot(), c.notesAfter) << qPrintable(c.note) << " " << c.key;
        EXPECT_EQ(wroteDefaults(), c.writes) << qPrintable(c.note) << " " << c.key;
    }
}

TEST_F(DedicatedSourcesTest, ApplyReplacesTheRegistry)
{
    ASSERT_TRUE(osc.dedicateSourceKey("/old", "Old"));
    ASSERT_TRUE(osc.dedicateSourceKey("/kept", "Kept"));
    osc.setNote("n", "/kept");
    osc.setNote("m", "/old");
    // Gives /new a plain node in advance, to show that applying a dictionary moves existing nodes
    // just as a single edit does.
    const auto plainNew = space->findNodeForAddress("/OSC/new", true);
    forgetDefaults();

    // Without notes: the notes of keys still dedicated stay, the others go.
    osc.applyDedicatedDict({{"/kept", "Kept"}, {"/new", "New"}});
    EXPECT_EQ(osc.dedicatedSourcesSnapshot(), QVariantMap({{"/kept", "Kept"}, {"/new", "New"}}));
    EXPECT_EQ(osc.dedicatedNotesSnapshot(), QVariantMap({{"/kept", "n"}}));
    EXPECT_TRUE(exists("/OSC/old"));
    EXPECT_FALSE(exists("/Dedicated OSC/Old"));
    EXPECT_EQ(space->findNodeForAddress("/Dedicated OSC/New"), plainNew);
    EXPECT_TRUE(exists("/Dedicated OSC/Kept"));
    EXPECT_FALSE(wroteDefaults());   // the caller saves

    // With notes: notes of keys that are not dedicated are dropped.
    osc.applyDedicatedDict({{"/new", "New"}}, QVariantMap{{"/new", "fresh"}, {"/kept", "n"}, {"/zzz", "z"}});
    EXPECT_EQ(osc.dedicatedNotesSnapshot(), QVariantMap({{"/new", "fresh"}}));
    EXPECT_TRUE(exists("/OSC/kept"));

    // Nothing: everything back to plain nodes, no top node made.
    space->setNode(nullptr, "/Dedicated OSC");
    // /new is still registered at this point, but its dedicated node went with the top node
    // removed above. Undoing it has to cope with the missing node and must not create the top node
    // again.
    osc.applyDedicatedDict({});
    EXPECT_TRUE(osc.dedicatedSourcesSnapshot().isEmpty());
    EXPECT_TRUE(osc.dedicatedNotesSnapshot().isEmpty());
    EXPECT_FALSE(exists("/Dedicated OSC"));
}

TEST_F(DedicatedSourcesTest, ApplyKeepsOnlyEntriesAnEditCouldMake)
{
    PLLogCapture log;
    // A QVariantMap is walked in key order, not in the order written here. "a/" therefore comes
    // before "zz" and keeps the name A, and "zz" is the one dropped.
    osc.applyDedicatedDict({{"a/", "A"},           // normalised
                            {"/b", QVariant(3)},    // not a text
                            {"/c", ""},
                            {"/", "Slash"},
                            {"/Mirx/x", "Reserved"},
                            {"zz", "A"},            // name already used by a key met before
                            {"/e", "E"}},
                           QVariantMap{{"/e", "  note  "}, {"/a", QVariant(1)}});
    EXPECT_EQ(osc.dedicatedSourcesSnapshot(), QVariantMap({{"/a", "A"}, {"/e", "E"}}));
    EXPECT_EQ(osc.dedicatedNotesSnapshot(), QVariantMap({{"/e", "note"}}));
    // Five entries are dropped, /b, /c, /, /Mirx/x and zz, yet they are reported in a single log
    // line.
    EXPECT_EQ(log.count("unusable OSC dedicated sources dropped"), 1);
    EXPECT_TRUE(osc.renameDedicatedSourceKey("/a", "A2"));   // reachable by the editors
}

TEST_F(DedicatedSourcesTest, SaveLoadAndClear)
{
    ASSERT_TRUE(osc.dedicateSourceKey("/a", "A"));
    ASSERT_TRUE(midi.dedicateSourceKey("/ch. 3/pitch wheel", "Bend"));
    midi.setNote("wheel", "/ch. 3/pitch wheel");
    // The store is closed and its file read anew, so what loads below must have been saved by the
    // edits themselves. From here on only osc2 and midi2 have a store to work with.
    defaults.reset();   // restart
    defaults = std::make_unique<UserDefaults>(path);
    // A fresh space holds no nodes from the edits above, so the dedicated node found below was
    // made by the load.
    OSCAddressSpace::Ptr space2 = OSCAddressSpace::createWithName();
    M5DedicatedSources osc2(M5DedicatedSourceKind::osc(), space2, defaults.get());
    M5DedicatedSources midi2(M5DedicatedSourceKind::midi(), space2, defaults.get());
    osc2.loadDedicatedFromDefaults();
    midi2.loadDedicatedFromDefaults();
    EXPECT_EQ(osc2.dedicatedSourcesSnapshot(), QVariantMap({{"/a", "A"}}));
    EXPECT_EQ(midi2.dedicatedSourcesSnapshot(), QVariantMap({{"/ch. 3/pitch wheel", "Bend"}}));
    EXPECT_EQ(midi2.dedicatedNotesSnapshot(), QVariantMap({{"/ch. 3/pitch wheel", "wheel"}}));
    EXPECT_NE(space2->findNodeForAddress("/Dedicated MIDI/Bend"), nullptr);

    midi2.clearDedicatedFromDefaults();
    EXPECT_TRUE(midi2.dedicatedSourcesSnapshot().isEmpty());
    // The key stays in the defaults with an empty dictionary as its value; it is not removed.
    EXPECT_EQ(defaults->objectForKey("_MIDIDedicatedDict"), QVariant(QVariantMap()));
    EXPECT_EQ(defaults->dictionaryForKey("OSCDedicatedDict"), QVariantMap({{"/a", "A"}}));
}

TEST_F(DedicatedSourcesTest, LegacyMIDIKeysCountChannelsFromZero)
{
    // The number after "ch. " goes up by one and leading zeros disappear: "007" reads as 7 and
    // becomes 8. A key that does not fit the pattern, or whose number is too large, is kept as it
    // stands.
    struct Case {
        const char* stored;
        const char* read;
    } cases[] = {
        {"/ch. 0/note [60]", "/ch. 1/note [60]"},
        {"/ch. 15/ctrl [7]", "/ch. 16/ctrl [7]"},
        {"/ch. 007/pgm.chg.", "/ch. 8/pgm.chg."},
        {"/ch. 4", "/ch. 5"},
        {"/ch. 2/odd*name", "/ch. 3/odd_name"},   // made a valid OSC path
        {"/chan/x", "/chan/x"},                   // no number: kept
        {"/ch. 1 2/x", "/ch. 1 2/x"},             // two numbers: kept
        {"/Desk 2/MTC", "/Desk 2/MTC"},           // timecode keys name a device
        {"/ch. 99999999999999999999/x", "/ch. 99999999999999999999/x"},
    };
    QVariantMap legacy;
    QVariantMap expected;
    int i = 0;
    for (const Case& c : cases) {
        // Each row gets a name of its own, because a repeated name would make the registry drop
        // the entry.
        const QString name = QStringLiteral("N%1").arg(i++);
        legacy.insert(c.stored, name);
        expected.insert(c.read, name);
    }
    defaults->setObject(legacy, "MIDIDedicatedDict");
    midi.loadDedicatedFromDefaults();
    EXPECT_EQ(midi.dedicatedSourcesSnapshot(), expected);
    EXPECT_FALSE(defaults->hasKey("_MIDIDedicatedDict"));   // reaches the new key at the next save
    midi.saveDedicatedToDefaults();
    EXPECT_EQ(defaults->dictionaryForKey("_MIDIDedicatedDict"), expected);

    // Once the new key exists the old one is not read again.
    defaults->setObject(QVariantMap{{"/ch. 0/x", "Y"}}, "MIDIDedicatedDict");
    midi.loadDedicatedFromDefaults();
    // Had the older key been read again, the registry would now hold only "/ch. 1/x" with the name
    // Y.
    EXPECT_EQ(midi.dedicatedSourcesSnapshot(), expected);
    // The OSC registry has no older store.
    defaults->setObject(QVariantMap{{"/ch. 0/x", "Y"}}, "OSCDedicatedDictOld");
    osc.loadDedicatedFromDefaults();
    EXPECT_TRUE(osc.dedicatedSourcesSnapshot().isEmpty());
}

TEST_F(DedicatedSourcesTest, UniqueNames)
{
    EXPECT_EQ(osc.getUniqueDedicatedName(), "Ded. OSC 1");
    EXPECT_EQ(midi.getUniqueDedicatedName(), "Ded. MIDI 1");
    space->findNodeForAddress("/Dedicated OSC/Ded. OSC 1", true);   // a node without a key
    ASSERT_TRUE(osc.dedicateSourceKey("/a", "Ded. OSC 2"));
    space->setNode(nullptr, "/Dedicated OSC/Ded. OSC 2");           // a key without its node
    // Number 1 fails because a node occupies its address, and 2 because a key carries the name
    // although its node is gone. Both checks are needed to arrive at 3.
    EXPECT_EQ(osc.getUniqueDedicatedName(), "Ded. OSC 3");
}

TEST_F(DedicatedSourcesTest, ReadersRunWhileTheMainThreadEdits)
{
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    // Alternates the name lookup, which takes no lock, with the snapshot, which does, so that both
    // ways of reading overlap the edits.
    std::thread reader([&] {
        while (!stop.load()) {
            if (!osc._publishedNameForSourceKey("/a").isNull())
                seen.fetch_add(1);
            (void)osc.dedicatedSourcesSnapshot();
        }
    });
    // Each round ends with /a removed, which the next round needs: dedicating a key that still has
    // a name would return false.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(osc.dedicateSourceKey("/a", "A"));
        osc.setNote(QStringLiteral("n%1").arg(i), "/a");
        ASSERT_TRUE(osc.renameDedicatedSourceKey("/a", "B"));
        osc.removeDedicatedSourceKey("/a");
    }
    // The reader loops until this is set, so it has to come before the join, which would otherwise
    // wait forever.
    stop.store(true);
    reader.join();
    EXPECT_TRUE(osc.dedicatedSourcesSnapshot().isEmpty());
    // After fifty trips through the names A and B the node is back at its plain address.
    EXPECT_TRUE(exists("/OSC/a"));
}

} // namespace
