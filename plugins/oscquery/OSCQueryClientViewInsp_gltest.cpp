// The client inspector against a mirrored stand-in server: what each outline row shows and
// offers, the filter words, the kept expanded states, the add and remove rows, the server pop-up
// and the reordering of the item table.
#include "plugins/oscquery/OSCQueryClientViewInsp.h"

#include "control/input/M5OSCNode.h"
#include "control/input/tests/OSCQueryTestRemote.h"
#include "platform/testing/PLWaitFor.h"
#include "plugins/oscquery/OSCQueryClient.h"
#include "plugins/oscquery/OSCQueryClientViewInspCells.h"
#include "plugins/oscquery/models/OSCQueryValRefItemType.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/builder/models/UIBuilderItem.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// Builds the reply for one value node. TYPE holds one letter per value, so VALUE needs as many
// entries: "ff" goes with {0, 0}.
QJsonObject leaf(const QString& path, const char* type, const QJsonArray& value, const QJsonArray& range = {})
{
    QJsonObject o{{"FULL_PATH", path}, {"TYPE", type}, {"VALUE", value}};
    // Without a range the key is left out altogether, as for pos, xyz and left.
    if (!range.isEmpty())
        o.insert("RANGE", range);
    return o;
}
QJsonObject intRange(int min, int max)
{
    return QJsonObject{{"MIN", min}, {"MAX", max}};
}

// Children come back in name order (JSON objects are keyed).
QJsonObject rootReply()
{
    // Four leaves of the same type "i", told apart by their ranges: in the rows expected below, 5
    // to 5 gives a momentary button, 0 to 1 a toggle, 0 to 128 a pop-up and 0 to 1000 a slider.
    const QJsonObject a{{"FULL_PATH", "/a"},
                        {"CONTENTS", QJsonObject{{"bang", leaf("/a/bang", "i", {5}, {intRange(5, 5)})},
                                                 {"level", leaf("/a/level", "i", {0}, {intRange(0, 1000)})},
                                                 {"menu", leaf("/a/menu", "i", {0}, {intRange(0, 128)})},
                                                 {"on", leaf("/a/on", "i", {0}, {intRange(0, 1)})}}}};
    // No ranges here; the count of floats decides. Two make a 2D Position and three a
    // Multi-Slider, one item for all the values of the node.
    const QJsonObject b{{"FULL_PATH", "/b"},
                        {"CONTENTS", QJsonObject{{"pos", leaf("/b/pos", "ff", {0, 0})},
                                                 {"xyz", leaf("/b/xyz", "fff", {0, 0, 0})}}}};
    // The only value sits two levels below /mix, which is what leaves the mix row without buttons.
    // The capital in Volume serves the search test.
    const QJsonObject mix{
        {"FULL_PATH", "/mix"},
        {"CONTENTS", QJsonObject{{"Volume", QJsonObject{{"FULL_PATH", "/mix/Volume"},
                                                          {"CONTENTS", QJsonObject{{"left", leaf("/mix/Volume/left", "f", {0.5})}}}}}}}};
    return QJsonObject{{"FULL_PATH", "/"}, {"CONTENTS", QJsonObject{{"a", a}, {"b", b}, {"mix", mix}}}};
}

// Delivers a left-button event to the centre of the widget before returning. A release reports no
// button as held, because Qt's buttons() describes the state after the event.
void send(QWidget& w, QEvent::Type type)
{
    const QPointF at(w.width() / 2.0, w.height() / 2.0);
    QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(Qt::LeftButton), {});
    QApplication::sendEvent(&w, &e);
}

// Starts each test with a client that follows the fake remote, its view inspected and the outline
// laid out. Cells belong to the outline, so a test that calls refresh() has to look them up again.
class OSCQueryClientViewInspTest : public ::testing::Test {
protected:
    // The full tree takes 16 rows; the rest is room to spare.
    static constexpr int kTallOutline = 30 * OSCQueryClientViewInspector::kRowHeight;

    static void SetUpTestSuite()
    {
        UIItemsSetUp::classSetUp();
        OSCQueryClient::classSetUp();
    }

