// The ISF generator kind without a GPU: what it reads of a shader's header, how it shows it, which
// paths it takes and where a failed compile's log is.
#include "media/library/PLISFGeneratorFile.h"

#include "platform/isf/ISFMSLCache.h"
#include "platform/testing/PLLogCapture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes a shader into the test's folder and returns its path. An existing file of that name is
// replaced, which lets the table below use one name for all its rows.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.path() + "/" + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
    return path;
}

// Runs each header through the static reader and through a node made from the same file, so the
// raw metadata and what the node shows are checked together.
TEST(ISFGeneratorFile, TheHeaderGivesDescriptionCreditAndCategories)
{
    QTemporaryDir dir;
    const struct Row {
        const char* name;
        QByteArray text;
        QVariantMap metadata;
        QString extended;    // after "Format: ISF\n"
        const char* logged;  // a line the read logs, or null
    } rows[] = {
        {"a description and two categories",
         "/*{\"DESCRIPTION\": \"Waves\", \"CATEGORIES\": [\"Generator\", \"Pattern\"]}*/\nvoid main() {}\n",
         {{"DESCRIPTION", "Waves"}, {"CATEGORIES", QStringList{"Generator", "Pattern"}}},
         "Description: Waves\nCategories:\n  Generator\n  Pattern\n", nullptr},
        {"a credit, categories as a string", "/*{\"CREDIT\": \"Ann\", \"CATEGORIES\": \"Generator\"}*/",
         {{"CREDIT", "Ann"}, {"CATEGORIES", QStringList{}}}, "Credit: Ann\n", nullptr},
        {"an empty description and a number for a credit", "/*{\"DESCRIPTION\": \"\", \"CREDIT\": 3}*/",
         {{"DESCRIPTION", ""}, {"CATEGORIES", QStringList{}}}, "", nullptr},
        {"no comment", "void main() {}", {}, "", nullptr},
        {"a close before the open", "*/ /*{\"DESCRIPTION\": \"x\"}", {}, "", nullptr},
        {"not JSON", "/* hello */", {}, "", "err: couldn't make jsonObject in"},
        {"JSON that is not an object", "/*[1, 2]*/", {}, "", "err: jsonObject was wrong class"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = write(dir, "shader.fs", r.text);
        // Starts anew for each row, so a message from an earlier row cannot satisfy this one.
        PLLogCapture log;
        const QVariantMap metadata = PLISFGeneratorFile::metadataForISFAtPath(path);
        EXPECT_EQ(metadata, r.metadata);
        if (r.logged) {
            EXPECT_TRUE(log.has(r.logged));
        }
        // Creating the node reads the file a second time; no load is needed for the description,
        // name or keywords.
        auto file = std::dynamic_pointer_cast<PLISFGeneratorFile>(PLISFGeneratorFile::fileClass().createWithPath(path));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->extendedFileDescription(), "Format: ISF\n" + r.extended);
        EXPECT_EQ(file->fileName(), "shader");
        // An invalid QVariant means the attribute was never set. That is expected only for rows
        // without a readable header; a readable one without usable categories sets an empty list.
        const bool hasCategories = r.metadata.contains("CATEGORIES");
        EXPECT_EQ(file->attributeForKey(PLISFGeneratorFile::kCategoriesAttribute), hasCategories ? r.metadata.value("CATEGORIES") : QVariant());
        EXPECT_EQ(file->attributeForKey(PLISFGeneratorFile::kKeywordsAttribute), hasCategories ? r.metadata.value("CATEGORIES") : QVariant());
    }

    PLLogCapture log;
    // A missing file is logged, whereas a null path, tried next, returns before any file is
    // opened.
    EXPECT_TRUE(PLISFGeneratorFile::metadataForISFAtPath(dir.path() + "/missing.fs").isEmpty());
    EXPECT_TRUE(log.has("err: couldn't load file"));
    EXPECT_TRUE(PLISFGeneratorFile::metadataForISFAtPath(QString()).isEmpty());
    EXPECT_EQ(PLISFGeneratorFile::extendedDescriptionForISFMetadata({}), "");
}

