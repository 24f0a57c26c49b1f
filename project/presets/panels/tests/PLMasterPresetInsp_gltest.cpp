/*
 * Checks how edits made in the preset inspector end up in a preset's layer and plugin snapshots.
 * The helpers build small snapshot dictionaries by hand and read single layers and tree nodes back
 * out of them, and the fixture loads them into a fresh preset for each test. Some tests call
 * applyNodeValue directly on a node, which skips the lock question; others inspect a preset and
 * work through the inspector's fields, outline and pasteboard. Tests that read the inspector's
 * views call refresh() after changing what is inspected.
 */
#include "project/presets/panels/PLMasterPresetInsp.h"

#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/items/UIItemsSetUp.h"

#include <QCoreApplication>
#include <QStackedWidget>

#include <gtest/gtest.h>

// GoogleTest finds this printer by argument-dependent lookup, so it must sit in the global
// namespace with QString; inside the anonymous namespace below it would not be picked up, and
// failed comparisons would not show readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The two restore flags of one controller. As a node state the window flag counts 1 and the
// content flag 2, so ctrl(false, true) is what state 2 writes and ctrl(true, true) is state 3.
QVariantMap ctrl(bool win, bool content)
{
    return {{QStringLiteral("RestWin"), win}, {QStringLiteral("RestContent"), content}};
}

// All three controllers start with both flags on, so an edit to any lower state shows up as a
// difference from this starting point.
QVariantMap layer(const QString& name, bool fades = false)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("fdSnp"), fades},
            {QStringLiteral("SRCCtrlr"), ctrl(true, true)},
            {QStringLiteral("FXCtrlr"), ctrl(true, true)},
            {QStringLiteral("CmpCtrlr"), ctrl(true, true)}};
}

// The canvas is the outer dictionary itself, with its own controllers, and the layers lie under
// "lyrs" in the order given. The names {"A", "B"} therefore give three rows below the layers root:
// canvas, A, B.
QVariantMap layersSnap(const QStringList& names)
{
    QVariantList lyrs;
    for (const auto& n : names)
        lyrs.append(layer(n));
    return {{QStringLiteral("name"), QStringLiteral("Canvas/Main Output")},
            {QStringLiteral("grp"), 1},
            {QStringLiteral("RestLayers"), 1},
            {QStringLiteral("GrpCtrlr"), ctrl(true, true)},
            {QStringLiteral("FXCtrlr"), ctrl(true, true)},
            {QStringLiteral("lyrs"), lyrs}};
}

// Entries carry no RestContent key, which reads as false, so a test that finds it true knows that
// its own edit or paste wrote it.
QVariantMap pluginsSnap(const QStringList& names)
{
    QVariantList plugins;
    for (const auto& n : names)
        plugins.append(QVariantMap{{QStringLiteral("name"), n}, {QStringLiteral("RestWin"), true}});
    return {{QStringLiteral("RestPlugins"), 1}, {QStringLiteral("snapArray"), plugins}};
}

// A layer that isn't found gives an empty map: its flags then read as false and its controllers as
// empty maps.
QVariantMap layerNamed(const PLMasterPreset& preset, const QString& name)
{
    return PLMasterPreset::findLayerSnapNamed(name, preset.layersSnapDict()).value_or(QVariantMap());
}

// Without a child name this answers the layer's own node, otherwise the controller node below it;
// null when either is missing. Callers look nodes up again from the preset's current root for each
// edit, because an edit rebuilds the tree.
PLPresetNode::Ptr node(const PLPresetNode::Ptr& root, const QString& layerName, const QString& child = {})
{
    const auto l = root->subNodeNamed(layerName);
    if (!l || child.isEmpty())
        return l;
    for (const auto& c : l->subNodes())
        if (c->propertyName() == child)
            return c;
    return nullptr;
}