    void SetUp() override
    {
        // The answer is in place before the remote joins the registry, so the first query already
        // finds it.
        remote->answer("/", rootReply());
        registry->addRemote(remote);
        ASSERT_TRUE(PLWaitFor([&] { return registry->servers().size() == 1; }));
        fullName = registry->servers().first()->fullName();
        client = OSCQueryClient::create(registry);
        ASSERT_NE(client, nullptr);
        client->setPluginName(QStringLiteral("Remote"));
        client->setServerWithName(fullName);
        // Server, address space and node appear at different moments while the events run, so each
        // is checked before the next is used. The leaf waited for is the deepest of the reply.
        ASSERT_TRUE(PLWaitFor([&] {
            const auto s = client->server();
            return s && s->addressSpace() && s->addressSpace()->findNodeForAddress("/mix/Volume/left");
        }));
        view = client->clientView();
        ASSERT_NE(view, nullptr);
        insp = OSCQueryClientViewInspector::create(registry);
        // Builds the pane; the outline sized below does not exist before this.
        insp->awakeFromNib();
        ASSERT_NE(insp->addressSpaceOV(), nullptr);
        // Tall enough for every row of the tree: rows get their cells once in view.
        insp->addressSpaceOV()->setFixedHeight(kTallOutline);
        // A hidden widget is never painted, and the wait below depends on the first paint.
        insp->objectView()->show();
        QApplication::processEvents();
        // The outline takes its theme, its row height with it, at its first paint, which a busy X
        // server may hold back past the first round of events: until then a row without its cell
        // is lower, and a rebuild (which drops the cells) lays the rows out lower.
        ASSERT_TRUE(PLWaitFor([&] { return !insp->addressSpaceOV()->needsColors(); }));
        // The refresh is called directly, so a test can read the rows from its first line on.
        insp->inspectThisObject(view);
        insp->refresh();
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp has failed, so either pointer may still be
        // null. The inspector lets go of the view before the client is told to prepare for its
        // end.
        if (insp) {
            insp->uninspectAll();
            insp->objectView()->hide();
        }
        if (client)
            client->prepareToBeDeleted();
        insp.reset();
        client.reset();
        // Lets events still queued run while the registry and the remote are alive.
        QApplication::processEvents();
    }

    // One line per visible outline row, depth first: "  " per level, then the row's text and
    // "+" / "-" for a shown add / remove button.
    QStringList rows() const
    {
        QStringList out;
        PLNSOutlineView* ov = insp->addressSpaceOV();
        // indexBelow() steps into an expanded node, passes over the children of a collapsed one
        // and ends with an invalid index. With an empty tree the first index is already invalid
        // and the list stays empty.
        for (QModelIndex i = ov->model()->index(0, 0); i.isValid(); i = ov->indexBelow(i)) {
            // Counts the ancestors: the row of /mix/Volume/left has two, so its line starts with
            // four spaces.
            int depth = 0;
            for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
                ++depth;
            QString line = QString(depth * 2, ' ');
            QWidget* cell = ov->indexWidget(i);
            // isVisibleTo() asks whether the button itself is hidden, whatever the state of the
            // windows around it.
            auto buttons = [&line](PLButton* add, PLButton* remove) {
                line += QStringLiteral("%1%2").arg(add->isVisibleTo(add->parentWidget()) ? " +" : "",
                                                   remove->isVisibleTo(remove->parentWidget()) ? " -" : "");
            };
            if (auto* n = dynamic_cast<OSCQueryClientViewInspOVNodeView*>(cell)) {
                line += n->nameField()->stringValue();
                buttons(n->addButton(), n->removeButton());
            } else if (auto* v = dynamic_cast<OSCQueryClientViewInspOVValRefView*>(cell)) {
                // The row of a single-value node derives from this class, so it passes here too
                // and prints its name within the kind, as in "[left (Slider)]".
                line += "[" + v->uiItemKindField()->stringValue() + "]";
                buttons(v->addButton(), v->removeButton());
            } else {
                // A row that has no cell yet shows as "?", so it fails a comparison instead of
                // going unnoticed.
                line += "?";
            }
            out << line;
        }
        return out;
    }
    // Finds a visible row's cell by address, cell class and, if given, value index. All three are
    // needed since a node row and its value rows can share an address. Null means no such row is
    // on display or its cell has not been made.
    template <class Cell>
    Cell* cellFor(const QString& address, int index = -1) const
    {
        PLNSOutlineView* ov = insp->addressSpaceOV();
        for (QModelIndex i = ov->model()->index(0, 0); i.isValid(); i = ov->indexBelow(i)) {
            const auto item = insp->outlineItemAt(i);
            if (!item || item->address() != address)
                continue;
            // A value row has its own reference; a node row has one to offer only if the node
            // holds a single value. For a node with several, ref stays null and a search with an
            // index goes on to the value rows.
            const auto ref = item->valRef() ? item->valRef()
                                            : item->valRefs().size() == 1 ? item->valRefs().first()->valRef() : nullptr;
            if (index >= 0 && (!ref || ref->index() != index))
                continue;
            // A cell of another class does not end the search, as a later row may have the same
            // address.
            if (auto* c = dynamic_cast<Cell*>(ov->indexWidget(i)))
                return c;
        }
        return nullptr;
    }
    // Looks for node rows only. A node below a collapsed one is not on display, so it gives an
    // invalid index.
    QModelIndex indexFor(const QString& address) const
    {
        PLNSOutlineView* ov = insp->addressSpaceOV();
        for (QModelIndex i = ov->model()->index(0, 0); i.isValid(); i = ov->indexBelow(i))
            if (const auto item = insp->outlineItemAt(i); item && item->type() == OSCQueryOVObject::Node && item->address() == address)
                return i;
        return {};
    }
    // Refreshes at once, so the filtered rows can be read right after the call.
    void search(const QString& text)
    {
        insp->searchField()->setText(text);
        insp->refresh();
    }

