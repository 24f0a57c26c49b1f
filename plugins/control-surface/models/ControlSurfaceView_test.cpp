#include "plugins/control-surface/models/CSExprTextEdits.h"
#include "plugins/control-surface/models/CSExpression.h"
#include "plugins/control-surface/models/CSWholeWords.h"
#include "plugins/control-surface/models/tests/CSFakeItems.h"

#include "platform/foundation/PLSeam.h"
#include "ui/controls/additions/PLPasteboard.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <atomic>
#include <thread>

namespace {

class ControlSurfaceViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ControlSurfaceView::setOSCQueryServer(&server);
        ControlSurfaceView::setOSCQuerySpace(space);
        registerCSFakeKinds({"Slider", "Button", "StringElement"});
        owner->oscq = true;
        view = ControlSurfaceView::create();
        view->setControlSurface(owner);
        // Expressions as plain texts by key.
        CSExpressionHooks hooks;
        hooks.keys = [this] { return exprs.keys(); };
        hooks.applyVariableRename = [this](const QString& from, const QString& to) {
            for (auto it = exprs.begin(); it != exprs.end(); ++it)
                it.value() = csReplacingWholeWord(it.value(), from, to);
        };
        view->setExpressionHooks(hooks);
        UIBuilderSeams::undoManager.set([this] { return &undo; });
        PLPasteboard::_resetClassForTesting();
    }
    void TearDown() override
    {
        view->prepareToBeDeleted();
        UIBuilderSeams::undoManager.reset();
        ControlSurfaceView::setOSCQueryServer(nullptr);
        ControlSurfaceView::setOSCQuerySpace(nullptr);
        unregisterCSFakeKinds();
    }
    std::shared_ptr<FakeItem> item(const QString& key) const { return std::dynamic_pointer_cast<FakeItem>(view->elementForKey(key)); }

    RecordingServer server;
    std::shared_ptr<OSCAddressSpace> space = OSCAddressSpace::createWithName();
    std::shared_ptr<FakeOwner> owner = std::make_shared<FakeOwner>();
    ControlSurfaceView::Ptr view;
    QMap<QString, QString> exprs;
    PLUndoManager undo;
};

} // namespace

TEST_F(ControlSurfaceViewTest, LayoutLoadTakesOnlyWhatMakesSense)
{
    struct Case {
        const char* json;
        QStringList keys;   // the items made, in order
        QStringList tags;
    };
    const Case cases[] = {
        // "Knob" is no tag; the third tag has no key.
        {R"({"classArray":["Slider","Knob","Button"],"keyArray":["a","b"]})", {"a"}, {"Slider"}},
        // The same key twice makes one item; a non-string entry makes nothing.
        {R"({"classArray":["Slider","Button",7],"keyArray":["a","a","c"]})", {"a"}, {"Slider"}},
        // Not arrays: an empty panel.
        {R"({"classArray":"Slider","keyArray":["a"]})", {}, {}},
        {R"({"keyArray":["a"]})", {}, {}},
        // The builder's own snapshot keys are never item keys.
        {R"({"classArray":["Slider","Button"],"keyArray":["PLGridMode","PLGridSize"]})", {"PLGridMode_2", "PLGridSize_2"},
         {"Slider", "Button"}},
    };
    for (const Case& c : cases) {
        view->createSliderForKey(QStringLiteral("old"));
        view->loadLocalPresetSnapshot(QJsonDocument::fromJson(c.json).toVariant().toMap());
        EXPECT_EQ(view->itemKeyArray(), c.keys) << c.json;
        const QVariantMap saved = view->createLocalPresetSnapshot();
        EXPECT_EQ(saved.value("classArray").toStringList(), c.tags) << c.json;
        EXPECT_TRUE(saved.contains("exprSnapArray") && saved.contains("exprKeyArray"));
    }
}

TEST_F(ControlSurfaceViewTest, LayoutRoundTripsValuesAndAnnouncesOnlyTheRoot)
{
    auto a = std::dynamic_pointer_cast<FakeItem>(view->createSliderForKey("a"));
    ASSERT_TRUE(a);
    a->value = 0.25;
    ASSERT_TRUE(view->createButtonForKey("b"));
    const QVariantMap layout = view->createLocalPresetSnapshot();
    // A JSON file carries it as well.
    const QVariantMap viaJson = QJsonDocument::fromVariant(layout).toVariant().toMap();
    server.notices.clear();
    view->loadLocalPresetSnapshot(viaJson);
    EXPECT_EQ(view->itemKeyArray(), (QStringList{"a", "b"}));
    EXPECT_DOUBLE_EQ(item("a")->value, 0.25);
    EXPECT_EQ(item("b")->kindTag, "Button");
    // Disarmed before the teardown, armed only after the load: one notice for the root.
    EXPECT_EQ(server.notices, QStringList{"changed /OSCQUERY/CS"});
    EXPECT_TRUE(item("a")->sendOSCQChanges());
    EXPECT_EQ(space->findNodeForAddress("/OSCQUERY/CS/a")->fullName(), "/OSCQUERY/CS/a");
}

