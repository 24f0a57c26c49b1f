// The kit without an engine: names and protocols answer as anywhere, lookups of components find
// nothing and never touch the file.
#include "libs/tdkit/PLTDCache.h"
#include "libs/tdkit/PLTDIPlayer.h"
#include "libs/tdkit/PLTDKeys.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// At file scope because a Qt message handler is a plain function pointer and cannot carry a target
// of its own.
QStringList warnings;

void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    warnings << message;
}

} // namespace

TEST(PLTDKit, ProtocolsAndIOKeys)
{
    EXPECT_EQ(PLTDProtocolFromNSString("Generator"), 1u);
    EXPECT_EQ(PLTDProtocolFromNSString("generator"), 0u);
    EXPECT_EQ(PLTDProtocolFromNSString(QString()), 0u);
    // Goes to text and back, which holds for the three named protocols; 9 below turns into
    // "Unknown" and has no way back.
    for (quint64 p : {1u, 2u, 3u})
        EXPECT_EQ(PLTDProtocolFromNSString(NSStringFromPLTDProtocol(p)), p);
    EXPECT_EQ(NSStringFromPLTDProtocol(9), "Unknown");

    EXPECT_TRUE(denotesPLTDIOKey("BPMInput 2", "bpminput"));
    // The same pair as in the line above: the trailing " 2" is fine for a prefix but breaks a
    // whole match.
    EXPECT_FALSE(matchesPLTDIOKey("BPMInput 2", "bpminput"));
    EXPECT_EQ(stringByDeletingPLTDIOKey("BPMInput 2", "bpminput"), " 2");
    EXPECT_EQ(stringByDeletingPLTDIOKey("speed", "bpminput"), "speed");
    EXPECT_TRUE(matchesPLTDIOKey("OUTPUTIMAGE", kPLTDOutputKeyDefaultImage));
    EXPECT_FALSE(matchesPLTDIOKey("outputImage", QString()));
    EXPECT_FALSE(denotesPLTDIOKey("BPM", "BPMInput"));

    EXPECT_EQ(tdMD5String(""), "d41d8cd98f00b204e9800998ecf8427e");
    // Five characters with a NUL in the middle; only the two before it are hashed.
    EXPECT_EQ(tdMD5String(QString("ab") + QChar(0) + "cd"), tdMD5String("ab"));
    EXPECT_TRUE(URLForTouchDesignerApp().isEmpty());
}

TEST(PLTDKit, AnEntryConformsByItsNames)
{
    struct Row {
        QStringList outputs, inputs, params;
        bool generator, textGenerator, filter;
    };
    // The last row has a matching input and parameter but no output image, and so fails all three
    // protocols; the mixed-case rows show that the keys are matched without regard to case.
    const Row rows[] = {
        {{}, {}, {}, false, false, false},
        {{"OutputImage"}, {}, {}, true, false, false},
        {{"outputImage"}, {}, {"FileInput"}, true, true, false},
        {{"outputImage"}, {"inputimage"}, {}, true, false, true},
        {{"out2"}, {"inputImage"}, {"fileInput"}, false, false, false},
    };
    for (const auto& r : rows) {
        PLTDCacheObject entry;
        entry.setTopOutputNames(r.outputs);
        entry.setTopInputNames(r.inputs);
        entry.setParamNames(r.params);
        EXPECT_TRUE(entry.conformsToType(PLTDProtocolUnknown));
        EXPECT_EQ(entry.conformsToType(PLTDProtocolGenerator), r.generator) << r.outputs.join(',').toStdString();
        EXPECT_EQ(entry.conformsToType(PLTDProtocolTextGenerator), r.textGenerator);
        EXPECT_EQ(entry.conformsToType(PLTDProtocolImageFilter), r.filter);
        // 4 is past the last protocol and is refused, unlike 0, which is met even by an entry
        // without names.
        EXPECT_FALSE(entry.conformsToType(4));
    }
    PLTDCacheObject none;
    EXPECT_TRUE(none.modDateChecksum()) << "both dates absent";
}

TEST(PLTDKit, LookupsFindNothingWithoutTheApplication)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tox = dir.filePath("comp.tox");
    {
        // The block closes the file, so its text is written out before the lookups and the folder
        // listing.
        QFile f(tox);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a component");
    }
    EXPECT_FALSE(PLTDCache::createWithDirectoryPath(QString()));
    const auto cache = PLTDCache::createWithDirectoryPath(dir.path());
    ASSERT_TRUE(cache);
    PLTDCache::setPrimary(cache);
    EXPECT_EQ(PLTDCache::primary(), cache);

    warnings.clear();
    const auto previous = qInstallMessageHandler(collect);
    EXPECT_FALSE(cache->getCachedObjectAtURL(tox));
    EXPECT_FALSE(cache->getCachedObjectAtURL(dir.filePath("comp.vuo")));
    EXPECT_FALSE(cache->getCachedObjectAtURL(QString()));
    // Put back before the assertions, because a failing ASSERT returns from the test and would
    // leave collect installed.
    qInstallMessageHandler(previous);
    // Three lookups but two messages: the null path is turned away before anything is logged.
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].startsWith("ERR: TouchDesigner app not found")) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[1].startsWith("ERR: not a .tox (")) << warnings[1].toStdString();
    // Nothing was copied or expanded next to it or into the cache's folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"comp.tox"});
    // The primary cache is process-wide; left set, it would outlive this test and its temporary
    // folder.
    PLTDCache::setPrimary(nullptr);

    EXPECT_FALSE(PLTDISimplePlayer::available());
    EXPECT_FALSE(PLTDIPlayer::createWithDevice(nullptr));
}
