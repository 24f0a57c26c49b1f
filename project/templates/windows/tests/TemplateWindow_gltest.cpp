/*
 * Drives the process-wide window controller against files in the user's template folders, while a
 * fake project and scripted alert answers take the place of the workspace and the user. A typical
 * test writes files, reports them to the managers with changed(), reloads the list and looks rows
 * up by key. The controller and managers live on from test to test, so shared state such as the
 * undo stack, the alert hook and the search text is reset. The fixture does not delete written
 * files, which is why the checks go by key or name and not by the number of rows.
 */
#include "project/templates/windows/TemplateWindowController.h"

#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "project/templates/PluginTemplateManager.h"
#include "project/templates/WorkspaceTemplateManager.h"
#include "project/templates/windows/TemplateMetadataEditorController.h"
#include "project/templates/windows/TemplateProject.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

QString userWorkspace()
{
    return WorkspaceTemplateManager::userLibraryWorkspaceTemplatesURL().toLocalFile();
}

void writePlist(const QString& path, const QVariantMap& dict)
{
    // Makes the missing parent folders, so a test can write straight into a new one such as
    // "Shows" or "LFO".
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A failed ASSERT leaves only this helper, not the test that called it, so the failure is
    // reported but the test goes on.
    ASSERT_TRUE(PLPropertyList::writeFile(path, dict, PLPropertyListFormat::XML)) << qPrintable(path);
}

QVariantMap readPlist(const QString& path)
{
    // A read that yields no dictionary becomes an empty map, so to the tests an unreadable file
    // looks like one without the key.
    return PLPropertyList::readFile(path).toMap();
}

QVariantMap unarchive(const QVariant& data)
{
    return PLKeyedArchive::unarchiveObjectWithData(data.toByteArray()).toMap();
}

// Tells the managers about the files the test wrote, as the watcher would.
void changed(const QStringList& paths)
{
    // Both managers get the same list, whichever of them the paths belong to.
    WorkspaceTemplateManager::global()->templatePathsChanged(paths);
    PluginTemplateManager::global()->templatePathsChanged(paths);
}

