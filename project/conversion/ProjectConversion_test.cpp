/*
 * Exercises the conversion of older project files, first through the functions that work on names,
 * addresses and dictionaries, then through real files in a temporary folder. The file tests write
 * a property list, call convertIfNeeded or one of the single-step converters, and compare the
 * result with what then lies on disk. Questions to the user go through one process-wide responder,
 * so an Alerts object has to be alive before a call that may ask something, and two must not
 * overlap. The expected values record the rules: extension and stored pvn choose the conversion,
 * the source file stays unchanged, and copies get a suffix in their name.
 */
#include "project/conversion/ProjectConversion.h"

#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLPropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Answers every alert with `answer` and keeps the titles and messages asked.
class Alerts {
public:
    // The responder keeps a raw pointer to this object, so the object must stay in place until the
    // destructor takes the responder out again. Which button 1000 means depends on the question:
    // "Yes" when a file would be replaced, "No" when layer chains are asked about.
    explicit Alerts(int answer = 1000)
    {
        PLFoundationSeams::alertResponder.set([this, answer](const PLAlertRequest& r) {
            asked.append(r.title + QStringLiteral(" / ") + r.message);
            return PLAlertAnswer{answers.isEmpty() ? answer : answers.takeFirst(), false};
        });
    }
    ~Alerts() { PLFoundationSeams::alertResponder.reset(); }
    // One entry per alert in the form "title / message", so the size is also the number of alerts
    // shown.
    QStringList asked;
    QList<int> answers;   // used first, in order
};

// An unopened file and an empty one both give an empty array. The tests write the file before the
// first read, so a before-and-after comparison has real bytes to compare.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// gtest allows ASSERT only in functions that return void, hence the void helper. A failure ends
// this helper but not the calling test, which goes on and reports its own failures.
void writePlist(const QString& path, const QVariantMap& dict)
{
    ASSERT_TRUE(PLPropertyList::writeFile(path, dict, PLPropertyListFormat::XML)) << qPrintable(path);
}

// A root that isn't a dictionary turns into an empty map, so a comparison with expected content
// fails as an ordinary test failure.
QVariantMap readPlist(const QString& path)
{
    return PLPropertyList::readFile(path).toMap();
}

} // namespace

