// The "Control Surface Options" inspector over a surface of stand-in items: typed keys, the add
// menus, deletes with their undo steps, reordering drops, and the JSON layout file both ways.
#include "plugins/control-surface/ControlSurfaceInsp.h"

#include "control/input/M5OSCQueryServer.h"
#include "control/input/tests/OSCQueryTestRemote.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/control-surface/ControlSurface.h"
#include "plugins/control-surface/models/CSExpressionGraph.h"
#include "plugins/control-surface/models/CSItemsA.h"
#include "plugins/control-surface/models/CSItemsB.h"
#include "plugins/control-surface/models/CSPopUpButton.h"
#include "plugins/control-surface/models/CSPopUpElement.h"
#include "plugins/control-surface/models/tests/CSFakeItems.h"
#include "plugins/core/ProjPlugins.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QFile>
#include <QJsonArray>
#include <QHeaderView>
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

// A click on a column's title sorts the rows by it (a new column ascending), a second click on it
// turns the order round; ties keep the list's order, and the list itself never moves.
TEST_F(ControlSurfaceInspTest, AColumnTitleClickSortsTheRowsAndASecondClickTurnsThemRound)
{
    // The real kinds: they have kinds of their own and switch their sending.
    unregisterCSFakeKinds();
    registerCSItemsA();
    registerCSItemsB();
    ASSERT_TRUE(view->createSliderForKey("B"));
    ASSERT_TRUE(view->createButtonForKey("C"));
    ASSERT_TRUE(view->createSliderForKey("A"));
    insp->refresh();
    auto* tv = insp->tableView(Insp::Items);
    auto* model = tv->model();
    const int sendColumn = 3;
    ASSERT_TRUE(model->setData(model->index(0, sendColumn), Qt::Unchecked, Qt::CheckStateRole));   // B stops sending
    const auto shownKeys = [&] {
        QStringList keys;
        for (int row = 0; row < model->rowCount(); ++row)
            keys.append(model->index(row, 0).data().toString());
        return keys;
    };
    struct Case {
        int section;   // key, place, kind, sending
        QStringList rows;
    };
    const Case clicks[] = {
        {0, {"A", "B", "C"}}, {0, {"C", "B", "A"}},   // by key, then turned round
        {1, {"B", "C", "A"}}, {1, {"A", "C", "B"}},   // by place
        {2, {"C", "B", "A"}}, {2, {"B", "A", "C"}},   // by kind: the button before the sliders
        {3, {"B", "C", "A"}}, {3, {"C", "A", "B"}},   // by sending: B alone is off
    };
    for (const Case& c : clicks) {
        emit tv->horizontalHeader()->sectionClicked(c.section);
        EXPECT_EQ(shownKeys(), c.rows) << "column " << c.section;
        EXPECT_EQ(view->itemKeyArray(), (QStringList{"B", "C", "A"}));
    }
    insp->setSort(Insp::Items, QString(), true);   // the one inspector goes on to the next test unsorted
}

