// Expressions of a control surface, their order and the publish pass, against small fake items
// that publish into private address spaces.
#include "plugins/control-surface/models/CSExpression.h"
#include "plugins/control-surface/models/CSExpressionGraph.h"
#include "plugins/control-surface/models/CSPublishPass.h"
#include "plugins/control-surface/models/ControlSurfaceItemOwner.h"
#include "plugins/control-surface/models/tests/CSFakeSlider.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCValue.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

// Every message any node it watches receives, in order.
class Recorder : public OSCNodeDelegateProtocol {
public:
    // Called wherever a watched node is published to, which in the threaded test is the pass's own
    // thread, so the log is locked. The path is read here, at receipt, and the shared pointer
    // keeps the message alive until the log is taken.
    void node(const std::shared_ptr<OSCNode>& n, const std::shared_ptr<OSCMessage>& m) override
    {
        std::lock_guard lock(mutex);
        log.append({n->fullName(), m});
    }
    // Hands over the log and leaves an empty one in a single locked step, so that each call covers
    // what arrived since the previous call and no message falls between the two.
    QList<std::pair<QString, OSCMessage::Ptr>> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(log, {});
    }
    std::mutex mutex;
    QList<std::pair<QString, OSCMessage::Ptr>> log;
};

// A whole surface in miniature: two private address spaces, a fake owner, an item list, the
// expression graph and one publish pass. Tests add sliders and expressions, run pass() and read
// what was sent from the recorder. Members are destroyed in reverse order, so the graph goes
// before the list and the lock its callback reads.
struct Surface {
    Surface()
        : graph([this] {
              // The items are returned by value, so the lock is held for the copy alone and the
              // graph walks its own list afterwards.
              std::lock_guard lock(itemsLock);
              return items;
          })
    {
        graph.setOwner(owner);
        graph.setAddressSpaces(space, oscq);
        space->findNodeForAddress(QStringLiteral("/CS"), true);
    }
    std::shared_ptr<CSFakeSlider> addSlider(const QString& key, double value)
    {
        auto s = std::make_shared<CSFakeSlider>(space, key, value);
        {
            // The scope ends before the graph is called below: its item callback takes this same
            // mutex, which is not recursive, and would deadlock if it were still held.
            std::lock_guard lock(itemsLock);
            items.push_back(s);
        }
        watch(QStringLiteral("/CS/") + key);
        // Expressions compiled before this slider existed must learn its name, so they are
        // recompiled first and the evaluation order is rebuilt after that. The undefined-variable
        // test depends on it: adding "x" clears the error of an expression that already reads x.
        graph.recompileExpressions();
        graph.reloadExpressionEvalOrder();
        return s;
    }
    // Null when the graph refuses the key, as it does for an empty or a taken one. Tests that go
    // on to use the result assert it first.
    std::shared_ptr<CSExpression> add(const QString& key, const QString& text, quint64 type = CSExpression::Float)
    {
        auto e = graph.createExpressionWithString(text, type, key);
        if (e)
            watch(QStringLiteral("/CS/") + key);
        return e;
    }
    // Watches the node and one level below it, which covers the x and y nodes of a point. Nodes
    // made later, by a change of type or key for instance, are not picked up until this is called
    // again.
    void watch(const QString& path)
    {
        const auto n = space->findNodeForAddress(path);
        if (!n)
            return;
        n->addDelegate(recorder);
        for (const auto& child : n->nodeContents().lockCreateArrayCopy())
            child->addDelegate(recorder);
    }
    // Runs the surface's own pass object, whose variables stay readable through
    // publish.variables() afterwards. The list is copied under the lock and the lock released
    // before publishing, since the graph may ask for the items meanwhile.
    CSPublishPass::Outcome pass(const CSTriggeredItems& triggered = {})
    {
        CSItemList copy;
        {
            std::lock_guard lock(itemsLock);
            copy = items;
        }
        return publish(graph, copy, triggered);
    }
    // "/CS/a 0.5" per message, floats only.
    QStringList sent()
    {
        QStringList out;
        // QString::arg writes a double in its shortest general form, so 1.0 appears as "1" and 0.5
        // as "0.5"; the expected strings are spelt that way. Taking the log also empties it, which
        // is why some tests call sent() merely to discard earlier messages.
        for (const auto& [path, msg] : recorder->take())
            out.append(QStringLiteral("%1 %2").arg(path).arg(double(msg->value()->floatValue())));
        return out;
    }

