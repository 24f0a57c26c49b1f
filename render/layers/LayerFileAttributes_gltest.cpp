// What a layer does with a media file's attributes: applied at load, size and position held back
// until the first frame, revert-on-eject, writing back, and reapplying after an edit elsewhere.
#include "tests/LayerTestFixture.h"

#include "media/library/PLFile.h"
#include "media/library/PLFileClip.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// An invalid QVariant converts to 0.0, so a layer that stopped knowing the key would read as
// opacity 0 and fail the comparisons below.
double opacityOf(const std::shared_ptr<Layer>& layer)
{
    return layer->valueForAttributeKey(QStringLiteral("compOpacity")).toDouble();
}

} // namespace

// Each case starts from a fresh 8 x 8 layer at opacity 1.0. The clips carry opacities below 1, so
// a changed reading shows that a file's attribute reached the layer.
class LayerAttributes : public LayerFixture {
protected:
    void SetUp() override
    {
        LayerFixture::SetUp();
        layer = addSolidLayer(QStringLiteral("A"), Qt::red, {8, 8});
        // The revert cases expect exactly this starting value to come back.
        ASSERT_NEAR(opacityOf(layer), 1.0, 1e-9);
    }
    // A clip of a solid picture carrying `attributes`.
    std::shared_ptr<PLFileClip> clip(const char* name, const QVariantMap& attributes, bool revert)
    {
        auto c = std::make_shared<PLFileClip>();
        c->setMediaFile(PLGeneratedPictureFile::create(PLGeneratedPictureFile::solid, Qt::blue));
        // Only the attributes the case gives: not the size-mode keys a clip takes on attach.
        for (const char* key : {"playerSize", "fps", "FXChain"})
            c->removeAttributeForKey(QLatin1String(key));
        // The path follows from the name: "one" gives "/clips/one", which the notification case
        // posts to address this clip.
        c->setFilePath(QStringLiteral("/clips/%1").arg(QLatin1String(name)));
        c->setFileName(QLatin1String(name));
        c->setRevertOnEject(revert);
        // Set after the removal above, so a case may still supply one of the removed keys itself.
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            c->setAttribute(it.value(), it.key());
        return c;
    }
    // Waits until the player has settled on the file, since the cases read the layer straight
    // afterwards. A failed assertion here leaves only this helper, not the case that called it.
    void load(const std::shared_ptr<PLFile>& file)
    {
        layer->loadFile(file);
        ASSERT_TRUE(settleOn(playerOf(layer), file));
    }
    void eject()
    {
        layer->eject();
        ASSERT_TRUE(settleOn(playerOf(layer), nullptr));
    }
    std::shared_ptr<Layer> layer;
};

TEST_F(LayerAttributes, SizeAndPositionWaitForTheFirstFrame)
{
    ASSERT_EQ(layer->valueForAttributeKey(QStringLiteral("compSizeMode")).toLongLong(), 0);
    load(clip("one", {{"compOpacity", 0.25}, {"compSizeMode", 2}}, false));
    EXPECT_NEAR(opacityOf(layer), 0.25, 1e-9) << "applied at once";
    EXPECT_EQ(layer->valueForAttributeKey(QStringLiteral("compSizeMode")).toLongLong(), 0) << "held back";
    // The whole dictionary is compared, which also shows that the opacity, already applied, is not
    // held back a second time.
    EXPECT_EQ(layer->sizePosRestoreDict(), (QVariantMap{{"compSizeMode", 2}}));

    // One pass of the layer stands for the first frame: it applies the held values and empties the
    // dictionary.
    layerPass(layer);
    EXPECT_EQ(layer->valueForAttributeKey(QStringLiteral("compSizeMode")).toLongLong(), 2);
    EXPECT_TRUE(layer->sizePosRestoreDict().isEmpty());
    EXPECT_EQ(layer->sizeMode(), 2);
}

// The opacity goes 1.0, 0.3, 0.6, and the eject must bring back 1.0, not the 0.3 that the second
// clip replaced.
TEST_F(LayerAttributes, TwoRevertClipsRestoreWhatTheFirstReplaced)
{
    load(clip("one", {{"compOpacity", 0.3}, {"TXTString", "never"}}, true));
    EXPECT_NEAR(opacityOf(layer), 0.3, 1e-9);
    EXPECT_EQ(layer->attributesToRevertDict().keys(), (QStringList{"compOpacity"})) << "the text is never recorded";
    load(clip("two", {{"compOpacity", 0.6}}, true));
    EXPECT_NEAR(opacityOf(layer), 0.6, 1e-9);
    // Loading the second clip must not overwrite the record with 0.3, which is the first clip's
    // value and not the layer's own.
    EXPECT_NEAR(layer->attributesToRevertDict().value("compOpacity").toDouble(), 1.0, 1e-9);
    eject();
    EXPECT_NEAR(opacityOf(layer), 1.0, 1e-9);
    EXPECT_NEAR(layer->attributesToRevertDict().value("compOpacity").toDouble(), 1.0, 1e-9)
        << "an eject leaves the recorded values";
}

