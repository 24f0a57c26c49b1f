// The text-edit history of an expression: how typing is coalesced into "Edit Expression" steps,
// what undo and redo put back, the pause that commits, and the floor that keeps undo within the
// inspected expression's edits.
#include "plugins/control-surface/models/CSExprTextEdits.h"

#include "plugins/control-surface/models/CSExpression.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

struct Edits : ::testing::Test {
    void SetUp() override
    {
        UIBuilderSeams::undoManager.set([this] { return &undo; });
        expression = CSExpression::createWithString(QStringLiteral(""), CSExpression::Float);
        edits = CSExprTextEdits::forExpression(expression);
    }
    void TearDown() override
    {
        edits->setInspected(false);
        edits.reset();
        expression->prepareToBeDeleted();
        UIBuilderSeams::undoManager.reset();
    }
    // Types `after` as the inspector reports it: the whole text before and after each change.
    void type(const QString& after)
    {
        edits->record(expression->string(), after);
        expression->setString(after);
    }
    int steps()
    {
        int n = 0;
        while (undo.undoActionName() == QLatin1String(CSExprTextEdits::kActionName) && undo.undo())
            ++n;
        return n;
    }
    PLUndoManager undo;
    std::shared_ptr<CSExpression> expression;
    std::shared_ptr<CSExprTextEdits> edits;
};

TEST_F(Edits, TypingCoalescesAndAChangeOfDirectionStartsAStep)
{
    struct Case {
        QStringList texts;   // after each change, from ""
        int steps;
    };
    const Case cases[] = {
        {{"a", "ab", "abc"}, 1},
        {{"a", "ab", "a"}, 2},                 // typing, then deleting
        {{"a", "", "b"}, 3},                   // type, delete, type
        {{"abc", "abcd"}, 1},                  // typing on after a paste that grew the text
        {{"a", "abc"}, 2},                     // a paste is a step of its own
        {{"a", "ab", "abc", "ab", "a"}, 2},    // a run of deletions joins one step
    };
    for (const Case& c : cases) {
        expression->setString(QString());
        edits->clear();
        for (const QString& t : c.texts)
            type(t);
        edits->commitPending();
        EXPECT_EQ(edits->undoStack().size(), size_t(c.steps)) << c.texts.join('|').toStdString();
        EXPECT_EQ(steps(), c.steps) << c.texts.join('|').toStdString();
        EXPECT_EQ(expression->string(), QString()) << "every step undone";
        undo.removeAllActions();
    }
}

TEST_F(Edits, UndoAndRedoPutTheTextsBackAndNoEditIsLost)
{
    type("a");
    type("a+");
    type("a+1");
    edits->commitPending();
    type("a+12");
    edits->commitPending();
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(expression->string(), "a+1");
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(expression->string(), "");
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(expression->string(), "a+1");
    EXPECT_EQ(edits->undoStack().size(), 1u);
    EXPECT_EQ(edits->redoStack().size(), 1u);
    // A new edit after an undo drops what could be redone.
    type("a+2");
    edits->commitPending();
    EXPECT_TRUE(edits->redoStack().empty());
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(Edits, APauseCommitsThePendingEntry)
{
    edits->setPauseInterval(20);
    type("x");
    type("xy");
    EXPECT_TRUE(edits->hasPendingUndoEntry());
    EXPECT_FALSE(undo.canUndo());
    QElapsedTimer t;
    t.start();
    while (edits->hasPendingUndoEntry() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(edits->hasPendingUndoEntry());
    EXPECT_EQ(undo.undoActionName(), "Edit Expression");
    EXPECT_EQ(CSExprTextEdits::kPauseMs, 3000);
}

TEST_F(Edits, UndoCommitsFirstAndStopsAtTheInspectedExpressionsFloor)
{
    bool earlier = false;
    undo.registerUndoWithTarget(this, [&] { earlier = true; });
    undo.setActionName(QStringLiteral("Add Items"));
    edits->setInspected(true);
    type("q");
    type("qq");
    // Still pending: the undo commits it first, then undoes it.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(expression->string(), "");
    // Then the floor: nothing before the expression's edits is undone while it is inspected.
    EXPECT_FALSE(undo.undo());
    EXPECT_FALSE(earlier);
    // Leaving the inspector takes its steps out; the earlier step is reachable again.
    edits->setInspected(false);
    EXPECT_EQ(undo.undoActionName(), "Add Items");
    // Back in the inspector, the history returns: its redo is still there.
    edits->setInspected(true);
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(expression->string(), "qq");
}

TEST_F(Edits, ARenameDropsTheHistorySoUndoCannotBringTheOldNameBack)
{
    edits->setInspected(true);
    int reloads = 0;
    edits->onTextRestored = [&] { ++reloads; };
    type("s");
    type("s*");
    type("s*2");
    edits->commitPending();
    expression->applyVariableRenameFrom(QStringLiteral("s"), QStringLiteral("speed"));
    EXPECT_EQ(expression->string(), "speed*2");
    EXPECT_TRUE(edits->undoStack().empty());
    EXPECT_EQ(reloads, 1);
    EXPECT_NE(undo.undoActionName(), "Edit Expression");
    undo.undo();
    EXPECT_EQ(expression->string(), "speed*2");
}

TEST_F(Edits, NothingIsRecordedForEqualTextsOrADeletedExpression)
{
    edits->record(QStringLiteral("a"), QStringLiteral("a"));
    edits->record(QString(), QStringLiteral(""));
    EXPECT_FALSE(edits->hasPendingUndoEntry());
    expression->prepareToBeDeleted();
    edits->record(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_FALSE(edits->hasPendingUndoEntry());
}

} // namespace
