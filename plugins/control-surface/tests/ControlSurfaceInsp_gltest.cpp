// The "Control Surface Options" inspector over a surface of stand-in items: typed keys, the add
// menus, deletes with their undo steps, reordering drops, and the JSON layout file both ways.
#include "plugins/control-surface/ControlSurfaceInsp.h"

#include "platform/foundation/PLFoundationSeams.h"
#include "plugins/control-surface/ControlSurface.h"
#include "plugins/control-surface/models/CSExpressionGraph.h"
#include "plugins/control-surface/models/tests/CSFakeItems.h"
#include "plugins/core/ProjPlugins.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Insp = ControlSurfaceViewInspector;

class ControlSurfaceInspTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        ControlSurface::classSetUp();
    }
    void SetUp() override
    {
        ControlSurfaceView::setOSCQueryServer(&server);
        ControlSurfaceView::setOSCQuerySpace(space);
        registerCSFakeKinds({"Slider", "Button"});
        UIBuilderSeams::undoManager.set([this] { return &undo; });
        PLFoundationSeams::alertResponder.set([this](const PLAlertRequest& r) {
            alerts.append(r.message);
            return PLAlertAnswer{};
        });
        list = ProjPlugins::makeMainInstance();
        surface = std::dynamic_pointer_cast<ControlSurface>(list->createPluginOfClassName("ControlSurface"));
        ASSERT_TRUE(surface);
        view = surface->controlSurfaceView();
        insp = Insp::mainInspector();
        ASSERT_TRUE(insp);
        insp->inspectThisObject(view);
        insp->refresh();
    }
    void TearDown() override
    {
        insp->uninspectAll();
        insp->refresh();
        list->deleteAllPlugins();
        surface.reset();
        ProjPlugins::_resetForTests();
        unregisterCSFakeKinds();
        PLFoundationSeams::alertResponder.reset();
        UIBuilderSeams::undoManager.reset();
        ControlSurfaceView::setOSCQueryServer(nullptr);
        ControlSurfaceView::setOSCQuerySpace(nullptr);
    }
    void addItems(const QStringList& keys)
    {
        for (const QString& k : keys)
            ASSERT_TRUE(view->createSliderForKey(k));
        insp->refresh();
    }
    QStringList exprKeys() const { return surface->expressionGraph()->exprKeyArray(); }
    void selectRow(Insp::Table table, int row)
    {
        auto* tv = insp->tableView(table);
        tv->selectionModel()->setCurrentIndex(tv->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    RecordingServer server;
    std::shared_ptr<OSCAddressSpace> space = OSCAddressSpace::createWithName();
    PLUndoManager undo;
    QStringList alerts;
    std::shared_ptr<ProjPlugins> list;
    ControlSurface::Ptr surface;
    ControlSurfaceView::Ptr view;
    std::shared_ptr<Insp> insp;
};

TEST_F(ControlSurfaceInspTest, TypedKeysAreCleanedUniqueAndUndoable)
{
    addItems({"a", "b"});
    ASSERT_EQ(insp->rowCount(Insp::Items), 2);
    EXPECT_TRUE(insp->renameRow(Insp::Items, 0, "3 kick/drum"));
    EXPECT_EQ(view->itemKeyArray(), (QStringList{"_kickdrum", "b"}));
    // Digits and removed characters only, or a key in use (an item's): nothing changes.
    EXPECT_FALSE(insp->renameRow(Insp::Items, 1, "12/3"));
    EXPECT_FALSE(insp->renameRow(Insp::Items, 1, "_kickdrum"));
    EXPECT_EQ(view->itemKeyArray(), (QStringList{"_kickdrum", "b"}));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(view->itemKeyArray(), (QStringList{"a", "b"}));

    // An expression keeps its digits; an item's key is taken for it too.
    insp->expressionMenuItemChosen(0);
    EXPECT_EQ(exprKeys(), QStringList{"Float_Expr"});
    EXPECT_TRUE(insp->renameRow(Insp::Expressions, 0, "3 kick/drum"));
    EXPECT_EQ(exprKeys(), QStringList{"3_kickdrum"});
    EXPECT_FALSE(insp->renameRow(Insp::Expressions, 0, "a"));
    EXPECT_EQ(insp->tableView(Insp::Items)->model()->index(0, 0).data().toString(), "a");
    EXPECT_EQ(insp->tableView(Insp::Expressions)->model()->index(0, 0).data().toString(), "3_kickdrum");
}

TEST_F(ControlSurfaceInspTest, AddMenusMakeFreshKeysAndOneUndoStepEach)
{
    insp->menuItemChosen("Slider");
    insp->menuItemChosen("Slider");
    insp->menuItemChosen("Knob");   // not in the menu: nothing made
    EXPECT_EQ(view->itemKeyArray(), (QStringList{"Slider", "Slider_2"}));
    EXPECT_EQ(insp->rowCount(Insp::Items), 2);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(view->itemKeyArray(), QStringList{"Slider"});

    for (int tag : {0, 1, 2, 3, 4, -1})
        insp->expressionMenuItemChosen(tag);
    EXPECT_EQ(exprKeys(), (QStringList{"Float_Expr", "Bool_Expr", "Point_Expr", "Color_Expr"}));
    ASSERT_EQ(insp->rowCount(Insp::Expressions), 4);

    // The minus bar's delete, then its undo, for either table.
    selectRow(Insp::Expressions, 1);
    insp->deleteSelectedRow(Insp::Expressions);
    EXPECT_EQ(exprKeys(), (QStringList{"Float_Expr", "Point_Expr", "Color_Expr"}));
    EXPECT_FALSE(surface->expressionGraph()->exprEvalOrder().contains("Bool_Expr"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(exprKeys(), (QStringList{"Float_Expr", "Bool_Expr", "Point_Expr", "Color_Expr"}));
    selectRow(Insp::Items, 0);
    insp->deleteSelectedRow(Insp::Items);
    EXPECT_TRUE(view->itemKeyArray().isEmpty());
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(view->itemKeyArray(), QStringList{"Slider"});
}

TEST_F(ControlSurfaceInspTest, ReorderingDropsMoveTheElementAboveTheRow)
{
    struct Case {
        int dragged, target;
        QStringList keys;
        bool accepted;
    };
    const Case cases[] = {
        {0, 2, {"B", "A", "C"}, true},
        {0, 3, {"B", "C", "A"}, true},
        {2, 0, {"C", "A", "B"}, true},
        {1, 1, {"A", "B", "C"}, false},
        {5, 0, {"A", "B", "C"}, false},
    };
    for (const Case& c : cases) {
        view->clearInterface();
        addItems({"A", "B", "C"});
        EXPECT_EQ(insp->acceptDrop(Insp::Items, c.dragged, c.target), c.accepted) << c.dragged << "->" << c.target;
        EXPECT_EQ(view->itemKeyArray(), c.keys) << c.dragged << "->" << c.target;
    }
    // Sorted by another column, rows are not dragged.
    insp->setSort(Insp::Items, "key", false);
    EXPECT_EQ(insp->listIndexAtRow(Insp::Items, 0), 2);
    EXPECT_FALSE(insp->mayWriteRows(Insp::Items));
    EXPECT_FALSE(insp->acceptDrop(Insp::Items, 0, 2));
    insp->setSort(Insp::Items, "index", true);
    EXPECT_TRUE(insp->mayWriteRows(Insp::Items));

    // Expressions move in the list and their order is rebuilt.
    insp->expressionMenuItemChosen(0);
    insp->expressionMenuItemChosen(1);
    EXPECT_TRUE(insp->acceptDrop(Insp::Expressions, 1, 0));
    EXPECT_EQ(exprKeys(), (QStringList{"Bool_Expr", "Float_Expr"}));
}

TEST_F(ControlSurfaceInspTest, JSONExportImportsBackAndBadFilesChangeNothing)
{
    addItems({"s", "t"});
    insp->expressionMenuItemChosen(0);
    ASSERT_TRUE(insp->renameRow(Insp::Expressions, 0, "level"));
    QTemporaryDir dir;
    const QString path = dir.filePath("layout.json");
    ASSERT_TRUE(insp->_exportJSONToPath(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(written.value("keyArray").toVariant().toStringList(), (QStringList{"s", "t"}));
    EXPECT_EQ(written.value("exprKeyArray").toVariant().toStringList(), QStringList{"level"});

    view->clearInterface();
    insp->refresh();
    EXPECT_EQ(insp->rowCount(Insp::Items), 0);
    ASSERT_TRUE(insp->_loadJSONFromPath(path));
    EXPECT_EQ(view->itemKeyArray(), (QStringList{"s", "t"}));
    EXPECT_EQ(exprKeys(), QStringList{"level"});
    EXPECT_EQ(insp->rowCount(Insp::Items), 2);
    EXPECT_TRUE(alerts.isEmpty());

    // Not JSON, a JSON array, no file: refused with an alert, the surface as it was.
    const QString bad = dir.filePath("bad.json");
    for (const QByteArray& text : {QByteArray("{\"keyArray\": ["), QByteArray("[1, 2]")}) {
        QFile b(bad);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly | QIODevice::Truncate));
        b.write(text);
        b.close();
        EXPECT_FALSE(insp->_loadJSONFromPath(bad));
    }
    EXPECT_FALSE(insp->_loadJSONFromPath(dir.filePath("missing.json")));
    EXPECT_EQ(alerts.size(), 3);
    EXPECT_EQ(view->itemKeyArray(), (QStringList{"s", "t"}));
    // A folder that cannot be written to fails the export, also with an alert.
    EXPECT_FALSE(insp->_exportJSONToPath(dir.filePath("no/such/folder/x.json")));
    EXPECT_EQ(alerts.size(), 4);
}

} // namespace
