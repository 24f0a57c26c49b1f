/*
 * Tests the preset class through its public interface: naming, snapshots, archives, structure
 * trees, navigation, echo, receiver input, retirement and inspection. Small snapshot builders feed
 * the loading and parsing tests, and their contents reappear as expected node counts, fade names
 * and tree texts, so a change to one builder touches several tests. A fake list and a fake
 * inspector record what presets ask of them instead of acting on it. Names, the list and the
 * inspection seams are shared by the whole process, so a test relies on earlier presets being gone
 * and on the fixture unhooking its fakes.
 */
#include "project/presets/PLMasterPreset.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCValue.h"

#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

// Lets a failed expectation print a QString as quoted text rather than as a container of
// characters. It has to stay in the global namespace, where QString lives: googletest finds it by
// argument-dependent lookup, which would not see it inside the unnamed namespace below.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using P = PLMasterPreset;

// The two flags of one controller, as integers. In the tree text (1, 1) shows as "all", (0, 1) as
// "state" and (1, 0) as "UI".
QVariantMap controller(int restWin, int restContent)
{
    return {{"RestWin", restWin}, {"RestContent", restContent}};
}

// The canvas with a fading source layer and a group holding one more layer.
QVariantMap layerListSnapshot()
{
    // Covers three controller cases in one layer: "SRCCtrlr" is given, "CmpCtrlr" is present but
    // empty, and "FXCtrlr" is absent. The tree shows them as "state", "none" and "UI", so an empty
    // controller is not the same as an absent one.
    const QVariantMap layer1{{"name", "Layer 1"}, {"fdSnp", true}, {"SRCCtrlr", controller(0, 1)}, {"CmpCtrlr", QVariantMap{}}};
    // Only a name: without "fdSnp" the layer itself shows "none" and is not a fade layer, while
    // its absent controllers show "UI".
    const QVariantMap layer2{{"name", "Layer 2"}};
    // The nesting makes Layer 2 reachable only through Group, which the depth-first search and the
    // flattened tree both depend on.
    const QVariantMap group{{"name", "Group"}, {"grp", 1}, {"lyrs", QVariantList{layer2}}};
    // The root is a layer snapshot as well as the list's: it gets its own node and, through
    // "fdSnp", its own entry among the fade names. "RestLayers" belongs to the list as a whole and
    // sets the preset's restore flag.
    return {{"name", "Canvas/Main Output"},
            {"grp", 1},
            {"fdSnp", true},
            {"RestLayers", 1},
            {"GrpCtrlr", controller(1, 1)},
            {"FXCtrlr", controller(1, 0)},
            {"lyrs", QVariantList{layer1, group}}};
}

// The string among the plugins is deliberate: it survives in the stored dictionary (three entries)
// but gives no node in the tree (two nodes).
QVariantMap pluginListSnapshot()
{
    return {{"RestPlugins", 1},
            {"snapArray", QVariantList{QVariantMap{{"name", "Clock"}, {"RestWin", 1}, {"RestContent", 1}},
                                       QVariantMap{{"name", "Media Bin"}, {"RestWin", 0}}, QString("junk")}}};
}

// Sorted by character code, so expected lists must put the keys beginning with an underscore
// before the lower-case ones.
QStringList keysOf(const QVariantMap& m)
{
    QStringList k = m.keys();
    k.sort();
    return k;
}

// Builds a preset under an exact name, optionally as the last sub-preset of a parent. The name is
// set without a uniqueness test, so a caller passing a taken name would get a duplicate. The
// parent's array keeps the child alive, but the child refers back only weakly, so the caller must
// hold the topmost preset.
P::Ptr named(const QString& name, const P::Ptr& parent = nullptr)
{
    auto p = P::create();
    p->setPresetName(name);
    if (parent) {
        // Both directions have to be linked by hand: walking down uses the array, walking up and
        // to siblings uses the parent. Adding to the array alone does not set the parent here.
        parent->subPresets().lockAddObject(p);
        p->setParentPreset(parent);
    }
    return p;
}

// Walks a copy of the array taken under its lock, so no array lock is held while each name is
// read.
QStringList subNames(const P::Ptr& p)
{
    QStringList out;
    for (const auto& s : p->subPresets().lockCreateArrayCopy())
        out << s->presetName();
    return out;
}

