// The panel with its expression graph connected, driven as the plugin drives it: real slider items
// made by the panel, values set on the slider, passes through the panel's publishCallback.
#include "plugins/control-surface/models/CSExpressionHooksFromGraph.h"
#include "plugins/control-surface/models/CSItemsA.h"
#include "plugins/control-surface/models/CSSlider.h"
#include "plugins/control-surface/models/tests/CSFakeItems.h"

#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "platform/osc/OSCValue.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Every float sent below "/CS" of the application's space, as "/CS/a 0.5".
class Recorder : public OSCNodeDelegateProtocol {
public:
    void node(const std::shared_ptr<OSCNode>& n, const std::shared_ptr<OSCMessage>& m) override
    {
        // Messages may arrive from a publishing thread while the test reads the log, so both sides
        // take the mutex.
        std::lock_guard lock(mutex);
        if (m->value())
            log.append(QStringLiteral("%1 %2").arg(n->fullName()).arg(double(m->value()->floatValue())));
    }
    // Empties the log as it returns it, so each call covers only what was sent since the one
    // before.
    QStringList take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(log, {});
    }
    std::mutex mutex;
    QStringList log;
};

class CSConnectedPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ControlSurfaceView::setOSCQueryServer(&server);
        ControlSurfaceView::setOSCQuerySpace(oscq);
        registerCSItemsA();
        view = ControlSurfaceView::create();
        owner->name = QStringLiteral("CS");
        owner->view = view;
        view->setControlSurface(owner);
        // Needs the owner to be set on the view already: connecting reads the view's control
        // surface and passes it to the graph once.
        graph = csConnectExpressionGraph(view);
        UIBuilderSeams::undoManager.set([this] { return &undo; });
    }
    // The undo hook and the server pointer refer to members of this fixture, so both are reset
    // before it is destroyed. The /CS node is removed because the main address space outlives the
    // test.
    void TearDown() override
    {
        view->prepareToBeDeleted();
        UIBuilderSeams::undoManager.reset();
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, QStringLiteral("/CS"));
        ControlSurfaceView::setOSCQueryServer(nullptr);
        ControlSurfaceView::setOSCQuerySpace(nullptr);
    }
    std::shared_ptr<CSSlider> slider(const QString& key)
    {
        return std::dynamic_pointer_cast<CSSlider>(view->createSliderForKey(key));
    }
    void add(const QString& key, const QString& text)
    {
        // A fatal assertion in a helper returns from the helper only; the calling test goes on.
        ASSERT_TRUE(graph->createExpressionWithString(text, CSExpression::Float, key)) << key.toStdString();
    }
    // The nodes must exist already, so items and expressions are added first. Whatever was sent
    // before this call is not in the log.
    void watch(const QStringList& keys)
    {
        for (const QString& k : keys) {
            const auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/CS/" + k);
            ASSERT_TRUE(node) << k.toStdString();
            node->addDelegate(recorder);
        }
    }
    // An unknown key gives a null string, which equals none of the texts the tests expect.
    QString text(const QString& key) const
    {
        for (const auto& e : graph->exprArray())
            if (e->key() == key)
                return e->string();
        return {};
    }

    RecordingServer server;
    std::shared_ptr<OSCAddressSpace> oscq = OSCAddressSpace::createWithName();
    std::shared_ptr<CSPanelOwner> owner = std::make_shared<CSPanelOwner>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    ControlSurfaceView::Ptr view;
    std::shared_ptr<CSExpressionGraph> graph;
    PLUndoManager undo;
};

} // namespace