    OSCAddressSpace::Ptr space = OSCAddressSpace::createWithName();
    OSCAddressSpace::Ptr oscq = OSCAddressSpace::createWithName();
    std::shared_ptr<CSFakeCSOwner> owner = std::make_shared<CSFakeCSOwner>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // Guards items against the graph's callback and against the publishing thread of the last
    // test.
    std::mutex itemsLock;
    CSItemList items;
    CSExpressionGraph graph;
    CSPublishPass publish;
};

}  // namespace

// The order follows the dependencies, not the list; a change reaches the chain in one pass with
// fresh results, and a pass with nothing changed and nothing forced says nothing.
TEST(CSPublishPass, ChainEvaluatesInDependencyOrderThenFallsSilent)
{
    Surface cs;
    const auto s = cs.addSlider(QStringLiteral("s"), 0.25);
    // b is added before a although it reads it, so list order and dependency order differ and the
    // check below can tell them apart.
    ASSERT_TRUE(cs.add(QStringLiteral("b"), QStringLiteral("a+1")));
    ASSERT_TRUE(cs.add(QStringLiteral("a"), QStringLiteral("s*2")));
    EXPECT_EQ(cs.graph.exprEvalOrder(), (QStringList{"a", "b"}));
    // The closure is transitive: b reads a directly and reaches s through a.
    EXPECT_EQ(cs.graph.exprDependencyDict()->value("b"), (QStringList{"a", "s"}));

    cs.sent();
    // With s at 0.25, a is 0.25*2 = 0.5 and b is 0.5+1 = 1.5. Had b run first, it could not have
    // used this pass's a.
    cs.pass({{QStringLiteral("s"), s}});
    EXPECT_EQ(cs.sent(), (QStringList{"/CS/s 0.25", "/CS/a 0.5", "/CS/b 1.5"}));

    const auto idle = cs.pass();
    EXPECT_EQ(idle.evaluatedExpressions, 0);
    EXPECT_FALSE(idle.fullVariables);
    EXPECT_TRUE(cs.sent().isEmpty());

    // Constants only: evaluated when forced, by creation or by a change of text.
    const auto c = cs.add(QStringLiteral("c"), QStringLiteral("2"));
    // (its creation forced every expression: a structural edit; leave c alone forced)
    for (const auto& e : cs.graph.exprArray())
        if (e != c)
            e->setForceEval(false);
    cs.pass();
    EXPECT_EQ(cs.sent(), (QStringList{"/CS/c 2"}));
    // The pass before cleared the force flag, and a constant has no dependency that could trigger
    // it, so c stays silent until its text changes.
    cs.pass();
    EXPECT_TRUE(cs.sent().isEmpty());
    c->setString(QStringLiteral("4"));
    cs.pass();
    EXPECT_EQ(cs.sent(), (QStringList{"/CS/c 4"}));

    // Setting the value does not announce it; the slider has to be named in the triggered items of
    // the pass. b does not mention s and is reached through a: 1*2 = 2, then 2+1 = 3.
    s->value = 1.0;
    const auto moved = cs.pass({{QStringLiteral("s"), s}});
    EXPECT_FALSE(moved.fullVariables);  // only the changed item's variables and this pass's results
    EXPECT_EQ(cs.sent(), (QStringList{"/CS/s 1", "/CS/a 2", "/CS/b 3"}));
}