QStringList actionTitles(QMenu* menu)
{
    QStringList out;
    // A separator has no title of its own, so it is shown as "-" to let a test compare its
    // position too.
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// The pointers lead to objects that outlive the test, while the fake project, the alerts and the
// answers are new each time because gtest builds a fresh fixture for each test.
class TemplateWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records the title of each question and uses up the scripted answers in order. When none
        // is left a default answer is given, so a test that expects no question has to check
        // alerts.
        PLFoundationSeams::alertResponder.set([this](const PLAlertRequest& r) {
            alerts.append(r.title);
            PLAlertAnswer a;
            if (!answers.isEmpty())
                a = answers.takeFirst();
            return a;
        });
        // Set before the controller is asked for, so that everything from its creation on sees the
        // fake project.
        TemplateProject::setCurrent(&project);
        // Made at launch, before anything else asks.
        WorkspaceTemplateManager::global();
        PluginTemplateManager::global();
        controller = TemplateWindowController::global();
        list = controller->allTemplatesController();
        editor = controller->metadataEditorController();
        undo = WorkspaceInspector::mainInstance()->undoManager();
        // The undo manager belongs to the shared workspace, and steps left by an earlier test
        // would otherwise still be there.
        undo->removeAllActions();
    }
    void TearDown() override
    {
        // The fake is a member of this fixture and is about to be destroyed, so the global pointer
        // must let go of it first.
        TemplateProject::setCurrent(nullptr);
        // The alert responder captures this fixture, so it may not stay installed after the test.
        PLSeams::resetAll();
    }

    // Writes the current (fake) workspace as a template and lets the trees learn of it.
    QString writeTemplate(const QString& name)
    {
        const QString path = userWorkspace() + "/" + name + ".plist";
        list->createTemplateWriteToPath(path);
        // The managers must read the path before the reload, which builds the rows from their
        // trees. Reloading here gives the test its rows at once, without waiting for the queued
        // notification.
        changed({path});
        list->reloadData();
        return path;
    }

    TemplateWindowController* controller = nullptr;
    TemplateWCAllTemplatesController* list = nullptr;
    TemplateMetadataEditorController* editor = nullptr;
    PLUndoManager* undo = nullptr;
    QStringList alerts;
    QList<PLAlertAnswer> answers;
    // A workspace of one layer and the Clock plugin; what is applied, restored and made is kept.
    struct FakeProject : TemplateProject {
        // Holds the cases the writer tells apart: a controller with its own "RestWin" answer, an
        // empty controller, and a layer inside a layer.
        QVariantMap layers{{"name", "Canvas/Main Output"},
                           {"GrpCtrlr", QVariantMap{{"RestWin", false}}},
                           {"lyrs", QVariantList{QVariantMap{{"name", "Layer 1"}, {"SRCCtrlr", QVariantMap{}},
                                                             {"lyrs", QVariantList{QVariantMap{{"FXCtrlr", QVariantMap{}}}}}}}}};
        QList<std::pair<QVariantMap, QVariantMap>> applied;
        QList<std::pair<QVariantMap, QString>> restored;
        int newProjects = 0;

        QVariantMap layersSnapshot() override { return layers; }
        QVariantMap pluginsSnapshot() override
        {
            // Has its own "RestContent" answer but no "RestWin", so a written template shows one
            // flag kept and one added.
            return QVariantMap{{"snapArray", QVariantList{QVariantMap{{"name", "Clock"}, {"RestContent", false}}}}};
        }
        // The name "before" marks this snapshot, so the undo test can recognise it when it comes
        // back.
        std::optional<QVariantMap> createWorkspaceSnapshot() override { return QVariantMap{{"lastPresetName", "before"}}; }
        void triggerWorkspaceSnapshot(const QVariantMap& snap, const QString& name) override { restored.append({snap, name}); }
        bool triggerTemplateSnapshots(const QVariantMap& layersSnap, const QVariantMap& pluginsSnap) override
        {
            applied.append({layersSnap, pluginsSnap});
            return true;
        }
        void newProject() override { ++newProjects; }
    } project;
    // Short names for the fake's records. They must be declared after project, because members are
    // initialised in the order of their declaration.
    QList<std::pair<QVariantMap, QVariantMap>>& applied = project.applied;
    QList<std::pair<QVariantMap, QString>>& restored = project.restored;
    int& newProjects = project.newProjects;
};

} // namespace

TEST_F(TemplateWindowTest, WritingATemplateSetsTheRestoreFlagsAndKeepsMetadata)
{
    const QString path = userWorkspace() + "/Show.plist";
    // The existing file holds metadata and no snapshots, so the write has to add the snapshots and
    // carry these two values over.
    writePlist(path, {{"templateDescription", "Kept"}, {"templateThumbnail", QByteArray("jpg")}});
    list->createTemplateWriteToPath(path);
    const QVariantMap file = readPlist(path);
    EXPECT_EQ(file.value("tvn").toInt(), 1);
    EXPECT_EQ(file.value("templateDescription").toString(), "Kept");
    EXPECT_EQ(file.value("templateThumbnail").toByteArray(), QByteArray("jpg"));

    const QVariantMap layers = unarchive(file.value("layerSnapData"));
    EXPECT_EQ(layers.value("RestLayers").toInt(), 1);
    const QVariantMap group = layers.value("GrpCtrlr").toMap();
    EXPECT_FALSE(group.value("RestWin").toBool());   // the snapshot's own answer stays
    // The fake's "GrpCtrlr" has no such key, so the writer adds it as true beside the false that
    // was kept.
    EXPECT_TRUE(group.value("RestContent").toBool());
    const QVariantMap layer = layers.value("lyrs").toList().value(0).toMap();
    EXPECT_TRUE(layer.value("SRCCtrlr").toMap().value("RestWin").toBool());
    // This controller sits in a layer within a layer, which shows that the flags reach below the
    // first level.
    EXPECT_TRUE(layer.value("lyrs").toList().value(0).toMap().value("FXCtrlr").toMap().value("RestContent").toBool());
    const QVariantMap plugins = unarchive(file.value("pluginSnapData"));
    EXPECT_EQ(plugins.value("RestPlugins").toInt(), 1);
    const QVariantMap clock = plugins.value("snapArray").toList().value(0).toMap();
    EXPECT_TRUE(clock.value("RestWin").toBool());
    EXPECT_FALSE(clock.value("RestContent").toBool());

    // Without a layer snapshot nothing is written.
    project.layers.clear();
    list->createTemplateWriteToPath(userWorkspace() + "/Never.plist");
    EXPECT_FALSE(QFileInfo::exists(userWorkspace() + "/Never.plist"));
}

