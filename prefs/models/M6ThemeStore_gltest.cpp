/*
 * Exercises the theme store end to end against a temporary folder tree, with plain maps standing
 * in for the views' colour dictionaries. The fixture builds the store over empty resources, user
 * and system folders and records each redraw notification, so a test can check files, user
 * defaults, live colours and posts together. Good theme files are encoded with the same codec the
 * store reads, while damaged ones are cut short or assembled by hand. Refusals are checked for
 * side effects as well as for the false result, because a failed operation must leave everything
 * as it was.
 */
#include "prefs/models/M6ThemeFile.h"
#include "prefs/models/M6ThemeStore.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Wraps an index into "$objects" as the reference type a keyed archive uses between its objects.
QVariant uid(quint64 v)
{
    return QVariant::fromValue(PLPropertyListUID{v});
}

// Builds a keyed archive from a raw object table, which allows graphs that encoding a value tree
// cannot express, such as a cycle. The root is fixed at index 1, so callers put "$null" at index 0
// and the root dictionary right after it.
QByteArray archive(const QVariantList& objects)
{
    return PLPropertyList::write(QVariantMap{{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
                                             {QStringLiteral("$version"), qint64(100000)},
                                             {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), uid(1)}}},
                                             {QStringLiteral("$objects"), objects}},
                                 PLPropertyListFormat::Binary);
}

// Replaces any existing file. It does not create folders, so a missing parent makes it return
// false; writing no bytes still succeeds and leaves an empty file.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, the same as an empty file, so pair it with an
// existence check where that difference matters.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fourteen stand-in owners with the live dictionaries the store merges into.
struct Families {
    // Keyed by family. A family that was never set reads as an empty map, and setting it adds the
    // entry.
    QMap<QString, QVariantMap> live;
    // The closures capture this object's address, so it must stay in place and outlive the store
    // that holds them.
    QList<M6ThemeFamily> list()
    {
        QList<M6ThemeFamily> out;
        for (const QString& key : M6ThemeFile::familyKeys())
            out.append({key, [this, key] { return live.value(key); }, [this, key](const QVariantMap& d) { live[key] = d; }});
        return out;
    }
};

// Member order matters: destruction runs in reverse, so the store goes before the families and the
// defaults it refers to, and the temporary folder is removed after all of them.
struct Fixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    Families families;
    std::unique_ptr<M6ThemeStore> store;
    QStringList posted;
    NotificationCenter::Token token = 0;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Points inside the temporary folder, so deleting a theme does not fill the trash of
        // whoever runs the tests. The folder is deliberately not created here, since the delete
        // test covers that case.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg")).toUtf8());   // where the trash goes
        QDir().mkpath(dir.filePath(QStringLiteral("resources")));
        QDir().mkpath(dir.filePath(QStringLiteral("system")));
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.plist")));
        // The user folder is not made beforehand: the store's constructor creates "user/themes",
        // and the tests write theme files there directly.
        store = std::make_unique<M6ThemeStore>(
            *defaults,
            M6ThemeStore::Folders{dir.filePath(QStringLiteral("resources")), dir.filePath(QStringLiteral("user")),
                                  dir.filePath(QStringLiteral("system"))},
            families.list());
        // The observer names no particular notification and filters by prefix itself, so the list
        // keeps the redraws in the order they were posted, across all names.
        token = NotificationCenter::defaultCenter().addObserver({}, nullptr, [this](const PLNotification& n) {
            if (n.name.startsWith(QLatin1String("PLRedraw")))
                posted.append(n.name);
        });
    }
    // The centre is shared by the whole process and the observer captures this fixture, so it has
    // to be gone before the fixture is destroyed.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(token); }

    QString userTheme(const QString& title) const { return dir.filePath(QStringLiteral("user/themes/") + title + ".mirxcolors"); }
};