TEST_F(LayerAttributes, AClipThatDoesNotRevertForgetsTheRecordedValues)
{
    load(clip("one", {{"compOpacity", 0.3}}, true));
    // Loading this clip drops the recorded 1.0, so the eject has nothing to put back and 0.7
    // stays.
    load(clip("plain", {{"compOpacity", 0.7}}, false));
    EXPECT_TRUE(layer->attributesToRevertDict().isEmpty());
    eject();
    EXPECT_NEAR(opacityOf(layer), 0.7, 1e-9) << "nothing to restore";
}

TEST_F(LayerAttributes, EjectWritesCurrentValuesBackUnlessTheFileIsLocked)
{
    // The layer is shared by both rounds, so the second starts at the 0.9 left by the first.
    // Loading the new clip brings it to 0.3 again before it is changed.
    for (const bool locked : {false, true}) {
        auto c = clip(locked ? "locked" : "open", {{"compOpacity", 0.3}}, false);
        c->setIsLocked(locked);
        load(c);
        layer->setValue(0.9, QStringLiteral("compOpacity"));
        eject();
        const QVariantMap attrs = c->attributesCopy();
        EXPECT_NEAR(attrs.value("compOpacity").toDouble(), locked ? 0.3 : 0.9, 1e-9) << "locked " << locked;
        EXPECT_EQ(attrs.keys(), (QStringList{"compOpacity"})) << "keys the file lacks are never added";
    }
}

TEST_F(LayerAttributes, ASnapshotWritesBackFirst)
{
    // The file is still loaded when it is read, so the 0.4 can only come from the snapshot and not
    // from an eject.
    auto c = clip("one", {{"compOpacity", 0.3}}, false);
    load(c);
    layer->setValue(0.4, QStringLiteral("compOpacity"));
    layer->createSnapshot();
    EXPECT_NEAR(c->attributesCopy().value("compOpacity").toDouble(), 0.4, 1e-9);
}

TEST_F(LayerAttributes, AnEditElsewhereIsReappliedToTheFileThatPlays)
{
    auto c = clip("one", {{"compOpacity", 0.3}}, false);
    load(c);
    // Changing the clip alone leaves the layer at 0.3; the value is taken up only when a
    // notification names this clip's path.
    c->setAttribute(0.8, QStringLiteral("compOpacity"));
    NotificationCenter::defaultCenter().post(PLFileAttributesDidChange, nullptr, {{"filePath", "/clips/other"}});
    EXPECT_NEAR(opacityOf(layer), 0.3, 1e-9);
    NotificationCenter::defaultCenter().post(PLFileAttributesDidChange, nullptr, {{"filePath", "/clips/one"}});
    EXPECT_NEAR(opacityOf(layer), 0.8, 1e-9);
    // A path that is a number instead of a string must be tolerated, with the opacity left as it
    // is.
    NotificationCenter::defaultCenter().post(PLFileAttributesDidChange, nullptr, {{"filePath", 7}});
    EXPECT_NEAR(opacityOf(layer), 0.8, 1e-9);
}

TEST_F(LayerAttributes, EachTabAnswersItsOwnKeys)
{
    QStringList keys;
    for (const auto& d : layer->fileAttributes())
        keys << d->attributeKey();
    // Compares the order as well as the names: source, composition, effects.
    EXPECT_EQ(keys, (QStringList{"srcControllerKey", "compControllerKey", "fxControllerKey"}));
    EXPECT_FALSE(layer->valueForAttributeKey(QStringLiteral("nobody's key")).isValid());
    layer->setValue(1, QStringLiteral("nobody's key"));   // ignored
    // Without a file load nothing is held back: the player size is in force at once, with no layer
    // pass in between.
    layer->loadAttributesFromDictionary({{"compOpacity", 0.5}, {"playerSize", QStringLiteral("{20, 10}")}});
    EXPECT_NEAR(opacityOf(layer), 0.5, 1e-9);
    EXPECT_EQ(playerOf(layer)->playerSize(), QSizeF(20, 10));
    EXPECT_EQ(layer->layerSize(), QSizeF(20, 10)) << "the layer follows its player's size";
}
