// The image-filter generator player and the part every generator player shares: load outcomes
// and what they leave behind, the empty frame of a player without a filter, the snapshot's
// preset item, the listed attributes and the teardown.
#include "media/players/MediaPlayerCI.h"

#include "app/canvas/PLFrame.h"
#include "media/library/PLFile.h"
#include "media/players/FilePlayer.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/workspace/models/InspSeams.h"

#include <gtest/gtest.h>

namespace {

// Records what it is asked to show.
struct ShowingInspector : InspectorPaneProtocol {
    // Bare pointers, used only to compare identity; the list does not keep the objects alive.
    QList<const MirxObject*> shown;
    void inspectThisObject(const std::shared_ptr<MirxObject>& o) override { shown << o.get(); }
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& o) override { shown << o.get(); }
    void uninspectThisObject(const std::shared_ptr<MirxObject>&) override {}
    void uninspectAll() override {}
    std::shared_ptr<MirxObject> firstInspectedObject() const override { return nullptr; }
    QList<std::shared_ptr<MirxObject>> inspectedObjects() const override { return {}; }
    bool isInspecting(const MirxObject*) const override { return false; }
    bool needsRefresh() const override { return false; }
    void setNeedsRefresh(bool) override {}
};

// Keeps each reported outcome in order, so a test can read the latest one.
class RecordingCompletion : public MediaLoadCompletionProtocol {
public:
    void finishedLoad(const std::shared_ptr<MediaLoad>&, qint64 outcome) override { outcomes.push_back(outcome); }
    std::vector<qint64> outcomes;
};

// For this file type the path is the filter's name, so setting the path is what selects the
// filter; a null name gives a file without a path.
std::shared_ptr<PLFile> filterFile(const QString& name)
{
    auto f = std::make_shared<PLFile>();
    f->setFilePath(name);
    f->setFileName(name);
    f->setType(PLFile::typeCIGenerator);
    return f;
}

// Flattens the groups into one list in their listed order, each child key indented by two spaces
// under its group. Only one level of children is followed.
QStringList keysOf(const FileAttributeDescriptorList& list)
{
    QStringList keys;
    for (const auto& d : list) {
        keys << d->attributeKey();
        for (const auto& c : d->contents())
            keys << QStringLiteral("  ") + c->attributeKey();
    }
    return keys;
}

// Takes the player out of a real FilePlayer rather than making one alone, because loads reset the
// aperture and the first-frame flag on the file player.
struct CIPlayer : ::testing::Test {
    void SetUp() override
    {
        fp = FilePlayer::create();
        ci = std::dynamic_pointer_cast<MediaPlayerCI>(fp->srcCI());
        // A fatal failure here keeps the test body from running, so the tests use ci and its
        // holder without checking them.
        ASSERT_TRUE(ci);
        ASSERT_TRUE(ci->filterHolder());
        ci->setLoadCompletion(completion);
    }
    void TearDown() override { fp->prepareToBeDeleted(); }

    // Goes through performLoad with a token, as opposed to calling loadFile directly, so the
    // outcome travels through the completion.
    qint64 load(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes = std::nullopt)
    {
        auto token = MediaLoad::createWithFile(file, file);
        token->captureAttributes(attributes);
        ci->performLoad(token);
        // Reads the last outcome right after the call, which relies on the load having reported by
        // then. With nothing reported so far the result is notFinished.
        return completion->outcomes.empty() ? LoadOutcome::notFinished : completion->outcomes.back();
    }

    std::shared_ptr<FilePlayer> fp;
    std::shared_ptr<MediaPlayerCI> ci;
    std::shared_ptr<RecordingCompletion> completion = std::make_shared<RecordingCompletion>();
};

} // namespace

TEST_F(CIPlayer, KindConstantsAndBuilderMargins)
{
    EXPECT_EQ(ci->sourceType(), MediaSourceType::coreImage);
    EXPECT_EQ(ci->localPresetItem()->presetTypeString(), QStringLiteral("FPCI"));
    const auto b = ci->filterHolder()->uiBuilder();
    // Only the sum of the four margins is fixed here, not how it is shared between the sides.
    EXPECT_EQ(b->lPad() + b->tPad() + b->rPad() + b->bPad(), 40);
    // The factory must give this class for the core image slot, the same one the file player's
    // srcCI() holds.
    EXPECT_EQ(std::dynamic_pointer_cast<MediaPlayerCI>(DefaultMediaPlayerFactory(MediaSourceType::coreImage))->className(),
              QStringLiteral("MediaPlayerCI"));
}