TEST_F(ControlSurfaceInspTest, SelectionFollowsItsElementAndAGonePanelLeavesNoRows)
{
    addItems({"A", "B", "C"});
    selectRow(Insp::Items, 2);
    ASSERT_TRUE(insp->acceptDrop(Insp::Items, 2, 0));
    auto* tv = insp->tableView(Insp::Items);
    EXPECT_EQ(tv->selectionModel()->currentIndex().row(), 0);
    EXPECT_EQ(tv->selectionModel()->currentIndex().data().toString(), "C");
    // Made elsewhere (here: the panel itself), the new item shows after the next refresh; the
    // selection stays on C.
    view->createSliderForKey("D");
    insp->setSort(Insp::Items, "key", false);
    EXPECT_EQ(tv->model()->rowCount(), 4);
    EXPECT_EQ(tv->selectionModel()->currentIndex().data().toString(), "C");

    // The plugin deleted while inspected: no rows, and nothing reaches the gone panel.
    list->deleteAllPlugins();
    insp->refresh();
    EXPECT_EQ(tv->model()->rowCount(), 0);
    EXPECT_EQ(insp->rowCount(Insp::Items), 0);
    insp->menuItemChosen("Slider");
    EXPECT_FALSE(insp->acceptDrop(Insp::Items, 0, 1));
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

// Values of a stand-in remote server dropped on the item table make items of their kinds.
class ControlSurfaceInspDropTest : public ControlSurfaceInspTest {
protected:
    void SetUp() override
    {
        ControlSurfaceInspTest::SetUp();
        // The real kinds: a drop sets up their senders.
        unregisterCSFakeKinds();
        registerCSItemsA();
        registerCSItemsB();
        const auto leaf = [](const char* path, const char* type, const QJsonArray& value, const QJsonArray& range = {}) {
            QJsonObject o{{"FULL_PATH", path}, {"TYPE", type}, {"VALUE", value}};
            if (!range.isEmpty())
                o.insert("RANGE", range);
            return o;
        };
        remote->answer("/", QJsonObject{
            {"FULL_PATH", "/"},
            {"CONTENTS", QJsonObject{{"level", leaf("/level", "f", {0.5}, {QJsonObject{{"MIN", 0}, {"MAX", 1}}})},
                                     {"menu", leaf("/menu", "i", {2}, {QJsonObject{{"MIN", 1}, {"MAX", 3}}})},
                                     {"pos", leaf("/pos", "ff", {0, 0})}}}});
        registry->addRemote(remote);
        ASSERT_TRUE(PLWaitFor([&] { return registry->servers().size() == 1; }));
        server = registry->servers().first();
        ASSERT_TRUE(PLWaitFor([&] { return server->addressSpace()->findNodeForAddress("/menu") != nullptr; }));
        dropInsp = std::make_shared<Insp>(registry);
        dropInsp->awakeFromNib();
        dropInsp->inspectThisObject(view);
        dropInsp->refresh();
    }
    void TearDown() override
    {
        dropInsp->uninspectAll();
        dropInsp->refresh();
        dropInsp.reset();
        ControlSurfaceInspTest::TearDown();
    }
    QVariantMap drop(const char* address, int index = 0) const
    {
        return {{"serverName", server->fullName()}, {"snap", M5OSCNodeValueRef::createWithAddress(address, index)->createSnapshot()}};
    }

    std::shared_ptr<FakeRemote> remote = std::make_shared<FakeRemote>();
    M5OSCQueryManager::Ptr registry =
        M5OSCQueryManager::create({[] { return QStringList{"10.9.9.9"}; }, [] { return 3546; }}, [](double, std::function<void()>) {});
    M5OSCQueryServer::Ptr server;
    std::shared_ptr<Insp> dropInsp;
};

TEST_F(ControlSurfaceInspDropTest, DroppedValuesMakeItemsOfTheirKinds)
{
    // A float: a slider keyed by the node's name and the index.
    ASSERT_TRUE(dropInsp->acceptNodeValueDrop(drop("/level")));
    EXPECT_EQ(view->itemKeyArray(), QStringList{"level_0"});
    EXPECT_EQ(ControlSurfaceView::classTagForItem(view->elementForKey("level_0").get()), "Slider");
    EXPECT_EQ(dropInsp->rowCount(Insp::Items), 1);
    // The same again: a fresh key.
    ASSERT_TRUE(dropInsp->acceptNodeValueDrop(drop("/level")));
    EXPECT_EQ(view->itemKeyArray(), (QStringList{"level_0", "level_0_2"}));

    // An integer of 1..3: a pop-up element with entries 1, 2 and 3, the current 2 selected.
    ASSERT_TRUE(dropInsp->acceptNodeValueDrop(drop("/menu")));
    const auto element = std::dynamic_pointer_cast<CSPopUpElement>(view->elementForKey("menu_0"));
    ASSERT_TRUE(element);
    const auto popUp = element->popUpButton()->popUp();
    ASSERT_EQ(popUp->numberOfItems(), 3);
    EXPECT_EQ(popUp->itemAtIndex(0)->title(), "1");
    EXPECT_EQ(popUp->itemAtIndex(2)->title(), "3");
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);

    // Two values, a later index, an unknown server or node: refused, nothing made.
    const QStringList before = view->itemKeyArray();
    EXPECT_FALSE(dropInsp->acceptNodeValueDrop(drop("/pos")));
    EXPECT_FALSE(dropInsp->acceptNodeValueDrop(drop("/level", 1)));
    EXPECT_FALSE(dropInsp->acceptNodeValueDrop(drop("/nosuch")));
    EXPECT_FALSE(dropInsp->acceptNodeValueDrop({{"serverName", "nobody"}, {"snap", drop("/level").value("snap")}}));
    EXPECT_FALSE(dropInsp->acceptNodeValueDrop({{"serverName", server->fullName()}, {"snap", "x"}}));
    EXPECT_EQ(view->itemKeyArray(), before);
    // The send column switches the item's sending, whatever its kind.
    auto* model = dropInsp->tableView(Insp::Items)->model();
    const int sendColumn = 3;
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(model->index(row, sendColumn).data(Qt::CheckStateRole).toInt(), Qt::Checked) << row;
        EXPECT_TRUE(model->setData(model->index(row, sendColumn), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_EQ(model->index(row, sendColumn).data(Qt::CheckStateRole).toInt(), Qt::Unchecked) << row;
    }
    EXPECT_FALSE(ControlSurfaceInspRules::sendEnabled(*view->elementForKey("menu_0")).value_or(true));
    EXPECT_EQ(model->index(2, 2).data().toString(), "Pop-Up Button");
    // One undo step per drop.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(view->itemKeyArray(), (QStringList{"level_0", "level_0_2"}));
}

} // namespace