    std::shared_ptr<FakeRemote> remote = std::make_shared<FakeRemote>();
    // Fixed functions supply the address and the port, and the last one drops the callback it is
    // given, so nothing handed to it ever runs.
    M5OSCQueryManager::Ptr registry =
        M5OSCQueryManager::create({[] { return QStringList{"10.9.9.9"}; }, [] { return 3546; }}, [](double, std::function<void()>) {});
    // The name under which the registry lists the remote, read in SetUp.
    QString fullName;
    OSCQueryClient::Ptr client;
    OSCQueryClientView::Ptr view;
    std::shared_ptr<OSCQueryClientViewInspector> insp;
};

TEST_F(OSCQueryClientViewInspTest, RowsShowEachValuesItemKindAndItsButtons)
{
    // A node with one value takes a single row; one with several takes a node row and a row per
    // value, of which just the first offers the add button. /b has buttons because its children
    // hold values, though it has none itself.
    EXPECT_EQ(rows(), (QStringList{
                          "a + -",
                          "  [bang (Momentary Button)] +",
                          "  [level (Slider)] +",
                          "  [menu (Pop-Up Button)] +",
                          "  [on (Toggle)] +",
                          "b + -",
                          "  pos + -",
                          "    [2D Position] +",
                          "    [2D Position]",
                          "  xyz + -",
                          "    [Multi-Slider] +",
                          "    [Multi-Slider]",
                          "    [Multi-Slider]",
                          // No value on the node nor on its children: no buttons.
                          "mix",
                          "  Volume + -",
                          "    [left (Slider)] +",
                      }))
        << rows().join("\n").toStdString();
    PLNSOutlineView* ov = insp->addressSpaceOV();
    // The heights set in the fixture and the scroll test are multiples of kRowHeight, so each row
    // has to keep to it.
    for (QModelIndex i = ov->model()->index(0, 0); i.isValid(); i = ov->indexBelow(i))
        EXPECT_EQ(ov->visualRect(i).height(), OSCQueryClientViewInspector::kRowHeight);
}