TEST(M6ThemeStoreTitles, UniqueNamesCountUpFromTheLastNumber)
{
    const QStringList std{QStringLiteral("Standard Theme")};
    // A taken name without a counter gets "(2)" and goes on to "(3)" if that is taken too. A name
    // already ending in a counter continues from it, keeping its spacing: "Dark (4)" becomes "Dark
    // (5)". A free name comes back unchanged, and a taken "Night.v2" loses what follows the dot
    // before it is numbered.
    const struct {
        const char* name;
        QStringList existing;
        const char* expected;
    } cases[] = {
        {"Custom Theme", std + QStringList{"Custom Theme"}, "Custom Theme(2)"},
        {"Custom Theme", std + QStringList{"Custom Theme", "Custom Theme(2)"}, "Custom Theme(3)"},
        {"Dark (4)", std + QStringList{"Dark (4)"}, "Dark (5)"},
        {"Standard Theme", std, "Standard Theme(2)"},
        {"Free", std, "Free"},
        {"Night.v2", QStringList{"Night.v2"}, "Night(2)"},
        // A number past what a counter holds starts again from 2 on the whole name.
        {"X (99999999999999999999999)", QStringList{"X (99999999999999999999999)"}, "X (99999999999999999999999)(2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(M6ThemeStore::generateUniqueFileName(QString::fromUtf8(c.name), c.existing), QString::fromUtf8(c.expected));
    }
}

TEST(M6ThemeStoreTitles, TitlesThatAreNotPlainFileNamesAreRefused)
{
    // Covers the empty title, path separators, a leading dot and control characters.
    for (const char* bad : {"", "../x", "a/b", ".hidden", "tab\there", "nul\x01", "line\nbreak"})
        EXPECT_FALSE(M6ThemeFile::isAcceptableTitle(QString::fromUtf8(bad))) << bad;
    // A dot inside the title, brackets, spaces and non-ASCII letters are all fine; it is the
    // leading dot that is refused.
    for (const char* good : {"Dark (4)", "Mine.v2", "Ünïcode theme"})
        EXPECT_TRUE(M6ThemeFile::isAcceptableTitle(QString::fromUtf8(good))) << good;
}

TEST_F(Fixture, SaveListRenameDuplicateAndDelete)
{
    // The factory theme is listed although no folder holds a file for it yet.
    EXPECT_EQ(store->allThemeTitles(), QStringList{"Standard Theme"});
    families.live["buttonColorDict"] = {{"radius", 7.0}};
    ASSERT_TRUE(store->saveCurrentThemeToDiskAs("zeta"));
    ASSERT_TRUE(store->saveCurrentThemeToDiskAs("Alpha"));
    // Puts the same title in a second folder, so the listing has a duplicate to fold.
    ASSERT_TRUE(writeFile(dir.filePath("system/Alpha.mirxcolors"), readFile(userTheme("Alpha"))));
    // One entry per title, sorted without regard to case.
    EXPECT_EQ(store->allThemeTitles(), (QStringList{"Alpha", "Standard Theme", "zeta"}));
    // Saving under a title also selects it, and the choice is mirrored in the user defaults.
    EXPECT_EQ(store->currentTitle(), "Alpha");
    EXPECT_EQ(defaults->stringForKey("colorTheme"), "Alpha");

    // The factory theme is never overwritten, renamed or deleted.
    EXPECT_FALSE(store->writeCurrentThemeToDiskAtPath(userTheme("Standard Theme")));
    EXPECT_FALSE(QFile::exists(userTheme("Standard Theme")));

    ASSERT_TRUE(store->renameCurrentThemeToTitle("Beta"));
    EXPECT_TRUE(QFile::exists(userTheme("Beta")));
    EXPECT_FALSE(QFile::exists(userTheme("Alpha")));
    // The refused rename must leave the current theme's file under its old name.
    EXPECT_FALSE(store->renameCurrentThemeToTitle("../escape"));
    EXPECT_TRUE(QFile::exists(userTheme("Beta")));

    ASSERT_TRUE(store->duplicatedCurrentTheme());
    // The copy becomes the current theme, so the delete below removes "Beta(2)" and not "Beta".
    EXPECT_EQ(store->currentTitle(), "Beta(2)");
    EXPECT_EQ(readFile(userTheme("Beta(2)")), readFile(userTheme("Beta")));

    ASSERT_TRUE(store->deleteCurrentTheme());
    EXPECT_FALSE(QFile::exists(userTheme("Beta(2)")));
    // Into the user's trash, even when its data folder did not exist yet (not beside the caller).
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("xdg/Trash/files/Beta(2).mirxcolors"))));
    // Deleting arms the flag that suppresses the next question about unsaved changes, as the
    // edited theme no longer exists.
    EXPECT_TRUE(store->skipNextSaveChangesAlert());
    // Only changes the selection and loads nothing, which is enough to show that the factory title
    // cannot be deleted.
    store->selectTitle("Standard Theme");
    EXPECT_FALSE(store->deleteCurrentTheme());
}