// Stands in for the inspector pane. It holds strong references, so a shown preset stays alive
// until it is removed or the pane is cleared, and it never calls back into the objects it shows.
struct FakeInspector : InspectorPaneProtocol {
    // Replaces the whole selection, whereas the "Too" variant below adds to it.
    void inspectThisObject(const std::shared_ptr<MirxObject>& o) override { shown = {o}; }
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& o) override { shown.append(o); }
    void uninspectThisObject(const std::shared_ptr<MirxObject>& o) override { shown.removeAll(o); }
    void uninspectAll() override
    {
        shown.clear();
        // Counted even when nothing was shown, so a test can tell that a clear was asked for.
        ++clears;
    }
    // value(0) yields a null pointer for an empty list, where indexing would be out of range.
    std::shared_ptr<MirxObject> firstInspectedObject() const override { return shown.value(0); }
    QList<std::shared_ptr<MirxObject>> inspectedObjects() const override { return shown; }
    bool isInspecting(const MirxObject* o) const override
    {
        for (const auto& s : shown)
            if (s.get() == o)
                return true;
        return false;
    }
    bool needsRefresh() const override { return needs; }
    void setNeedsRefresh(bool n) override { needs = n; }

    QList<std::shared_ptr<MirxObject>> shown;
    bool needs = false;
    int clears = 0;
};

// A list that keeps what its presets ask of it.
struct FakeList : PLMasterPresetList {
    // Filled by the test; its order is the display order that navigation follows.
    QList<P::Ptr> topLevel;
    QList<P::Ptr> triggered;
    int reloads = 0;
    // Records only: no restore and no echo follow, so a test sees exactly how often a preset asked
    // to be triggered.
    void triggerPreset(const P::Ptr& p) override { triggered.append(p); }
    QList<P::Ptr> topLevelPresets() override { return topLevel; }
    void reloadOutlineView() override { ++reloads; }
};

class PLMasterPresetTest : public ::testing::Test {
protected:
    // The presets' list from now on.
    FakeList& useList()
    {
        // Opt-in: a test that does not call this runs with no list, which is a state presets must
        // cope with.
        PLMasterPreset::setList(list);
        return *list;
    }
    // Runs after failed assertions too. The list and the seams outlive the fixture, and the
    // inspector test installs lambdas that capture its locals by reference, so leaving them set
    // would let a later test call into dead objects.
    void TearDown() override
    {
        PLMasterPreset::setList(nullptr);
        InspectionSeams::inspectorNamed.reset();
        InspectionSeams::resizeChainViews.reset();
    }
    // googletest makes a new fixture object for each test, so the counts start from zero.
    std::shared_ptr<FakeList> list = std::make_shared<FakeList>();
};

} // namespace

TEST_F(PLMasterPresetTest, NewPresetsTakeTheFirstFreeNumber)
{
    const auto a = P::create();
    const auto b = P::create();
    EXPECT_EQ(a->presetName(), "Preset 1");
    EXPECT_EQ(b->presetName(), "Preset 2");
    // The pointer is still held here, so it is retiring, not destruction, that gives number 1
    // back.
    a->prepareToBeDeleted();
    EXPECT_EQ(P::create()->presetName(), "Preset 1");
    // Names compare exactly.
    EXPECT_FALSE(P::isNameUnique("Preset 2"));
    // The comparison is case-sensitive: "preset 2" is free while "Preset 2" is taken.
    EXPECT_TRUE(P::isNameUnique("preset 2"));
    {
        const auto gone = P::createWithSnapshot({{"name", "Temp"}});
        EXPECT_FALSE(P::isNameUnique("Temp"));
    }
    EXPECT_TRUE(P::isNameUnique("Temp"));   // destroyed without being retired
}

TEST_F(PLMasterPresetTest, TakenNamesGetANumber)
{
    EXPECT_EQ(P::createUniquePresetName("Intro"), "Intro 1");   // never the base alone
    const auto intro = P::createWithSnapshot({{"name", "Intro"}});
    const auto intro1 = P::createWithSnapshot({{"name", "Intro"}});
    const auto intro2 = P::createWithSnapshot({{"name", "Intro"}});
    EXPECT_EQ(intro->presetName(), "Intro");
    EXPECT_EQ(intro1->presetName(), "Intro 1");
    EXPECT_EQ(intro2->presetName(), "Intro 2");
    // A snapshot without a name leaves the name null; the "Preset N" default is not used when
    // loading.
    EXPECT_TRUE(P::createWithSnapshot({})->presetName().isNull());
    // The parent takes its name before its sub-presets are built, so it keeps "Dup" and the child
    // with the same name becomes "Dup 1".
    const auto dup = P::createWithSnapshot({{"name", "Dup"}, {"prsts", QVariantList{QVariantMap{{"name", "Dup"}}}}});
    EXPECT_EQ(dup->presetName(), "Dup");
    EXPECT_EQ(subNames(dup), QStringList({"Dup 1"}));

    // The preset's own registration must not count as a clash, otherwise each reload would add a
    // number.
    intro->loadSnapshot({{"name", "Intro"}});   // its own name
    EXPECT_EQ(intro->presetName(), "Intro");
    // "Intro 1" belongs to another preset here. The number is added to the whole requested name,
    // giving "Intro 1 1"; the trailing 1 is not parsed and raised.
    intro->loadSnapshot({{"name", "Intro 1"}});
    EXPECT_EQ(intro->presetName(), "Intro 1 1");
    intro->loadSnapshot({{"name", "Outro"}});
    EXPECT_EQ(intro->presetName(), "Outro");
    // Renaming by a load frees the old name at once, although the preset lives on.
    EXPECT_TRUE(P::isNameUnique("Intro"));
}