TEST_F(TemplateWindowTest, TheWindowListsTemplatesAndAppliesOneAsOneUndoStep)
{
    const QString path = writeTemplate("Intro");
    const QString pluginPath = PluginTemplateManager::userLibraryPluginTemplatesURL().toLocalFile() + "/LFO/Slow.plist";
    writePlist(pluginPath, {{"kind", "LFOPlugin"}});
    // Reports the folder instead of the file, since writePlist() may only just have created it.
    changed({QFileInfo(pluginPath).path()});
    // Opening reloads the outline, so the plugin row appears without a separate reloadData().
    controller->openWindow();
    ASSERT_TRUE(controller->windowIsVisible());

    QTreeWidgetItem* row = list->itemForKey("Workspace Templates/Intro");
    ASSERT_TRUE(row);
    EXPECT_TRUE(list->itemForKey("Plugin Templates/LFO/Slow"));
    // The group row shows its title in capitals, while the keys above use the title as it is
    // defined.
    EXPECT_EQ(list->outlineView()->topLevelItem(0)->text(0), "WORKSPACE TEMPLATES");
    EXPECT_TRUE(list->outlineView()->itemWidget(row, 2));   // the apply button

    list->triggerTemplate(list->nodeForItem(row));
    ASSERT_EQ(applied.size(), 1);
    // The value has made the whole round trip: snapshot, archive, file, and back through the
    // applier.
    EXPECT_EQ(applied[0].first.value("name").toString(), "Canvas/Main Output");
    EXPECT_EQ(applied[0].second.value("snapArray").toList().size(), 1);
    EXPECT_EQ(undo->undoActionName(), "Intro.plist Template");
    ASSERT_TRUE(undo->undo());
    // Undo hands back the workspace taken before the template was applied, under the same action
    // name, so that redo can carry it too.
    ASSERT_EQ(restored.size(), 1);
    EXPECT_EQ(restored[0].first.value("lastPresetName").toString(), "before");
    EXPECT_EQ(restored[0].second, "Intro.plist Template");

    // A template of an unknown version says so and changes nothing.
    undo->removeAllActions();
    // Both snapshots are present in plain form, so it is the "tvn" of 2 that stops this file.
    writePlist(path, {{"tvn", 2}, {"layerSnap", QVariantMap{}}, {"pluginSnap", QVariantMap{}}});
    list->_triggerTemplateAtURL(QUrl::fromLocalFile(path));
    EXPECT_EQ(alerts, QStringList{"Template Loading Error"});
    EXPECT_EQ(applied.size(), 1);
    // The refusal comes before the undo registration, so there is no step that would restore an
    // unchanged workspace.
    EXPECT_FALSE(undo->canUndo());
    // One without a plugin snapshot does nothing at all.
    writePlist(path, {{"tvn", 1}, {"layerSnapData", PLKeyedArchive::archivedDataWithRootObject(QVariantMap{{"a", 1}})}});
    // No snapshots can be read from a file with layers alone, and the applier then returns without
    // a word: the alert count stays at 1.
    list->_triggerTemplateAtURL(QUrl::fromLocalFile(path));
    EXPECT_EQ(applied.size(), 1);
    EXPECT_EQ(alerts.size(), 1);

    // A new project from a template asks first.
    answers = {PLAlertAnswer{1001, false}};
    // The scripted answer turns the question down, so newProject() is not reached and the counter
    // stays at 0.
    controller->newProjectFromWorkspaceTemplateItemChosen(QUrl::fromLocalFile(path));
    EXPECT_EQ(newProjects, 0);
    controller->closeWindow();
}