class PresetInspector : public ::testing::Test {
protected:
    // Runs once, before the first SetUp registers the inspector.
    static void SetUpTestSuite() { UIItemsSetUp::classSetUp(); }
    void SetUp() override
    {
        inspector = PLMasterPresetInspector::registerInstance();
        inspector->uninspectAll();
        preset = PLMasterPreset::create();
        preset->setLayersSnapDict(layersSnap({"A", "B"}));
        preset->setPluginsSnapDict(pluginsSnap({"Clock", "Bin"}));
    }
    // Inspection ends before the presets are torn down, so the inspector isn't left showing a
    // deleted one. The other and third presets are null in tests that don't make them.
    void TearDown() override
    {
        inspector->uninspectAll();
        // The responder captures this fixture, so it must be gone before the fixture is destroyed.
        PLFoundationSeams::alertResponder.reset();
        for (const auto& p : {preset, other, third})
            if (p)
                p->prepareToBeDeleted();
    }
    // Gives the same answer to every alert until called again, and collects the messages over all
    // calls. In these tests 1001 refuses the change and keeps the lock, while 1000 unlocks the
    // preset and applies it.
    void answerAlerts(int button)
    {
        PLFoundationSeams::alertResponder.set([this, button](const PLAlertRequest& r) {
            alerts << r.message;
            return PLAlertAnswer{button, false};
        });
    }

    std::shared_ptr<PLMasterPresetInspector> inspector;
    PLMasterPreset::Ptr preset, other, third;
    QStringList alerts;
};

TEST_F(PresetInspector, ControllerStatesWriteBothRestoreFlags)
{
    const struct {
        int state;
        bool win, content;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    // The rounds share one preset, so each starts from the state the round before left; the first
    // goes from 3 down to 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        ASSERT_TRUE(PLMasterPresetInspector::applyNodeValue(*preset, node(preset->layersNode(), "A", "Src"), c.state));
        const QVariantMap src = layerNamed(*preset, "A").value("SRCCtrlr").toMap();
        EXPECT_EQ(src.value("RestWin").toBool(), c.win);
        EXPECT_EQ(src.value("RestContent").toBool(), c.content);
        // The rebuilt tree reads the state back.
        EXPECT_EQ(node(preset->layersNode(), "A", "Src")->state(), c.state);
        // The same controller of the neighbouring layer must stay as it was built.
        EXPECT_EQ(layerNamed(*preset, "B").value("SRCCtrlr").toMap(), ctrl(true, true));
    }
    // Plugins use the same numbers: 2 turns Bin's window flag off and its content flag on, while
    // Clock, the entry before it, keeps its window flag.
    ASSERT_TRUE(PLMasterPresetInspector::applyNodeValue(*preset, preset->pluginsNode()->subNodeNamed("Bin"), 2));
    const QVariantList plugins = preset->pluginsSnapDict().value("snapArray").toList();
    EXPECT_EQ(plugins.at(1).toMap().value("RestWin").toBool(), false);
    EXPECT_EQ(plugins.at(1).toMap().value("RestContent").toBool(), true);
    EXPECT_EQ(plugins.at(0).toMap().value("RestWin").toBool(), true);
}

TEST_F(PresetInspector, RootsAndFadeMarksGoIntoTheSnapshots)
{
    ASSERT_TRUE(PLMasterPresetInspector::applyNodeValue(*preset, preset->pluginsNode(), 0));
    EXPECT_EQ(preset->pluginsSnapDict().value("RestPlugins").toInt(), 0);
    EXPECT_FALSE(preset->restorePlugins());
    ASSERT_TRUE(PLMasterPresetInspector::applyNodeValue(*preset, preset->layersNode(), 0));
    EXPECT_FALSE(preset->restoreLayers());

    // On a layer's own node the value is the fade mark, not a pair of restore flags.
    ASSERT_TRUE(PLMasterPresetInspector::applyNodeValue(*preset, node(preset->layersNode(), "B"), 1));
    EXPECT_TRUE(layerNamed(*preset, "B").value("fdSnp").toBool());
    EXPECT_EQ(preset->presetFadeLayerNames(), QStringList{"B"});

    PLLogCapture log;
    // A node made by hand matches no layer in the snapshot, so the edit is refused and logged.
    EXPECT_FALSE(PLMasterPresetInspector::applyNodeValue(*preset, PLPresetNode::createWithType(PLPresetNode::TypeLayer), 1));
    EXPECT_TRUE(log.has("couldn't find baseLayerSnap in"));
}