TEST_F(Fixture, ApplyingMergesEveryFamilyAndPostsTheRedrawsInOrder)
{
    const QColor division(10, 20, 30), handle(40, 50, 60);
    // "radius" is also in the theme and must change from 1 to 5, while "keep" is not and must
    // remain 2. That separates a merge from a replacement.
    families.live["buttonColorDict"] = {{"radius", 1.0}, {"keep", 2.0}};
    families.live["stepSequencerColorDict"] = {{"background", QColor(1, 1, 1)}};
    // An older theme: no step-sequencer family, a waveform without the level fills.
    const QVariantMap theme{{"buttonColorDict", QVariantMap{{"radius", 5.0}}},
                            {"waveformColorDict", QVariantMap{{"division", division}, {"handleFill", handle}}}};
    ASSERT_TRUE(writeFile(userTheme("Old"), M6ThemeFile::encode(theme)));
    // Drops anything posted earlier, so the comparison below sees this load alone.
    posted.clear();
    ASSERT_TRUE(store->loadThemeWithTitle("Old"));

    EXPECT_EQ(families.live["buttonColorDict"], (QVariantMap{{"radius", 5.0}, {"keep", 2.0}}));
    // The theme has no "levelFill", so it is taken from the waveform's "division" colour.
    EXPECT_EQ(families.live["waveformColorDict"].value("levelFill").value<QColor>(), division);
    const QVariantMap steps = families.live["stepSequencerColorDict"];
    // The six fills that the older theme lacks are taken from the waveform's "handleFill", across
    // families.
    for (const char* key : {"floatFill", "indexFill", "boolFill", "floatLevelFill", "indexLevelFill", "boolLevelFill"})
        EXPECT_EQ(steps.value(key).value<QColor>(), handle) << key;
    // Filling in the missing colours must not throw away what the owner already had.
    EXPECT_TRUE(steps.contains("background"));
    // Comparing the whole list pins the order and also catches a missing or repeated post.
    EXPECT_EQ(posted, (QStringList{
                          "PLRedrawButtonsNotification", "PLRedrawInspectorsNotification", "PLRedrawObjectChainsNotification",
                          "PLRedrawWindowsNotification", "PLRedrawSlidersNotification", "PLRedrawTablesNotification",
                          "PLRedrawLabelsNotification", "PLRedrawWorkspaceNotification", "PLRedrawBeziersNotification",
                          "PLRedrawLevelsNotification", "PLRedrawAANotification", "PLRedrawMBNotification",
                          "PLRedrawStickyNotification", "PLRedrawControlSurfaceViewNotification", "PLRedrawStepSeqNotification",
                          "PLRedrawCompQuadNotification", "PLRedrawWaveformNotification", "PLRedrawDRNotification"}));
    EXPECT_FALSE(store->editorDirtyState());

    // Capturing writes back what the owners hold now.
    families.live["compQuadColorDict"] = {{"vertexColor", QColor(9, 9, 9)}};
    // This family was not in the loaded theme, so finding its colour in the defaults proves that
    // capturing reads the live dictionaries and not the theme last loaded.
    ASSERT_TRUE(store->pushCurrentThemeToPrefs());
    const auto stored = M6ThemeFile::decode(defaults->dataForKey("colors"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("compQuadColorDict").toMap().value("vertexColor").value<QColor>(), QColor(9, 9, 9));
}

TEST_F(Fixture, BadThemeFilesAreRefusedAndColorsStayUntouched)
{
    const QByteArray good = M6ThemeFile::encode({{"buttonColorDict", QVariantMap{{"radius", 3.0}}}});
    const QVariantMap dictClass{{"$classname", "NSDictionary"}, {"$classes", QStringList{"NSDictionary", "NSObject"}}};
    // The cases fail at different depths: unreadable bytes, a wrong root, a wrong family, then a
    // wrong value within a family. In the cyclic one, object 1 is the root, its key is object 2
    // ("buttonColorDict") and its value is object 1 again, so a decoder that simply followed
    // references would not come to an end.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"truncated", good.left(good.size() / 2)},
        {"empty", {}},
        {"cyclic: a family that holds the root",
         archive({"$null", QVariantMap{{"NS.keys", QVariantList{uid(2)}}, {"NS.objects", QVariantList{uid(1)}}, {"$class", uid(3)}},
                  "buttonColorDict", dictClass})},
        {"another class", PLKeyedArchive::archivedDataWithRootObject(QVariantMap{
                              {"buttonColorDict", QVariant::fromValue(PLKeyedObject{"NSView", {}, {{"frame", 1.0}}})}})},
        {"a root that is a list", PLKeyedArchive::archivedDataWithRootObject(QVariantList{1.0})},
        {"a family that is a string", PLKeyedArchive::archivedDataWithRootObject(QVariantMap{{"sliderColorDict", "red"}})},
        {"a colour that is a string", PLKeyedArchive::archivedDataWithRootObject(
                                          QVariantMap{{"sliderColorDict", QVariantMap{{"SliderColorFill", "red"}}}})},
        {"a plain property list", PLPropertyList::write(QVariantMap{{"buttonColorDict", QVariantMap{}}}, PLPropertyListFormat::Binary)},
    };
    ASSERT_TRUE(writeFile(userTheme("Good"), good));
    // A good theme is applied first, so that the stored and live colours have known contents for
    // the refusals to leave alone.
    ASSERT_TRUE(store->loadThemeWithTitle("Good"));
    const QByteArray before = defaults->dataForKey("colors");
    const QVariantMap liveBefore = families.live["buttonColorDict"];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(M6ThemeFile::decode(c.bytes));
        ASSERT_TRUE(writeFile(userTheme("Bad"), c.bytes));
        posted.clear();
        EXPECT_FALSE(store->loadThemeWithTitle("Bad"));
        // The import is tried from outside the user folder, since a file already in the themes
        // folder would be refused for that reason and its contents would not be tested.
        const QString outside = dir.filePath("outside/Bad.mirxcolors");
        QDir().mkpath(dir.filePath("outside"));
        ASSERT_TRUE(writeFile(outside, c.bytes));
        EXPECT_FALSE(store->importThemeFromPath(outside));
        EXPECT_EQ(defaults->dataForKey("colors"), before);
        EXPECT_EQ(families.live["buttonColorDict"], liveBefore);
        EXPECT_TRUE(posted.isEmpty());
    }
    // Titles that would leave the themes folder.
    ASSERT_TRUE(writeFile(dir.filePath("user/x.mirxcolors"), good));
    // A valid theme really exists where "../x" would lead, so the refusal must come from the title
    // and not from a missing file.
    EXPECT_FALSE(store->loadThemeWithTitle("../x"));
    EXPECT_FALSE(store->saveCurrentThemeToDiskAs("../y"));
    EXPECT_FALSE(QFile::exists(dir.filePath("user/y.mirxcolors")));
    EXPECT_EQ(defaults->dataForKey("colors"), before);
    // "Bad" is listed because titles come from file names without decoding. No "Bad(2)" appears,
    // so the refused imports copied nothing.
    EXPECT_EQ(store->allThemeTitles(), (QStringList{"Bad", "Good", "Standard Theme"}));
}

