// Clips: empty slots, answers through the media node, size modes, snapshots and clip files.
#include "media/library/MediaLibrarySeams.h"
#include "media/library/PLFileClip.h"
#include "media/library/PLFileKinds.h"
#include "media/library/PLFileManager.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/PLFakeFileKinds.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A fake leaf that claims the given type, so a clip treats it as that kind of media without a real
// file. It has a path of its own, through which snapshots find it again while it is alive.
std::shared_ptr<PLFakeFile> media(const QString& name, qint64 type = PLFile::typeMovie)
{
    auto f = PLFakeFile::make();
    f->setType(type);
    f->setFileName(name);
    return f;
}

// Encodes in memory: the buffer writes straight into the returned array. A size such as 5000 by 2
// exceeds a limit on the side while staying small in bytes.
QByteArray pngOf(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

class PLFileClipTest : public ::testing::Test {
protected:
    // The fake kinds have to be registered before a test makes nodes or looks them up by path.
    void SetUp() override { ensureFakeKinds(); }
    std::shared_ptr<PLFakeDelegate> page = PLFakeDelegate::make(PLFile::statusLoaded);
    // A page stand-in: the clip's first delegate is held by the test.
    PLFilePtr pageNode()
    {
        auto p = std::make_shared<PLFakeFolder>();
        held.append(p);
        return p;
    }
    PLFileArray held;
};

} // namespace

// An empty slot has no media to wait for, so it is loaded from the start and must stay so when its
// status is worked out again.
TEST_F(PLFileClipTest, AnEmptyClipIsALoadedSlotWithoutPathThatRestoresAsAPlaceholder)
{
    const auto clip = PLFileClip::createEmptyClip();
    EXPECT_TRUE(clip->isEmptyFile());
    EXPECT_EQ(clip->type(), PLFile::typeClip);
    EXPECT_EQ(clip->fileName(), "<empty>");
    EXPECT_EQ(clip->status(), PLFile::statusLoaded);
    clip->updateStatus();
    EXPECT_EQ(clip->status(), PLFile::statusLoaded);
    EXPECT_TRUE(clip->filePath().isNull());
    const QVariantMap snap = clip->createSnapshot();
    // The type is saved as a plain number, so existing snapshots and clip files depend on this
    // value staying the same.
    EXPECT_EQ(snap.value("type").toLongLong(), 10);
    EXPECT_EQ(snap.value("name").toString(), "<empty>");
    // These keys must be absent altogether, not present with an empty value.
    for (const char* key : {"path", "mediaSnap", "mediaPath"})
        EXPECT_FALSE(snap.contains(key)) << key;
    const PLFilePtr back = PLFileManager::defaultManager()->fileForSnapshot(snap);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEmptyFile());
}

// A clip stands in for its media: what it does not hold itself it asks of the media node, and its
// own values go first once they are set.
TEST_F(PLFileClipTest, AClipAnswersThroughItsMediaAndSavesTheEffectiveName)
{
    const auto movie = media("Sunrise");
    const auto clip = PLFileClip::createFileClipWithFile(movie, pageNode());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->filePath(), PLFileClip::clipPathForUniqueID(clip->uniqueFileID()));
    // The path is derived from the unique ID, and the manager finds the living clip by it.
    EXPECT_EQ(PLFileManager::defaultManager()->fileAtPath(clip->filePath()), clip);
    EXPECT_FALSE(clip->isDiskBased());
    EXPECT_EQ(clip->mediaFile(), movie);
    // The clip registers itself as a delegate of its media, which is how it hears of loads and
    // passes demands on.
    EXPECT_TRUE(movie->liveDelegates().contains(std::static_pointer_cast<PLFileDelegateProtocol>(clip)));
    EXPECT_EQ(clip->fileName(), "Sunrise");
    EXPECT_EQ(clip->mediaFileType(), PLFile::typeMovie);
    EXPECT_EQ(clip->mediaFilePath(), movie->filePath());
    // The value comes first and the key second. The clip has no such attribute when the media gets
    // it, so the answer below comes through the media.
    movie->setAttribute(7, "onlyOnTheMedia");
    EXPECT_EQ(clip->valueForKey("onlyOnTheMedia").toInt(), 7);
    EXPECT_EQ(clip->valueForKey("fileName").toString(), "Sunrise");
    const QVariantMap snap = clip->createSnapshot();
    EXPECT_EQ(snap.value("name").toString(), "Sunrise");
    // The clip was given no name of its own, so the snapshot stores the one it shows, taken from
    // the media.
    EXPECT_EQ(snap.value("clipName").toString(), "Sunrise");
    EXPECT_EQ(snap.value("mediaPath").toString(), movie->filePath());
    // The media is recorded twice, as a path and as a nested snapshot. A restore can thus fall
    // back on the path when the nested snapshot is unusable.
    EXPECT_EQ(snap.value("mediaSnap").toMap().value("path").toString(), movie->filePath());
    // From here the clip's own name hides that of the media.
    clip->setFileName("Mine");
    EXPECT_EQ(clip->fileName(), "Mine");

    // Without media every answer is empty.
    const auto bare = std::make_shared<PLFileClip>();
    // A clip without media must give neutral answers instead of reaching through a null node.
    EXPECT_EQ(bare->mediaFileType(), 0);
    EXPECT_EQ(bare->fileInfo(), "");
    EXPECT_FALSE(bare->canBePreloaded());
    EXPECT_FALSE(bare->valueForKey("anything").isValid());
}

