/*
 * Writes a plugin template into the user library and checks that applying it changes both plugins
 * under inspection.
 */
#include "project/templates/windows/TemplateInspOps.h"

#include "platform/foundation/PLPropertyList.h"
#include "plugins/core/PLPluginInsp.h"
#include "plugins/core/tests/BasePluginFixture.h"
#include "project/templates/PluginTemplateManager.h"

#include <QDir>

#include <gtest/gtest.h>

using TemplateInspOpsTest = BasePluginTest;

TEST_F(TemplateInspOpsTest, ATemplateIsAppliedToTheInspectedPlugins)
{
    const QString folder = PluginTemplateManager::userLibraryPluginTemplatesURL().toLocalFile() + "/LFO";
    QDir().mkpath(folder);
    const QString path = folder + "/Fast.plist";
    ASSERT_TRUE(PLPropertyList::writeFile(path, QVariantMap{{"kind", "LFOPlugin"}, {"value", 4}}, PLPropertyListFormat::XML));
    // The file was written without the manager's knowledge, so it has to read its folders again.
    PluginTemplateManager::global()->reloadTemplates();

    const auto a = make();
    const auto b = make();
    PLPlugin::inspectThisObject(a);
    // Adds a second plugin to the inspection instead of replacing the first, so one call can reach
    // both.
    PLPlugin::inspectThisObjectToo(b);
    const auto inspector = PLPlugin::sharedInspector();
    ASSERT_TRUE(inspector);
    // An empty URL changes nothing: the value is still 0 before the template sets it to 4.
    applyTemplateToInspectedObjects(*inspector, QUrl());
    EXPECT_EQ(a->value, 0);
    applyTemplateToInspectedObjects(*inspector, QUrl::fromLocalFile(path));
    EXPECT_EQ(a->value, 4);
    EXPECT_EQ(b->value, 4);
    PLPlugin::uninspectThisObject(a);
    PLPlugin::uninspectThisObject(b);
}