TEST_F(PLMasterPresetTest, NameSetsTheItemDescription)
{
    const auto p = P::create();
    p->setPresetName("Intro");
    EXPECT_EQ(p->uiItemDescription(), "Trigger Workspace Preset \"Intro\"");
    // The text is passed on to the receiver, so both must change together with the name.
    EXPECT_EQ(p->nodeReceiver()->receiverDescription(), "Trigger Workspace Preset \"Intro\"");
    EXPECT_EQ(p->description(), "<PLMasterPreset: Intro>");
    EXPECT_FALSE(p->nodeReceiver()->enabled());
    EXPECT_EQ(p->nodeReceiver()->srcString(), PLNodeReceiver::kNoSrcChosen);
}

TEST_F(PLMasterPresetTest, SnapshotWritesOnlyTheKeysThatAreSet)
{
    const auto p = P::create();
    // Neither a zero nor a negative duration is written, so both load back as no fade.
    p->setPresetFadeInDuration(0);
    p->setPresetFadeOutDuration(-1);
    EXPECT_EQ(keysOf(p->createSnapshot()), QStringList({"name", "rcvr"}));
    // With a null name even "name" is left out; the receiver's entry is written regardless.
    EXPECT_TRUE(P::createWithSnapshot({})->createSnapshot().keys() == QStringList({"rcvr"}));
}