TEST_F(TemplateWindowTest, OldTemplatesNumberMidiChannelsFromOne)
{
    // Pairs a source with the expected result. The channel goes up by one as "ch9" and as a bare
    // "9", when more of the path follows it. An "/OSC" path, a path that ends with the channel and
    // a segment like "c1h2" stay as they are.
    const struct {
        const char* src;
        const char* converted;
    } cases[] = {
        {"/MIDI/ch9/note", "/MIDI/ch10/note"}, {"/midi/9/cc/1", "/midi/10/cc/1"}, {"/OSC/ch9/x", "/OSC/ch9/x"},
        {"/MIDI/ch9", "/MIDI/ch9"},            {"/MIDI/c1h2/x", "/MIDI/c1h2/x"},
    };
    for (const auto& c : cases) {
        const QVariantMap inner{{"src", c.src}};
        // The same dictionary is placed twice, in a plain list and inside archived data, so the
        // conversion must walk lists and also unpack and repack archives.
        const QVariantMap old{{"rcvrs", QVariantList{inner}},
                              {"data", PLKeyedArchive::archivedDataWithRootObject(QVariantMap{{"deep", inner}})}};
        const QVariantMap out = TemplateWCAllTemplatesController::_convertOldMidiChOldTemplateSnap(old);
        // With "tvn" set to 1 the applier skips the conversion, which run twice would turn channel
        // 9 into 11.
        EXPECT_EQ(out.value("tvn").toInt(), 1);
        EXPECT_EQ(out.value("rcvrs").toList().value(0).toMap().value("src").toString(), c.converted) << c.src;
        EXPECT_EQ(unarchive(out.value("data")).value("deep").toMap().value("src").toString(), c.converted) << c.src;
    }
}