// The pattern supplies both the suffix and the new extension, and the text goes in before the last
// dot: "my.show.v2.mirx6" keeps its inner dots and becomes "my.show.v2-updated.mirx5".
TEST(ProjectConversion, TargetNames)
{
    struct Case {
        const char* path;
        const char* pattern;
        const char* expected;
    };
    // The fourth row takes the first row's result as its input. Suffixes pile up across steps, so
    // Show.mirx ends as Show-b8-updated.mirx6 after both.
    const Case cases[] = {
        {"/shows/Show.mirx", ProjectConversion::kB7Pattern, "/shows/Show-b8.mirx5"},
        {"/shows/Show.mirx5", ProjectConversion::kM5Pattern, "/shows/Show-updated.mirx6"},
        {"/shows/Show.mirx6", ProjectConversion::kOldMidiPattern, "/shows/Show-updated.mirx5"},
        {"/shows/Show-b8.mirx5", ProjectConversion::kM5Pattern, "/shows/Show-b8-updated.mirx6"},
        {"/shows/my.show.v2.mirx6", ProjectConversion::kOldMidiPattern, "/shows/my.show.v2-updated.mirx5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectConversion::targetPathForConversion(QString::fromUtf8(c.path), QString::fromLatin1(c.pattern)),
                  QString::fromUtf8(c.expected))
            << c.path;
    // An empty path has to stay empty; otherwise a bare suffix such as "-updated.mirx6" would pass
    // for a file name.
    EXPECT_TRUE(ProjectConversion::targetPathForConversion(QString(), QString::fromLatin1(ProjectConversion::kM5Pattern)).isEmpty());
}

// Old addresses count MIDI channels from 0 and converted ones from 1, so 0 becomes 1 and 15
// becomes 16. Everything around the number is kept, including the lower case of "/midi".
TEST(ProjectConversion, MidiChannelRenumbering)
{
    struct Case {
        const char* src;
        const char* expected;   // null: left alone
    };
    // The row from 9 to 10 needs real arithmetic, as the number gains a digit. The rejected rows
    // cover another root with a channel part, a channel part that isn't one whole number, and a
    // number too large for 64 bits.
    const Case cases[] = {
        {"/MIDI/ch. 0/ctrl 7", "/MIDI/ch. 1/ctrl 7"},
        {"/MIDI/ch. 15/note 60", "/MIDI/ch. 16/note 60"},
        {"/midi/ch. 9/pitch wheel", "/midi/ch. 10/pitch wheel"},
        {"/MIDI/ch. 3/note 60", "/MIDI/ch. 4/note 60"},
        {"/MIDI/ch. 3/note 60/extra", "/MIDI/ch. 4/note 60/extra"},
        {"/MIDI/clock", nullptr},
        {"/OSC/ch. 0/x", nullptr},
        {"/MIDI/ch. 1 2/ctrl 3", nullptr},
        {"/MIDI/channel/ctrl 3", nullptr},
        {"/MIDI/ch. 99999999999999999999/ctrl 3", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto out = ProjectConversion::convertOldMidiChSrc(QString::fromUtf8(c.src));
        if (c.expected) {
            // This has to be an ASSERT, since the next check dereferences the optional.
            ASSERT_TRUE(out.has_value()) << c.src;
            EXPECT_EQ(*out, QString::fromUtf8(c.expected)) << c.src;
        } else {
            EXPECT_FALSE(out.has_value()) << c.src;
        }
    }
}

// Only the top-level section names gain an underscore: the inner "prsts" inside "prsts" keeps its
// name. Unknown keys and an unreadable projVers pass through, and pvn is set to 1.
TEST(ProjectConversion, OldMidiDictMovesSectionsAndSetsVersion)
{
    const QVariantMap old{
        {QStringLiteral("prsts"), QVariantMap{{QStringLiteral("prsts"), QVariantList{}}}},
        {QStringLiteral("vidins"), QVariantMap{{QStringLiteral("a"), 1}}},
        {QStringLiteral("projPages"), QVariantMap{{QStringLiteral("type"), 12}}},
        {QStringLiteral("projVers"), QByteArray("not an archive")},
        {QStringLiteral("unknownKey"), QStringLiteral("kept")},
    };
    const QVariantMap out = ProjectConversion::convertOldMidiChDict(old);
    const QVariantMap expected{
        {QStringLiteral("_prsts"), old.value(QStringLiteral("prsts"))},
        {QStringLiteral("_vidins"), old.value(QStringLiteral("vidins"))},
        {QStringLiteral("_projPages"), old.value(QStringLiteral("projPages"))},
        {QStringLiteral("projVers"), QByteArray("not an archive")},
        {QStringLiteral("unknownKey"), QStringLiteral("kept")},
        {QStringLiteral("pvn"), qint64(1)},
    };
    // Comparing whole maps also catches an old key left behind next to its renamed twin.
    EXPECT_EQ(out, expected);
}

// The address to convert sits in a receiver list inside an archive, which is itself a value in a
// preset. The channel rule must therefore go through dictionaries, lists and archived bytes, and
// leave an archive in place again.
TEST(ProjectConversion, OldMidiValueRuleReachesArchivesAndNestedReceivers)
{
    const QVariantMap layer{
        {QStringLiteral("rcvrs"), QVariantList{QVariantMap{{QStringLiteral("src"), QStringLiteral("/MIDI/ch. 0/ctrl 7")}},
                                               QVariantMap{{QStringLiteral("src"), QStringLiteral("/OSC/x")}}}},
    };
    const QByteArray archived = PLKeyedArchive::archivedDataWithRootObject(layer);
    ASSERT_FALSE(archived.isEmpty());
    // The length is given because the data begins with a zero byte; read as a C string it would be
    // empty. Two escaped bytes and seven letters make 9.
    const QByteArray notArchive("\x00\x01garbage", 9);
    const QVariantMap old{{QStringLiteral("prsts"),
                           QVariantMap{{QStringLiteral("prsts"),
                                        QVariantList{QVariantMap{{QStringLiteral("_layersSnapData"), archived},
                                                                 {QStringLiteral("other"), notArchive}}}}}}};
    const QVariantMap out = ProjectConversion::convertOldMidiChDict(old);
    // The outer section is looked up under its new name and the inner list under its old one, as
    // the renaming stops at the top level.
    const QVariantMap preset = out.value(QStringLiteral("_prsts")).toMap().value(QStringLiteral("prsts")).toList().value(0).toMap();
    // Bytes that can't be unarchived must come back unchanged, not emptied or dropped.
    EXPECT_EQ(preset.value(QStringLiteral("other")).toByteArray(), notArchive);
    const QVariantMap converted = PLKeyedArchive::unarchiveObjectWithData(preset.value(QStringLiteral("_layersSnapData")).toByteArray()).toMap();
    const QVariantList rcvrs = converted.value(QStringLiteral("rcvrs")).toList();
    ASSERT_EQ(rcvrs.size(), 2);
    EXPECT_EQ(rcvrs[0].toMap().value(QStringLiteral("src")).toString(), QStringLiteral("/MIDI/ch. 1/ctrl 7"));
    EXPECT_EQ(rcvrs[1].toMap().value(QStringLiteral("src")).toString(), QStringLiteral("/OSC/x"));
}

// For the kind "CuesPlugin", a stored preset keeps its cues minus their own lclPrsts, and a stored
// preset without cues is removed from the list.
TEST(ProjectConversion, CueListStoredPresetsLoseTheirInnerPresets)
{
    // The numbers are markers: 1 belongs to the inner presets and must vanish, while 2 and 3 must
    // survive beside it.
    const QVariantMap withCues{{QStringLiteral("snap"),
                                QVariantMap{{QStringLiteral("cues"), QVariantMap{{QStringLiteral("lclPrsts"), 1}, {QStringLiteral("list"), 2}}},
                                            {QStringLiteral("x"), 3}}},
                               {QStringLiteral("nam"), QStringLiteral("A")}};
    const QVariantMap withoutCues{{QStringLiteral("snap"), QVariantMap{{QStringLiteral("x"), 3}}}};
    const QVariantMap plugin{{QStringLiteral("kind"), QStringLiteral("CuesPlugin")},
                             {QStringLiteral("lclPrsts"), QVariantMap{{QStringLiteral("prsts"), QVariantList{withCues, withoutCues}},
                                                                      {QStringLiteral("edit"), true}}}};
    const QVariantMap out = ProjectConversion::convertOldMidiChValue(plugin)->toMap();
    const QVariantMap lcl = out.value(QStringLiteral("lclPrsts")).toMap();
    EXPECT_EQ(lcl.value(QStringLiteral("edit")), QVariant(true));
    const QVariantList prsts = lcl.value(QStringLiteral("prsts")).toList();
    // Two stored presets went in and one comes out, because withoutCues has no "cues" in its
    // snapshot.
    ASSERT_EQ(prsts.size(), 1);
    const QVariantMap expected{{QStringLiteral("snap"), QVariantMap{{QStringLiteral("cues"), QVariantMap{{QStringLiteral("list"), 2}}},
                                                                    {QStringLiteral("x"), 3}}},
                               {QStringLiteral("nam"), QStringLiteral("A")}};
    EXPECT_EQ(prsts[0].toMap(), expected);

    // Another kind keeps its stored presets as they are.
    QVariantMap other = plugin;
    // Nothing but the kind differs from the first half, so a change in the result could come only
    // from the kind.
    other.insert(QStringLiteral("kind"), QStringLiteral("LFOPlugin"));
    EXPECT_EQ(ProjectConversion::convertOldMidiChValue(other)->toMap(), other);
}

// ---------------------------------------------------------------- files

class ProjectConversionFiles : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test starts with an empty folder, which
    // is deleted with its contents at the end. The exact file listings below depend on that.
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

// With pvn 2 the dictionary is returned as read, without a copy or an alert. The upper-case
// extension shows that letter case doesn't matter when the file type is recognised.
TEST_F(ProjectConversionFiles, CurrentFileIsReadAsItIs)
{
    Alerts alerts;
    const QVariantMap dict{{QStringLiteral("pvn"), qint64(2)}, {QStringLiteral("_prsts"), QVariantMap()}};
    writePlist(path("show.MIRX6"), dict);
    const auto r = ProjectConversion::convertIfNeeded(path("show.MIRX6"));
    EXPECT_EQ(r.projectPath, path("show.MIRX6"));
    ASSERT_TRUE(r.projectDict.has_value());
    EXPECT_EQ(*r.projectDict, dict);
    EXPECT_FALSE(r.converted);
    EXPECT_FALSE(r.dropWorkspaceSnapshot);
    EXPECT_TRUE(alerts.asked.isEmpty());
    // Listing the folder would reveal a copy written next to the source even if the result didn't
    // mention it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("show.MIRX6")});
}

// A .mirx file takes two steps and a .mirx5 file one. For .mirx6 the stored pvn decides: none
// leads to a .mirx5 copy, 1 to an updated .mirx6, and 2 is read as it stands.
TEST_F(ProjectConversionFiles, ConversionTablesByExtensionAndVersion)
{
    struct Case {
        const char* name;
        QVariantMap dict;
        // Rows a and e differ only in this flag: with it set, the workspace snapshot is not
        // dropped. Row f needs no conversion, and with the flag its project path comes back empty.
        bool presentAsNew;
        const char* opened;     // file name of projectPath; "" for unsaved
        QStringList written;    // files the conversion wrote
        bool dropsSnapshot;
    };
    const QVariantMap noPvn{{QStringLiteral("prsts"), QVariantMap()}};
    const QVariantMap pvn1{{QStringLiteral("pvn"), qint64(1)}, {QStringLiteral("_prsts"), QVariantMap()}};
    const QVariantMap b7{{QStringLiteral("presets"), QVariantList()}};
    // In row b, b.mirx becomes b-b8.mirx5 and that becomes b-b8-updated.mirx6. Both files stay on
    // disk, so both are listed as written.
    const Case cases[] = {
        {"a.mirx5", pvn1, false, "a-updated.mirx6", {QStringLiteral("a-updated.mirx6")}, true},
        {"b.mirx", b7, false, "b-b8-updated.mirx6", {QStringLiteral("b-b8.mirx5"), QStringLiteral("b-b8-updated.mirx6")}, true},
        {"c.mirx6", noPvn, false, "c-updated.mirx5", {QStringLiteral("c-updated.mirx5")}, false},
        {"d.mirx6", pvn1, false, "d-updated.mirx6", {QStringLiteral("d-updated.mirx6")}, false},
        {"e.mirx5", pvn1, true, "e-updated.mirx6", {QStringLiteral("e-updated.mirx6")}, false},
        {"f.mirx6", QVariantMap{{QStringLiteral("pvn"), qint64(2)}}, true, "", {}, false},
    };
    for (const Case& c : cases) {
        // Made anew for each row and gone at the end of it, so the responder of one row is reset
        // before the next is set.
        Alerts alerts(1000);
        const QString old = path(c.name);
        writePlist(old, c.dict);
        const QByteArray before = readBytes(old);
        // The rows share one folder, so files of earlier rows are still there. This listing is
        // subtracted later to leave what this conversion added.
        const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
        const auto r = ProjectConversion::convertIfNeeded(old, c.presentAsNew);
        EXPECT_EQ(QFileInfo(r.projectPath).fileName(), QString::fromUtf8(c.opened)) << c.name;
        EXPECT_EQ(r.dropWorkspaceSnapshot, c.dropsSnapshot) << c.name;
        ASSERT_TRUE(r.projectDict.has_value()) << c.name << " " << qPrintable(r.error);
        EXPECT_EQ(readBytes(old), before) << c.name << ": the old file is never changed";
        QStringList added = QDir(dir.path()).entryList(QDir::Files);
        for (const QString& f : filesBefore)
            added.removeAll(f);
        added.removeAll(QString::fromUtf8(c.name));
        // Both lists are sorted, as the table lists files in the order of the steps. In row b,
        // "b-b8-updated.mirx6" sorts before "b-b8.mirx5" because '-' comes before '.'.
        added.sort();
        QStringList expected = c.written;
        expected.sort();
        EXPECT_EQ(added, expected) << c.name;
        // Row f has no path and so no file to compare with. For the others the returned dictionary
        // must equal the file it claims to be, so a caller needn't read it again.
        if (!r.projectPath.isEmpty()) {
            EXPECT_EQ(*r.projectDict, readPlist(r.projectPath)) << c.name;
        }
    }
}

// The "version five" form is the one stored with pvn 1. A single call stops there and doesn't
// carry the project on to pvn 2.
TEST_F(ProjectConversionFiles, FileWithoutVersionBecomesVersionFive)
{
    Alerts alerts;
    writePlist(path("old.mirx6"), {{QStringLiteral("projPages"), QVariantMap{{QStringLiteral("type"), qint64(12)}}}});
    const auto r = ProjectConversion::convertIfNeeded(path("old.mirx6"));
    ASSERT_TRUE(r.projectDict.has_value());
    EXPECT_EQ(r.projectDict->value(QStringLiteral("pvn")), QVariant(qint64(1)));
    EXPECT_TRUE(r.projectDict->contains(QStringLiteral("_projPages")));
    EXPECT_FALSE(r.projectDict->contains(QStringLiteral("projPages")));
}

// pvn 3 is above the 2 that is read as current. The refusal gives no dictionary and no path, and
// leaves both the file and the folder as they were.
TEST_F(ProjectConversionFiles, NewerVersionIsRefused)
{
    Alerts alerts;
    writePlist(path("new.mirx6"), {{QStringLiteral("pvn"), qint64(3)}});
    const QByteArray before = readBytes(path("new.mirx6"));
    const auto r = ProjectConversion::convertIfNeeded(path("new.mirx6"));
    EXPECT_FALSE(r.projectDict.has_value());
    EXPECT_TRUE(r.projectPath.isEmpty());
    // Tells the caller that the user has already been informed.
    EXPECT_TRUE(r.alertShown);
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_TRUE(alerts.asked[0].startsWith(QStringLiteral("Project Conversion Warning / This project file was created by an unrecognized")));
    EXPECT_EQ(readBytes(path("new.mirx6")), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// The two refusals are reported differently. A wrong extension raises an alert although the
// contents are a valid property list, while a damaged project raises none and hands back an error
// text.
TEST_F(ProjectConversionFiles, NotAProjectAndUnreadableFiles)
{
    {
        // Each half has its own block, so its alert count starts from zero.
        Alerts alerts;
        writePlist(path("notes.plist"), {{QStringLiteral("pvn"), qint64(2)}});
        const auto r = ProjectConversion::convertIfNeeded(path("notes.plist"));
        EXPECT_FALSE(r.projectDict.has_value());
        EXPECT_TRUE(r.dropWorkspaceSnapshot);
        ASSERT_EQ(alerts.asked.size(), 1);
        EXPECT_EQ(alerts.asked[0], QStringLiteral("Not a project / This file doesn't appear to be a Mirx6 project file."));
    }
    {
        Alerts alerts;
        QFile f(path("broken.mirx6"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text breaks off after the key, with no value and no closing tags, so it can't be
        // parsed as a property list.
        f.write("<?xml version=\"1.0\"?><plist><dict><key>pvn</key>");
        // Closing writes out the buffered bytes before the converter opens the same file.
        f.close();
        const auto r = ProjectConversion::convertIfNeeded(path("broken.mirx6"));
        EXPECT_FALSE(r.projectDict.has_value());
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_FALSE(r.alertShown);
        EXPECT_TRUE(alerts.asked.isEmpty());
        // A failed read must not be taken for a file without pvn, whose conversion would write
        // this very name.
        EXPECT_FALSE(QFileInfo::exists(path("broken-updated.mirx5")));
    }
}

// The target name is already in use, so the converter has to ask. The "tag" values show whose
// content the target holds afterwards.
TEST_F(ProjectConversionFiles, ExistingCopyIsReplacedOnlyWhenTheUserSaysYes)
{
    writePlist(path("show.mirx5"), {{QStringLiteral("pvn"), qint64(1)}, {QStringLiteral("tag"), QStringLiteral("new")}});
    writePlist(path("show-updated.mirx6"), {{QStringLiteral("pvn"), qint64(2)}, {QStringLiteral("tag"), QStringLiteral("first")}});
    const QByteArray first = readBytes(path("show-updated.mirx6"));
    {
        Alerts alerts(1001);   // "No"
        PLError e;
        EXPECT_TRUE(ProjectConversion::_convertM5ProjectFile(path("show.mirx5"), &e).isEmpty());
        // The empty path alone doesn't say why nothing was written; the code separates a "No" from
        // a real failure.
        EXPECT_EQ(e.code, ProjectConversion::ErrorDeclined);
        ASSERT_EQ(alerts.asked.size(), 1);
        EXPECT_TRUE(alerts.asked[0].contains(QStringLiteral("a file already exists at that location")));
        EXPECT_EQ(readBytes(path("show-updated.mirx6")), first);
        // By extension a declined conversion loads nothing.
        const auto r = ProjectConversion::convertIfNeeded(path("show.mirx5"));
        EXPECT_FALSE(r.projectDict.has_value());
        EXPECT_TRUE(r.alertShown);
    }
    {
        Alerts alerts(1000);   // "Yes"
        const QString out = ProjectConversion::_convertM5ProjectFile(path("show.mirx5"));
        EXPECT_EQ(out, path("show-updated.mirx6"));
        EXPECT_EQ(readPlist(out).value(QStringLiteral("tag")), QVariant(QStringLiteral("new")));
    }
}

// A .mirx6 with pvn 1 is still loaded after a "No", unlike the .mirx5 in the previous test. The
// project path stays empty, so the project counts as unsaved, and readPath tells where the data
// came from.
TEST_F(ProjectConversionFiles, DeclinedConversionByVersionLoadsTheFileUnsaved)
{
    writePlist(path("v5.mirx6"), {{QStringLiteral("pvn"), qint64(1)}, {QStringLiteral("tag"), 1}});
    writePlist(path("v5-updated.mirx6"), {{QStringLiteral("pvn"), qint64(2)}});
    Alerts alerts(1001);
    const auto r = ProjectConversion::convertIfNeeded(path("v5.mirx6"));
    ASSERT_TRUE(r.projectDict.has_value());
    EXPECT_EQ(r.projectDict->value(QStringLiteral("tag")), QVariant(qint64(1)));
    EXPECT_TRUE(r.projectPath.isEmpty());
    EXPECT_EQ(r.readPath, path("v5.mirx6"));
    EXPECT_TRUE(r.alertShown);
}

TEST_F(ProjectConversionFiles, ReadOnlyFolderShowsThePermissionsAlert)
{
    // Root isn't bound by the permission bits, so the copy would be written and no alert would
    // appear.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes to read-only folders";
    QDir(dir.path()).mkdir(QStringLiteral("ro"));
    const QString old = dir.filePath(QStringLiteral("ro/show.mirx5"));
    writePlist(old, {{QStringLiteral("pvn"), qint64(1)}});
    // 0555 allows listing and reading but no new files: the source can still be read while its
    // copy can't be created.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("ro"))).constData(), 0555), 0);
    Alerts alerts;
    // The permissions are restored right after the call, before the checks, because a failing
    // ASSERT leaves the test and the temporary folder could then not be cleaned up.
    const auto r = ProjectConversion::convertIfNeeded(old);
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("ro"))).constData(), 0755);
    EXPECT_FALSE(r.projectDict.has_value());
    EXPECT_TRUE(r.alertShown);
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_TRUE(alerts.asked[0].contains(QStringLiteral("Please check the permissions on this folder!")));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("ro"))).entryList(QDir::Files), QStringList{QStringLiteral("show.mirx5")});
}