TEST_F(PLMasterPresetTest, SnapshotRoundTripsThroughAPropertyList)
{
    const auto p = named("Intro");
    p->setPresetDescription("first scene");
    p->setLockFlag(true);
    p->setPresetFadeInDuration(1.5);
    p->setPresetFadeOutDuration(0.25);
    p->setLayersSnapDict(layerListSnapshot());
    p->setPluginsSnapDict(pluginListSnapshot());
    // One solid colour, so any pixel read back after loading must match exactly.
    QImage thumb(80, 60, QImage::Format_RGB32);
    thumb.fill(QColor(200, 10, 10));
    p->setPresetThumb(thumb);
    p->nodeReceiver()->setSrcString("/OSC/show/intro");
    named("Intro A", p);
    // The inner call runs first and adds "Intro A2" to the preset, which then keeps it alive; the
    // outer call hangs "Intro B" below it, giving two levels.
    named("Intro B", named("Intro A2", p));

    const QVariantMap snap = p->createSnapshot();
    EXPECT_EQ(keysOf(snap), QStringList({"_layersSnapData", "_pluginsSnapData", "desc", "fdIn", "fdOut", "icn", "lckd",
                                         "name", "prsts", "rcvr"}));
    PLError error;
    // Going through real bytes proves that every value in the snapshot, nested ones included, has
    // a property-list form.
    const QByteArray bytes = PLPropertyList::write(snap, PLPropertyListFormat::Binary, &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.code;
    const QVariantMap read = PLPropertyList::read(bytes, &error).toMap();
    ASSERT_FALSE(read.isEmpty());

    // Without this the names would still be taken, and the loaded preset would come out as "Intro
    // 1" with renumbered sub-presets.
    p->prepareToBeDeleted();   // frees the names
    const auto q = P::createWithSnapshot(read);
    EXPECT_EQ(q->presetName(), "Intro");
    EXPECT_EQ(q->presetDescription(), "first scene");
    EXPECT_TRUE(q->lockFlag());
    EXPECT_EQ(q->presetFadeInDuration(), 1.5);
    EXPECT_EQ(q->presetFadeOutDuration(), 0.25);
    EXPECT_EQ(q->nodeReceiver()->srcString(), "/OSC/show/intro");
    EXPECT_EQ(q->presetThumb().size(), QSize(80, 60));
    EXPECT_EQ(q->presetThumb().pixelColor(5, 5), QColor(200, 10, 10));
    EXPECT_EQ(subNames(q), QStringList({"Intro A", "Intro A2"}));
    const auto a2 = q->subPresets().lockObjectAtIndex(1);
    EXPECT_EQ(a2->parentPreset(), q);
    EXPECT_EQ(subNames(a2), QStringList({"Intro B"}));
    EXPECT_EQ(q->layersSnapDict().value("lyrs").toList().size(), 2);
    EXPECT_EQ(q->pluginsSnapDict().value("snapArray").toList().size(), 3);
    // The snapshot has no key for these names; they are rebuilt by parsing the layer archive.
    EXPECT_EQ(q->presetFadeLayerNames(), QStringList({"Canvas/Main Output", "Layer 1"}));
    EXPECT_EQ(q->pluginsNode()->subNodes().size(), 2);
    // Save, open, save: the same snapshot.
    EXPECT_EQ(q->createSnapshot(), read);

    // A preset without sub-presets has no "prsts" key at all, not an empty list.
    EXPECT_EQ(q->createStructureSnapshot(),
              QVariantMap({{"name", "Intro"},
                           {"prsts", QVariantList{QVariantMap{{"name", "Intro A"}},
                                                  QVariantMap{{"name", "Intro A2"},
                                                              {"prsts", QVariantList{QVariantMap{{"name", "Intro B"}}}}}}}}));
}

TEST_F(PLMasterPresetTest, CreationToleratesBadValues)
{
    // Each key has a wrong type or unusable content. Values are not converted: 5 does not become
    // the name "5", and the text "2" does not become a two-second fade.
    const QVariantMap junk{{"name", 5},
                           {"lckd", "yes"},
                           {"desc", QVariantList{}},
                           {"prsts", QVariantList{1, "a", QVariantMap{{"name", "Only Sub"}}}},
                           {"rcvr", "not a receiver"},
                           {"_layersSnapData", QByteArray("not an archive")},
                           {"_pluginsSnapData", "text"},
                           {"icn", QByteArray("not a png")},
                           {"fdIn", std::numeric_limits<double>::quiet_NaN()},
                           {"fdOut", "2"}};
    const auto p = P::createWithSnapshot(junk);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->presetName().isNull());
    EXPECT_FALSE(p->lockFlag());
    EXPECT_TRUE(p->presetDescription().isNull());
    // Entries that are not dictionaries are skipped one by one; they do not spoil the usable entry
    // after them.
    EXPECT_EQ(subNames(p), QStringList({"Only Sub"}));
    EXPECT_EQ(p->nodeReceiver()->srcString(), PLNodeReceiver::kNoSrcChosen);
    EXPECT_TRUE(p->layersSnapDict().isEmpty());
    EXPECT_TRUE(p->pluginsSnapData().isEmpty());
    EXPECT_TRUE(p->layersNode()->subNodes().isEmpty());
    EXPECT_TRUE(p->presetThumb().isNull());
    EXPECT_EQ(p->presetFadeInDuration(), 0.0);
    EXPECT_EQ(p->presetFadeOutDuration(), 0.0);
    // With no readable archive nothing is parsed, so both restore flags keep their initial true.
    EXPECT_TRUE(p->restoreLayers());
    EXPECT_TRUE(p->restorePlugins());
}

TEST_F(PLMasterPresetTest, LoadingKeepsWhatAbsentKeysDoNotName)
{
    const auto p = named("Keep");
    p->setLockFlag(true);
    p->setPresetDescription("kept");
    p->setPresetFadeInDuration(2);
    p->setPresetFadeOutDuration(3);
    p->setLayersSnapDict(layerListSnapshot());
    QImage thumb(8, 6, QImage::Format_RGB32);
    thumb.fill(Qt::blue);
    p->setPresetThumb(thumb);
    const QByteArray layers = p->layersSnapData();

    // Wrong types count as absent, and what absence means depends on the key: lock, description,
    // archive and thumbnail stay, while the fades fall to 0.
    p->loadSnapshot({{"name", "Keep"}, {"lckd", 7.5}, {"rcvr", 3}, {"_layersSnapData", "text"}, {"icn", 1}});
    EXPECT_TRUE(p->lockFlag());   // an unlocked snapshot has no "lckd"; a wrong type changes nothing
    EXPECT_EQ(p->presetDescription(), "kept");
    EXPECT_EQ(p->layersSnapData(), layers);
    EXPECT_EQ(p->presetThumb().size(), QSize(8, 6));
    EXPECT_EQ(p->presetFadeInDuration(), 0.0);   // absent fades are none
    EXPECT_EQ(p->presetFadeOutDuration(), 0.0);
    // Four again, not eight: the tree is emptied before the kept archive is parsed once more. The
    // four are the canvas, Layer 1, Group and Layer 2.
    EXPECT_EQ(p->layersNode()->subNodes().size(), 4);   // parsed again
    EXPECT_EQ(p->presetFadeLayerNames().size(), 2);

    p->loadSnapshot({{"lckd", false}, {"fdIn", 0.5}});
    EXPECT_FALSE(p->lockFlag());
    EXPECT_EQ(p->presetFadeInDuration(), 0.5);
    // A snapshot without "name" leaves a loaded preset's name alone.
    EXPECT_EQ(p->presetName(), "Keep");
}