TEST_F(TemplateWindowTest, MenusAreRebuiltAfterAFolderChange)
{
    QMenu templatesMenu, fileMenu;
    QComboBox startingPoint;
    QAction* disabled = controller->addFixedTemplatesMenuItems(&templatesMenu);
    ASSERT_TRUE(disabled && !disabled->isEnabled());
    QUrl started;
    TemplateWCAllTemplatesController::MenuHosts hosts;
    hosts.mainMenuTemplatesMenu = &templatesMenu;
    hosts.mainMenuTemplatesMenuDisabledLoadItem = disabled;
    hosts.fileMenuTemplatesSubmenu = &fileMenu;
    hosts.startingPointTemplatesPUB = &startingPoint;
    hosts.startingPointTemplateSelected = [&](const QUrl& url) { started = url; };
    controller->setMenuHosts(hosts);
    controller->updateAllRelevantMenus();
    // The index just past the caption: it is the fifth item, at index 4, so the templates begin at
    // 5.
    const qsizetype fixed = templatesMenu.actions().indexOf(disabled) + 1;
    EXPECT_EQ(actionTitles(&templatesMenu).mid(0, fixed),
              (QStringList{"Manage Templates…", "Save Workspace as Template…", "Update Selected Template", "-", "Load Template:"}));

    const QString path = userWorkspace() + "/Kit/Opener.plist";
    // The template is written by the list here, not by writePlist(), so the test makes the folder
    // itself.
    QDir().mkpath(QFileInfo(path).path());
    list->createTemplateWriteToPath(path);
    WorkspaceTemplateManager::global()->templatePathsChanged({QFileInfo(path).path()});
    // The notification comes on the main queue and the window reloads the menus.
    const auto listsKit = [&] { return actionTitles(&templatesMenu).mid(fixed).contains("Kit"); };
    // There is no reloadData() on purpose: the notification alone has to bring the menus up to
    // date, and it arrives later, so the test polls.
    ASSERT_TRUE(PLWaitFor(listsKit));
    QAction* kit = nullptr;
    for (QAction* a : templatesMenu.actions().mid(fixed))
        if (a->text() == "Kit")
            kit = a;
    // A folder becomes an item with a submenu, and the file appears in it without its extension.
    ASSERT_TRUE(kit && kit->menu());
    EXPECT_EQ(kit->text(), "Kit");
    EXPECT_EQ(actionTitles(kit->menu()), QStringList{"Opener"});
    EXPECT_TRUE(actionTitles(&fileMenu).contains("Kit"));
    // The pop-up is flat and keeps "-" at index 0, so the template is listed with its folder name
    // at index 1 or later.
    EXPECT_EQ(startingPoint.itemText(0), "-");
    const int at = startingPoint.findText("Kit/Opener");
    ASSERT_GE(at, 1);

    kit->menu()->actions().first()->trigger();
    EXPECT_EQ(applied.size(), 1);
    // Qt sends this signal for a choice made by the user and not when code sets the index, so the
    // test emits it by hand.
    emit startingPoint.activated(at);
    EXPECT_EQ(started, QUrl::fromLocalFile(path));
    bool offered = false;
    for (const auto& [title, item] : controller->startingPointTemplates())
        offered = offered || (title == "Kit/Opener" && item.toUrl() == QUrl::fromLocalFile(path));
    EXPECT_TRUE(offered);

    // Gone from the folder, gone from the menus.
    QFile::remove(path);
    WorkspaceTemplateManager::global()->templatePathsChanged({path});
    // The folder Kit is still on disk, but with no template left in it the menu no longer lists
    // it.
    ASSERT_TRUE(PLWaitFor([&] { return !listsKit(); }));
    EXPECT_EQ(startingPoint.findText("Kit/Opener"), -1);
    // The menus and the pop-up are locals of this test while the controller lives on, so it must
    // drop its pointers before they are destroyed.
    controller->setMenuHosts({});
}

