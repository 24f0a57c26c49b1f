// The players of runtimes that do not exist here: what their loads report, that every setting
// stored for a file comes back unchanged (bytes equal through a property list), and that they
// never render and never fail on eject or teardown.
#include "media/players/MediaPlayerQC.h"
#include "media/players/MediaPlayerTD.h"
#include "media/players/MediaPlayerVuo.h"

#include "media/library/PLTDGeneratorFile.h"
#include "media/library/PLVuoGeneratorFile.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLLogCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Keeps outcomes in a list rather than a single value, so that load() can tell a load that
// reported nothing from one that did.
class RecordingCompletion : public MediaLoadCompletionProtocol {
public:
    void finishedLoad(const std::shared_ptr<MediaLoad>&, qint64 outcome) override { outcomes.push_back(outcome); }
    std::vector<qint64> outcomes;
};

// One row per player under test. The tests loop over these rows, so a player added to kinds() gets
// the checks of each loop without new test code.
struct Kind {
    const char* name;
    // A factory rather than a player, because the tests end by ejecting or tearing down what they
    // made and need a fresh one each time.
    std::function<std::shared_ptr<MediaPlayer>()> make;
    qint64 sourceType;
    QString extension;
    qint64 fileType;
    // The type the holder must show once the player's own kind of file is loaded, and must no
    // longer show after a text file.
    qint64 generatorHolderType;
    QString uiBuilderKey, presetKey;
    // What a load with a null file reports. It differs by player: QC fails, the other two count it
    // as cancelled.
    qint64 outcomeWithoutFile;
};

const std::vector<Kind>& kinds()
{
    // Built on first use and shared by the tests. The rows are positional, so their values must
    // keep the order of the fields in Kind.
    static const std::vector<Kind> k = {
        {"QC", [] { return std::make_shared<MediaPlayerQC>(); }, 2, "qtz", PLFile::typeQC, 0, "uiBuilderQC",
         "kPLMediaPlayerQCLocalPresetItemAttribute", LoadOutcome::failed},
        {"Vuo", [] { return std::make_shared<MediaPlayerVuo>(); }, 10, "vuo", PLFile::typeVuo, 0, "uiBuilderVUO",
         "vuoLclPrestAttrib", LoadOutcome::cancelled},
        {"TD", [] { return std::make_shared<MediaPlayerTD>(); }, 11, "tox", PLFile::typeTouchDesigner, 1, "uiBuilderTD",
         "tdLclPrestAttrib", LoadOutcome::cancelled},
    };
    return k;
}

// The player must implement the protocol, as the cast result is dereferenced at once. The
// reference is valid only as long as the player.
InertGeneratorPlayerProtocol& inert(const std::shared_ptr<MediaPlayer>& p)
{
    return *dynamic_cast<InertGeneratorPlayerProtocol*>(p.get());
}

// A settings dictionary as another build could have written it: nested, typed, unknown keys.
QVariantMap stored(const char* tag)
{
    // The tag makes each player's dictionary different, while two calls with one tag give equal
    // maps to compare. The raw bytes need their explicit length of 3: they begin with a zero byte,
    // where a plain C string would end.
    return {
        {"lclPrsts", QVariantMap{{"presetType", "FPxx"}, {"selected", qint64(3)}, {"futureKey", QVariantList{1, "two"}}}},
        {"uiBuilder", QVariantMap{{"speed", QVariantMap{{"val", 0.25}, {"grdFrm", "{{0, 0}, {80, 20}}"}}},
                                  {"PLGridMode", true}}},
        {"builtInUIItems", QVariantMap{{"txtFile", QVariantMap{{"fileString", QString::fromUtf8("t\xc3\xa9xt")}}}}},
        {"zzUnknown", QVariantMap{{"tag", tag}, {"raw", QByteArray("\x00\x7f\xff", 3)}, {"flag", false}}},
    };
}

class InertPlayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        PLFile::initialize();
        // A fatal failure here keeps the test body from running, since without the directory
        // touch() has nowhere to write.
        ASSERT_TRUE(dir.isValid());
    }
    // Creates the file, or overwrites one of the same name, and returns its full path. The default
    // bytes are no real composition, so a load that succeeds can't have depended on the contents.
    QString touch(const QString& name, const QByteArray& bytes = "not for running")
    {
        QFile f(dir.filePath(name));
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // The class is chosen from the path, and the file need not exist: the missing-file check
    // passes a path that was never written. Null when no class takes the path.
    static PLFilePtr fileAt(const QString& path)
    {
        const PLFileClass* k = PLFile::classForFileAtPath(path);
        return k ? k->createWithPath(path) : nullptr;
    }
    // Runs one load to its end and returns the last outcome reported, or -1 when there was none.
    // Each call installs its own completion, so outcomes of earlier loads on the same player can't
    // be mistaken for this one's.
    static qint64 load(const std::shared_ptr<MediaPlayer>& p, const PLFilePtr& file, std::optional<QVariantMap> attributes = {})
    {
        auto completion = std::make_shared<RecordingCompletion>();
        p->setLoadCompletion(completion);
        auto token = MediaLoad::createWithFile(file, file);
        // Attributes must be on the token before performLoad, which is handed nothing else to read
        // them from.
        if (attributes)
            token->captureAttributes(attributes);
        // The outcome is read right after this call with no event loop in between, so the player
        // has to report before performLoad returns.
        p->performLoad(token);
        return completion->outcomes.empty() ? -1 : completion->outcomes.back();
    }
    // Deleted with the fixture, so files don't carry over from one test to the next.
    QTemporaryDir dir;
};

} // namespace