TEST_F(PLMasterPresetTest, LoadingReplacesTheSubPresets)
{
    const auto p = P::createWithSnapshot({{"name", "Group"}, {"prsts", QVariantList{QVariantMap{{"name", "Old"}, {"prsts", QVariantList{QVariantMap{{"name", "Older"}}}}}}}});
    // Strong references taken before the load, so that the replaced presets can still be examined
    // after it.
    const auto old = p->subPresets().lockObjectAtIndex(0);
    const auto older = old->subPresets().lockObjectAtIndex(0);
    ASSERT_TRUE(old && older);

    p->loadSnapshot({{"name", "Group"}, {"prsts", QVariantList{QVariantMap{{"name", "New 1"}}, QVariantMap{{"name", "New 2"}}}}});
    EXPECT_TRUE(old->deleted());
    EXPECT_TRUE(older->deleted());
    // Replacing also empties the old preset's own array, unlike retiring a preset directly, which
    // leaves its array filled.
    EXPECT_EQ(old->subPresets().lockCount(), 0);
    EXPECT_EQ(subNames(p), QStringList({"New 1", "New 2"}));
    for (const auto& s : p->subPresets().lockCreateArrayCopy())
        EXPECT_EQ(s->parentPreset(), p);
    EXPECT_TRUE(P::isNameUnique("Old"));

    // An absent "prsts" means no sub-presets, so the existing ones go; it is not treated like an
    // absent archive, which is kept.
    p->loadSnapshot({{"name", "Group"}});
    EXPECT_EQ(p->subPresets().lockCount(), 0);
}

TEST_F(PLMasterPresetTest, ArchivesHoldOnlyPlainValues)
{
    // An object of a foreign class can be archived but is refused on reading. The whole dictionary
    // is then lost, including the harmless "name" beside it.
    const QVariantMap withObject{{"name", "Canvas/Main Output"},
                                 {"colour", QVariant::fromValue(PLKeyedObject{"EvilClass", {}, {}})}};
    // A label for the failure trace and the bytes to load.
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"a class nobody allowed", PLKeyedArchive::archivedDataWithRootObject(withObject)},
        {"a root that is no dictionary", PLKeyedArchive::archivedDataWithRootObject(QVariantList{1, 2})},
        {"no archive", QByteArray("bplist00 truncated")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Had archiving failed and given no data, the checks below would pass without testing any
        // refusal.
        ASSERT_FALSE(c.data.isEmpty());
        // The same bytes go to both keys, since layers and plugins must refuse them alike.
        const auto p = P::createWithSnapshot({{"_layersSnapData", c.data}, {"_pluginsSnapData", c.data}});
        EXPECT_EQ(p->layersSnapData(), c.data);   // kept as it was read
        EXPECT_TRUE(p->layersSnapDict().isEmpty());
        EXPECT_TRUE(p->pluginsSnapDict().isEmpty());
        EXPECT_TRUE(p->layersNode()->subNodes().isEmpty());
        EXPECT_TRUE(p->pluginsNode()->subNodes().isEmpty());
        EXPECT_TRUE(p->presetFadeLayerNames().isEmpty());
    }
}