// A slider change reaches the chain in dependency order in one pass; a pass with nothing changed
// says nothing.
TEST_F(CSConnectedPanelTest, SliderChangeRunsTheChainThenFallsSilent)
{
    const auto s = slider("s");
    ASSERT_TRUE(s);
    // b is added while a does not exist yet. Adding a recompiles b, whose closure is then [a, s]
    // against [s] for a, so a is evaluated first although the key list keeps the order of
    // creation.
    add("b", "a+1");
    add("a", "s*2");
    EXPECT_EQ(graph->exprEvalOrder(), (QStringList{"a", "b"}));
    EXPECT_EQ(view->exprKeyArray(), (QStringList{"b", "a"}));
    EXPECT_FALSE(view->isKeyUnique("a"));
    watch({"s", "a", "b"});

    // 0.25 gives a = 0.25*2 = 0.5 and b = 0.5+1 = 1.5. These values are exact in binary floating
    // point, so comparing them as text works.
    s->slider()->setDoubleValue(0.25, true);
    view->publishCallback();
    EXPECT_EQ(recorder->take(), (QStringList{"/CS/s 0.25", "/CS/a 0.5", "/CS/b 1.5"}));
    view->publishCallback();
    EXPECT_TRUE(recorder->take().isEmpty());
}

// Expressions travel in the layout (through JSON), listed before the names they read, and come
// back compiled without errors and in order.
TEST_F(CSConnectedPanelTest, LayoutRoundTripKeepsExpressions)
{
    slider("s");
    add("b", "1 - a");
    add("a", "s/2");
    // JSON does not keep each variant's exact number type, so this also covers reading the
    // expression type by conversion.
    const QVariantMap layout = QJsonDocument::fromVariant(view->createLocalPresetSnapshot()).toVariant().toMap();
    view->clearInterface();
    EXPECT_TRUE(view->exprKeyArray().isEmpty());
    EXPECT_EQ(view->itemCount(), 0);

    view->loadLocalPresetSnapshot(layout);
    EXPECT_EQ(view->itemKeyArray(), QStringList{"s"});
    EXPECT_EQ(view->exprKeyArray(), (QStringList{"b", "a"}));
    EXPECT_EQ(text("b"), "1 - a");
    // b stands before a in the layout, so a compile per expression, as each was made, would have
    // found a missing.
    for (const auto& e : graph->exprArray())
        EXPECT_FALSE(e->hasAnyErrors()) << e->key().toStdString();
    EXPECT_EQ(graph->exprEvalOrder(), (QStringList{"a", "b"}));

    // Watched only now, since clearing and loading have replaced the slider and the expressions.
    watch({"s", "a", "b"});
    std::dynamic_pointer_cast<CSSlider>(view->elementForKey("s"))->slider()->setDoubleValue(0.5, true);
    view->publishCallback();
    EXPECT_EQ(recorder->take(), (QStringList{"/CS/s 0.5", "/CS/a 0.25", "/CS/b 0.75"}));
}

// A long chain listed backwards loads whole, compiled and ordered once.
TEST_F(CSConnectedPanelTest, LayoutLoadsALongChainListedBackwards)
{
    constexpr int n = 200;
    QVariantList snaps, keys;
    // Runs from e199 down to e0, so each text reads a key that comes later in the list. It is also
    // the sort's longest case: every pair is out of order, which takes 200*199/2 = 19900 swaps.
    for (int i = n - 1; i >= 0; --i) {
        const QString key = QStringLiteral("e%1").arg(i);
        const QString text = i == 0 ? QStringLiteral("s") : QStringLiteral("e%1 + 1").arg(i - 1);
        snaps.append(QVariantMap{{"key", key}, {"type", 0}, {"string", text}});
        keys.append(key);
    }
    view->loadLocalPresetSnapshot({{"classArray", QVariantList{"Slider"}}, {"keyArray", QVariantList{"s"}},
                                   {"exprSnapArray", snaps}, {"exprKeyArray", keys}});
    ASSERT_EQ(view->exprKeyArray().size(), n);
    const QStringList order = graph->exprEvalOrder();
    // e0 depends on s alone and each further link adds one name, up to 200 for e199, so this is
    // the only valid order.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(order.at(i), QStringLiteral("e%1").arg(i));
    for (const auto& e : graph->exprArray())
        ASSERT_FALSE(e->hasAnyErrors()) << e->key().toStdString();
    watch({QStringLiteral("e%1").arg(n - 1)});
    std::dynamic_pointer_cast<CSSlider>(view->elementForKey("s"))->slider()->setDoubleValue(0.5, true);
    view->publishCallback();
    // Each of the 199 links after e0 adds 1 to the slider's 0.5, which makes 199.5. Only the last
    // node is watched, so one message is expected.
    EXPECT_EQ(recorder->take(), QStringList{QStringLiteral("/CS/e%1 %2").arg(n - 1).arg(0.5 + n - 1)});
}