TEST_F(PresetInspector, FadeTextsReadAsExpressionsOrNumbersAndAreClamped)
{
    const struct {
        const char* text;
        // Results are kept within 0 to 2 seconds: "10" gives 2 and "-1" gives 0. Expressions are
        // evaluated first, so "sqrt(0.25)+1" is 0.5 + 1 = 1.5. Text that can't be read, the empty
        // string included, gives no value rather than 0.
        std::optional<double> seconds;
    } cases[] = {{"10", 2.0}, {"-1", 0.0}, {"0.5", 0.5}, {"1/4", 0.25}, {"sqrt(0.25)+1", 1.5}, {"soon", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PLMasterPresetInspector::parseFadeDuration(QString::fromLatin1(c.text)), c.seconds);
    }

    PLMasterPreset::inspectThisObject(preset);
    inspector->refresh();
    inspector->fadeInDurationField()->setText("1/2");
    inspector->fadeDurationFieldUsed(inspector->fadeInDurationField());
    inspector->fadeOutDurationField()->setText("9");
    inspector->fadeDurationFieldUsed(inspector->fadeOutDurationField());
    EXPECT_DOUBLE_EQ(preset->presetFadeInDuration(), 0.5);
    EXPECT_DOUBLE_EQ(preset->presetFadeOutDuration(), 2.0);
    PLLogCapture log;
    // Unreadable text leaves the duration at the 0.5 set above.
    inspector->fadeInDurationField()->setText("later");
    inspector->fadeDurationFieldUsed(inspector->fadeInDurationField());
    EXPECT_DOUBLE_EQ(preset->presetFadeInDuration(), 0.5);
    EXPECT_TRUE(log.has("couldnt parse string later"));
}

TEST_F(PresetInspector, EditsThroughTheTreeAskBeforeChangingALockedPreset)
{
    PLMasterPreset::inspectThisObject(preset);
    inspector->refresh();
    preset->setLockFlag(true);
    answerAlerts(1001);
    // setNodeValue asks first when the preset is locked; a refusal answers false and leaves both
    // the snapshot and the lock alone.
    EXPECT_FALSE(inspector->setNodeValue(node(preset->layersNode(), "A", "FX"), 0));
    EXPECT_EQ(layerNamed(*preset, "A").value("FXCtrlr").toMap(), ctrl(true, true));
    EXPECT_TRUE(preset->lockFlag());
    answerAlerts(1000);
    EXPECT_TRUE(inspector->setNodeValue(node(preset->layersNode(), "A", "FX"), 0));
    EXPECT_EQ(layerNamed(*preset, "A").value("FXCtrlr").toMap(), ctrl(false, false));
    EXPECT_FALSE(preset->lockFlag());
    // The lock box follows the unlocking without a refresh() from the test.
    EXPECT_FALSE(inspector->lockBox()->isChecked());
    // One question for each attempt, the refused one and the accepted one.
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts.at(0), "This preset is locked.  Unlock it & apply your change?");
}

