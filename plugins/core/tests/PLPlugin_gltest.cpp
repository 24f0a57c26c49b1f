/*
 * Checks the plugin base through the fixture kind: its names, its snapshots and the templates
 * loaded into it. The template tests write property lists into the user's template folder, apply
 * them by URL or by menu item, and then compare the plugin's value and the undo history. A
 * template is looked up in the manager's tree, so a file has to be written and the tree reloaded
 * before it can be applied.
 */
#include "plugins/core/tests/BasePluginFixture.h"

#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLLogCapture.h"
#include "project/templates/PluginTemplateManager.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using PLPluginTest = BasePluginTest;

// Writes a template into the kind's user folder and answers its URL, the tree rebuilt.
QUrl writeTemplate(const QString& asset, const QString& name, const QVariantMap& snap)
{
    // The asset is the folder name of a kind, for example "LFO" for LFOPlugin, and not the class
    // name.
    const QString folder = PluginTemplateManager::userLibraryPluginTemplatesURL().toLocalFile() + "/" + asset;
    QDir().mkpath(folder);
    const QString path = folder + "/" + name + ".plist";
    EXPECT_TRUE(PLPropertyList::writeFile(path, snap, PLPropertyListFormat::XML));
    PluginTemplateManager::global()->reloadTemplates();
    return QUrl::fromLocalFile(path);
}

} // namespace

TEST_F(PLPluginTest, NamesAreUniqueAndLabelTheTabAndTheControls)
{
    const auto a = make();
    const auto b = make();
    EXPECT_EQ(a->pluginName(), "LFO");
    // The fixture's constructor asks for a free name while the first plugin holds "LFO", hence the
    // number; the base name stays without one.
    EXPECT_EQ(b->pluginName(), "LFO 2");
    EXPECT_EQ(b->basePluginName(), "LFO");

    b->setPluginName("Wobble");
    EXPECT_EQ(b->pluginName(), "Wobble");
    EXPECT_EQ(b->controllerTabTitle(), "Wobble");
    EXPECT_EQ(b->uiItemDescription(), "Plugin 'Wobble'");
    ASSERT_TRUE(b->tabSpriteReceiver());
    EXPECT_EQ(b->tabSpriteReceiver()->receiverDescription(), "Plugin 'Wobble' -> Window Tab");

    EXPECT_LT(a->pluginNameCompare(b.get()), 0);   // "LFO" before "wobble", letter case aside
    b->setPluginName("lfo");
    EXPECT_EQ(a->pluginNameCompare(b.get()), 0);
    // A null plugin is allowed here and sorts before a named one.
    EXPECT_GT(a->pluginNameCompare(nullptr), 0);
}

TEST_F(PLPluginTest, AnEmptyNameIsRefusedAndLogged)
{
    const auto p = make();
    // QString tells a null string from an empty one, so both are tried; the old name must stand
    // wherever it is shown.
    for (const QString& name : {QString(), QString("")}) {
        PLLogCapture log;
        p->setPluginName(name);
        EXPECT_EQ(p->pluginName(), "LFO");
        EXPECT_EQ(p->controllerTabTitle(), "LFO");
        EXPECT_EQ(p->uiItemDescription(), "Plugin 'LFO'");
        EXPECT_TRUE(log.hasLine("ERR setPluginName bailing, passed name is ''"));
    }
}

TEST_F(PLPluginTest, SnapshotsCarryNameAndKind)
{
    const auto p = make("ClockPlugin");
    const QVariantMap snap = p->createSnapshot();
    EXPECT_EQ(snap.value("name"), "Clock");
    EXPECT_EQ(snap.value("kind"), "ClockPlugin");
    EXPECT_TRUE(snap.contains("RestWin"));

    // The test still holds the plugin after its teardown, so late calls must do no harm: the
    // snapshot is empty, and a load changes neither name nor value.
    p->prepareToBeDeleted();
    EXPECT_TRUE(p->createSnapshot().isEmpty());
    EXPECT_TRUE(p->uiItemDescription().isNull());
    p->loadSnapshot({{"name", "Other"}, {"value", 5}});
    EXPECT_EQ(p->pluginName(), "Clock");
    EXPECT_EQ(p->value, 0);
}

