/*
 * Connects a real outline view to the trigger controller over a fake inspector with one file, and
 * checks both directions: the model shows the controller's rows and texts, and edits made through
 * the model reach the file.
 */
#include "browser/inspectors/FileInspTriggerController.h"

#include "ui/builder/tests/FakeFileInsp.h"

#include <gtest/gtest.h>

// The outline shows the controller's rows and edits through it.
TEST(FileInspectorTriggerOutline, TheOutlineListsRowsAndEditsTheFiles)
{
    auto host = std::make_shared<FakeFileInspector>();
    host->tree = {FileAttributeDescriptor::attributeWithKey("srcControllerKey", "srcController", "Source", 0,
                                                            {audioGroup(), descriptor("rate", 2, 7)})};
    host->values = {{"volume", 0.5}, {"volumeControl", QVariantMap{{"val", 0.5}}}, {"rate", 2.0}};
    const auto file = host->addFile();
    FileInspectorTriggerController c;
    c.setInspector(host);
    c.reloadData();
    EXPECT_TRUE(c.currentAttributes().isEmpty());   // no outline connected yet

    PLNSOutlineView outline;
    c.setOutlineView(&outline);
    // The group dissolves into its two members, so the audio choice becomes row 0 and "rate" row
    // 1.
    c.reloadData();
    QAbstractItemModel* model = outline.model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), "Volume");
    EXPECT_EQ(model->index(0, 1).data().toString(), "Default");
    EXPECT_FALSE(model->flags(model->index(1, 2)) & Qt::ItemIsEnabled);   // no file carries "rate"

    ASSERT_TRUE(model->setData(model->index(0, 1), 2, Qt::EditRole));   // "Preset"
    EXPECT_EQ(file->attributeForKey("volumeControl").toMap(), (QVariantMap{{"val", 0.5}}));
    EXPECT_EQ(model->index(0, 1).data().toString(), "Preset");
    ASSERT_TRUE(model->setData(model->index(1, 1), 1, Qt::EditRole));   // "Custom"
    // Choosing "Custom" gave the file the "rate" key, which is what enables the value cell that
    // was greyed above.
    EXPECT_TRUE(model->flags(model->index(1, 2)) & Qt::ItemIsEnabled);
    EXPECT_TRUE(model->flags(model->index(1, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);   // "<snapshot>" accepts no change
    // The outline is declared after the controller and so is destroyed first; the link is cut
    // while both still exist.
    c.setOutlineView(nullptr);
}