TEST_F(ControlSurfaceViewTest, LayoutLoadCapsTheEntries)
{
    QVariantList tags, keys;
    for (int i = 0; i < 1100; ++i) {
        tags << "Slider";
        keys << QStringLiteral("k%1").arg(i);
    }
    view->loadLocalPresetSnapshot({{"classArray", tags}, {"keyArray", keys}});
    EXPECT_EQ(view->itemCount(), 1024);
}

TEST_F(ControlSurfaceViewTest, KeysAreUniqueAcrossItemsAndExpressions)
{
    view->createSliderForKey("fader");
    view->createSliderForKey("fader_2");
    exprs.insert("out", "fader*2");
    EXPECT_EQ(view->uniqueKeyForBaseString("fader"), "fader_3");
    EXPECT_EQ(view->uniqueKeyForBaseString("fader_2"), "fader_2_2");
    EXPECT_EQ(view->uniqueKeyForBaseString("out"), "out_2");
    EXPECT_EQ(view->uniqueKeyForBaseString("free"), "free");
    EXPECT_FALSE(view->createSliderForKey("out"));
    EXPECT_FALSE(view->createItemWithClassTag("Knob", "k"));
    EXPECT_FALSE(view->createItemWithClassTag({}, "k"));
    view->prepareToBeDeleted();
    EXPECT_TRUE(view->isKeyUnique("fader"));
    EXPECT_TRUE(view->uniqueKeyForBaseString("fader").isNull());
    EXPECT_FALSE(view->createSliderForKey("new"));
}

TEST(CSWholeWords, RenamesOnlyWholeNames)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"fader*2 + fader2 + my_fader", "level*2 + fader2 + my_fader"},
        {"fader", "level"},
        {"(fader)+ffader+fader_x+fader", "(level)+ffader+fader_x+level"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csReplacingWholeWord(c.text, "fader", "level"), QString::fromLatin1(c.expected)) << c.text;
}

TEST_F(ControlSurfaceViewTest, RenameCarriesIntoExpressionsAndUndoes)
{
    view->createSliderForKey("fader");
    exprs.insert("out", "fader*2 + fader2 + my_fader");
    EXPECT_FALSE(view->renameItemWithKey("fader", "out"));   // an expression has it
    EXPECT_FALSE(view->renameItemWithKey("none", "x"));
    ASSERT_TRUE(view->renameItemWithKey("fader", "level"));
    view->registerUndoForRenamedItemKey("fader", "level");
    EXPECT_EQ(exprs.value("out"), "level*2 + fader2 + my_fader");
    EXPECT_EQ(item("level")->title(), "level");
    EXPECT_EQ(view->itemKeyArray(), QStringList{"level"});
    EXPECT_TRUE(space->findNodeForAddress("/OSCQUERY/CS/level"));
    EXPECT_FALSE(space->findNodeForAddress("/OSCQUERY/CS/fader"));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(view->itemKeyArray(), QStringList{"fader"});
    EXPECT_EQ(exprs.value("out"), "fader*2 + fader2 + my_fader");
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(view->itemKeyArray(), QStringList{"level"});
}

TEST_F(ControlSurfaceViewTest, DuplicateMakesANewKeyAndOneUndoRemovesIt)
{
    auto a = std::dynamic_pointer_cast<FakeItem>(view->createSliderForKey("a"));
    a->value = 0.75;
    view->setSelectedGridItem(a);
    server.notices.clear();
    view->_ctxMenuDupBox();
    ASSERT_EQ(view->itemKeyArray(), (QStringList{"a", "a_2"}));
    EXPECT_DOUBLE_EQ(item("a_2")->value, 0.75);
    EXPECT_EQ(view->_keysOfSelectedItems(), QStringList{"a_2"});
    EXPECT_EQ(undo.undoActionName(), "Add UI Item");
    // Pasted items are armed: their node is announced.
    EXPECT_EQ(server.notices, QStringList{"added /OSCQUERY/CS/a_2"});
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(view->itemKeyArray(), QStringList{"a"});
    // Redo brings it back with its tag and value.
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(item("a_2")->kindTag, "Slider");
    EXPECT_DOUBLE_EQ(item("a_2")->value, 0.75);
}

TEST_F(ControlSurfaceViewTest, APendingExpressionEditIsItsOwnStepBeforeThePanelsAction)
{
    const auto expression = CSExpression::createWithString(QStringLiteral(""), CSExpression::Float);
    const auto edits = CSExprTextEdits::forExpression(expression);
    edits->setInspected(true);
    edits->record(QString(), QStringLiteral("2"));
    expression->setString(QStringLiteral("2"));
    ASSERT_TRUE(edits->hasPendingUndoEntry());

    auto a = view->createSliderForKey("a");
    view->setSelectedGridItem(a);
    view->_ctxMenuDupBox();
    EXPECT_FALSE(edits->hasPendingUndoEntry());
    // Newest first: the duplicate, then the edit typed before it.
    EXPECT_EQ(undo.undoActionName(), "Add UI Item");
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(undo.undoActionName(), QLatin1String(CSExprTextEdits::kActionName));
    edits->setInspected(false);
    expression->prepareToBeDeleted();
}