TEST_F(CIPlayer, LoadsThatFindNoFilterKeepTheHoldersFilterAndResetTheAperture)
{
    // A filter is put in the holder first, because without one an unwanted clearing could not be
    // told from doing nothing.
    const auto kept = CIFilter::filterWithName(QStringLiteral("CICrop"));
    ASSERT_TRUE(kept);
    ci->filterHolder()->setFilter(kept);
    // The three ways to end without a filter; only the nil file writes a log line.
    const struct {
        const char* what;
        std::shared_ptr<PLFile> file;
        bool logsNil;
    } cases[] = {
        {"no file", nullptr, true},
        {"no path", filterFile(QString()), false},
        {"no filter of that name", filterFile(QStringLiteral("CINoSuchGenerator")), false},
    };
    for (const auto& c : cases) {
        // Both settings are moved off their reset values before each load, so the checks below
        // prove that even a load that finds nothing resets them.
        fp->setCleanApertureSettings(QRectF(0.25, 0.25, 0.5, 0.5));
        fp->setRenderedNewFileFirstFrame(true);
        PLLogCapture log;
        EXPECT_EQ(load(c.file), LoadOutcome::cancelled) << c.what;
        EXPECT_EQ(log.has("err: ci file was nil"), c.logsNil) << c.what;
        EXPECT_EQ(ci->filterHolder()->filter(), kept) << c.what;
        EXPECT_EQ(fp->cleanApertureSettings(), QRectF(0, 0, 1, 1)) << c.what;
        EXPECT_FALSE(fp->renderedNewFileFirstFrame()) << c.what;
    }
}

TEST_F(CIPlayer, AKnownFilterLoadsWithItsAttributes)
{
    EXPECT_EQ(load(filterFile(QStringLiteral("CICrop"))), LoadOutcome::loaded);
    ASSERT_TRUE(ci->filterHolder()->filter());
    EXPECT_EQ(ci->filterHolder()->filter()->name(), QStringLiteral("CICrop"));
    // The list reads x, y, width, height: it comes back below as QRectF(1, 2, 30, 40). Read as two
    // corners it would have a width of 29.
    const QVariant rect = QVariantList{1.0, 2.0, 30.0, 40.0};
    ci->filterHolder()->setUIItemValue(QStringLiteral("inputRectangle"), rect);
    // The value in the form that gets stored with a file, taken under the same key that the later
    // load reads.
    const QVariant stored = ci->valueForAttributeKey(QStringLiteral("uiBuilderCI"));
    ASSERT_TRUE(stored.toMap().contains(QStringLiteral("inputRectangle")));

    // A later load of the same filter takes the stored controls from its attributes.
    ci->filterHolder()->setUIItemValue(QStringLiteral("inputRectangle"), QVariantList{0.0, 0.0, 5.0, 5.0});
    EXPECT_EQ(load(filterFile(QStringLiteral("CICrop")), QVariantMap{{QStringLiteral("uiBuilderCI"), stored}}),
              LoadOutcome::loaded);
    // The result is the rectangle from the attributes and not the 0, 0, 5, 5 set just before the
    // load, so attributes are applied after the filter is in place.
    EXPECT_EQ(ci->filterHolder()->uiItemValue(QStringLiteral("inputRectangle")), QVariant(QRectF(1, 2, 30, 40)));
}

TEST_F(CIPlayer, WithoutAFilterItRendersAnEmptyFrame)
{
    // No command buffer is needed, as there is no filter to run. The frame itself must exist: a
    // null frame is what a torn-down player gives.
    const auto frame = ci->allocAndRenderFrameInCommandBuffer(nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->texture(), nullptr);
}