// Renames of an item and of an expression reach every text as whole words, each undone in one
// step; a deleted expression comes back where it stood.
TEST_F(CSConnectedPanelTest, RenamesReachTextsAndUndoInOneStep)
{
    slider("fader");
    // fader2 and my_fader belong to no item. They are here to show that a rename does not touch
    // names that merely contain the old one.
    add("out", "fader*2 + fader2 + my_fader");
    add("a", "1");
    add("b", "a+1");

    ASSERT_TRUE(view->renameItemWithKey("fader", "level"));
    view->registerUndoForRenamedItemKey("fader", "level");
    EXPECT_EQ(text("out"), "level*2 + fader2 + my_fader");
    ASSERT_TRUE(view->renameExpressionWithKey("a", "a_2"));
    view->registerUndoForRenamedExpressionKey("a", "a_2");
    EXPECT_EQ(view->exprKeyArray(), (QStringList{"out", "a_2", "b"}));
    EXPECT_EQ(text("b"), "a_2+1");
    // Only the relative order is checked, because the place of out depends on closure sizes and
    // key positions and is not the point here.
    EXPECT_EQ(graph->exprEvalOrder().indexOf("a_2") < graph->exprEvalOrder().indexOf("b"), true);

    // Undo runs backwards: first the expression's rename, then the item's.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(view->exprKeyArray(), (QStringList{"out", "a", "b"}));
    EXPECT_EQ(text("b"), "a+1");
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(view->itemKeyArray(), QStringList{"fader"});
    EXPECT_EQ(text("out"), "fader*2 + fader2 + my_fader");

    // Registered before the removal, while the expression can still be found for its snapshot and
    // index.
    view->registerUndoForDeletingExpressionKey("a");
    view->expressionHooks().remove("a");
    EXPECT_EQ(view->exprKeyArray(), (QStringList{"out", "b"}));
    // The restored expression is appended and then moved back to index 1, between out and b.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(view->exprKeyArray(), (QStringList{"out", "a", "b"}));
    EXPECT_EQ(graph->exprEvalOrder().indexOf("a") < graph->exprEvalOrder().indexOf("b"), true);
}

// The pass on its own thread while main edits the panel: items and expressions come, are renamed
// and go, and every pass finishes.
TEST_F(CSConnectedPanelTest, PassRunsWhileMainEditsThePanel)
{
    const auto s = slider("s");
    add("a", "s*2");
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread queue([&] {
        // The value steps through 0.0 to 0.9 and starts again, so each pass finds a changed slider
        // and has work to do.
        for (int i = 0; !stop.load(); ++i) {
            s->slider()->setDoubleValue((i % 10) / 10.0, true);
            view->publishCallback();
            ++passes;
        }
    });
    for (int i = 0; i < 40; ++i) {
        const QString k = QStringLiteral("k%1").arg(i);
        slider(k);
        // The new expression reads both the new item and a. The rename below therefore has a text
        // to change while a pass may be evaluating it.
        add("e" + k, k + " + a");
        view->renameItemWithKey(k, k + "_r");
        // The expression goes before the item it reads, so it is not left behind with an unknown
        // name.
        view->expressionHooks().remove("e" + k);
        view->deleteItemsWithKeys({k + "_r"});
    }
    // The edits can be over before the other thread has got far, so the test waits until at least
    // ten passes have finished.
    while (passes.load() < 10)
        std::this_thread::yield();
    stop.store(true);
    queue.join();
    // Each round removes what it added, so just the first slider and the first expression remain.
    EXPECT_EQ(view->itemKeyArray(), QStringList{"s"});
    EXPECT_EQ(view->exprKeyArray(), QStringList{"a"});
}
