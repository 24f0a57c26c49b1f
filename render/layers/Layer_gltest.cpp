// The layer model: naming and what it publishes, the tree, size, group flag, audio levels, the
// defaults a torn-down layer answers, snapshots and teardown.
#include "tests/LayerTestFixture.h"

#include "app/canvas/CanvasSeams.h"
#include "audio/PLAudioManager.h"
#include "audio/PLAudioDevice.h"
#include "audio/PLLayerMixAudioDevice.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/testing/PLLogCapture.h"
#include "render/layers/Compositor.h"
#include "render/layers/LayerGroupController.h"

#include <vector>

#include <limits>

namespace {

// The user info of every "CanvasLayersChangedNotification" without an object (the layers' own).
struct LayersChangedRecorder {
    // The callback captures this recorder's address, so a recorder has to stay where it was made.
    // Declare it before the action to be watched; changes posted earlier are not in the list.
    LayersChangedRecorder()
        : token(NotificationCenter::defaultCenter().addObserver(
              QStringLiteral("CanvasLayersChangedNotification"), nullptr, [this](const PLNotification& n) {
                  if (!n.object)
                      infos.append(n.userInfo);
              }))
    {
    }
    PLObserverToken token;
    QList<QVariantMap> infos;
};

// Null when nothing is published at the address, which is how the tests below check that a node is
// gone.
OSCNode::Ptr nodeAt(const QString& address)
{
    return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
}

// The order matters: the renaming test picks the opacity node by index 0 and the volume node by
// index 4.
const char* const kNodeNames[] = {"Opacity", "Time", "Time Remaining", "Normalized Time", "Volume"};

} // namespace

using LayerModel = LayerFixture;

TEST_F(LayerModel, AFreshLayerPublishesNothingUntilNamed)
{
    // The null name leaves the layer unnamed. Its tabs exist from the start, but nodes and taps
    // need a name to be published under.
    auto layer = makeLayer(QString());
    EXPECT_TRUE(layer->isALayer());
    EXPECT_EQ(layer->sTap(), nullptr);
    EXPECT_EQ(layer->preFXTap(), nullptr);
    EXPECT_EQ(layer->opacityNode(), nullptr);
    EXPECT_NE(layer->srcController(), nullptr);
    EXPECT_NE(layer->fxController(), nullptr);
    EXPECT_NE(layer->compController(), nullptr);
    EXPECT_EQ(layer->groupController(), nullptr);
    EXPECT_EQ(layer->layerArray(), nullptr);
    EXPECT_EQ(layer->layerSize(), Canvas::canvasDefaultSize());
    // Being listed as live does not depend on a name, so code that walks the live layers can meet
    // one without taps or nodes.
    EXPECT_TRUE(Layer::liveLayers().contains(layer));
}