// Attributes are taken over when the first media is attached. Later media replaces the node but
// not the settings, so a clip keeps its adjustments when its media is exchanged.
TEST_F(PLFileClipTest, OnlyTheFirstMediaGivesItsAttributes)
{
    const auto first = media("a");
    first->setAttribute(1, "fromFirst");
    const auto second = media("b");
    second->setAttribute(2, "fromSecond");
    const auto clip = PLFileClip::createFileClipWithFile(first, pageNode());
    EXPECT_EQ(clip->attributeForKey("fromFirst").toInt(), 1);
    clip->setMediaFile(second);
    EXPECT_EQ(clip->mediaFile(), second);
    // Looks in the clip's own dictionary, because valueForKey would go on to the media and find
    // the attribute there.
    EXPECT_FALSE(clip->attributes().lockObjectForKey("fromSecond").isValid());
    // The clip must leave the former media's delegates, or that node would go on counting it as a
    // user.
    EXPECT_FALSE(first->liveDelegates().contains(std::static_pointer_cast<PLFileDelegateProtocol>(clip)));
}

// Making a clip from a clip does not nest them: the copy refers to the movie itself. Name,
// description, size and attributes are carried over, while the ID and the path derived from it are
// new, so both clips can be found side by side.
TEST_F(PLFileClipTest, AClipOfAClipCopiesItsSettingsButKeepsItsIdentity)
{
    const auto movie = media("m");
    const auto source = PLFileClip::createFileClipWithFile(movie, pageNode());
    source->setFileName("Named");
    source->setClipDescription("why");
    source->setSize(QSizeF(320, 200));
    source->setAttribute("blue", "tint");
    const auto copy = PLFileClip::createFileClipWithFile(source, pageNode());
    EXPECT_EQ(copy->mediaFile(), movie);
    EXPECT_EQ(copy->fileName(), "Named");
    EXPECT_EQ(copy->clipDescription(), "why");
    EXPECT_EQ(copy->size(), QSizeF(320, 200));
    EXPECT_EQ(copy->attributeForKey("tint").toString(), "blue");
    EXPECT_NE(copy->uniqueFileID(), source->uniqueFileID());
    EXPECT_EQ(copy->filePath(), PLFileClip::clipPathForUniqueID(copy->uniqueFileID()));
}