TEST_F(ControlSurfaceViewTest, PasteIgnoresAForeignEntry)
{
    PLPasteboard::storeObject(QVariantMap{{"classArray", QVariantList{"Slider"}}}, "ControlSurfaceView", "copypasta");
    view->_ctxMenuPaste();
    PLPasteboard::storeObject(QStringLiteral("junk"), "ControlSurfaceView", "copypasta");
    view->_ctxMenuPaste();
    EXPECT_EQ(view->itemCount(), 0);
    EXPECT_TRUE(undo.undoActionName().isEmpty());
}

TEST_F(ControlSurfaceViewTest, ValueChangeQueuesAndGoesToOSCQuery)
{
    auto s = std::dynamic_pointer_cast<FakeItem>(view->createSliderForKey("s"));
    s->value = 0.5;
    server.listening << "/OSCQUERY/CS/s";
    view->csItemUsed(s);
    EXPECT_TRUE(view->triggeredItems().contains("s"));
    EXPECT_EQ(server.pushed, QStringList{"/OSCQUERY/CS/s"});
    ASSERT_TRUE(s->last);
    EXPECT_EQ(s->last->address(), "/OSCQUERY/CS/s");
    // The node got that very message.
    EXPECT_EQ(space->findNodeForAddress("/OSCQUERY/CS/s")->lastReceivedMessage(), s->last);

    // OSCQuery off: still queued for the pass, nothing sent.
    owner->oscq = false;
    view->takeTriggeredItems();
    server.pushed.clear();
    s->last.reset();
    view->csItemUsed(s);
    EXPECT_TRUE(view->triggeredItems().contains("s"));
    EXPECT_TRUE(server.pushed.isEmpty());
    EXPECT_FALSE(s->last);
}

TEST_F(ControlSurfaceViewTest, ExpressionRenameAndDeleteUndo)
{
    // Expressions as an ordered list of keys and texts, answering the panel's hooks.
    QList<std::pair<QString, QString>> list{{"x", "1"}, {"y", "x+1"}, {"z", "y*2"}};
    CSExpressionHooks hooks = view->expressionHooks();
    hooks.keys = [&] {
        QStringList keys;
        for (const auto& e : list)
            keys << e.first;
        return keys;
    };
    hooks.applyVariableRename = [&](const QString& from, const QString& to) {
        for (auto& e : list)
            e.second = csReplacingWholeWord(e.second, from, to);
    };
    hooks.rename = [&](const QString& from, const QString& to) -> std::optional<std::pair<QStringList, QStringList>> {
        for (auto& e : list)
            if (e.first == from) {
                e.first = to;
                return std::make_pair(QStringList{from}, QStringList{to});
            }
        return std::nullopt;
    };
    hooks.snapshotAndIndex = [&](const QString& key) -> std::optional<std::pair<QVariantMap, qsizetype>> {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list.at(i).first == key)
                return std::make_pair(QVariantMap{{"key", key}, {"string", list.at(i).second}}, i);
        return std::nullopt;
    };
    hooks.remove = [&](const QString& key) { list.removeIf([&](const auto& e) { return e.first == key; }); };
    hooks.restore = [&](const QVariantMap& snap, qsizetype index) {
        list.insert(std::clamp<qsizetype>(index, 0, list.size()), {snap.value("key").toString(), snap.value("string").toString()});
        return true;
    };
    view->setExpressionHooks(hooks);
    view->createSliderForKey("s");

    EXPECT_FALSE(view->renameExpressionWithKey("x", "s"));   // an item has it
    ASSERT_TRUE(view->renameExpressionWithKey("x", "w"));
    view->registerUndoForRenamedExpressionKey("x", "w");
    EXPECT_EQ(list.at(1).second, "w+1");
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(list.at(0).first, "x");
    EXPECT_EQ(list.at(1).second, "x+1");

    // Deleted, then brought back at its old place; the redo deletes it again.
    view->registerUndoForDeletingExpressionKey("y");
    hooks.remove("y");
    ASSERT_EQ(view->exprKeyArray(), (QStringList{"x", "z"}));
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(view->exprKeyArray(), (QStringList{"x", "y", "z"}));
    EXPECT_EQ(list.at(1).second, "x+1");
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(view->exprKeyArray(), (QStringList{"x", "z"}));
}

TEST_F(ControlSurfaceViewTest, ValueChangesFromAReceiverThreadWhileMainEdits)
{
    const auto s = view->createSliderForKey("s");
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread receiver([&] {
        while (!stop.load()) {
            view->csItemUsed(s);
            sent.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i) {
        view->createSliderForKey(QStringLiteral("k%1").arg(i));
        if (i % 3 == 0)
            view->deleteItemsWithKeys({QStringLiteral("k%1").arg(i)});
        view->publishCallback();
    }
    while (sent.load() < 100)
        std::this_thread::yield();
    stop.store(true);
    receiver.join();
    EXPECT_EQ(view->itemCount(), 1 + 200 - 67);
    view->csItemUsed(s);
    EXPECT_TRUE(view->takeTriggeredItems().contains("s"));
}