TEST_F(PresetInspector, NamesDescriptionsAndLockFromTheFields)
{
    other = PLMasterPreset::create();
    PLMasterPreset::inspectThisObject(preset);
    inspector->refresh();
    EXPECT_EQ(inspector->selectedItemName()->text(), preset->presetName());
    // A placeholder stands in the field while the preset has no description.
    EXPECT_EQ(inspector->descriptionField()->text(), "<No Description>");

    inspector->selectedItemName()->setText(other->presetName());   // taken
    inspector->selectedItemNameChanged();
    EXPECT_NE(preset->presetName(), other->presetName());
    // A refused name is also taken back out of the field, which shows the preset's real name
    // again.
    EXPECT_EQ(inspector->selectedItemName()->text(), preset->presetName());
    inspector->selectedItemName()->setText("Intro");
    inspector->selectedItemNameChanged();
    EXPECT_EQ(preset->presetName(), "Intro");

    preset->setLockFlag(true);
    answerAlerts(1001);
    inspector->selectedItemName()->setText("Outro");
    inspector->selectedItemNameChanged();
    EXPECT_EQ(preset->presetName(), "Intro");
    EXPECT_EQ(inspector->selectedItemName()->text(), "Intro");
    // Unlocked again, so that the lock plays no part in the description edits below.
    preset->setLockFlag(false);

    inspector->descriptionField()->setText("Opening look");
    inspector->descriptionFieldUsed();
    // An empty text doesn't clear the description; the earlier one stays.
    inspector->descriptionField()->setText("");
    inspector->descriptionFieldUsed();
    EXPECT_EQ(preset->presetDescription(), "Opening look");

    inspector->lockBox()->setChecked(true);
    inspector->lockBoxUsed();
    EXPECT_TRUE(preset->lockFlag());
}

TEST_F(PresetInspector, SeveralPresetsShowTheSecondPageAndASingleInspectReplacesThem)
{
    other = PLMasterPreset::create();
    third = PLMasterPreset::create();
    PLMasterPreset::inspectThisObject(preset);
    PLMasterPreset::inspectThisObjectToo(other);
    PLMasterPreset::inspectThisObjectToo(other);   // once only
    inspector->refresh();
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 2);
    // Page 1 is for several presets, page 0 for a single one.
    EXPECT_EQ(inspector->multiplePresetsTabView()->currentIndex(), 1);
    PLMasterPreset::inspectThisObject(third);
    inspector->refresh();
    EXPECT_EQ(inspector->inspectedObjects(), QList<std::shared_ptr<MirxObject>>{third});
    EXPECT_EQ(inspector->multiplePresetsTabView()->currentIndex(), 0);
    // Both roots are shown even though this preset was given no snapshots; only with nothing
    // inspected does the outline become empty.
    EXPECT_EQ(inspector->outlineView()->model()->rowCount(QModelIndex()), 2);
    inspector->uninspectAll();
    inspector->refresh();
    EXPECT_EQ(inspector->outlineView()->model()->rowCount(QModelIndex()), 0);
}

TEST_F(PresetInspector, CopiedRestoreSettingsPasteOntoTheLayersBothPresetsHave)
{
    other = PLMasterPreset::create();
    other->setLayersSnapDict(layersSnap({"B", "C"}));
    other->setPluginsSnapDict(pluginsSnap({"Clock"}));
    // These edits make the source differ from the target in four ways: B's source state, a change
    // on A, which the target lacks, a fade mark, and Clock's content flag. Only the first and the
    // last should arrive.
    ASSERT_TRUE(PLMasterPresetInspector::applyNodeValue(*preset, node(preset->layersNode(), "B", "Src"), 2));
    ASSERT_TRUE(PLMasterPresetInspector::applyNodeValue(*preset, node(preset->layersNode(), "A", "FX"), 0));
    ASSERT_TRUE(PLMasterPresetInspector::applyNodeValue(*preset, node(preset->layersNode(), "B"), 1));
    ASSERT_TRUE(PLMasterPresetInspector::applyNodeValue(*preset, preset->pluginsNode()->subNodeNamed("Clock"), 3));

    PLMasterPreset::inspectThisObject(preset);
    // The copy takes the settings of the preset inspected at this moment, so it must come before
    // the other preset is inspected.
    inspector->copyFirstInspectedObject();
    other->setLockFlag(true);   // paste asks nothing
    answerAlerts(1001);
    PLMasterPreset::inspectThisObject(other);
    inspector->pasteFirstInspectedObject();

    EXPECT_EQ(layerNamed(*other, "B").value("SRCCtrlr").toMap(), ctrl(false, true));
    EXPECT_FALSE(layerNamed(*other, "B").value("fdSnp").toBool());   // fade marks are not copied
    // C exists only in the target, so nothing in the copy applies to it.
    EXPECT_EQ(layerNamed(*other, "C"), layer("C"));
    const QVariantMap clock = other->pluginsSnapDict().value("snapArray").toList().value(0).toMap();
    EXPECT_TRUE(clock.value("RestContent").toBool());
    EXPECT_TRUE(alerts.isEmpty());

    // What the preset list stores under the same key is no restore copy.
    PLPasteboard::storeObject(PLKeyedArchive::archivedDataWithRootObject(QVariantList{preset->createSnapshot()}),
                              "PLMasterPreset", PLPasteboardCopypasta);
    // State 1 differs from the state 2 that B has in the stored snapshot, so a paste that wrongly
    // took effect would show.
    ASSERT_TRUE(PLMasterPresetInspector::applyNodeValue(*other, node(other->layersNode(), "B", "Src"), 1));
    inspector->pasteFirstInspectedObject();
    EXPECT_EQ(layerNamed(*other, "B").value("SRCCtrlr").toMap(), ctrl(true, false));
}