// Attaching media writes the playerSize and fps attributes from the sizing modes of both sides.
// The media here is always 1920 by 1080 and the clip 320 by 200, so the resulting size tells which
// side won.
TEST_F(PLFileClipTest, SizeModesSetThePlayerSizeOnAttach)
{
    struct Case {
        qint64 clipMode;
        qint64 mediaMode;
        QVariant playerSize;   // invalid: absent
        QVariant fps;          // invalid: absent
        qint64 reported;
    };
    // In the third row the clip's mode 2 gives its own 320 by 200 at 30 frames. In the last row
    // the same clip meets media of mode -1, so the media's size is used, -1 is reported and no
    // frame rate is set.
    const QList<Case> cases = {
        {0, 0, "{80, 60}", 0.0, 0},          // canvas size (no canvas here)
        {1, 0, {}, 0.0, 1},                  // native size
        {2, 0, "{320, 200}", 30.0, 2},       // own size, the default frame rate
        {2, -1, "{1920, 1080}", {}, -1},     // the media dictates
    };
    for (const Case& c : cases) {
        const auto movie = media("m");
        movie->setSizingMode(c.mediaMode);
        movie->setSize(QSizeF(1920, 1080));
        auto clip = std::make_shared<PLFileClip>();
        // Mode and size have to be in place before setMediaFile, because that call works out the
        // player size.
        clip->setSizingMode(c.clipMode);
        clip->setSize(QSizeF(320, 200));
        clip->setMediaFile(movie);
        EXPECT_EQ(clip->sizingMode(), c.reported) << c.clipMode << "/" << c.mediaMode;
        const QVariant size = clip->attributes().lockObjectForKey("playerSize");
        const QVariant fps = clip->attributes().lockObjectForKey("fps");
        // Presence is compared before the value, since an absent attribute and an empty one would
        // both read as an empty string.
        EXPECT_EQ(size.isValid(), c.playerSize.isValid()) << c.clipMode;
        if (c.playerSize.isValid()) {
            EXPECT_EQ(size.toString(), c.playerSize.toString()) << c.clipMode;
        }
        EXPECT_EQ(fps.isValid(), c.fps.isValid()) << c.clipMode;
        if (c.fps.isValid()) {
            EXPECT_DOUBLE_EQ(fps.toDouble(), c.fps.toDouble()) << c.clipMode;
        }
    }
}

// Each case damages one part of a good snapshot and checks that only this part falls back to its
// default while the rest is restored.
TEST_F(PLFileClipTest, SnapshotsRestoreTheClipAndRefuseBadValues)
{
    const auto movie = media("m");
    const auto clip = PLFileClip::createFileClipWithFile(movie, pageNode());
    clip->setClipDescription("d");
    // 100.5 can be represented exactly in binary, so the sizes can be compared without a
    // tolerance.
    clip->setSize(QSizeF(100.5, 50));
    clip->setAttribute(3, "kept");
    const QVariantMap good = clip->createSnapshot();
    EXPECT_FLOAT_EQ(good.value("sizeWidth").toFloat(), 100.5f);

    struct Case {
        const char* what;
        // Works on the case's own copy, so no damage carries over to the next case.
        std::function<void(QVariantMap&)> edit;
        QSizeF size;
        QString description;
        bool attributeKept;
    };
    // The default size is 4 by 3 and applies to each side separately: a NaN width beside a height
    // of 50 gives 4 by 50. Attributes are accepted as an archive or as a plain dictionary; other
    // data leaves the clip without them but does not stop the restore.
    const QList<Case> cases = {
        {"as written", [](QVariantMap&) {}, QSizeF(100.5, 50), "d", true},
        {"no size", [](QVariantMap& s) { s.remove("sizeWidth"); s.remove("sizeHeight"); }, QSizeF(4, 3), "d", true},
        {"NaN size", [](QVariantMap& s) { s["sizeWidth"] = std::nan(""); }, QSizeF(4, 50), "d", true},
        {"no description", [](QVariantMap& s) { s.remove("clipDescription"); }, QSizeF(100.5, 50), "", true},
        {"attribs not an archive", [](QVariantMap& s) { s["attribs"] = QByteArray("junk"); }, QSizeF(100.5, 50), "d", false},
        {"attribs of a foreign class",
         [](QVariantMap& s) { s["attribs"] = PLKeyedArchive::archivedDataWithRootObject(QVariant(QStringLiteral("text"))); },
         QSizeF(100.5, 50), "d", false},
        {"wrong types", [](QVariantMap& s) { s["mediaSnap"] = 5; s["clipDescription"] = 1; s["sizeMode"] = "x"; },
         QSizeF(100.5, 50), "", true},
        {"an icon too large to be ours", [](QVariantMap& s) { s["icon"] = pngOf(QSize(5000, 2)); }, QSizeF(100.5, 50), "d",
         true},
        {"plain attribs beside a value no archive carries",
         [](QVariantMap& s) { s["attribs"] = QVariantMap{{"kept", 3}, {"uid", QVariant::fromValue(PLPropertyListUID{7})}}; },
         QSizeF(100.5, 50), "d", true},
    };
    for (const Case& c : cases) {
        QVariantMap snap = good;
        // The original clip is still alive, so the restored one must not claim its ID and path.
        snap.remove("uniqueID");
        snap.remove("path");
        c.edit(snap);
        auto back = std::make_shared<PLFileClip>();
        back->setAttribute(9, "before");
        back->loadSnapshot(snap);
        // This holds even where mediaSnap is a number, because mediaPath is still there to find
        // the node.
        EXPECT_EQ(back->mediaFile(), movie) << c.what;   // the media survives every bad key
        EXPECT_EQ(back->size(), c.size) << c.what;
        EXPECT_EQ(back->clipDescription(), c.description) << c.what;
        EXPECT_EQ(back->attributes().lockObjectForKey("kept").isValid(), c.attributeKept) << c.what;
        // What was taken survives the clip's own write.
        auto again = std::make_shared<PLFileClip>();
        // Writes and reads the restored clip once more. In the last case one attribute cannot be
        // archived, and it must not take the others down with it.
        again->loadSnapshot(back->createSnapshot());
        EXPECT_EQ(again->attributes().lockObjectForKey("kept").isValid(), c.attributeKept) << c.what;
        EXPECT_EQ(back->fileName(), "m") << c.what;
        // The oversized icon is refused; the other cases never had one.
        EXPECT_FALSE(back->hasIcon()) << c.what;
    }
    // An icon of its own is written as PNG and read back.
    clip->setIcon(QImage(16, 8, QImage::Format_ARGB32));
    auto back = std::make_shared<PLFileClip>();
    // At 16 by 8 this icon is within the accepted size, so it makes the round trip.
    back->loadSnapshot(clip->createSnapshot());
    EXPECT_TRUE(back->hasIcon());
}

