// The generator kinds whose runtime does not exist here: typing by extension, the stored state
// they seed, and loads that never open the file.
#include "media/library/PLQCFile.h"
#include "media/library/PLTDGeneratorFile.h"
#include "media/library/PLVuoGeneratorFile.h"

#include "platform/metadata/PLMetadataItem.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using S = PLFile::Status;

// ASSERT_TRUE leaves just this function on failure, so the calling test runs on. The file is
// closed, and its bytes flushed, when f goes out of scope.
void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(InertGeneratorKinds, PathsTypeByExtensionWithoutRegardToCase)
{
    PLFile::initialize();
    struct Row {
        QString path;
        QString className;   // empty: none of the three
    };
    // The rows cover the edges of the extension rule: "/c/tox" has no full stop, in "/c/.vuo" the
    // stop begins the name, and in "/c/a.tox.txt" the last extension is the one that counts. The
    // null path must not find any of the three kinds either.
    const Row rows[] = {
        {"/c/noise.tox", "PLTDGeneratorFile"},   {"/c/NOISE.TOX", "PLTDGeneratorFile"},
        {"/c/waves.vuo", "PLVuoGeneratorFile"},  {"/c/Waves.Vuo", "PLVuoGeneratorFile"},
        {"/c/plasma.qtz", "PLQCFile"},           {"/c/plasma.QTZ", "PLQCFile"},
        {"/c/tox", ""},                          {"/c/.vuo", ""},
        {"/c/a.tox.txt", "PLTextFile"},          {QString(), ""},
    };
    for (const auto& r : rows) {
        const PLFileClass* kind = PLFile::classForFileAtPath(r.path);
        const QString name = kind ? kind->className : QString();
        // Another kind may claim such a path, or none at all, so the check is just that these
        // three do not.
        if (r.className.isEmpty())
            EXPECT_TRUE(name != "PLTDGeneratorFile" && name != "PLVuoGeneratorFile" && name != "PLQCFile") << qPrintable(r.path);
        else
            EXPECT_EQ(name, r.className) << qPrintable(r.path);
    }
    // The record has a path and no kMDItemKind, so the match has to come from the extension, here
    // in capitals.
    const auto item = PLMetadataItem::createWithRecord({{"kMDItemPath", QStringLiteral("/c/x.TOX")}});
    EXPECT_TRUE(PLTDGeneratorFile::fileClass().canInitWithMetadataItem(*item));
    EXPECT_FALSE(PLVuoGeneratorFile::fileClass().canInitWithMetadataItem(*item));
    EXPECT_EQ(PLTDGeneratorFile::fileClass().mdSearchKindString, "(kMDItemKind = \"TouchDesigner Component File\"cd)");
    EXPECT_EQ(PLVuoGeneratorFile::fileClass().mdSearchKindString, "(kMDItemKind = \"Vuo Composition\"cd)");
}

TEST(InertGeneratorKinds, NewItemsSeedTheirPlayersStateAndSayTheyCannotRun)
{
    // The nodes are made without a path, so what is checked below comes from the constructors and
    // not from a file.
    struct Row {
        PLFilePtr file;
        qint64 type;
        QString kind, uiBuilderKey, presetKey, format, notice;
    };
    const Row rows[] = {
        {std::make_shared<PLTDGeneratorFile>(), 45, "TouchDesigner Generator", "uiBuilderTD", "tdLclPrestAttrib",
         "Format: TouchDesigner", "TouchDesigner components cannot run on this system; the layer keeps its settings."},
        {std::make_shared<PLVuoGeneratorFile>(), 37, "VUO Generator", "uiBuilderVUO", "vuoLclPrestAttrib", "Format: Vuo",
         "Vuo compositions cannot run on this system; the layer keeps its settings."},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.file->type(), r.type);
        EXPECT_EQ(PLFile::classForFileType(r.type)->kind, r.kind);
        // An invalid QVariant does not equal one that holds an empty map, so this also shows that
        // the key was seeded.
        EXPECT_EQ(r.file->attributeForKey(r.uiBuilderKey), QVariant(QVariantMap()));
        EXPECT_EQ(r.file->attributeForKey(r.presetKey), QVariant(QVariantMap()));
        EXPECT_EQ(r.file->extendedFileDescription(), r.format);
        EXPECT_TRUE(r.file->showWarning());
        EXPECT_EQ(r.file->errorDescription(), r.notice);
        EXPECT_FALSE(r.file->isBuiltInFile());
        // With no icon the size mode is 0; a cached thumbnail would make it 1.
        EXPECT_EQ(r.file->displaySizeMode(), 0);
    }
    EXPECT_EQ(std::make_shared<PLTDGeneratorFile>()->protocol(), 0u);
    EXPECT_EQ(std::make_shared<PLVuoGeneratorFile>()->protocol(), 0u);
}

TEST(InertGeneratorKinds, ALoadEndsLoadedWithoutLearningAnythingOfTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Contents a parser or runner would act on; the kinds must not look at them.
    const QString tox = dir.filePath("comp.tox");
    const QString vuo = dir.filePath("comp.vuo");
    // Run as a script, this would leave a file named "ran" in the working directory, which is why
    // the end of the test looks for it both there and in the temporary folder.
    write(tox, QByteArray("#!/bin/sh\ntouch ran\n") + QByteArray(64, '\0'));
    write(vuo, "digraph G { PublishedOutputs [type=\"vuo.image.generator\"]; }");
    for (const QString& path : {tox, vuo}) {
        auto file = PLFile::classForFileAtPath(path)->createWithPath(path);
        ASSERT_TRUE(file) << qPrintable(path);
        EXPECT_EQ(file->fileName(), "comp");
        EXPECT_TRUE(file->isDiskBased());
        file->setStatus(S::statusLoadQueued);
        file->loadIfNeeded();
        EXPECT_EQ(file->status(), S::statusLoaded) << qPrintable(path);
        EXPECT_EQ(std::dynamic_pointer_cast<PLInertGeneratorFile>(file)->protocol(), 0u);
        // The folder is new, so the thumbnail cache should hold nothing for these paths and the
        // load has no icon to take.
        EXPECT_FALSE(file->hasIcon());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("ran")));
    EXPECT_FALSE(QFile::exists("ran"));
}

TEST(InertGeneratorKinds, ANilPathMakesNoItem)
{
    // initWithPath refuses a null path, and the refusal shows here as a null node.
    EXPECT_FALSE(PLTDGeneratorFile::fileClass().createWithPath(QString()));
    EXPECT_FALSE(PLVuoGeneratorFile::fileClass().createWithPath(QString()));
}