// The loads run on one player in a fixed order, and several checks look at what the previous load
// left in the holder. Moving a step changes what the later ones prove.
TEST_F(InertPlayers, LoadsReportWhatCanBeToldWithoutTheRuntime)
{
    for (const auto& k : kinds()) {
        SCOPED_TRACE(k.name);
        const auto p = k.make();
        EXPECT_EQ(p->sourceType(), k.sourceType);
        const auto holder = inert(p).inertHolder();
        ASSERT_TRUE(holder);

        const QString comp = touch(QStringLiteral("comp.%1").arg(k.extension));
        // Made before the first load, so that the notice logged during it is captured.
        PLLogCapture log;
        EXPECT_EQ(load(p, fileAt(comp)), LoadOutcome::loaded);
        EXPECT_FALSE(p->isLoading());
        EXPECT_EQ(holder->filePath(), comp);
        EXPECT_EQ(holder->type(), k.generatorHolderType);
        EXPECT_TRUE(log.has(qPrintable(inert(p).notice()))) << "the load says it cannot run";
        EXPECT_EQ(p->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);

        const QString gone = dir.filePath(QStringLiteral("gone.%1").arg(k.extension));
        // The holder still has the path of comp from the load before, which is what shows that a
        // missing file changes nothing.
        EXPECT_EQ(load(p, fileAt(gone)), LoadOutcome::missing);
        EXPECT_EQ(holder->filePath(), comp) << "a missing file leaves the holder as it was";

        const QString text = touch("words.txt", "hello");
        // A text file loads too, but it is not the player's own kind: the holder gives up its path
        // and changes type.
        EXPECT_EQ(load(p, fileAt(text)), LoadOutcome::loaded);
        EXPECT_TRUE(holder->filePath().isEmpty());
        EXPECT_NE(holder->type(), k.generatorHolderType);

        auto movie = PLFile::createEmptyFile();
        movie->setType(PLFile::typeMovie);
        EXPECT_EQ(load(p, movie), LoadOutcome::failed);
        EXPECT_TRUE(log.has("err, default- returning -[MediaPlayer"));
        EXPECT_EQ(load(p, nullptr), k.outcomeWithoutFile);
        // Has to come last. The same file loaded at the top of the loop, so a cancelled load can
        // only be due to the teardown.
        p->prepareToBeDeleted();
        EXPECT_EQ(load(p, fileAt(comp)), LoadOutcome::cancelled);
    }
}

// Each load gets a new player, so the outcome depends on the protocol set on the file alone. Files
// whose protocol was never set do load, as the other tests show: only a known mismatch is refused.
TEST_F(InertPlayers, AKnownNonGeneratorIsRefused)
{
    PLLogCapture log;
    auto vuo = std::dynamic_pointer_cast<PLInertGeneratorFile>(fileAt(touch("filter.vuo")));
    vuo->setProtocol(1);   // an image filter only
    EXPECT_EQ(load(std::make_shared<MediaPlayerVuo>(), vuo), LoadOutcome::failed);
    EXPECT_TRUE(log.has("was not generator protocol on -[MediaPlayerVuo"));
    // The value refused above with the generator protocol added: having other protocols as well
    // doesn't matter.
    vuo->setProtocol(1 | PLVuoGeneratorFile::kImageGeneratorProtocol);
    EXPECT_EQ(load(std::make_shared<MediaPlayerVuo>(), vuo), LoadOutcome::loaded);

    auto td = std::dynamic_pointer_cast<PLInertGeneratorFile>(fileAt(touch("filter.tox")));
    td->setProtocol(3);
    EXPECT_EQ(load(std::make_shared<MediaPlayerTD>(), td), LoadOutcome::failed);
    EXPECT_TRUE(log.has("ERR: TD comp "));
    td->setProtocol(PLTDGeneratorFile::kGeneratorProtocol);
    EXPECT_EQ(load(std::make_shared<MediaPlayerTD>(), td), LoadOutcome::loaded);
}