TEST_F(LayerModel, NamingPublishesNodesAndTapsAndRenamingMovesThem)
{
    LayersChangedRecorder changes;
    auto layer = makeLayer(QStringLiteral("A"));
    // One notification for the whole naming, although it publishes a directory, five nodes and two
    // taps.
    ASSERT_EQ(changes.infos.size(), 1);
    EXPECT_TRUE(changes.infos[0].isEmpty()) << "a first name carries no rename information";

    // The nodes are kept so that the rename can be checked by identity. Equal addresses alone
    // would not tell a moved node from a new one, and whoever holds the old pointer would be left
    // with a dead node.
    QList<OSCNode::Ptr> nodes;
    for (const char* n : kNodeNames) {
        nodes.append(nodeAt(QStringLiteral("/Layers/A/%1").arg(QLatin1String(n))));
        EXPECT_NE(nodes.last(), nullptr) << n;
    }
    EXPECT_EQ(nodeAt(QStringLiteral("/Layers/A"))->nodeType(), int(OSCNodeDirectory));
    EXPECT_EQ(layer->opacityNode(), nodes[0]);
    EXPECT_EQ(layer->volumeNode(), nodes[4]);
    ASSERT_NE(layer->sTap(), nullptr);
    ASSERT_NE(layer->preFXTap(), nullptr);
    EXPECT_EQ(layer->sTap()->name(), QStringLiteral("A"));
    EXPECT_EQ(layer->preFXTap()->name(), QStringLiteral("A (Pre-FX)"));
    EXPECT_EQ(PLTapSend::findTapNamed(QStringLiteral("A")), layer->sTap());

    // Held across the rename for the same reason: receivers keep their tap, and only its name
    // changes.
    const auto tap = layer->sTap();
    layer->setLayerName(QStringLiteral("B"));
    ASSERT_EQ(changes.infos.size(), 2);
    EXPECT_EQ(changes.infos[1], (QVariantMap{{"oldLayerName", "A"}, {"newLayerName", "B"}}));
    EXPECT_EQ(nodeAt(QStringLiteral("/Layers/A")), nullptr) << "the old layer node is removed";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(nodeAt(QStringLiteral("/Layers/B/%1").arg(QLatin1String(kNodeNames[i]))), nodes[i])
            << "the same node, moved: " << kNodeNames[i];
    EXPECT_EQ(layer->sTap(), tap);
    EXPECT_EQ(tap->name(), QStringLiteral("B"));
    EXPECT_EQ(layer->preFXTap()->name(), QStringLiteral("B (Pre-FX)"));
    // The old name has to be free again, or a later layer called A would get no taps.
    EXPECT_EQ(PLTapSend::findTapNamed(QStringLiteral("A")), nullptr);
}

TEST_F(LayerModel, EmptyNamesAndNamesWithASlashAreRefused)
{
    auto layer = makeLayer(QStringLiteral("A"));
    auto other = makeLayer(QStringLiteral("B"));
    // Capture and recorder start after both layers are named, so they hold only what the refused
    // calls cause.
    PLLogCapture log;
    LayersChangedRecorder changes;
    layer->setLayerName(QString());
    layer->setLayerName(QStringLiteral(""));
    layer->setLayerName(QStringLiteral("B/Opacity"));   // would land inside B's nodes
    // One line for each of the three calls: the null name, the empty one and the one with a slash.
    // A refused call leaves the old name, its nodes and the observers alone.
    EXPECT_EQ(log.count("ERR -[Layer setLayerName:] bailing, passed name is"), 3);
    // Had the slash been accepted, the layer's directory would have been /Layers/B/Opacity, the
    // address B's own opacity node already has.
    EXPECT_EQ(other->opacityNode(), nodeAt(QStringLiteral("/Layers/B/Opacity")));
    EXPECT_EQ(layer->layerName(), QStringLiteral("A"));
    EXPECT_NE(nodeAt(QStringLiteral("/Layers/A/Opacity")), nullptr);
    EXPECT_TRUE(changes.infos.isEmpty());
}

TEST_F(LayerModel, ASecondLayerWithATakenTapNameGetsNoTapsAndRendersNothing)
{
    // The first layer claims the tap name A. It is never rendered in this test, so its tap stays
    // without a buffer.
    auto first = addSolidLayer(QStringLiteral("A"), Qt::red, {8, 8});
    auto second = makeLayer(QStringLiteral("A"));
    EXPECT_EQ(second->sTap(), nullptr);
    EXPECT_EQ(second->preFXTap(), nullptr);
    loadPicture(second, PLGeneratedPictureFile::create(PLGeneratedPictureFile::solid, Qt::blue), {8, 8});
    layerPass(second);
    // A buffer here could only have come from the second layer's pass, drawn into a tap that it
    // does not own.
    EXPECT_EQ(first->sTap()->allocAndSafelyGetBuffer(), nullptr) << "the other layer's tap is untouched";
    LayerTimingDescriptor timing = second->timingDescriptor();
    // A total of -1 stands for a pass that was not timed, which a real duration can't be confused
    // with.
    EXPECT_EQ(timing.totalTime(), -1.0) << "the pass did not run";
}