// Checks the kind's description, then a fresh node that has no file yet.
TEST(ISFGeneratorFile, TheKindTakesFragmentShadersByExtensionAndStartsWithItsPlayerState)
{
    const PLFileClass& k = PLISFGeneratorFile::fileClass();
    EXPECT_EQ(k.kind, "ISF Generator");
    EXPECT_EQ(k.type, PLFile::typeISFGenerator);
    EXPECT_TRUE(k.allowTypeCheck);
    EXPECT_EQ(k.supportedFileExtensions, QStringList{"fs"});
    EXPECT_EQ(k.supportedUTIs, QStringList{"org.khronos.glsl.fragment-shader"});
    EXPECT_EQ(k.mdSearchKindString, "(kMDItemKind = \"OpenGL Shading Language Fragment Shader\"cd)");
    // The extension is matched without regard to case.
    for (const char* path : {"/s/a.fs", "/s/A.FS"})
        EXPECT_TRUE(k.canInitWithPath(path)) << path;
    // These have no "fs" extension: a null path, a file merely named "fs", a longer extension, and
    // a dot that belongs to the folder.
    for (const QString& path : {QString(), QString("/s/fs"), QString("/s/a.frag"), QString("/s.fs/a")})
        EXPECT_FALSE(k.canInitWithPath(path)) << qPrintable(path);

    PLISFGeneratorFile file;
    EXPECT_EQ(file.type(), PLFile::typeISFGenerator);
    // The player attributes are present as empty maps, which is not the same as unset: an unset
    // one would compare as an invalid QVariant.
    EXPECT_EQ(file.attributeForKey(PLISFGeneratorFile::kUIBuilderAttribute), QVariant(QVariantMap()));
    EXPECT_EQ(file.attributeForKey(PLISFGeneratorFile::kLocalPresetAttribute), QVariant(QVariantMap()));
    EXPECT_FALSE(file.showWarning());
    EXPECT_TRUE(file.errorDescription().isNull());
    EXPECT_EQ(file.displaySizeMode(), 0);
    PLLogCapture log;
    EXPECT_FALSE(file.initWithPath(QString()));
    EXPECT_TRUE(log.has("err: -[PLISFGeneratorFile initWithPath:] - BAIL"));
}

// The log's place follows from the shader's name and the primary cache, so it can be asked for
// before anything was compiled.
TEST(ISFGeneratorFile, TheErrorLogIsTheShadersNameInTheCachesLogFolder)
{
    QTemporaryDir cacheDir, dir;
    auto cache = std::make_shared<ISFMSLCache>(cacheDir.path());
    const auto previous = ISFMSLCache::primary();
    ISFMSLCache::setPrimary(cache);
    // The body is never closed, so this shader could not compile. The missing warning further down
    // therefore shows that the check was skipped, not passed.
    const QString path = write(dir, "Broken Waves.fs", "/*{}*/ void main() {");
    auto file = PLISFGeneratorFile::fileClass().createWithPath(path);
    ASSERT_TRUE(file);
    // Only the extension is replaced; the space in the name is kept.
    EXPECT_EQ(file->errorLogURL(), cache->transpilerErrorLogsDirectory() + "/Broken Waves.txt");

    // Without a render device the check cannot run: no warning, and no failure kept for the file.
    file->setStatus(PLFile::statusLoadQueued);
    file->loadIfNeeded();
    // A skipped check still ends the load, so the node does not stay queued.
    EXPECT_EQ(file->status(), PLFile::statusLoaded);
    EXPECT_FALSE(file->showWarning());
    EXPECT_TRUE(cache->clearCache().isEmpty());
    // The primary cache is shared by the whole process, so the earlier one has to be put back
    // before this test's folders go.
    ISFMSLCache::setPrimary(previous);
}

} // namespace