TEST_F(TemplateWindowTest, MetadataEditsRoundTripThroughTheGuard)
{
    const QString a = writeTemplate("Alpha");
    writeTemplate("Beta");
    controller->openWindow();
    QTreeWidgetItem* alpha = list->itemForKey("Workspace Templates/Alpha");
    ASSERT_TRUE(alpha);
    // Making the row current is enough to bind the editor to it, through the list's selection
    // handling.
    list->outlineView()->setCurrentItem(alpha);
    ASSERT_TRUE(editor->boundTemplate());
    EXPECT_EQ(editor->boundTemplate()->name(), "Alpha");
    EXPECT_EQ(list->editorBoundKey(), "Workspace Templates/Alpha");
    EXPECT_FALSE(editor->hasUnsavedChanges());
    EXPECT_FALSE(editor->saveButton()->isEnabled());

    // Typing and typing back is clean; a new text is dirty.
    editor->descriptionField()->setText("x");
    // Unsaved means different from what was loaded, not merely touched: the new template has no
    // description, so going back to an empty text counts as unchanged.
    editor->descriptionField()->setText("");
    EXPECT_FALSE(editor->hasUnsavedChanges());
    editor->descriptionField()->setText("Opening number");
    EXPECT_TRUE(editor->hasUnsavedChanges());
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    EXPECT_EQ(list->editorBoundKey(), "Workspace Templates/Alpha");

    // A reload (another template added) keeps the row selected and the edits.
    const auto before = editor->boundTemplate();
    // This ends in a reload that rebuilds the rows, so the checks below look Alpha up by key and
    // do not reuse the earlier row pointer.
    writeTemplate("Gamma");
    EXPECT_EQ(list->editorBoundKey(), "Workspace Templates/Alpha");
    EXPECT_TRUE(list->itemForKey("Workspace Templates/Alpha")->isSelected());
    // Compares paths, not pointers, because a reload may bring a new object for the same file.
    EXPECT_EQ(editor->boundTemplate()->path(), before->path());
    EXPECT_EQ(editor->descriptionField()->text(), "Opening number");
    EXPECT_TRUE(editor->hasUnsavedChanges());

    // "Cancel" in the guard keeps the row and the edits.
    answers = {PLAlertAnswer{1002, false}};
    // The selection moves first and the question follows, so on Cancel the list has to return to
    // Alpha.
    list->outlineView()->setCurrentItem(list->itemForKey("Workspace Templates/Beta"));
    // value(0) gives an empty string when there was no alert, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(alerts.value(0), "Unsaved Changes");
    EXPECT_EQ(list->editorBoundKey(), "Workspace Templates/Alpha");
    EXPECT_EQ(editor->descriptionField()->text(), "Opening number");

    // "Save" writes the file and moves on.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // Goes in as an image and must come out of the file as data that decodes again, so the save
    // covers the encoding too.
    editor->thumbnailWellEdited(image);
    answers = {PLAlertAnswer{1000, false}};
    list->outlineView()->setCurrentItem(list->itemForKey("Workspace Templates/Beta"));
    // Once the save is done, the selection change that was held up by the question goes through.
    EXPECT_EQ(list->editorBoundKey(), "Workspace Templates/Beta");
    const QVariantMap saved = readPlist(a);
    EXPECT_EQ(saved.value("templateDescription").toString(), "Opening number");
    EXPECT_FALSE(QImage::fromData(saved.value("templateThumbnail").toByteArray()).isNull());
    // Saving metadata must leave the snapshots in the same file alone, or the template could no
    // longer be applied.
    EXPECT_TRUE(saved.contains("layerSnapData"));

    // Clearing the thumbnail and saving removes it.
    list->outlineView()->setCurrentItem(list->itemForKey("Workspace Templates/Alpha"));
    ASSERT_EQ(editor->boundTemplate()->name(), "Alpha");
    EXPECT_EQ(editor->descriptionField()->text(), "Opening number");
    editor->clearThumbnail();
    EXPECT_TRUE(editor->hasUnsavedChanges());
    editor->saveChanges();
    // The key is removed from the file, not kept with empty data.
    EXPECT_FALSE(readPlist(a).contains("templateThumbnail"));
    EXPECT_FALSE(editor->hasUnsavedChanges());

    // A template outside the user folders is read-only.
    QTemporaryDir elsewhere;
    writePlist(elsewhere.filePath("System.plist"), {{"tvn", 1}, {"templateDescription", "Shipped"}});
    // Loaded into the editor directly, because a file in a temporary folder belongs to neither
    // manager's tree and has no row.
    editor->loadTemplate(WorkspaceTemplateFile::create(QUrl::fromLocalFile(elsewhere.filePath("System.plist"))));
    EXPECT_EQ(editor->descriptionField()->text(), "Shipped");
    EXPECT_TRUE(editor->descriptionField()->isReadOnly());
    // Being read-only stops typing but not setText(), so this shows that the check for unsaved
    // changes respects the state as well.
    editor->descriptionField()->setText("changed");
    EXPECT_FALSE(editor->hasUnsavedChanges());
    EXPECT_FALSE(editor->clearThumbnailButton()->isEnabled());
    // Unbinds the editor before the temporary folder, and the file with it, is removed at the end
    // of the test.
    editor->loadTemplate(nullptr);
    controller->closeWindow();
}

