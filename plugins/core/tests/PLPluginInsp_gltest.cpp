/*
 * Checks which plugins the shared inspector counts and shows, and how the template view inside it
 * fills its popup and applies a choice. Inspection is driven through the static calls of PLPlugin,
 * and the content views are then looked up by their parent widget. The template view gets only a
 * class name; it reaches its plugin through the current inspection, so a plugin must be inspected
 * before a template is used.
 */
#include "plugins/core/tests/BasePluginFixture.h"

#include "plugins/core/PLPluginInsp.h"
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLPropertyList.h"
#include "platform/testing/PLWaitFor.h"
#include "project/templates/PluginTemplateManager.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QDir>

#include <gtest/gtest.h>

using PLPluginInspectorTest = BasePluginTest;

TEST_F(PLPluginInspectorTest, CountsAndShowsOnlyWindowlessPlugins)
{
    const auto inspector = PLPlugin::sharedInspector();
    ASSERT_TRUE(inspector);
    EXPECT_EQ(inspector, std::static_pointer_cast<PLPluginInspector>(make()->inspectorInstance()));
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 0);

    const auto windowed = make();
    const auto windowless = make();
    windowless->setPluginName("Bare");
    windowed->openInNewWindow();
    ASSERT_TRUE(windowed->dragTabWindow());

    PLPlugin::inspectThisObject(windowed);
    PLPlugin::inspectThisObjectToo(windowless);
    EXPECT_TRUE(windowed->inspected());
    EXPECT_TRUE(windowless->inspected());
    // Both plugins are inspected, but the count is 1: the one with a window of its own already
    // shows its content there and is left out.
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 1);
    EXPECT_EQ(PLPlugin::firstInspectedObject(), windowless);

    inspector->refresh();
    ASSERT_TRUE(inspector->containerView());
    // The container is read only after refresh, which has made the bare plugin's view its child;
    // the other view must still sit in its own tab window.
    EXPECT_EQ(windowless->contentView()->parentWidget(), inspector->containerView());
    EXPECT_EQ(windowed->contentView()->window(), static_cast<QWidget*>(windowed->dragTabWindow()));
    EXPECT_EQ(inspector->name(), "Bare");

    // Inspection over: the view leaves the inspector.
    PLPlugin::uninspectThisObject(windowless);
    EXPECT_FALSE(windowless->inspected());
    EXPECT_FALSE(windowless->contentView()->parentWidget());
    EXPECT_EQ(inspector->countOfObjectsInInspector(), 0);
    EXPECT_FALSE(PLPlugin::firstInspectedObject());

    // Teardown stops the inspection.
    PLPlugin::inspectThisObject(windowless);
    windowless->prepareToBeDeleted();
    EXPECT_FALSE(windowless->inspected());
    EXPECT_TRUE(inspector->inspectedObjects().isEmpty());
    windowed->prepareToBeDeleted();
}

TEST_F(PLPluginInspectorTest, LoadTemplateViewRebuildsOnlyForANewClassName)
{
    PLPluginInspectorLoadTemplateView view;
    // The counts add up over the steps. A null name on a fresh view is no change, and a repeated
    // name adds nothing, yet null and "" count as different names: going from one to the other
    // rebuilds again, 3 to 4.
    const struct {
        QString name;
        int rebuilds;   // after setting it
    } steps[] = {
        {QString(), 0}, {"LFOPlugin", 1}, {"LFOPlugin", 1}, {"ClockPlugin", 2}, {QString(), 3}, {"", 4}, {"", 4},
    };
    for (const auto& s : steps) {
        view.setClassName(s.name);
        EXPECT_EQ(view.populateCount(), s.rebuilds) << qPrintable(s.name);
    }
}

TEST_F(PLPluginInspectorTest, LoadTemplateViewAppliesTheChosenTemplate)
{
    const QString folder = PluginTemplateManager::userLibraryPluginTemplatesURL().toLocalFile() + "/LFO";
    QDir().mkpath(folder);
    ASSERT_TRUE(PLPropertyList::writeFile(folder + "/Fast.plist", QVariantMap{{"kind", "LFOPlugin"}, {"value", 4}},
                                          PLPropertyListFormat::XML));
    PluginTemplateManager::global()->reloadTemplates();

    const auto p = make();
    PLPlugin::inspectThisObject(p);
    PLPluginInspectorLoadTemplateView view;
    view.setClassName("LFOPlugin");
    ASSERT_TRUE(view.templatePUB());
    const auto menu = view.templatePUB()->buttonMenuRep();
    ASSERT_TRUE(menu);
    ASSERT_GE(menu->numberOfItems(), 1);
    EXPECT_EQ(menu->itemAtIndex(0)->title(), "Fast");
    // Nothing is selected before a choice or after it, so the popup works as a list of commands
    // and does not show a current template.
    EXPECT_FALSE(view.templatePUB()->selectedItem());

    view.templatePUB()->selectItemAtIndex(0, false);
    // The item was selected by code, so the handler is called by hand; it must load the file's
    // value 4 into the inspected plugin.
    view.templatePUBUsed();
    EXPECT_EQ(p->value, 4);
    EXPECT_FALSE(view.templatePUB()->selectedItem());
    EXPECT_EQ(undo.undoActionName(), "Apply Plugin Template \"Fast\"");

    // A class outside the table offers nothing and applies nothing.
    PLPluginInspectorLoadTemplateView other;
    other.setClassName("Performance");
    EXPECT_EQ(other.templatePUB()->numberOfItems(), 0);
}

TEST_F(PLPluginInspectorTest, LoadTemplateViewRebuildsOnceForABurstOfTemplateChanges)
{
    PLPluginInspectorLoadTemplateView view;
    view.setClassName("LFOPlugin");
    // Taken after setClassName, which has already rebuilt once.
    const int before = view.populateCount();
    // Posted on main in one go, so the throttled rebuild (also on main) cannot run in between.
    for (int i = 0; i < 5; ++i)
        NotificationCenter::defaultCenter().post(PluginTemplateManager::kPluginTemplatesChangedNotificationName);
    EXPECT_TRUE(PLWaitFor([&] { return view.populateCount() > before; }));
    // The condition never holds, so this waits out the full 300 ms, in which a second rebuild
    // would show; the result is ignored on purpose.
    PLWaitFor([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(view.populateCount(), before + 1);
}