TEST_F(OSCQueryClientViewInspTest, SearchWordsFilterTheTreeAndEnteringTheChainClearsThem)
{
    // Case does not matter for the match, yet the stored word keeps its own. A match brings its
    // ancestors and what lies below it: mix above, left beneath.
    search("VOLUME");
    EXPECT_EQ(rows(), (QStringList{"mix", "  Volume + -", "    [left (Slider)] +"}));
    EXPECT_EQ(insp->nodeFilterStringArray(), QStringList{"VOLUME"});
    // No address contains this word; it matches the item kind of /a/on, and the siblings go.
    search("toggle");
    EXPECT_EQ(rows(), (QStringList{"a + -", "  [on (Toggle)] +"}));
    // Spaces alone still count as a filter, one that lets no row through. Only the empty text
    // takes the filter away and leaves the array unset.
    search("   ");
    EXPECT_TRUE(rows().isEmpty());
    search("");
    EXPECT_FALSE(insp->nodeFilterStringArray().has_value());
    EXPECT_EQ(rows().size(), 16);

    // Joining the workspace chain again with a view to show starts without words.
    InspectorChainManager::_resetForTests();
    QWidget floating, workspace;
    InspectorChainManager::mainManager().awakeFromNib(&floating, &workspace);
    // The refresh is what puts the inspector in the chain or takes it out, so one follows each
    // change of the inspected object below.
    insp->refresh();
    EXPECT_EQ(insp->chain(), InspectorChainManager::mainManager().workspaceChain());
    search("Volume");
    // Makes sure the word is filtering before the inspector leaves, or the check after its return
    // would prove nothing.
    ASSERT_EQ(rows().size(), 3);
    insp->uninspectAll();
    insp->refresh();
    EXPECT_EQ(insp->chain(), nullptr);
    insp->inspectThisObject(view);
    insp->refresh();
    EXPECT_EQ(insp->chain(), InspectorChainManager::mainManager().workspaceChain());
    EXPECT_TRUE(insp->searchField()->stringValue().isEmpty());
    EXPECT_FALSE(insp->nodeFilterStringArray().has_value());
    EXPECT_EQ(rows().size(), 16);
    insp->uninspectAll();
    insp->refresh();
    EXPECT_EQ(insp->chain(), nullptr);
    // The manager is shared by all tests and was given two local widgets, so it is reset before
    // they go out of scope.
    InspectorChainManager::_resetForTests();
}

TEST_F(OSCQueryClientViewInspTest, CollapsedNodesStayCollapsedAndNewNodesShowExpanded)
{
    // A rebuild keeps the scroll position.
    insp->addressSpaceOV()->setFixedHeight(5 * OSCQueryClientViewInspector::kRowHeight);
    // Five rows of height for 16 rows of tree; the scroll bar learns its new range as the events
    // run.
    QApplication::processEvents();
    QScrollBar* bar = insp->addressSpaceOV()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    insp->refresh();
    EXPECT_EQ(bar->value(), scrolled);
    // The rows scrolled into view have their cells.
    EXPECT_NE(cellFor<OSCQueryClientViewInspOVSimpleView>("/mix/Volume/left", 0), nullptr);
    insp->addressSpaceOV()->setFixedHeight(kTallOutline);
    QApplication::processEvents();

    insp->addressSpaceOV()->collapse(indexFor("/b"));
    // Three states are told apart: false for a node that was collapsed, and no value at all for
    // one never touched, such as /a.
    EXPECT_EQ(insp->expandStateForAddress("/b"), false);
    EXPECT_FALSE(insp->expandStateForAddress("/a").has_value());
    insp->refresh();
    // Rows 0 to 4 are /a and its four leaves, so row 5 is /b, and mix follows directly once the
    // children of /b are folded away.
    EXPECT_EQ(rows().mid(5, 2), (QStringList{"b + -", "mix"}));
    // The mirror grows a node: it shows expanded while /b stays folded.
    const auto space = client->server()->addressSpace();
    // Passing true creates the missing nodes, /c as well as /c/x. The new branch comes after mix
    // in the rows, not in name order.
    std::dynamic_pointer_cast<M5OSCNode>(space->findNodeForAddress("/c/x", true))
        ->populateNodeValueWithTypeString("ff", QJsonArray{0, 0}, QJsonValue());
    insp->refresh();
    EXPECT_EQ(rows().mid(5), (QStringList{"b + -", "mix", "  Volume + -", "    [left (Slider)] +", "c + -", "  x + -",
                                          "    [2D Position] +", "    [2D Position]"}))
        << rows().join("\n").toStdString();
}