// Restoring adds a local preset attribute chosen by the type of the media. The snapshot holds
// nothing but the media path, so the attribute can only come from the restore itself.
TEST_F(PLFileClipTest, ARestoredClipGetsTheLocalPresetItsMediaKindNeeds)
{
    struct Case {
        qint64 type;
        const char* key;   // null: none
    };
    const QList<Case> cases = {{PLFile::typeQC, "kPLMediaPlayerQCLocalPresetItemAttribute"},
                               {PLFile::typeImage, "kPLMediaPlayerQCLocalPresetItemAttribute"},
                               {PLFile::typeText, "kPLMediaPlayerQCLocalPresetItemAttribute"},
                               {PLFile::typeCIGenerator, "kPLMediaPlayerCILocalPresetItemAttribute"},
                               {PLFile::typeMovie, nullptr}};
    for (const Case& c : cases) {
        const auto m = media("x", c.type);
        auto clip = std::make_shared<PLFileClip>();
        clip->loadSnapshot({{"mediaPath", m->filePath()}});
        ASSERT_EQ(clip->mediaFile(), m) << c.type;
        // Both keys are checked for each type, so a preset under the wrong key fails as well as a
        // missing one. For the movie neither may be there.
        for (const char* key : {"kPLMediaPlayerQCLocalPresetItemAttribute", "kPLMediaPlayerCILocalPresetItemAttribute"})
            EXPECT_EQ(clip->attributes().lockObjectForKey(key).isValid(), c.key && QLatin1String(key) == QLatin1String(c.key))
                << c.type << " " << key;
    }
}

TEST_F(PLFileClipTest, LiveClipsStartWithTheDefaultAudioSourceUnlessTheyHaveOne)
{
    const QVariantMap source{{"devMode", 101}};
    // This setting is shared by the whole process and has to be reset at the end, or later tests
    // would get the source too.
    MediaLibrarySeams::defaultAudioSourceValue.set([source] { return source; });
    struct Case {
        qint64 type;
        QVariant own;
        QVariant expected;
    };
    // Live input and NDI media without a source receive the default with devMode 101. A source
    // already set, here with devMode 2, is kept, and a movie receives none.
    const QList<Case> cases = {{PLFile::typeLiveInput, {}, source},
                               {PLFile::typeNDIClient, {}, source},
                               {PLFile::typeLiveInput, QVariantMap{{"devMode", 2}}, QVariantMap{{"devMode", 2}}},
                               {PLFile::typeMovie, {}, {}}};
    for (const Case& c : cases) {
        const auto m = media("in", c.type);
        // The source is set on the media, not the clip, and reaches the clip with the attributes
        // taken over on attaching.
        if (c.own.isValid())
            m->setAttribute(c.own, "audioSource");
        const auto clip = PLFileClip::createFileClipWithFile(m, pageNode());
        EXPECT_EQ(clip->attributes().lockObjectForKey("audioSource"), c.expected) << c.type;
    }
    MediaLibrarySeams::defaultAudioSourceValue.reset();
}