TEST_F(TemplateWindowTest, RenameAndDeleteFollowTheirRules)
{
    const QString intro = writeTemplate("Intro");
    const QString outro = writeTemplate("Outro");
    // Looks the row up at each call, since nodes and rows may be replaced by a reload.
    const auto node = [&](const char* key) { return list->nodeForItem(list->itemForKey(key)); };

    // A slash would point into another folder, so the name is refused with an alert and the file
    // stays.
    list->renameTemplate(node("Workspace Templates/Intro"), "a/b");
    EXPECT_EQ(alerts.value(0), "Couldn’t rename template.");
    list->renameTemplate(node("Workspace Templates/Intro"), "Outro");   // taken
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(intro) && QFileInfo::exists(outro));
    // An extension typed into the name is replaced, so "Opening.old" ends up as Opening.plist.
    list->renameTemplate(node("Workspace Templates/Intro"), "Opening.old");
    EXPECT_FALSE(QFileInfo::exists(intro));
    const QString opening = userWorkspace() + "/Opening.plist";
    EXPECT_TRUE(QFileInfo::exists(opening));
    // Both paths are reported so that the manager drops the old name and picks up the new one.
    changed({intro, opening});
    list->reloadData();

    // Ticking "don't show again" with Cancel deletes nothing, and the next delete asks no more.
    UserDefaults::standardUserDefaults().setBool(false, TemplateWCAllTemplatesController::kSuppressDeleteWarningKey);
    alerts.clear();
    // The second field carries the tick, which is remembered although the deletion itself is
    // cancelled.
    answers = {PLAlertAnswer{1001, true}};
    list->outlineView()->setCurrentItem(list->itemForKey("Workspace Templates/Opening"));
    list->deleteSelectedTemplate();
    EXPECT_EQ(alerts, QStringList{"Delete template?"});
    EXPECT_TRUE(QFileInfo::exists(opening));
    // The Trash is expected below this folder, so it is made before the file is moved there.
    QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME"));
    list->deleteSelectedTemplate();
    // Still the one alert from the first attempt: the second deletion went ahead without a
    // question.
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(opening));
    EXPECT_TRUE(QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/Opening.plist"));
    // The setting is stored in the user defaults and would outlast this test, so the question is
    // switched on again.
    UserDefaults::standardUserDefaults().setBool(false, TemplateWCAllTemplatesController::kSuppressDeleteWarningKey);
}

TEST_F(TemplateWindowTest, ASearchExpandsMatchesAndClearingRestoresTheExpansion)
{
    writePlist(userWorkspace() + "/Shows/Finale.plist", {{"tvn", 1}});
    writePlist(userWorkspace() + "/Shows/Intro.plist", {{"tvn", 1}});
    writePlist(userWorkspace() + "/Clock.plist", {{"tvn", 1}});
    changed({userWorkspace() + "/Shows", userWorkspace() + "/Clock.plist"});
    list->reloadData();
    QTreeWidgetItem* shows = list->itemForKey("Workspace Templates/Shows");
    ASSERT_TRUE(shows);
    shows->setExpanded(false);
    // The row is rebuilt by this reload, so a folder that is still closed shows that its state was
    // captured and restored by key.
    list->reloadData();
    EXPECT_FALSE(list->itemForKey("Workspace Templates/Shows")->isExpanded());

    auto* search = controller->window()->findChild<QLineEdit*>("searchField");
    ASSERT_TRUE(search);
    // Setting the text starts the search just as typing does, and "fin" finds "Finale" whatever
    // the case.
    search->setText("fin");
    EXPECT_TRUE(list->searchActive());
    EXPECT_FALSE(list->itemForKey("Workspace Templates/Clock"));
    ASSERT_TRUE(list->itemForKey("Workspace Templates/Shows/Finale"));
    // The search opens the folder to show the match although it had been closed by hand.
    EXPECT_TRUE(list->itemForKey("Workspace Templates/Shows")->isExpanded());
    EXPECT_FALSE(list->itemForKey("Workspace Templates/Shows/Intro"));
    // Blanks alone count as no search, so the full list returns even though the field is not
    // empty.
    search->setText("   ");
    EXPECT_FALSE(list->searchActive());
    EXPECT_TRUE(list->itemForKey("Workspace Templates/Clock"));
    // The folder is closed again: what the search opened was not taken over as the user's own
    // state.
    EXPECT_FALSE(list->itemForKey("Workspace Templates/Shows")->isExpanded());
    // The search field belongs to the shared window, so the blanks are not left behind for other
    // tests.
    search->clear();
}