// Folder and source file are both missing, and the answer is about the folder, with the same kind
// of alert as for a read-only one.
TEST_F(ProjectConversionFiles, MissingFolderShowsThePermissionsAlert)
{
    Alerts alerts;
    PLError e;
    EXPECT_TRUE(ProjectConversion::_convertOldMidiChProjectFile(dir.filePath(QStringLiteral("gone/show.mirx6")), &e).isEmpty());
    EXPECT_EQ(e.code, ProjectConversion::ErrorFolderNotWritable);
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_TRUE(alerts.asked[0].startsWith(QStringLiteral("Project Conversion Warning / Mirx can't write to the folder")));
    // The same error object is used again, so this call also has to replace the earlier code. An
    // empty path is told apart from a folder that can't be written.
    EXPECT_TRUE(ProjectConversion::_convertOldMidiChProjectFile(QString(), &e).isEmpty());
    EXPECT_EQ(e.code, ProjectConversion::ErrorNoPath);
}

// XML 1.0 has no way to hold the control character U+0007, not even as an escape, so the converter
// must fall back to the binary format to keep the text.
TEST_F(ProjectConversionFiles, TextXmlCannotCarryIsWrittenInTheBinaryForm)
{
    Alerts alerts;
    // The hex escape ends at 'h' because that isn't a hex digit; a following letter from a to f
    // would be swallowed by it.
    const QVariantMap old{{QStringLiteral("pvn"), qint64(1)}, {QStringLiteral("note"), QStringLiteral("bell\x07here")}};
    // Written directly because writePlist uses XML, which couldn't store this text either.
    ASSERT_TRUE(PLPropertyList::writeFile(path("bin.mirx5"), old, PLPropertyListFormat::Binary));
    const QString out = ProjectConversion::_convertM5ProjectFile(path("bin.mirx5"));
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(readPlist(out).value(QStringLiteral("note")).toString(), QStringLiteral("bell\x07here"));
}