TEST_F(LayerModel, GroupFlagSwapsTheTabsAndPublishesTheMixDevice)
{
    auto layer = makeLayer(QString());
    const auto src = layer->srcController();
    // Setting the flag to the value it has must keep the same tab. Building a new source tab would
    // drop whatever the old one had loaded.
    layer->setGroupFlag(false);   // unchanged
    EXPECT_EQ(layer->srcController(), src);

    // The switch replaces the source tab by a group tab, and the old tab is torn down, not just
    // let go. The pointer taken above keeps it alive long enough to ask.
    layer->setGroupFlag(true);
    EXPECT_EQ(layer->srcController(), nullptr);
    EXPECT_TRUE(src->deleted());
    EXPECT_NE(layer->groupController(), nullptr);
    EXPECT_NE(layer->compositor(), nullptr);
    EXPECT_NE(layer->layerArray(), nullptr);
    EXPECT_TRUE(layer->isAGroupLayer());

    // The layer was unnamed until now, so this is the point at which the mix device is published
    // under the layer's name.
    layer->setLayerName(QStringLiteral("G"));
    EXPECT_EQ(layer->volumeNode(), nullptr) << "groups publish no volume";
    const auto device = layer->mixAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(layer->associatedAudioDevice(), device);
    EXPECT_EQ(layer->associatedPreFaderAudioDevice(), nullptr);
    EXPECT_EQ(PLAudioManager::defaultManager().deviceNamed(QStringLiteral("G")), device);
    // Renaming changes the name on the same device object, so a holder of the device follows the
    // layer.
    layer->setLayerName(QStringLiteral("H"));
    EXPECT_EQ(device->MirxName(), QStringLiteral("H"));

    // Taken before the flag goes off, because the layer answers null afterwards and the teardown
    // could not be seen.
    const auto compositor = layer->compositor();
    layer->setGroupFlag(false);
    EXPECT_NE(layer->srcController(), nullptr);
    EXPECT_EQ(layer->groupController(), nullptr);
    EXPECT_EQ(layer->compositor(), nullptr);
    EXPECT_EQ(layer->layerArray(), nullptr);
    EXPECT_TRUE(compositor->deleted());
    EXPECT_EQ(layer->mixAudioDevice(), nullptr);
    EXPECT_TRUE(device->deleted());
    // The device has to leave the manager as well; otherwise the name H would still find a deleted
    // device.
    EXPECT_EQ(PLAudioManager::defaultManager().deviceNamed(QStringLiteral("H")), nullptr);
}

// Each side is clamped on its own to the range from 1 to the largest texture side, so a bad width
// leaves a good height as it was.
TEST_F(LayerModel, SizesAreClampedToTheLargestTexture)
{
    const double maxSide = Canvas::max2DTextureSize();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The odd inputs: 1e9 and a NaN both end at the upper limit, while 0, -3 and minus infinity
    // end at 1. A NaN fails every ordered comparison, so the order in which the clamp compares
    // decides where it ends up; keep that order when changing it.
    const struct {
        QSizeF given;
        QSizeF stored;
    } cases[] = {
        {{640, 360}, {640, 360}},
        {{1e9, 100}, {maxSide, 100}},
        {{100, nan}, {100, maxSide}},
        {{0, -3}, {1, 1}},
        {{-std::numeric_limits<double>::infinity(), 5}, {1, 5}},
    };
    auto layer = makeLayer(QStringLiteral("A"));
    for (const auto& c : cases) {
        layer->setLayerSize(c.given);
        EXPECT_EQ(layer->layerSize(), c.stored) << c.given.width() << " x " << c.given.height();
    }
}