TEST_F(CIPlayer, TheBuilderGroupIsListedOnlyWhileTheHolderHasAFilter)
{
    // The preset group is listed with or without a filter, so it is the common start of both
    // expected lists.
    const QStringList presetGroup{"localPresetItemGroup", "  kPLMediaPlayerCILocalPresetItemAttribute"};
    EXPECT_EQ(keysOf(ci->fileAttributes()), presetGroup);
    // Setting the filter on the holder is enough; the list is worked out from the holder's present
    // state at each call and needs no load.
    ci->filterHolder()->setFilter(CIFilter::filterWithName(QStringLiteral("CICrop")));
    const auto listed = ci->fileAttributes();
    EXPECT_EQ(keysOf(listed), presetGroup + QStringList({"CIUIBuilder", "  uiBuilderCI"}));
    EXPECT_EQ(listed[0]->viewType(), 10);
    EXPECT_EQ(listed[1]->viewType(), 9);
    EXPECT_EQ(listed[1]->attributeKeyPath(), QStringLiteral("filterHolder.uiBuilder"));
}

TEST_F(CIPlayer, TheSnapshotCarriesThePresetItemOnlyWhenItIsNotDefault)
{
    EXPECT_FALSE(ci->createSnapshot().contains(QStringLiteral("lclPrsts")));
    // Creating a preset is what takes the item out of its default state, and so into the snapshot.
    ASSERT_TRUE(ci->localPresetItem()->createNewPreset());
    ASSERT_FALSE(ci->localPresetItem()->defaultState());
    const QVariantMap snap = ci->createSnapshot();
    ASSERT_TRUE(snap.contains(QStringLiteral("lclPrsts")));

    ci->loadSnapshot({});   // no "lclPrsts": the item goes back to its defaults
    EXPECT_TRUE(ci->localPresetItem()->defaultState());
    // The item was just reset by the empty snapshot, so leaving the default state again can only
    // come from the saved data.
    ci->loadSnapshot(snap);
    EXPECT_FALSE(ci->localPresetItem()->defaultState());
    EXPECT_EQ(ci->localPresetItem()->presetTypeString(), QStringLiteral("FPCI"));
}

TEST_F(CIPlayer, TheBuilderSnapshotTravelsAndEjectEmptiesThePlayer)
{
    ci->filterHolder()->setFilter(CIFilter::filterWithName(QStringLiteral("CICrop")));
    // The path of the value: 3, 4, 5, 6 goes into the snapshot, the control is overwritten with 0,
    // 0, 1, 1, and loading the snapshot must bring 3, 4, 5, 6 back.
    ci->filterHolder()->setUIItemValue(QStringLiteral("inputRectangle"), QVariantList{3.0, 4.0, 5.0, 6.0});
    const QVariantMap snap = ci->createSnapshot();
    ASSERT_TRUE(snap.value(QStringLiteral("uiBuilder")).toMap().contains(QStringLiteral("inputRectangle")));
    EXPECT_FALSE(snap.contains(QStringLiteral("builtInUIItems")));
    ci->filterHolder()->setUIItemValue(QStringLiteral("inputRectangle"), QVariantList{0.0, 0.0, 1.0, 1.0});
    ci->loadSnapshot(snap);
    EXPECT_EQ(ci->filterHolder()->uiItemValue(QStringLiteral("inputRectangle")), QVariant(QRectF(3, 4, 5, 6)));

    // Makes the preset item differ from its defaults, so the check after eject shows that eject
    // reset it.
    ci->localPresetItem()->createNewPreset();
    ci->eject();
    EXPECT_EQ(ci->filterHolder()->filter(), nullptr);
    EXPECT_TRUE(ci->localPresetItem()->defaultState());
}

TEST_F(CIPlayer, GeneratedPicturesLoadAndAreDroppedByAFilter)
{
    auto picture = PLGeneratedPictureFile::create(PLGeneratedPictureFile::bars, Qt::white);
    // The filter comes first so that the picture has something to push out; the last load then
    // checks the opposite direction.
    EXPECT_EQ(load(filterFile(QStringLiteral("CICrop"))), LoadOutcome::loaded);
    EXPECT_EQ(load(picture), LoadOutcome::loaded);
    // The same object is handed back, not a copy of the picture.
    EXPECT_EQ(ci->picture(), picture);
    EXPECT_EQ(ci->filterHolder()->filter(), nullptr) << "the filter's controls leave with it";
    EXPECT_EQ(load(filterFile(QStringLiteral("CICrop"))), LoadOutcome::loaded);
    EXPECT_EQ(ci->picture(), nullptr);
}