TEST_F(PLMasterPresetTest, SnapshotDictionariesAreCopies)
{
    const auto p = P::create();
    p->setLayersSnapDict(layerListSnapshot());
    // This read also leaves the preset holding the dictionary it has just parsed. Inserting into
    // the copy detaches it, so the held one must stay as it was.
    QVariantMap mine = p->layersSnapDict();
    mine.insert("name", "Changed");
    EXPECT_EQ(p->layersSnapDict().value("name").toString(), "Canvas/Main Output");
    // Data set anew is what the next read gives, also after a read of the data before it.
    QVariantMap other = layerListSnapshot();
    other.insert("name", "Other");
    // Sets the bytes directly after a read, so a dictionary remembered from the earlier bytes must
    // not be returned.
    p->setLayersSnapData(PLKeyedArchive::archivedDataWithRootObject(other));
    EXPECT_EQ(p->layersSnapDict().value("name").toString(), "Other");
    p->setLayersSnapDict(layerListSnapshot());
    EXPECT_EQ(p->layersSnapDict().value("name").toString(), "Canvas/Main Output");

    // A dictionary that does not archive changes nothing.
    p->setLayersSnapDict({{"name", "Broken"}, {"missing", QVariant()}});
    // An invalid QVariant has no archived form, so the whole call is dropped and the earlier
    // archive and tree survive.
    EXPECT_EQ(p->layersSnapDict().value("name").toString(), "Canvas/Main Output");
    EXPECT_EQ(p->layersNode()->subNodes().size(), 4);
    // An empty dictionary is ignored too, so this setter cannot be used to clear the stored
    // snapshot.
    p->setLayersSnapDict({});
    EXPECT_EQ(p->layersNode()->subNodes().size(), 4);
}

TEST_F(PLMasterPresetTest, LayerTreeListsEveryLayerDepthFirst)
{
    const auto p = P::create();
    // Switched off first, so that "RestLayers" 1 in the snapshot visibly turns it on.
    p->setRestoreLayers(false);
    p->setLayersSnapDict(layerListSnapshot());
    EXPECT_TRUE(p->restoreLayers());
    // Layers are listed flat: Layer 2 sits beside Group, not below it, and only controllers are
    // indented under a layer. A layer's own "UI" or "none" follows "fdSnp". The canvas and Group
    // have a "Grp" node where plain layers have "Src", and the canvas has no
    // "Orientation/Composition" node.
    EXPECT_EQ(p->layersNode()->description(),
              QStringLiteral("<PLPresetNode 0 Restore Layers, UI>\n"
                             "\t<PLPresetNode 2 Canvas/Main Output, UI>\n"
                             "\t\t<PLPresetNode 6 Grp, all>\n"
                             "\t\t<PLPresetNode 4 FX, UI>\n"
                             "\t<PLPresetNode 1 Layer 1, UI>\n"
                             "\t\t<PLPresetNode 3 Src, state>\n"
                             "\t\t<PLPresetNode 4 FX, UI>\n"
                             "\t\t<PLPresetNode 5 Orientation/Composition, none>\n"
                             "\t<PLPresetNode 2 Group, none>\n"
                             "\t\t<PLPresetNode 6 Grp, UI>\n"
                             "\t\t<PLPresetNode 4 FX, UI>\n"
                             "\t\t<PLPresetNode 5 Orientation/Composition, UI>\n"
                             "\t<PLPresetNode 1 Layer 2, none>\n"
                             "\t\t<PLPresetNode 3 Src, UI>\n"
                             "\t\t<PLPresetNode 4 FX, UI>\n"
                             "\t\t<PLPresetNode 5 Orientation/Composition, UI>"));
    EXPECT_EQ(p->presetFadeLayerNames(), QStringList({"Canvas/Main Output", "Layer 1"}));
    EXPECT_EQ(p->layersNode()->highestParentNode(), p->layersNode());
    // The root node's parent is the preset itself, yet the search for the highest parent above
    // stops at the node.
    EXPECT_EQ(p->layersNode()->parentNode(), p);

    QVariantMap noFlag = layerListSnapshot();
    noFlag.remove("RestLayers");
    p->setRestoreLayers(false);
    p->setLayersSnapDict(noFlag);
    // Absence and 0 differ here: without "RestLayers" the flag stays as it was, with 0 it is
    // cleared.
    EXPECT_FALSE(p->restoreLayers());   // kept
    noFlag.insert("RestLayers", 0);
    p->setRestoreLayers(true);
    p->setLayersSnapDict(noFlag);
    EXPECT_FALSE(p->restoreLayers());
}

TEST_F(PLMasterPresetTest, PluginTreeAndItsRestoreFlag)
{
    const auto p = P::create();
    p->setPluginsSnapDict(pluginListSnapshot());
    EXPECT_TRUE(p->restorePlugins());
    EXPECT_EQ(p->pluginsNode()->description(), QStringLiteral("<PLPresetNode 0 Restore Plugins, UI>\n"
                                                              "\t<PLPresetNode 7 Clock, all>\n"
                                                              "\t<PLPresetNode 7 Media Bin, none>"));
    // The dictionary holds a key, so it is stored and parsed although its plugin list is empty;
    // only a dictionary without keys would be ignored.
    p->setPluginsSnapDict({{"snapArray", QVariantList{}}});
    EXPECT_FALSE(p->restorePlugins());   // an absent "RestPlugins" clears it
    EXPECT_TRUE(p->pluginsNode()->subNodes().isEmpty());
}