TEST_F(LayerModel, TheTreeIsNumberedInPreOrderAndSearched)
{
    auto a = makeLayer(QStringLiteral("A"));
    auto g = makeLayer(QStringLiteral("G"), true);
    auto b = makeLayer(QStringLiteral("B"));
    auto c = makeLayer(QStringLiteral("C"));
    auto d = makeLayer(QStringLiteral("D"));
    // The group must be in the canvas before its members go in, as the second call names it as the
    // parent.
    canvas->insertLayers({a, g, d}, 0, nullptr);
    canvas->insertLayers({b, c}, 0, g);
    // Numbering starts at 1 and visits a group before its members: A 1, G 2, then B 3 and C 4 one
    // level down, and D 5 back at the top level. D's number therefore depends on how many members
    // G has.
    const struct {
        std::shared_ptr<Layer> layer;
        qint32 index;
        qint32 depth;
    } cases[] = {{a, 1, 0}, {g, 2, 0}, {b, 3, 1}, {c, 4, 1}, {d, 5, 0}};
    for (const auto& e : cases) {
        EXPECT_EQ(e.layer->layerIndex(), e.index) << qPrintable(e.layer->layerName());
        EXPECT_EQ(e.layer->layerDepth(), e.depth) << qPrintable(e.layer->layerName());
    }
    EXPECT_EQ(b->parentLayer(), g);
    EXPECT_EQ(a->parentLayer(), nullptr);
    EXPECT_EQ(g->findLayerNamed(QStringLiteral("G")), g) << "a group whose own name matches answers itself";
    EXPECT_EQ(g->findLayerNamed(QStringLiteral("C")), c);
    // B is the first member, so nothing comes before it; the search stays among the group's
    // members and does not go on to the layers outside.
    EXPECT_EQ(g->findImmediateSublayerBefore(b.get()), nullptr);
    EXPECT_EQ(g->findImmediateSublayerAfter(b.get()), c);
    EXPECT_TRUE(g->containsLayer(c.get()));
    EXPECT_FALSE(g->containsLayer(a.get()));

    // The group adds its members' descriptors and its own, under the layer names. A and D are
    // outside the group and don't appear.
    LayerTimingDescriptorDict timings;
    g->addTimingDescriptorToDict(timings);
    EXPECT_EQ(timings.keys(), (QList<QString>{"B", "C", "G"}));
}

TEST_F(LayerModel, AudioLevelsAreCopiedAndZeroedOnceDeleted)
{
    auto layer = makeLayer(QStringLiteral("A"));
    const float post[3] = {0.1f, 0.2f, 0.3f};
    const float pre[3] = {0.4f, 0.5f, 0.6f};
    // The last argument is the channel count. Three values are passed for two channels, and all
    // three come back below.
    layer->_storeAudioLevelsPostFader(post, pre, 2);
    float out[3] = {9, 9, 9};
    // Without a buffer the answer is 0, even though two channels are stored.
    EXPECT_EQ(layer->getAudioLevels(nullptr, false), 0u);
    EXPECT_EQ(layer->getAudioLevels(out, true), 2u);
    // Three floats are written whatever count is returned, so a caller's buffer needs room for
    // three.
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0.4f, 0.5f, 0.6f}));
    // A count of 0 clears the stored levels: the arrays passed here are not zero, yet zeros are
    // read back.
    layer->_storeAudioLevelsPostFader(post, pre, 0);
    EXPECT_EQ(layer->getAudioLevels(out, false), 0u);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0, 0, 0}));

    // Stored anew, so that the zeros read after the teardown come from the deletion and not from
    // the call with count 0 above.
    layer->_storeAudioLevelsPostFader(post, pre, 2);
    layer->prepareToBeDeleted();
    std::fill(out, out + 3, 9.0f);
    EXPECT_EQ(layer->getAudioLevels(out, false), 0u);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0, 0, 0}));
}