TEST_F(Fixture, ImportCopiesOnlyFromOutsideTheUserFolder)
{
    const QByteArray good = M6ThemeFile::encode({{"buttonColorDict", QVariantMap{{"radius", 3.0}}}});
    QDir().mkpath(dir.filePath("outside"));
    ASSERT_TRUE(writeFile(dir.filePath("outside/Night.mirxcolors"), good));
    ASSERT_TRUE(writeFile(dir.filePath("outside/Night.colors"), good));
    EXPECT_TRUE(store->importThemeFromPath(dir.filePath("outside/Night.mirxcolors")));
    // Importing the same file again does not overwrite the first copy; it is stored under the next
    // free title.
    EXPECT_TRUE(store->importThemeFromPath(dir.filePath("outside/Night.mirxcolors")));
    EXPECT_EQ(readFile(userTheme("Night(2)")), good);
    EXPECT_TRUE(store->lastImportRefusal().isEmpty());
    ASSERT_TRUE(writeFile(dir.filePath("outside/Torn.mirxcolors"), good.left(good.size() / 2)));
    // Each refusal says why, for the pane to tell the user.
    const struct {
        QString path;
        const char* why;
    } refused[] = {
        {dir.filePath("outside/Night.colors"), "not a theme file"},
        {dir.filePath("outside/missing.mirxcolors"), "no file"},
        {userTheme("Night"), "already in the themes folder"},
        {dir.filePath("outside/Torn.mirxcolors"), "not a theme that can be read"},
    };
    // "Night.colors" holds a valid theme, so it is refused for its extension alone. The reasons
    // are matched as fragments of the user's message, so rewording that message means changing
    // them here too.
    for (const auto& r : refused) {
        SCOPED_TRACE(qPrintable(r.path));
        EXPECT_FALSE(store->importThemeFromPath(r.path));
        EXPECT_TRUE(store->lastImportRefusal().contains(QLatin1String(r.why))) << qPrintable(store->lastImportRefusal());
    }
    // Two successful imports give two titles, and the refused files leave no trace in the list.
    EXPECT_EQ(store->allThemeTitles(), (QStringList{"Night", "Night(2)", "Standard Theme"}));
}

} // namespace