TEST_F(PLMasterPresetTest, FindLayerSnapNamedSearchesDepthFirst)
{
    const QVariantMap list = layerListSnapshot();
    // The search tests the starting dictionary before its layers, so the canvas finds itself.
    EXPECT_EQ(P::findLayerSnapNamed("Canvas/Main Output", list), list);
    const auto layer2 = P::findLayerSnapNamed("Layer 2", list);
    ASSERT_TRUE(layer2);
    EXPECT_EQ(layer2->value("name").toString(), "Layer 2");
    EXPECT_FALSE(P::findLayerSnapNamed("Layer 9", list));
}

TEST_F(PLMasterPresetTest, NavigationWalksTheTreeInDisplayOrder)
{
    const auto a = named("A");
    const auto a1 = named("A1", a);
    const auto a1a = named("A1a", a1);
    const auto a2 = named("A2", a);
    const auto b = named("B");
    EXPECT_FALSE(b->findNextPreset());   // no list: no top-level neighbours
    useList().topLevel = {a, b};

    // The expected walk: a preset, then everything below it, then its next sibling. From A1a the
    // next is A2, reached by climbing through A1; from A2 it climbs to the top level and finds B.
    const QList<P::Ptr> order{a, a1, a1a, a2, b};
    for (qsizetype i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]->presetName().toStdString());
        // value() gives null past the end, which is the expected answer for the last preset.
        EXPECT_EQ(order[i]->findNextPreset(), order.value(i + 1));
        EXPECT_EQ(order[i]->findPrevPreset(), i > 0 ? order[i - 1] : nullptr);
    }
    // The last in display order, not the deepest: A1a lies deeper but comes before A2.
    EXPECT_EQ(P::_findLastPresetInPreset(a), a2);
    EXPECT_EQ(P::_findLastPresetInPreset(a1), a1a);
    EXPECT_EQ(P::_findLastPresetInPreset(b), b);

    EXPECT_TRUE(a->containsPreset(a1a));
    EXPECT_TRUE(a->containsPreset(a));
    EXPECT_FALSE(a1->containsPreset(a2));
    EXPECT_FALSE(a->containsPreset(nullptr));
}

TEST_F(PLMasterPresetTest, EchoSaysYesOnlyForTheTriggeredPreset)
{
    const auto a = named("A");
    const auto a1 = named("A1", a);
    const auto b = named("B");
    // Each receiver gets its own source address, so every echo can be read back per preset.
    for (const auto& p : {a, a1, b})
        p->nodeReceiver()->setSrcString("/OSC/echo/" + p->presetName());
    // Keeps "no echo was made" apart from an echoed NO, which a plain bool could not show.
    const auto echoed = [](const P::Ptr& p) -> QString {
        const auto m = p->nodeReceiver()->lastEchoOSCMessage();
        if (!m || !m->value())
            return "none";
        return m->value()->boolValue() ? "YES" : "NO";
    };

    // Only top-level presets are asked; each passes the question down. A therefore answers NO for
    // itself although the triggered preset lies below it.
    for (const auto& top : {a, b})
        top->performEchoAgainstTriggeredPreset(a1);
    EXPECT_EQ(echoed(a), "NO");
    EXPECT_EQ(echoed(a1), "YES");
    EXPECT_EQ(echoed(b), "NO");
    // With null no preset matches, so the earlier YES at A1 has to turn into NO.
    for (const auto& top : {a, b})
        top->performEchoAgainstTriggeredPreset(nullptr);
    EXPECT_EQ(echoed(a1), "NO");

    b->prepareToBeDeleted();
    b->performEchoAgainstTriggeredPreset(b);   // ignored
}