TEST_F(OSCQueryClientViewInspTest, AddAndRemoveButtonsMakeAndDeleteTheItems)
{
    // A node row adds every value below it; values already shown are not made twice.
    PLUndoManager undo;
    // The builder reaches the undo manager through this seam, which refers to a local variable;
    // the reset further down ends that before the variable goes.
    UIBuilderSeams::undoManager.set([&undo] { return &undo; });
    auto* a = cellFor<OSCQueryClientViewInspOVNodeView>("/a");
    ASSERT_NE(a, nullptr);
    a->addButtonUsed();
    // An item's key is the address, an underscore and the index of the value: the first value of
    // /a/on gives "/a/on_0".
    const QStringList all{"/a/bang_0", "/a/level_0", "/a/menu_0", "/a/on_0"};
    EXPECT_EQ(view->itemKeyArray(), all);
    // One undo step takes all four away again, and redo brings them back.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(view->itemCount(), 0);
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(view->itemKeyArray(), all);
    UIBuilderSeams::undoManager.reset();
    a->addButtonUsed();
    EXPECT_EQ(view->itemCount(), 4);

    // A value row adds its own item; then the rows offer its removal.
    auto* left = cellFor<OSCQueryClientViewInspOVSimpleView>("/mix/Volume/left", 0);
    ASSERT_NE(left, nullptr);
    left->addButtonUsed();
    EXPECT_TRUE(view->elementForKey("/mix/Volume/left_0"));
    // Button states are set when a row is refreshed, so the minus signs appear only after this.
    // Row 15 is left, row 1 is bang.
    insp->refresh();
    EXPECT_EQ(rows().at(15), "    [left (Slider)] -");
    EXPECT_EQ(rows().at(1), "  [bang (Momentary Button)] -");

    // Removing a value needs the plugin and its view inspected.
    auto* on = cellFor<OSCQueryClientViewInspOVSimpleView>("/a/on", 0);
    ASSERT_NE(on, nullptr);
    // With the plugin not inspected the call leaves the item in place; with both flags set the
    // same call deletes it.
    client->setInspected(false);
    on->removeButtonUsed();
    EXPECT_TRUE(view->elementForKey("/a/on_0"));
    client->setInspected(true);
    view->setInspected(true);
    on->removeButtonUsed();
    EXPECT_FALSE(view->elementForKey("/a/on_0"));

    // The node row removes what is left below it.
    cellFor<OSCQueryClientViewInspOVNodeView>("/a")->removeButtonUsed();
    // bang, level and menu go, while the item of /mix stays because it lies outside /a.
    EXPECT_EQ(view->itemKeyArray(), QStringList{"/mix/Volume/left_0"});

    // A click on a row's own button does the same.
    insp->refresh();
    // The refresh dropped the earlier cell, so the row is looked up anew; its add button is back
    // now that the item is gone.
    auto* on2 = cellFor<OSCQueryClientViewInspOVSimpleView>("/a/on", 0);
    ASSERT_NE(on2, nullptr);
    send(*on2->addButton(), QEvent::MouseButtonPress);
    send(*on2->addButton(), QEvent::MouseButtonRelease);
    // The item may come after the release event has returned, hence the wait.
    ASSERT_TRUE(PLWaitFor([&] { return view->elementForKey("/a/on_0") != nullptr; }));
}