// Closures and order over cycles, self-reference and component names.
TEST(CSExpressionGraph, DependencyClosureAndOrder)
{
    struct Row {
        const char* name;
        QList<std::tuple<QString, QString, quint64>> expressions;  // key, text, type, in list order
        QHash<QString, QStringList> dependencies;
        QStringList order;
    };
    // A member of a cycle appears in its own closure: p reads q, q reads p, giving {q, p}, and the
    // order falls back to the list's. A component name such as pt_x is not followed to the
    // expression that assigns it, so d does not inherit s and may come before pt. The constant pi
    // is no dependency.
    const QList<Row> rows = {
        {"cycle in list order", {{"p", "q+1", 0}, {"q", "p+1", 0}}, {{"p", {"q", "p"}}, {"q", {"p", "q"}}}, {"p", "q"}},
        {"reading itself", {{"c", "c+1", 0}}, {{"c", {"c"}}}, {"c"}},
        {"component names are leaves",
         {{"d", "pt_x*2", 0}, {"pt", "pt_x := s; pt_y := 1", 2}},
         {{"d", {"pt_x"}}, {"pt", {"pt_x", "pt_y", "s"}}},
         {"d", "pt"}},
        {"constants only", {{"k", "pi*2", 0}, {"m", "k+s", 0}}, {{"k", {}}, {"m", {"k", "s"}}}, {"k", "m"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh surface for each row, as keys and order from one row would otherwise leak into
        // the next.
        Surface cs;
        cs.addSlider(QStringLiteral("s"), 0.5);
        for (const auto& [key, text, type] : row.expressions)
            ASSERT_TRUE(cs.add(key, text, type));
        const auto deps = cs.graph.exprDependencyDict();
        for (auto it = row.dependencies.cbegin(); it != row.dependencies.cend(); ++it)
            EXPECT_EQ(deps->value(it.key()), it.value()) << qPrintable(it.key());
        EXPECT_EQ(cs.graph.exprEvalOrder(), row.order);
    }
}

// Who a change reaches: through expression keys, not through component names; a cycle member
// reached evaluates the whole cycle; a deleted key stays in the order and is skipped.
TEST(CSPublishPass, ReachAndDeletedKeys)
{
    Surface cs;
    const auto s = cs.addSlider(QStringLiteral("s"), 0.5);
    cs.add(QStringLiteral("pt"), QStringLiteral("pt_x := s; pt_y := 1"), CSExpression::Point);
    cs.add(QStringLiteral("d"), QStringLiteral("pt_x*2"));
    cs.add(QStringLiteral("p"), QStringLiteral("q+s"));
    cs.add(QStringLiteral("q"), QStringLiteral("p+1"));
    // Creation leaves expressions forced, and a forced one is evaluated whether reached or not.
    // This pass uses the flags up, so that the next one shows reach alone.
    cs.pass();  // the forced first pass
    cs.sent();

    // pt is reached because its text reads s, and pt_x becomes 2. p reads s as well, and q follows
    // as the other half of the cycle.
    s->value = 2.0;
    cs.pass({{QStringLiteral("s"), s}});
    const QStringList sent = cs.sent();
    EXPECT_TRUE(sent.contains("/CS/pt/x 2"));
    EXPECT_FALSE(sent.join(' ').contains("/CS/d "));  // reads pt_x only: not reached
    EXPECT_TRUE(sent.join(' ').contains("/CS/p ") && sent.join(' ').contains("/CS/q "));

    const qsizetype before = cs.graph.exprEvalOrder().size();
    // Nothing reloads the order after this deletion, so it still holds "p" and the next pass has
    // to step over a key without an expression.
    cs.graph.deleteExpressionAtIndex(cs.graph.exprKeyArray().indexOf("p"));
    EXPECT_EQ(cs.graph.exprEvalOrder().size(), before);
    cs.pass({{QStringLiteral("s"), s}});
    EXPECT_FALSE(cs.sent().join(' ').contains("/CS/p "));
    EXPECT_TRUE(cs.graph.allVariableNames().contains("q"));
    EXPECT_FALSE(cs.graph.allVariableNames().contains("p"));
}

// An expression naming nothing of the surface carries one "Undefined variable" error, never
// forces a full dictionary, and works once the name exists; compile errors keep it out too.
TEST(CSExpression, UndefinedVariableAndErringExpressions)
{
    Surface cs;
    // x sits on the second line after two spaces. The error's line and character positions count
    // from zero, hence 1 and 2 below.
    const auto e = cs.add(QStringLiteral("e"), QStringLiteral("1 +\n  x+1"));
    ASSERT_TRUE(e);
    const auto errs = e->dependentVariableErrors();
    ASSERT_EQ(errs.size(), 1);
    EXPECT_EQ(errs[0].domain, "CSExpression");
    EXPECT_EQ(errs[0].localizedDescription(), "Undefined variable 'x'");
    EXPECT_EQ(errs[0].userInfo.value(kExprtkExpressionError_LineNumber).toLongLong(), 1);
    EXPECT_EQ(errs[0].userInfo.value(kExprtkExpressionError_CharStartIdx).toLongLong(), 2);
    // A text that does not compile still yields an expression, with its errors attached, so
    // creation succeeding does not mean that it can be evaluated.
    const auto broken = cs.add(QStringLiteral("f"), QStringLiteral("1 +"));
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->errors().isEmpty());

    // Being forced is not enough: e is still forced here, yet the pass evaluates nothing, because
    // an expression with errors is left out.
    EXPECT_TRUE(e->forceEval());
    const auto first = cs.pass();
    EXPECT_FALSE(first.fullVariables);
    EXPECT_EQ(first.evaluatedExpressions, 0);
    EXPECT_TRUE(cs.sent().isEmpty());

    const auto x = cs.addSlider(QStringLiteral("x"), 3.0);
    EXPECT_TRUE(e->dependentVariableErrors().isEmpty());
    // 1 + 3 + 1 = 5. The text of e was never touched; the recompile in addSlider() made it usable.
    cs.pass({{QStringLiteral("x"), x}});
    EXPECT_TRUE(cs.sent().contains("/CS/e 5"));
}

// What each type publishes, and the values it leaves for the others.
TEST(CSExpression, PublishesByType)
{
    struct Row {
        const char* name;
        QString key, text;
        quint64 type;
        QString path;  // node that receives
        QVariantList expected;  // float, bool or colour components
    };
    // The types are 0 float, 1 bool, 2 point and 3 colour. In the first row the variable named
    // after the key gives 2, although the text ends in 5. A component left unassigned counts as 0,
    // so a colour without alpha is transparent, whereas an empty colour text gets a default text
    // with alpha 1.
    const QList<Row> rows = {
        {"own output wins", "out", "out := 2; 5", 0, "/CS/out", {2.0}},
        {"plain float", "f", "0.75", 0, "/CS/f", {0.75}},
        {"bool of 0.5", "b", "0.5", 1, "/CS/b", {true}},
        {"bool of NaN is YES", "n", "0/0", 1, "/CS/n", {true}},
        {"point without y", "pt", "pt_x := 0.25", 2, "/CS/pt/y", {0.0}},
        {"colour default", "c", QString(), 3, "/CS/c", {1.0, 0.0, 0.0, 1.0}},
        {"colour without alpha", "c", "c_r:=1;c_g:=1;c_b:=1", 3, "/CS/c", {1.0, 1.0, 1.0, 0.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Surface cs;
        const auto e = cs.add(row.key, row.text, row.type);
        ASSERT_TRUE(e);
        cs.recorder->take();
        cs.pass();
        OSCMessage::Ptr got;
        // Several nodes may receive in one pass, such as both halves of a point; the last message
        // on the row's path is the one compared.
        for (const auto& [path, msg] : cs.recorder->take())
            if (path == row.path)
                got = msg;
        // Stops the test here if nothing arrived, since the lines below dereference the message.
        ASSERT_TRUE(got);
        const auto v = got->value();
        if (row.type == 3) {
            const QColor c = v->colorValue();
            EXPECT_EQ((QVariantList{double(c.redF()), double(c.greenF()), double(c.blueF()), double(c.alphaF())}), row.expected);
        } else if (row.type == 1) {
            EXPECT_EQ(v->boolValue(), row.expected[0].toBool());
        } else {
            EXPECT_FLOAT_EQ(v->floatValue(), row.expected[0].toFloat());
        }
        // A pass that evaluates an expression uses up its force flag, whatever the type.
        EXPECT_FALSE(e->forceEval());
    }
}

// NaN and infinities go nowhere: no message, no variable for readers, last value kept.
TEST(CSExpression, NonFiniteResultsAreDropped)
{
    Surface cs;
    const auto s = cs.addSlider(QStringLiteral("s"), 1.0);
    const auto e = cs.add(QStringLiteral("r"), QStringLiteral("1/(s-1)"));
    cs.add(QStringLiteral("t"), QStringLiteral("r+1"));
    // At s = 1 the text divides by zero, so the creation's force flag is cleared and the pass at s
    // = 2 gives the first result: 1/(2-1) = 1.
    e->setForceEval(false);
    cs.recorder->take();
    s->value = 2.0;
    cs.pass({{QStringLiteral("s"), s}});
    EXPECT_DOUBLE_EQ(e->lastFloatVal(), 1.0);
    cs.recorder->take();
    // Now r is 1/0, an infinity, and is dropped. t is still evaluated and uses the r of the
    // previous pass: 1+1 = 2.
    s->value = 1.0;
    cs.pass({{QStringLiteral("s"), s}});
    EXPECT_EQ(cs.sent(), (QStringList{"/CS/s 1", "/CS/t 2"}));  // t kept its r
    EXPECT_DOUBLE_EQ(e->lastFloatVal(), 1.0);
    // The dropped result is not among the pass's variables either, so t's value came from what t
    // itself had kept.
    EXPECT_FALSE(cs.publish.variables().contains("r"));
}

TEST(CSExpression, SendSwitchOSCQueryNodeAndTypeChange)
{
    Surface cs;
    const auto e = cs.add(QStringLiteral("a"), QStringLiteral("0.5"));
    // The OSCQuery node lives in the second address space, under its own prefix. The pointer is
    // held for the whole test, so later checks show that the same node is updated in place.
    const auto q = cs.oscq->findNodeForAddress(QStringLiteral("/OSCQUERY/CS/a"));
    ASSERT_TRUE(q);
    EXPECT_EQ(e->oscqNode(), q);
    EXPECT_EQ(q->typeTagString(), "f");
    EXPECT_EQ(q->oscDescription(), "Float a");
    EXPECT_EQ(q->access(), 1);
    cs.pass();
    ASSERT_TRUE(q->lastReceivedMessage());
    EXPECT_FLOAT_EQ(q->lastReceivedValue()->floatValue(), 0.5f);

    cs.owner->oscq = false;  // the surface's OSCQuery switch: the node keeps its value
    e->setString(QStringLiteral("0.125"));
    cs.pass();
    // The expression was evaluated even though its OSCQuery node was not written to.
    EXPECT_DOUBLE_EQ(e->lastFloatVal(), 0.125);
    EXPECT_FLOAT_EQ(q->lastReceivedValue()->floatValue(), 0.5f);
    cs.owner->oscq = true;
    // Brings the last value back to 0.5, which the checks after the send switch compare with.
    e->setString(QStringLiteral("0.5"));
    cs.pass();

    // Unlike the OSCQuery switch, this one removes the send node and stops evaluation too: the
    // last value stays 0.5 although the text now says 0.25.
    e->setSendEnabled(false);
    EXPECT_FALSE(cs.space->findNodeForAddress(QStringLiteral("/CS/a")));
    e->setString(QStringLiteral("0.25"));
    cs.pass();
    EXPECT_DOUBLE_EQ(e->lastFloatVal(), 0.5);
    EXPECT_FLOAT_EQ(q->lastReceivedValue()->floatValue(), 0.5f);

    e->setSendEnabled(true);
    // A point needs a container with x and y nodes below it and two floats in the OSCQuery type
    // tag, so the change of type replaces the single float node that was there.
    e->setType(CSExpression::Point);
    const auto node = cs.space->findNodeForAddress(QStringLiteral("/CS/a"));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->nodeType(), 3);
    EXPECT_TRUE(cs.space->findNodeForAddress(QStringLiteral("/CS/a/x")));
    EXPECT_TRUE(cs.space->findNodeForAddress(QStringLiteral("/CS/a/y")));
    EXPECT_EQ(q->typeTagString(), "ff");
    EXPECT_EQ(e->expressionVariableNames(), (QStringList{"a_x", "a_y"}));

    // The new key moves the nodes in both spaces, and the x and y nodes go along with their
    // parent.
    e->setKey(QStringLiteral("b"));
    EXPECT_TRUE(cs.space->findNodeForAddress(QStringLiteral("/CS/b/x")));
    EXPECT_FALSE(cs.space->findNodeForAddress(QStringLiteral("/CS/a")));
    EXPECT_TRUE(cs.oscq->findNodeForAddress(QStringLiteral("/OSCQUERY/CS/b")));
    e->prepareToBeDeleted();
    EXPECT_FALSE(cs.space->findNodeForAddress(QStringLiteral("/CS/b")));
    EXPECT_FALSE(cs.oscq->findNodeForAddress(QStringLiteral("/OSCQUERY/CS/b")));
}

TEST(CSExpression, SnapshotsKeysAndRenames)
{
    Surface cs;
    const auto e = cs.add(QStringLiteral("col"), QString(), CSExpression::Color);
    ASSERT_TRUE(e);
    // A refused creation returns null and leaves the first "col" as it was.
    EXPECT_FALSE(cs.add(QStringLiteral("col"), QStringLiteral("1")));  // key taken
    EXPECT_FALSE(cs.add(QString(), QStringLiteral("1")));
    const QVariantMap snap = e->createSnapshot();
    EXPECT_EQ(snap.value("key").toString(), "col");
    EXPECT_EQ(snap.value("type").toLongLong(), 3);
    EXPECT_EQ(snap.value("string").toString(), "col_r:=1.0;\ncol_g:=0.0;\ncol_b:=0.0;\ncol_a:=1.0;");

    // A second surface is used because the key is already taken in the first, which would refuse
    // the copy.
    Surface other;
    const auto copy = other.graph.createExpressionForSnapshot(snap);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->createSnapshot(), snap);
    EXPECT_FALSE(other.graph.createExpressionForSnapshot({{"type", 0}, {"key", "k"}}));  // no "string"

    // Made without the graph, since the graph refuses an empty key. Both address spaces are set,
    // so the absence of nodes comes from the missing key and not from having nowhere to put them.
    const auto keyless = CSExpression::createWithString(QString(), 0);
    keyless->setAddressSpaces(cs.space, cs.oscq);
    keyless->setCs(cs.owner);
    keyless->loadSnapshot({{"type", 0}, {"string", "2"}});
    EXPECT_FALSE(keyless->sendNode());
    EXPECT_FALSE(keyless->oscqNode());
    EXPECT_EQ(keyless->string(), "2");

    // The rename works on whole identifiers: speed becomes rate, while speedy and my_speed, which
    // merely contain the word, stay.
    const auto r = CSExpression::createWithString(QStringLiteral("speed*2 + speedy + my_speed"), 0);
    r->applyVariableRenameFrom(QStringLiteral("speed"), QStringLiteral("rate"));
    EXPECT_EQ(r->string(), "rate*2 + speedy + my_speed");
}

// A runaway text ends at the library's bounds and the pass goes on.
TEST(CSPublishPass, RunawayExpressionDoesNotStallThePass)
{
    Surface cs;
    // w only grows, so the condition stays true and the loop cannot end by itself. The text
    // compiles without errors, which means the stop has to come while it runs.
    const auto w = cs.add(QStringLiteral("w"), QStringLiteral("while (w > -1) { w += 1; }; 1"));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->errors().isEmpty());
    cs.add(QStringLiteral("v"), QStringLiteral("var big[2000000000]; big[0]"));
    cs.add(QStringLiteral("ok"), QStringLiteral("3"));
    cs.recorder->take();
    QElapsedTimer timer;
    timer.start();
    cs.pass();
    // A wide limit in milliseconds: it tells a bounded pass from a hanging one and does not
    // measure speed.
    EXPECT_LT(timer.elapsed(), 20000);
    const QStringList sent = cs.sent();
    EXPECT_TRUE(sent.contains("/CS/ok 3"));
    EXPECT_FALSE(sent.join(' ').contains("/CS/w "));
    // The stopped expression is not left forced, so later passes do not run into the same loop for
    // that reason again.
    EXPECT_FALSE(w->forceEval());
}