TEST_F(TemplateWindowTest, SavePanelNamesGetPlistAndAnExistingFileIsAskedAbout)
{
    writePlist(userWorkspace() + "/Taken.plist", {{"templateDescription", "Mine"}, {"tvn", 1}});
    QStringList offered;
    // Both picks lead to the same file: "Taken.txt" has its extension replaced and "Taken" gets
    // one, so each runs into the existing Taken.plist.
    QStringList picks{userWorkspace() + "/Taken.txt", userWorkspace() + "/Taken"};
    list->setSavePanel([&](const QString& folder) -> std::optional<QString> {
        offered.append(folder);
        // With the picks used up the panel answers Cancel, which the last part of the test relies
        // on.
        if (picks.isEmpty())
            return std::nullopt;
        return picks.takeFirst();
    });
    // "No" to the overwrite question opens the panel again; "Yes" writes 0.25 s later.
    answers = {PLAlertAnswer{1001, false}, PLAlertAnswer{1000, false}};
    controller->createNewWorkspaceTemplate();
    EXPECT_EQ(alerts, (QStringList{"Warning", "Warning"}));
    EXPECT_EQ(offered.size(), 2);
    EXPECT_EQ(offered.value(0), userWorkspace());
    EXPECT_FALSE(QFileInfo::exists(userWorkspace() + "/Taken.txt"));
    // The file exists from the start, so the test waits for a key that only the writer adds.
    ASSERT_TRUE(PLWaitFor([&] { return readPlist(userWorkspace() + "/Taken.plist").contains("layerSnapData"); }));
    EXPECT_EQ(readPlist(userWorkspace() + "/Taken.plist").value("templateDescription").toString(), "Mine");

    // Cancel writes nothing.
    alerts.clear();
    controller->createNewWorkspaceTemplate();
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(TemplateWindowTest, UpdateSelectedIsOnlyForAWorkspaceTemplate)
{
    const QString path = writeTemplate("Live");
    const QString pluginPath = PluginTemplateManager::userLibraryPluginTemplatesURL().toLocalFile() + "/LFO/Slow.plist";
    writePlist(pluginPath, {{"kind", "LFOPlugin"}});
    writePlist(userWorkspace() + "/Set/Inner.plist", {{"tvn", 1}});
    changed({QFileInfo(pluginPath).path(), userWorkspace() + "/Set"});
    list->reloadData();
    QTreeWidget* outline = list->outlineView();
    outline->clearSelection();
    EXPECT_FALSE(list->validateUpdateSelectedTemplateItem());
    // A plugin template and a folder of workspace templates can both be selected, but neither is a
    // file the workspace can be written to.
    for (const char* key : {"Plugin Templates/LFO/Slow", "Workspace Templates/Set"}) {
        outline->setCurrentItem(list->itemForKey(key));
        EXPECT_FALSE(list->validateUpdateSelectedTemplateItem()) << key;
    }
    outline->setCurrentItem(list->itemForKey("Workspace Templates/Live"));
    EXPECT_TRUE(list->validateUpdateSelectedTemplateItem());

    // Updating rewrites it from the workspace, no question asked.
    writePlist(path, {{"tvn", 1}, {"templateDescription", "Stays"}});
    // The file was just reduced to a version and a description, so the plugin snapshot found below
    // can only come from this call.
    list->updateSelectedWorkspaceTemplate();
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_TRUE(readPlist(path).contains("pluginSnapData"));
    EXPECT_EQ(readPlist(path).value("templateDescription").toString(), "Stays");
}