// The tabs are torn down by now, so each getter has to answer from a fixed default instead of
// asking them.
TEST_F(LayerModel, ADeletedLayerAnswersTheDefaults)
{
    auto layer = makeLayer(QStringLiteral("A"));
    layer->prepareToBeDeleted();
    EXPECT_TRUE(layer->glQuadFlag());
    EXPECT_FALSE(layer->visible());
    EXPECT_EQ(layer->opacity(), 0.0);
    EXPECT_EQ(layer->compMode(), CompModeKind::blendRecipe);
    EXPECT_EQ(layer->sizeMode(), 0);
    // The rectangles fall back to a unit square and not to an empty one, whereas the crop
    // rectangle is empty.
    EXPECT_EQ(layer->layerRect(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(layer->calculateBoundingRect(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(layer->cropRect(), QRectF());
    EXPECT_TRUE(layer->glslCompName().isEmpty());
    EXPECT_EQ(layer->allocAndSafelyGetBuffer(), nullptr);
    EXPECT_EQ(layer->_inspectStateOfQuadSpriteAtIndex(1), 0);
    float v[8];
    // Filled with 7 first, so the check shows that all eight floats were written and not merely
    // left at zero.
    std::fill(v, v + 8, 7.0f);
    layer->copyQuadVerticesToArray(v);
    EXPECT_EQ(std::vector<float>(v, v + 8), std::vector<float>(8, 0.0f));
    layer->copyRectVerticesToArray(nullptr);   // no buffer: nothing written, no crash
    EXPECT_TRUE(layer->createSnapshot().isEmpty());
}

TEST_F(LayerModel, TheFadeFactorScalesOpacityOnlyWhenFollowed)
{
    auto layer = makeLayer(QStringLiteral("A"));
    // The opacity is read without a modifier first, which gives the 0.8 that the later values are
    // measured against.
    layer->setValue(0.8, QStringLiteral("compOpacity"));
    ASSERT_NEAR(layer->opacity(), 0.8, 1e-9);
    // The modifier is asked on each read, so the factor takes effect without the layer being told.
    // The flag is still off here, and the opacity stays 0.8.
    CanvasSeams::presetFadingOpacityModifier.set([] { return 0.5; });
    EXPECT_NEAR(layer->opacity(), 0.8, 1e-9);
    layer->setFadeSnapshot(true);
    // 0.8 x 0.5 = 0.4; the stored attribute keeps its 0.8.
    EXPECT_NEAR(layer->opacity(), 0.4, 1e-9);
    // With the modifier gone the factor counts as 1, though the flag is still on. The seam is
    // shared by the whole process, so leaving it set would also dim layers in later tests.
    CanvasSeams::presetFadingOpacityModifier.reset();
    EXPECT_NEAR(layer->opacity(), 0.8, 1e-9);
}

TEST_F(LayerModel, SnapshotKeysAndRoundTrip)
{
    // A group writes the group tab's settings in place of the source tab's, and its member list
    // only when it has members.
    auto group = makeLayer(QStringLiteral("G"), true);
    const QVariantMap gsnap = group->createSnapshot();
    EXPECT_EQ(gsnap.value("grp").toLongLong(), 1);
    EXPECT_FALSE(gsnap.contains("lyrs")) << "no members, no list";
    EXPECT_FALSE(gsnap.contains("SRCCtrlr"));
    EXPECT_TRUE(gsnap.contains("GrpCtrlr"));

    auto layer = makeLayer(QStringLiteral("A"));
    layer->setFadeSnapshot(true);
    layer->setValue(0.25, QStringLiteral("compOpacity"));
    const QVariantMap snap = layer->createSnapshot();
    EXPECT_EQ(snap.value("name").toString(), QStringLiteral("A"));
    EXPECT_EQ(snap.value("grp").toLongLong(), 0);
    EXPECT_TRUE(snap.value("fdSnp").toBool());
    for (const char* key : {"SRCCtrlr", "FXCtrlr", "CmpCtrlr"})
        EXPECT_EQ(snap.value(key).typeId(), QMetaType::QVariantMap) << key;
    // Revert values are written only when the layer has some.
    EXPECT_FALSE(snap.contains("rvt"));

    // The copy gets a name of its own because A is still in use, and a second A would have no
    // taps.
    auto copy = makeLayer(QStringLiteral("A copy"));
    copy->loadSnapshot(snap);
    EXPECT_TRUE(copy->fadeSnapshot());
    EXPECT_NEAR(copy->valueForAttributeKey(QStringLiteral("compOpacity")).toDouble(), 0.25, 1e-9);
    QVariantMap again = copy->createSnapshot();
    again.insert("name", "A");
    EXPECT_EQ(again.value("CmpCtrlr"), snap.value("CmpCtrlr"));
    EXPECT_EQ(again.value("fdSnp"), snap.value("fdSnp"));

    // Without "fdSnp" the flag is off; unknown keys and wrong kinds are ignored.
    copy->loadSnapshot({{"CmpCtrlr", 3}, {"rvt", QStringLiteral("not an archive")}, {"zz", 1}});
    EXPECT_FALSE(copy->fadeSnapshot());
    EXPECT_TRUE(copy->attributesToRevertDict().isEmpty());
}

// A preset recalled over a layer that exists leaves the tabs that already hold the preset's
// settings alone and loads the rest: it must end where a layer made anew from the snapshot ends.
TEST_F(LayerModel, ASnapshotLoadedOverALayerEndsAsOnALayerMadeFromIt)
{
    using Settings = QList<QPair<const char*, QVariant>>;
    struct Row {
        const char* what;
        Settings before;   // the layer the preset is recalled over
        Settings preset;   // the layer the preset was taken of
    };
    // The empty lists stand for a layer at its defaults. The second row matters most: the preset
    // differs from the layer only by settings at their default, and the load must still reset all
    // of them.
    const Row rows[] = {
        {"a changed opacity", {}, {{"compOpacity", 0.5}}},
        {"back to the defaults", {{"compOpacity", 0.25}, {"compSizeMode", 2}, {"compPosMode", 2}}, {}},
        {"what it holds already", {{"compOpacity", 0.5}, {"compSizeMode", 2}}, {{"compOpacity", 0.5}, {"compSizeMode", 2}}},
        {"one setting of several", {{"compOpacity", 0.75}, {"compPosMode", 2}}, {{"compOpacity", 0.75}, {"compSizeMode", 2}}},
    };
    const auto apply = [](const std::shared_ptr<Layer>& l, const Settings& settings) {
        for (const auto& [key, value] : settings)
            l->setValue(value, QString::fromLatin1(key));
    };
    // The layers need different names to exist side by side, so the name is left out of the
    // comparison.
    const auto unnamed = [](QVariantMap snap) {
        snap.remove(QStringLiteral("name"));
        return snap;
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString tag = QString::number(++n);
        auto source = makeLayer(QStringLiteral("source ") + tag);
        apply(source, row.preset);
        // The flag alternates and the existing layer gets the opposite value: in row 1 the source
        // has it off and the existing layer on, in row 2 the other way round. Each load therefore
        // has to change it.
        source->setFadeSnapshot(n % 2 == 0);
        const QVariantMap snap = source->createSnapshot();

        auto rebuilt = makeLayer(QStringLiteral("rebuilt ") + tag);
        rebuilt->loadSnapshot(snap);
        auto existing = makeLayer(QStringLiteral("existing ") + tag);
        apply(existing, row.before);
        existing->setFadeSnapshot(n % 2 == 1);
        existing->loadSnapshot(snap);

        // Comparing with the rebuilt layer alone would miss a setting that both loads drop in the
        // same way; the next comparison, with the snapshot itself, catches that.
        EXPECT_EQ(unnamed(existing->createSnapshot()), unnamed(rebuilt->createSnapshot()));
        EXPECT_EQ(unnamed(existing->createSnapshot()), unnamed(snap));
        EXPECT_NEAR(existing->valueForAttributeKey(QStringLiteral("compOpacity")).toDouble(),
                    source->valueForAttributeKey(QStringLiteral("compOpacity")).toDouble(), 1e-9);
    }
}

TEST_F(LayerModel, EachIgnoredSnapshotKeyIsLoggedOnce)
{
    struct Row {
        const char* name;
        QVariantMap snap;
        QStringList ignored;
    };
    // Each row lists the keys that should be refused. In the last row the number 1 is taken as a
    // flag and an empty dictionary as a tab's settings, and the unknown key is passed over without
    // a log line.
    const Row rows[] = {
        {"a flag as text", {{"fdSnp", "yes"}}, {"fdSnp"}},
        {"parts that are no dictionaries",
         {{"SRCCtrlr", QVariantList{}}, {"FXCtrlr", "x"}, {"CmpCtrlr", 3}, {"GrpCtrlr", 1.5}},
         {"SRCCtrlr", "FXCtrlr", "CmpCtrlr", "GrpCtrlr"}},
        {"revert values as text", {{"rvt", "not an archive"}}, {"rvt"}},
        {"revert values that are no archive", {{"rvt", QByteArray("junk")}}, {"rvt"}},
        {"usable and unknown keys", {{"fdSnp", 1}, {"CmpCtrlr", QVariantMap{}}, {"zz", "?"}}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto layer = makeLayer(QStringLiteral("A"));
        PLLogCapture logs;
        layer->loadSnapshot(r.snap);
        // The total rules out lines for other keys, and the loop below checks that each refused
        // key has exactly one.
        EXPECT_EQ(logs.count("-[Layer loadSnapshot:] ignores"), r.ignored.size());
        for (const QString& key : r.ignored)
            EXPECT_EQ(logs.count(QStringLiteral("ignores \"%1\"").arg(key).toUtf8().constData()), 1) << key.toStdString();
        // Only the last row expects true: text in place of the flag, like a missing key, leaves it
        // off.
        EXPECT_EQ(layer->fadeSnapshot(), r.snap.value("fdSnp") == 1);   // the default, unless usable
    }
}

TEST_F(LayerModel, RevertValuesTravelAsAKeyedArchive)
{
    auto layer = makeLayer(QStringLiteral("A"));
    const QVariantMap revert{{"compOpacity", 0.5}, {"fps", 25.0}};
    layer->loadSnapshot({{"rvt", PLKeyedArchive::archivedDataWithRootObject(revert)}});
    // Loading unpacks the archive, so the layer holds a plain dictionary and packs it again for
    // the next snapshot.
    EXPECT_EQ(layer->attributesToRevertDict(), revert);
    const QVariantMap snap = layer->createSnapshot();
    ASSERT_EQ(snap.value("rvt").typeId(), QMetaType::QByteArray);
    // The unpacked values are compared, not the bytes, since the round trip only has to preserve
    // the contents.
    EXPECT_EQ(PLKeyedArchive::unarchiveObjectWithData(snap.value("rvt").toByteArray()).toMap(), revert);
}

TEST_F(LayerModel, TeardownUnpublishesEverything)
{
    auto layer = makeLayer(QStringLiteral("A"));
    int posted = 0;
    // Observing this layer alone keeps the teardown of other layers out of the count.
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        LayerPrepareToBeDeletedNotification, layer.get(), [&](const PLNotification&) { ++posted; }));
    // Kept from before the teardown, to check that the tabs are torn down along with the layer.
    const auto src = layer->srcController();
    const auto comp = layer->compController();
    layer->prepareToBeDeleted();
    // A second teardown must do nothing: the count below stays at 1, so observers clean up once.
    layer->prepareToBeDeleted();
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(layer->deleted());
    EXPECT_EQ(nodeAt(QStringLiteral("/Layers/A")), nullptr);
    EXPECT_EQ(PLTapSend::findTapNamed(QStringLiteral("A")), nullptr);
    EXPECT_EQ(PLTapSend::findTapNamed(QStringLiteral("A (Pre-FX)")), nullptr);
    EXPECT_FALSE(Layer::liveLayers().contains(layer));
    EXPECT_TRUE(src->deleted());
    EXPECT_TRUE(comp->deleted());
    // The tabs stay until the layer goes, so that a pass under way finds them torn down.
    EXPECT_EQ(layer->srcController(), src);
    // Late calls can still reach a deleted layer, from a node or a pass already under way. Nothing
    // is checked after them; it is enough that both return.
    layer->opacityChanged(0.5);
    layerPass(layer);
}