// Passes on a thread of their own while the main thread adds, recompiles and deletes (run it
// under TSan).
TEST(CSPublishPass, RunsWhileExpressionsChange)
{
    Surface cs;
    const auto s = cs.addSlider(QStringLiteral("s"), 0.5);
    cs.add(QStringLiteral("e0"), QStringLiteral("s*2"));
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread queue([&] {
        // The thread has a pass object of its own, so the state a pass keeps stays on one thread;
        // the graph, the items and the slider are what is shared.
        CSPublishPass pass;
        while (!stop.load()) {
            // A load followed by a store is enough, as no other thread writes this value.
            s->value = s->value.load() + 0.01;
            CSItemList items;
            {
                std::lock_guard lock(cs.itemsLock);
                items = cs.items;
            }
            pass(cs.graph, items, {{QStringLiteral("s"), s}});
            passes.fetch_add(1);
        }
    });
    for (int i = 1; i < 40; ++i) {
        // Each new expression reads the one before it, for example e5 is "e4 + s", so passes meet
        // a chain that grows under them.
        cs.add(QStringLiteral("e%1").arg(i), QStringLiteral("e%1 + s").arg(i - 1));
        if (i % 7 == 0) {
            // Deletion leaves the old key in the evaluation order, so the key array, the compiled
            // texts and the order are refreshed in turn. Without the last step the sizes compared
            // at the end would differ.
            cs.graph.deleteExpressionAtIndex(0);
            cs.graph.reloadExpressionKeyArray();
            cs.graph.recompileExpressions();
            cs.graph.reloadExpressionEvalOrder();
        }
        // Changes a text that the other thread may be evaluating at that moment.
        cs.graph.exprArray().last()->setString(QStringLiteral("s + %1").arg(i));
    }
    // The edits may finish before the thread has done much, so at least 20 passes are awaited
    // before it is told to stop.
    while (passes.load() < 20)
        std::this_thread::yield();
    stop = true;
    queue.join();
    // Compared after the join, when no pass is running. The last deletion happens at i = 35 and is
    // followed by the reloads, so the three lists must agree again.
    EXPECT_EQ(cs.graph.exprArray().size(), cs.graph.exprKeyArray().size());
    EXPECT_EQ(cs.graph.exprEvalOrder().size(), cs.graph.exprKeyArray().size());
}