// Two directions are covered: statusForFile passes the strongest demand of the pages down to the
// media, and the clip's own status follows what became of the media.
TEST_F(PLFileClipTest, StatusMirrorsTheMediaAndTheStrongestPageDemand)
{
    const auto movie = media("m");
    auto clip = PLFileClip::createFileClipWithFile(movie, nullptr);
    struct Case {
        QList<qint64> demands;
        qint64 expected;
    };
    // Cached outranks loaded, and missing does not count as a demand, so idle and missing together
    // give idle.
    const QList<Case> cases = {{{}, PLFile::statusIdle},
                               {{PLFile::statusLoaded}, PLFile::statusLoaded},
                               {{PLFile::statusLoaded, PLFile::statusCached}, PLFile::statusCached},
                               {{PLFile::statusIdle, PLFile::statusMissing}, PLFile::statusIdle}};
    for (const Case& c : cases) {
        // A fresh clip for each case, so that the pages of earlier cases add no demand.
        auto clipFor = PLFileClip::createFileClipWithFile(movie, nullptr);
        // Holds the pages while the clip is asked; without an owner here they could be gone before
        // the question.
        QList<std::shared_ptr<PLFakeDelegate>> pages;
        for (qint64 d : c.demands) {
            pages << PLFakeDelegate::make(d);
            clipFor->addDelegate(pages.last(), false);
        }
        EXPECT_EQ(clipFor->statusForFile(movie.get()), c.expected);
    }
    movie->setStatus(PLFile::statusMissing);
    // Called directly, as the media would do after a load, so the test does not depend on the
    // queues.
    clip->fileDidLoad(movie.get());
    EXPECT_EQ(clip->status(), PLFile::statusMissing);

    // A window input counts as loaded unless it is missing.
    auto window = std::make_shared<PLWindowInputFile>();
    auto windowClip = std::make_shared<PLFileClip>();
    windowClip->setMediaFile(window);
    windowClip->updateStatus();
    EXPECT_EQ(windowClip->status(), PLFile::statusLoaded);
    // Its own status and the demand on its media are separate: the clip counts as loaded, yet with
    // no page it asks nothing of the window.
    EXPECT_EQ(windowClip->statusForFile(window.get()), PLFile::statusIdle);
}

// The extension is added to the chosen name. In the last case the path ends in two dots, which
// cannot serve as a file name, so Clip.plfc is used inside the folder sub.
TEST_F(PLFileClipTest, AClipFileIsAPropertyListBesideTheChosenName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QString chosen;
        QString written;
    };
    const QList<Case> cases = {{dir.filePath("x"), dir.filePath("x.plfc")},
                               {dir.filePath("with space"), dir.filePath("with space.plfc")},
                               {dir.filePath("sub/.."), dir.filePath("sub/Clip.plfc")}};
    const auto clip = PLFileClip::createFileClipWithFile(media("m"), pageNode());
    for (const Case& c : cases)
        EXPECT_EQ(QDir::cleanPath(PLFileClip::clipFilePathForPath(c.chosen)), QDir::cleanPath(c.written)) << qPrintable(c.chosen);
    // Takes the name as chosen, without extension, and applies the same rule, so the file to read
    // is x.plfc.
    clip->writeToURL(dir.filePath("x"));
    const QVariant read = PLPropertyList::readFile(dir.filePath("x.plfc"));
    // Stops here if the file holds no dictionary, since toMap() would otherwise return an empty
    // one and blur the cause.
    ASSERT_EQ(read.typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(read.toMap().value("type").toLongLong(), 10);
    // The clip was never named, so the file carries the name of its media.
    EXPECT_EQ(read.toMap().value("clipName").toString(), "m");
}