// Follows one preset through both steps, from .mirx to .mirx5 to .mirx6, and checks its name, its
// layer and its plugin list at the far end.
TEST_F(ProjectConversionFiles, BetaSevenPresetsSurviveTheWholeRoad)
{
    const QVariantMap preset{{QStringLiteral("PLPMNameKey"), QStringLiteral("One")},
                             {QStringLiteral("compositorSnapshot"), QVariantMap{{QStringLiteral("layerSnapArray"),
                                 QVariantList{QVariantMap{{QStringLiteral("layerName"), QStringLiteral("L")}, {QStringLiteral("dFactor"), 771}}}}}}};
    writePlist(path("road.mirx"), {{QStringLiteral("presets"), QVariantList{preset}}});
    Alerts alerts(1000);
    const auto r = ProjectConversion::convertIfNeeded(path("road.mirx"));
    ASSERT_TRUE(r.projectDict.has_value()) << qPrintable(r.error);
    EXPECT_EQ(QFileInfo(r.projectPath).fileName(), QStringLiteral("road-b8-updated.mirx6"));
    // The section is called "prsts" here, without the underscore that convertOldMidiChDict adds,
    // since this road doesn't pass through that renaming.
    const QVariantMap converted = r.projectDict->value(QStringLiteral("prsts")).toMap().value(QStringLiteral("prsts")).toList().value(0).toMap();
    EXPECT_EQ(converted.value(QStringLiteral("name")).toString(), QStringLiteral("One"));
    const QVariantMap canvas = PLKeyedArchive::unarchiveObjectWithData(converted.value(QStringLiteral("_layersSnapData")).toByteArray()).toMap();
    const QVariantMap layer = canvas.value(QStringLiteral("lyrs")).toList().value(0).toMap();
    // The version-5 step maps the older blend names onto the blend-mode library.
    EXPECT_EQ(layer.value(QStringLiteral("CmpCtrlr")).toMap().value(QStringLiteral("compMode")).toMap().value(QStringLiteral("selectedItemName")).toString(),
              QStringLiteral("SourceAtop.metal"));
    const QVariantMap plugins = PLKeyedArchive::unarchiveObjectWithData(converted.value(QStringLiteral("_pluginsSnapData")).toByteArray()).toMap();
    // The old preset holds no plugin data, so both entries come from the conversion.
    EXPECT_EQ(plugins.value(QStringLiteral("snapArray")).toList().size(), 2);
}