TEST_F(OSCQueryClientViewInspTest, ServerPopUpListsTheServersAndChoosesTheOneFollowed)
{
    PLPopUpButton* pub = insp->serverPUB();
    ASSERT_EQ(pub->numberOfItems(), 1);
    EXPECT_EQ(pub->titleOfSelectedItem(), fullName);
    EXPECT_EQ(pub->selectedItem()->representedObject(), fullName);

    // Without servers the pop-up says so.
    const auto empty =
        M5OSCQueryManager::create({[] { return QStringList{"10.9.9.9"}; }, [] { return 3546; }}, [](double, std::function<void()>) {});
    // Made before its pane could be built: the pane comes with its first refresh.
    auto lonely = OSCQueryClientViewInspector::create(empty);
    ASSERT_EQ(lonely->objectView(), nullptr);
    lonely->refresh();
    ASSERT_NE(lonely->serverPUB(), nullptr);
    // The notice takes up an entry of its own, so the count is 1 and not 0.
    EXPECT_EQ(lonely->serverPUB()->numberOfItems(), 1);
    EXPECT_EQ(lonely->serverPUB()->titleOfSelectedItem(), OSCQueryClientViewInspector::kNoServersTitle);
    lonely->prepareToBeDeleted();

    // A second server appears; choosing it makes the plugin follow it.
    auto other = std::make_shared<FakeRemote>();
    // Gives the second remote a name of its own, listed as "zz-synth" after the first.
    other->bonjour = "zz";
    other->answer("/", QJsonObject{{"FULL_PATH", "/"}});
    registry->addRemote(other);
    // No refresh() is called here: the pop-up follows the registry by itself.
    ASSERT_TRUE(PLWaitFor([&] { return pub->numberOfItems() == 2; }));
    pub->selectItemAtIndex(1, true);
    ASSERT_TRUE(PLWaitFor([&] { return client->desiredServerFullName() == "zz-synth"; }));
    EXPECT_EQ(pub->titleOfSelectedItem(), "zz-synth");
}

TEST_F(OSCQueryClientViewInspTest, ItemRowsReorderByDragOnlyWhileUnsortedOrByIndex)
{
    cellFor<OSCQueryClientViewInspOVNodeView>("/a")->addButtonUsed();
    insp->refresh();
    const QStringList start{"/a/bang_0", "/a/level_0", "/a/menu_0", "/a/on_0"};
    ASSERT_EQ(view->itemKeyArray(), start);
    ASSERT_EQ(insp->tableView()->model()->rowCount(), 4);
    // Column 1 of the table shows the item key.
    EXPECT_EQ(insp->tableView()->model()->index(2, 1).data().toString(), "/a/menu_0");

    // The target is a gap between rows, counted before the dragged row is taken out. Moving 0 to 3
    // puts bang in front of on, at index 2 in the end; gap 4 lies behind the last row. A drop at
    // the row's own place changes nothing and returns false. Each move starts from the order the
    // one before it left.
    struct Move {
        int dragged, target;
        QStringList keys;
        bool moved;
    } moves[] = {
        {0, 3, {"/a/level_0", "/a/menu_0", "/a/bang_0", "/a/on_0"}, true},
        {3, 0, {"/a/on_0", "/a/level_0", "/a/menu_0", "/a/bang_0"}, true},
        {1, 1, {"/a/on_0", "/a/level_0", "/a/menu_0", "/a/bang_0"}, false},
        {0, 4, {"/a/level_0", "/a/menu_0", "/a/bang_0", "/a/on_0"}, true},
    };
    for (const Move& m : moves) {
        EXPECT_EQ(insp->acceptDrop(m.dragged, m.target), m.moved) << m.dragged << "->" << m.target;
        EXPECT_EQ(view->itemKeyArray(), m.keys) << m.dragged << "->" << m.target;
        EXPECT_EQ(insp->tableView()->model()->index(0, 1).data().toString(), m.keys.first());
    }
    EXPECT_TRUE(insp->mayWriteRows());
    // Sorted by key: rows may not be dragged; by index ascending again they may.
    auto* header = insp->tableView()->horizontalHeader();
    // The view's order is now level, menu, bang, on, so bang in the first row shows that the sort
    // took effect.
    emit header->sectionClicked(1);
    EXPECT_FALSE(insp->mayWriteRows());
    EXPECT_EQ(insp->tableView()->model()->index(0, 1).data().toString(), "/a/bang_0");
    emit header->sectionClicked(0);
    EXPECT_TRUE(insp->mayWriteRows());
    // A second click on the same column turns it to descending, where dragging is refused again.
    emit header->sectionClicked(0);
    EXPECT_FALSE(insp->mayWriteRows());

    // The payload holds the dragged row.
    std::unique_ptr<QMimeData> data(insp->tableView()->model()->mimeData({insp->tableView()->model()->index(2, 0)}));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(OSCQueryClientViewInspector::kDragType));
}

} // namespace