// Checks the round trip twice: as maps on one player, then as bytes through a property list into a
// second player.
TEST_F(InertPlayers, SnapshotsComeBackByteForByte)
{
    for (const auto& k : kinds()) {
        SCOPED_TRACE(k.name);
        const PLFilePtr comp = fileAt(touch(QStringLiteral("comp.%1").arg(k.extension)));
        const auto first = k.make();
        ASSERT_EQ(load(first, comp), LoadOutcome::loaded);
        first->loadSnapshot(stored(k.name));
        EXPECT_EQ(first->createSnapshot(), stored(k.name));
        // The holder itself gets only the builtInUIItems part of the dictionary; the player keeps
        // the rest.
        EXPECT_EQ(inert(first).inertHolder()->createSnapshot(), stored(k.name).value("builtInUIItems").toMap());

        for (auto format : {PLPropertyListFormat::Binary, PLPropertyListFormat::XML}) {
            const QByteArray bytes = PLPropertyList::write(first->createSnapshot(), format);
            // Without this, two failed writes would compare as equal empty arrays below.
            ASSERT_FALSE(bytes.isEmpty());
            const auto second = k.make();
            ASSERT_EQ(load(second, comp), LoadOutcome::loaded);
            second->loadSnapshot(PLPropertyList::read(bytes).toMap());
            // Bytes are stricter than maps: an integer that came back as a real can still compare
            // equal as a QVariant.
            EXPECT_EQ(PLPropertyList::write(second->createSnapshot(), format), bytes) << int(format);
        }
        EXPECT_TRUE(inert(first).keptSettingKeys().contains("zzUnknown"));
        // Only after the loop, which takes a new snapshot of this player for each format.
        first->eject();
        EXPECT_FALSE(first->createSnapshot().contains("zzUnknown")) << "eject forgets the file's settings";
    }
}

TEST_F(InertPlayers, PerFileAttributesComeBackUnchanged)
{
    for (const auto& k : kinds()) {
        SCOPED_TRACE(k.name);
        const PLFilePtr comp = fileAt(touch(QStringLiteral("comp.%1").arg(k.extension)));
        const QVariantMap attributes = {
            {k.uiBuilderKey, QVariantMap{{"level", QVariantMap{{"val", 0.5}}}, {"newer", QVariantList{true}}}},
            {k.presetKey, QVariantMap{{"presetType", "FPVu"}, {"unknown", qint64(9)}}},
            {"TXTString", "kept text"},
            {"someLaterKey", QVariantMap{{"x", 1.5}}},
        };
        const auto p = k.make();
        ASSERT_EQ(load(p, comp, attributes), LoadOutcome::loaded);
        // Goes through all four attributes, including one whose key the player has no reason to
        // know.
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            EXPECT_EQ(p->valueForAttributeKey(it.key()), it.value()) << qPrintable(it.key());
        bool listed = false;
        for (const auto& d : p->fileAttributes())
            listed = listed || d->attributeKey().endsWith("UIBuilder");
        EXPECT_TRUE(listed) << "the builder's values are listed, so they are stored again";
        const QVariantMap later = {{"level", QVariantMap{{"val", 0.75}}}};
        // The new value replaces the whole map and is not merged: level goes from 0.5 to 0.75 and
        // the newer entry is gone. The holder must show the same map.
        p->setValue(later, k.uiBuilderKey);
        EXPECT_EQ(p->valueForAttributeKey(k.uiBuilderKey), QVariant(later));
        EXPECT_EQ(inert(p).inertHolder()->createUISnapshot(), later);
    }
}

// Calls the player in orders a host might produce: eject before any load, teardown twice, and
// eject and settings after teardown.
TEST_F(InertPlayers, EjectAndTeardownAtAnyPointAreSafe)
{
    for (const auto& k : kinds()) {
        SCOPED_TRACE(k.name);
        const PLFilePtr comp = fileAt(touch(QStringLiteral("comp.%1").arg(k.extension)));
        {
            const auto p = k.make();   // never used: torn down by its destructor
        }
        const auto p = k.make();
        p->eject();
        ASSERT_EQ(load(p, comp, QVariantMap{{"a", 1}}), LoadOutcome::loaded);
        // An empty or negative size must do no harm; the valid size that follows is the one that
        // has to stick.
        p->setPlayerSize(QSizeF(0, -5));
        p->setPlayerSize(QSizeF(1920, 1080));
        EXPECT_EQ(inert(p).inertHolder()->size(), QSizeF(1920, 1080));
        p->setUIItemDescription("Layer 2");
        p->eject();
        EXPECT_FALSE(p->valueForAttributeKey("a").isValid());
        EXPECT_TRUE(inert(p).inertHolder()->filePath().isEmpty());
        p->prepareToBeDeleted();
        p->prepareToBeDeleted();
        p->eject();
        // Settings that arrive after teardown must not bring the player back: the holder stays
        // reachable but remains marked deleted.
        p->loadSnapshot(stored(k.name));
        EXPECT_TRUE(inert(p).inertHolder()->deleted());
        EXPECT_EQ(p->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
    }
}