TEST_F(PLMasterPresetTest, ReceiverInputTriggersThroughTheList)
{
    FakeList& presets = useList();
    QList<P::Ptr>& triggered = presets.triggered;
    int& reloads = presets.reloads;
    const auto p = named("Hit");
    BoolNodeReceiver* r = p->nodeReceiver().get();

    p->boolReceiverToggleReceived(r);
    p->boolReceiverValueReceived(r, false);
    p->boolReceiverValueReceived(r, true);
    // Two triggers from three calls: the toggle and the true value count, the false value does
    // not.
    EXPECT_EQ(triggered, QList<P::Ptr>({p, p}));
    EXPECT_TRUE(p->boolReceiverIsPathSafe(r, "/OSC/anything"));
    p->boolReceiverEnableFlagChanged(r);
    p->nodeReceiverNodeNameChanged(r, nullptr);
    p->nodeReceiverNodeDeleted(r, nullptr);
    // One reload each for the enable change, the rename and the deletion; the two node callbacks
    // work without a node.
    EXPECT_EQ(reloads, 3);

    // A real input at the receiver's address.
    const QString address = QStringLiteral("/OSC/presettest/hit");
    p->nodeReceiver()->setSrcString(address);
    p->nodeReceiver()->setEnabled(true);
    auto msg = OSCMessage::createWithAddress(address);
    // The float 1 arrives at the receiver as a true value and so triggers.
    msg->addFloat(1.0f);
    OSCAddressSpace::mainAddressSpace()->dispatchMessage(msg);
    // Checked straight after dispatching, so the trigger must reach the list within the dispatch
    // call.
    EXPECT_EQ(triggered.size(), 3);

    p->prepareToBeDeleted();
    p->boolReceiverToggleReceived(r);
    p->boolReceiverEnableFlagChanged(r);
    EXPECT_EQ(triggered.size(), 3);
    EXPECT_EQ(reloads, 3 + 1);   // enabling above reloaded once
}

TEST_F(PLMasterPresetTest, RetiringRetiresSubPresetsAndTheReceiver)
{
    const auto p = P::createWithSnapshot({{"name", "Group"}, {"prsts", QVariantList{QVariantMap{{"name", "Child"}}}}});
    const auto child = p->subPresets().lockObjectAtIndex(0);
    // Held here because the preset drops its receiver on retiring, and the receiver's own state is
    // checked afterwards.
    const auto receiver = p->nodeReceiver();
    ASSERT_TRUE(child && receiver);
    p->prepareToBeDeleted();
    EXPECT_TRUE(p->deleted());
    EXPECT_TRUE(child->deleted());
    EXPECT_TRUE(receiver->deleted());
    EXPECT_FALSE(p->nodeReceiver());
    EXPECT_EQ(p->subPresets().lockCount(), 1);   // the list stays
    EXPECT_TRUE(P::isNameUnique("Group"));
    EXPECT_TRUE(P::isNameUnique("Child"));

    p->loadSnapshot({{"name", "Other"}, {"fdIn", 3}});
    // The load is refused as a whole: neither the name nor the fade from the snapshot is taken.
    EXPECT_EQ(p->presetName(), "Group");
    EXPECT_EQ(p->presetFadeInDuration(), 0.0);
    p->setLayersSnapDict(layerListSnapshot());
    EXPECT_TRUE(p->layersSnapData().isEmpty());
    p->prepareToBeDeleted();   // once only
}

TEST_F(PLMasterPresetTest, InspectedPresetMarksItsInspectorForRefresh)
{
    const auto inspector = std::make_shared<FakeInspector>();
    int resizes = 0;
    // Answers to the one inspector class name presets ask for, and gives null for others.
    InspectionSeams::inspectorNamed.set([&](const QString& name) -> std::shared_ptr<InspectorPaneProtocol> {
        return name == "PLMasterPresetInspector" ? inspector : nullptr;
    });
    InspectionSeams::resizeChainViews.set([&] { ++resizes; });
    const auto p = P::create();
    EXPECT_EQ(p->inspectorInstance(), inspector);

    p->setPresetFadeInDuration(2);
    EXPECT_FALSE(inspector->needs);   // not inspected

    P::inspectThisObject(p);
    EXPECT_EQ(P::firstInspectedObject(), p);
    // Set by hand because the fake pane only records the selection and does not tell the preset
    // that it is shown.
    p->setInspected(true);
    EXPECT_TRUE(p->inspected());
    EXPECT_EQ(resizes, 1);
    // Cleared before each step, so that every expectation judges only the call just before it.
    inspector->needs = false;
    // The value is already 2, and a setter that changes nothing must not ask for a refresh.
    p->setPresetFadeInDuration(2);
    EXPECT_FALSE(inspector->needs);   // unchanged
    p->setPresetFadeOutDuration(1);
    EXPECT_TRUE(inspector->needs);
    inspector->needs = false;
    // Even a snapshot without keys asks for a refresh; it has just reset both fades to 0.
    p->loadSnapshot({});
    EXPECT_TRUE(inspector->needs);
    inspector->needs = false;
    p->setPluginsSnapDict(pluginListSnapshot());
    EXPECT_TRUE(inspector->needs);

    p->prepareToBeDeleted();
    // Retiring an inspected preset clears the pane exactly once, which also drops the pane's
    // reference to it.
    EXPECT_EQ(inspector->clears, 1);
    EXPECT_FALSE(P::firstInspectedObject());
}