TEST_F(PresetInspector, TheTreeShowsRootsLayersAndPluginsWithTheirValues)
{
    PLMasterPreset::inspectThisObject(preset);
    inspector->refresh();
    QAbstractItemModel* m = inspector->outlineView()->model();
    ASSERT_EQ(m->rowCount(QModelIndex()), 2);
    const QModelIndex layers = m->index(0, 0, QModelIndex());
    EXPECT_EQ(layers.data().toString(), "Restore Layers");
    EXPECT_EQ(m->index(1, 0, QModelIndex()).data().toString(), "Restore Plugins");
    // Column 0 holds the name and column 1 the value: a number for a root, and a text such as
    // "all" for a controller with both flags on.
    EXPECT_EQ(m->index(0, 1, QModelIndex()).data(Qt::EditRole).toInt(), 1);
    // The canvas first, then each layer with its controllers.
    ASSERT_EQ(m->rowCount(layers), 3);
    EXPECT_EQ(m->index(0, 0, layers).data().toString(), "Canvas/Main Output");
    const QModelIndex a = m->index(1, 0, layers);
    EXPECT_EQ(a.data().toString(), "A");
    ASSERT_EQ(m->rowCount(a), 3);
    EXPECT_EQ(m->index(0, 0, a).data().toString(), "Src");
    EXPECT_EQ(m->index(0, 1, a).data().toString(), "all");

    // An edit through the model lands after the delegate is done.
    ASSERT_TRUE(m->setData(m->index(0, 1, a), 1, Qt::EditRole));
    // Runs the postponed edit; without this turn of the event loop the snapshot would still hold
    // both flags.
    QCoreApplication::processEvents();
    EXPECT_EQ(layerNamed(*preset, "A").value("SRCCtrlr").toMap(), ctrl(true, false));
}

TEST_F(PresetInspector, ExpansionIsRememberedByNodeName)
{
    PLMasterPreset::inspectThisObject(preset);
    inspector->refresh();
    auto* outline = inspector->outlineView();
    outline->expand(outline->model()->index(0, 0, QModelIndex()));
    // The expansion is kept under the node's name, not per preset, so another preset's layers root
    // opens as well although its nodes are different ones.
    EXPECT_TRUE(inspector->rememberedExpansion("Restore Layers"));
    other = PLMasterPreset::create();
    other->setLayersSnapDict(layersSnap({"C"}));
    PLMasterPreset::inspectThisObject(other);
    inspector->refresh();
    EXPECT_TRUE(outline->isExpanded(outline->model()->index(0, 0, QModelIndex())));
    // The plugins root was never expanded, so it stays closed.
    EXPECT_FALSE(outline->isExpanded(outline->model()->index(1, 0, QModelIndex())));
}

} // namespace