// Runs the first step alone. The question about layer chains is put even though the preset list is
// empty.
TEST_F(ProjectConversionFiles, BetaSevenAsksAboutLayerChainsBeforeReading)
{
    writePlist(path("b7.mirx"), {{QStringLiteral("presets"), QVariantList()}});
    Alerts alerts(1000);   // "No" to the chains
    const QString out = ProjectConversion::_convertB7ProjectFile(path("b7.mirx"));
    EXPECT_EQ(out, path("b7-b8.mirx5"));
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_TRUE(alerts.asked[0].startsWith(QStringLiteral("Convert Layer Chains to Assets? / ")));
    const QVariantMap written = readPlist(out);
    // The .mirx5 written here carries no pvn.
    EXPECT_FALSE(written.contains(QStringLiteral("pvn")));
    // The bare "presets" list is now wrapped in a dictionary of its own, together with a row
    // height.
    EXPECT_EQ(written.value(QStringLiteral("prsts")).toMap(),
              (QVariantMap{{QStringLiteral("prsts"), QVariantList()}, {QStringLiteral("rowHeight"), qint64(15)}}));
    // The source had no pages at all; the conversion adds this section with an empty contents
    // list.
    EXPECT_EQ(written.value(QStringLiteral("projPages")).toMap(),
              (QVariantMap{{QStringLiteral("type"), qint64(12)}, {QStringLiteral("contents"), QVariantList()}}));
}
