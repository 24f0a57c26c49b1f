/*
 * Checks the type look-ups by name, by folder flag and by file contents, and the order and
 * completeness of the trees built from them. Expected identifiers come from the fixed table where
 * possible; for the odd extension only the "dyn." prefix and a supertype are checked. The tests
 * share the process-wide stores of PLUniformType, so none may rely on a dynamic type being absent.
 */
#include "platform/metadata/PLUniformType.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One path with the exact type expected and one type that must appear in its tree.
struct NameCase {
    const char* path;
    const char* type;
    const char* conformsTo;   // a supertype the kinds test for
};

// The names the media kinds accept, typed from the name alone.
TEST(PLUniformType, TypesFromNamesConformToWhatKindsTest)
{
    // No such files exist: typeForPath reads the name only. "A.JPG" and "Search.savedSearch" also
    // check that case is ignored.
    const NameCase cases[] = {
        {"/m/a.png", "public.png", "public.image"},
        {"/m/A.JPG", "public.jpeg", "public.image"},
        {"/m/a.gif", "com.compuserve.gif", "public.image"},
        {"/m/a.mov", "com.apple.quicktime-movie", "public.movie"},
        {"/m/a.mp4", "public.mpeg-4", "public.movie"},
        {"/m/a.m4v", "com.apple.m4v-video", "public.mpeg-4"},
        {"/m/a.m4a", "public.mpeg-4-audio", "public.audio"},
        {"/m/a.aif", "public.aiff-audio", "public.aifc-audio"},
        {"/m/a.pdf", "com.adobe.pdf", "public.data"},
        {"/m/a.txt", "public.plain-text", "public.text"},
        {"/m/a.rtf", "public.rtf", "public.text"},
        {"/m/a.fs", "org.khronos.glsl.fragment-shader", "public.source-code"},
        {"/m/a.plfc", "com.palund.mirx-clipfile", "com.apple.property-list"},
        {"/m/a.fcol", "com.palund.mirx-filecollection", "com.apple.property-list"},
        {"/m/a.caf", "com.apple.coreaudio-format", "public.audio"},
        {"/m/Search.savedSearch", "com.apple.finder.smart-folder", "public.data"},
    };
    for (const NameCase& c : cases) {
        // Adds the path to a failure message; without it a failing round of the loop could not be
        // told from the others.
        SCOPED_TRACE(c.path);
        const QString type = PLUniformType::typeForPath(QString::fromLatin1(c.path));
        EXPECT_EQ(type, QLatin1String(c.type));
        EXPECT_TRUE(PLUniformType::conformsTo(type, QLatin1String(c.conformsTo)));
        // The tree must reach the root through public.data, which a mistyped parent in a row would
        // prevent.
        EXPECT_TRUE(PLUniformType::conformsTo(type, QStringLiteral("public.item")));
        EXPECT_EQ(PLUniformType::typeTree(type).first(), type);
    }
}

TEST(PLUniformType, TreesListNearerTypesFirstWithoutRepeats)
{
    const QStringList tree = PLUniformType::typeTree(QStringLiteral("public.mpeg-4-audio"));
    // Both direct parents come before any grandparent, in the order in which the row lists them.
    EXPECT_EQ(tree.mid(0, 3), (QStringList{"public.mpeg-4-audio", "public.mpeg-4", "public.audio"}));
    QStringList unique = tree;
    // removeDuplicates returns how many entries it took out, so 0 means that there were no
    // repeats.
    EXPECT_EQ(unique.removeDuplicates(), 0);
    // public.movie is two steps away and public.data four.
    EXPECT_LT(tree.indexOf("public.movie"), tree.indexOf("public.data"));
    // Reached through the second parent of public.image, so a walk along first parents alone would
    // fail here.
    EXPECT_TRUE(PLUniformType::supertypes(QStringLiteral("public.png")).contains("public.content"));
    EXPECT_FALSE(PLUniformType::conformsTo(QStringLiteral("public.png"), QStringLiteral("public.movie")));
}

TEST(PLUniformType, NamesWithoutATypeOfTheTable)
{
    EXPECT_TRUE(PLUniformType::typeForPath(QStringLiteral("/m/noextension")).isEmpty());
    // The only dot directly follows the slash, so it marks a hidden file, not an extension.
    EXPECT_TRUE(PLUniformType::typeForPath(QStringLiteral("/m/.hidden")).isEmpty());
    EXPECT_TRUE(PLUniformType::typeForPath(QStringLiteral("/m/trailing.")).isEmpty());
    // With the folder flag set, the missing extension no longer matters.
    EXPECT_EQ(PLUniformType::typeForPath(QStringLiteral("/m/any"), true), QStringLiteral("public.folder"));
    // An extension only the MIME database knows stays under its media class.
    const QString mkv = PLUniformType::typeForPath(QStringLiteral("/m/a.flv"));
    EXPECT_TRUE(PLUniformType::conformsTo(mkv, QStringLiteral("public.movie")));
    // An extension nobody knows is data of its own.
    const QString odd = PLUniformType::typeForExtension(QStringLiteral("zqxw"));
    // Only the prefix is compared, so the test does not depend on which dynamic form the look-up
    // chose.
    EXPECT_TRUE(odd.startsWith(QLatin1String("dyn.")));
    EXPECT_TRUE(PLUniformType::conformsTo(odd, QStringLiteral("public.data")));
    // An unknown identifier is its own whole tree, while an empty one has no tree at all.
    EXPECT_EQ(PLUniformType::typeTree(QStringLiteral("not.a.type")), QStringList{"not.a.type"});
    EXPECT_TRUE(PLUniformType::typeTree(QString()).isEmpty());
}

// Needs a real directory, as typeForFile asks the file system; QTemporaryDir removes it at the
// end.
TEST(PLUniformType, FilesAreTypedByFolderNameOrFirstBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath("picture");   // no extension: the bytes say PNG
    QFile f(png);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    // Closing flushes the bytes to disk, where typeForFile reads them through a file of its own.
    f.close();
    EXPECT_EQ(PLUniformType::typeForFile(png), QStringLiteral("public.png"));
    EXPECT_EQ(PLUniformType::typeForFile(dir.path()), QStringLiteral("public.folder"));
    // Null although "png" is in the table: the file has to exist before its name is considered.
    EXPECT_TRUE(PLUniformType::typeForFile(dir.filePath("missing.png")).isEmpty());
    EXPECT_EQ(PLUniformType::descriptionForType(QStringLiteral("public.folder")), QStringLiteral("Folder"));
    // The order of the row is kept, so "jpg" comes before "jpeg".
    EXPECT_EQ(PLUniformType::extensionsForType(QStringLiteral("public.jpeg")).first(), QStringLiteral("jpg"));
}

} // namespace