// A loaded name wins over its present holder, which is renamed. In the first row the other plugin
// becomes "LFO 3" and not "LFO 2", because the former name of the loaded plugin still counts as
// taken. An empty name or one that is not a string leaves both names alone.
TEST_F(PLPluginTest, LoadingANameTheOtherHolderYields)
{
    const struct {
        const char* what;
        QVariantMap snap;
        const char* loadedName;   // the plugin loaded ("LFO 2" before)
        const char* otherName;    // the plugin first named "LFO"
    } rows[] = {
        {"held by the other", {{"name", "LFO"}}, "LFO", "LFO 3"},
        {"free", {{"name", "Fresh"}}, "Fresh", "LFO"},
        {"its own", {{"name", "LFO 2"}}, "LFO 2", "LFO"},
        {"none", {{"value", 3}}, "LFO 2", "LFO"},
        {"empty", {{"name", ""}}, "LFO 2", "LFO"},
        {"not a string", {{"name", 7}}, "LFO 2", "LFO"},
    };
    for (const auto& r : rows) {
        // Each row needs a new list, so that the two plugins start as "LFO" and "LFO 2". TearDown
        // comes first to match the SetUp that ran before; the last SetUp is matched by the
        // TearDown gtest calls itself.
        TearDown();
        SetUp();
        const auto other = make();
        const auto loaded = make();
        ASSERT_EQ(loaded->pluginName(), "LFO 2");
        loaded->loadSnapshot(r.snap);
        EXPECT_EQ(loaded->pluginName(), r.loadedName) << r.what;
        EXPECT_EQ(other->pluginName(), r.otherName) << r.what;
        EXPECT_EQ(ProjPlugins::findPluginNamed(r.loadedName), loaded) << r.what;
    }
}

TEST_F(PLPluginTest, ATemplateOfAnotherKindChangesNothingAndRecordsNoUndo)
{
    const auto p = make();
    // Neither the default 0 nor the 9 of the files, so both a reset and a load would show.
    p->value = 1;
    const struct {
        const char* file;
        QVariantMap snap;
        const char* logged;
    } rows[] = {
        {"ClockOne", {{"kind", "ClockPlugin"}, {"value", 9}}, "ERR: loadStateFromTemplate, snap kind problem (ClockPlugin)"},
        // Without a string "kind" a file is no template: it is not in the tree at all.
        {"NoKind", {{"value", 9}}, nullptr},
        {"OddKind", {{"kind", 4}, {"value", 9}}, nullptr},
    };
    for (const auto& r : rows) {
        // Each file goes into the LFO folder, so it is the "kind" key and not the folder that
        // decides whether the template fits.
        const QUrl url = writeTemplate("LFO", r.file, r.snap);
        PLLogCapture log;
        p->loadStateFromTemplateURL(url);
        EXPECT_EQ(p->value, 1) << r.file;
        EXPECT_FALSE(undo.canUndo()) << r.file;
        if (r.logged)
            EXPECT_TRUE(log.has(r.logged)) << r.file;
        else
            EXPECT_FALSE(PluginTemplateManager::global()->pluginTemplates()->findTemplateWithURL(url)) << r.file;
    }
    // Unknown URLs and folders are not templates.
    p->loadStateFromTemplateURL(QUrl::fromLocalFile("/nowhere/Gone.plist"));
    p->loadStateFromTemplateURL(PluginTemplateManager::userLibraryPluginTemplatesURL());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(PLPluginTest, AMatchingTemplateKeepsTheNameAndIsOneUndoStep)
{
    const auto p = make();
    p->setPluginName("Mine");
    p->value = 1;
    const QUrl url = writeTemplate("LFO", "Slow", {{"kind", "LFOPlugin"}, {"name", "Theirs"}, {"value", 9}, {"RestWin", true}});
    p->loadStateFromTemplateMenuItem(*PLMenuItemRep::createWithTitle("Slow", QVariant::fromValue(url)));
    EXPECT_EQ(p->value, 9);
    EXPECT_EQ(p->pluginName(), "Mine");
    // RestWin is taken over as a flag for a later restore, but applying the template must not open
    // a window now.
    EXPECT_FALSE(p->dragTabWindow());
    EXPECT_TRUE(p->restoreWin());
    ASSERT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), "Apply Plugin Template \"Slow\"");
    undo.undo();
    EXPECT_EQ(p->value, 1);
    EXPECT_EQ(p->pluginName(), "Mine");
}