TEST_F(CIPlayer, SizesReachTheHolder)
{
    // Set on the player directly, without a load or a render pass in between.
    ci->setPlayerSize(QSizeF(64, 48));
    EXPECT_EQ(ci->filterHolder()->size(), QSizeF(64, 48));
}

TEST_F(CIPlayer, NothingHappensAfterTeardown)
{
    ci->filterHolder()->setFilter(CIFilter::filterWithName(QStringLiteral("CICrop")));
    ci->prepareToBeDeleted();
    EXPECT_TRUE(ci->filterHolder()->deleted());
    // The filter name is a valid one, so the cancelled outcome comes from the teardown and not
    // from the lookup.
    EXPECT_EQ(load(filterFile(QStringLiteral("CICrop"))), LoadOutcome::cancelled);
    EXPECT_EQ(ci->allocAndRenderFrameInCommandBuffer(nullptr), nullptr);
    ci->setPlayerSize(QSizeF(10, 10));
    // The size given after the teardown must not reach the holder.
    EXPECT_NE(ci->filterHolder()->size(), QSizeF(10, 10));
    // These calls have no expectation of their own; the test passes if they return normally on a
    // torn-down player.
    ci->eject();
    ci->inspectUIButtonUsed();
    ci->prepareToBeDeleted();   // twice is harmless
}

TEST_F(CIPlayer, APresetRecallsTheHoldersControls)
{
    ci->filterHolder()->setFilter(CIFilter::filterWithName(QStringLiteral("CICrop")));
    const QString key = QStringLiteral("inputRectangle");
    ci->filterHolder()->setUIItemValue(key, QVariantList{3.0, 4.0, 5.0, 6.0});
    const auto item = ci->localPresetItem();
    auto preset = item->createNewPreset();
    // The preset gets the snapshot of the item's target, here the holder's controls with 3, 4, 5,
    // 6, which the trigger further down writes back.
    preset->setSnap(item->createLocalSnapshot());
    ASSERT_TRUE(preset->snap().value_or(QVariantMap()).contains(QStringLiteral("uiBuilder")));

    // Overwritten first, so the old rectangle can only return through the preset.
    ci->filterHolder()->setUIItemValue(key, QVariantList{0.0, 0.0, 1.0, 1.0});
    item->presetTriggered(preset.get());
    EXPECT_EQ(ci->filterHolder()->uiItemValue(key), QVariant(QRectF(3, 4, 5, 6)));

    // Torn down, the item has no target left.
    ci->prepareToBeDeleted();
    // The item is still held by the test, so it can be asked after the teardown; an empty snapshot
    // shows that it no longer reads the holder.
    EXPECT_TRUE(item->createLocalSnapshot().isEmpty());
}

TEST_F(CIPlayer, TheInspectButtonShowsTheHoldersBuilder)
{
    auto pane = std::make_shared<ShowingInspector>();
    // Answers only to the builder's inspector name. A request for another inspector would leave
    // the pane's list empty and the wait below would fail.
    InspectionSeams::inspectorNamed.set([pane](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
        return name == QLatin1String(UIBuilder::kInspectorName) ? pane : nullptr;
    });
    const auto button = ci->inspectUIButton();
    EXPECT_TRUE(button->preventClickInspect());
    button->setBoolValue(true);   // a press: the action runs on main
    // The action may run after setBoolValue returns, so the test waits for the pane instead of
    // checking at once.
    EXPECT_TRUE(PLWaitFor([&] { return !pane->shown.isEmpty(); }));
    EXPECT_EQ(pane->shown, QList<const MirxObject*>{ci->filterHolder()->uiBuilder().get()});
    ci->prepareToBeDeleted();
    // Called directly after the teardown: the count must stay at the one entry from the press.
    ci->inspectUIButtonUsed();
    EXPECT_EQ(pane->shown.size(), 1);
    // The hook is global and its function holds the pane; resetting it keeps both out of later
    // tests.
    InspectionSeams::inspectorNamed.reset();
}
