/*
 * Drives the undo manager through small values whose setters register their own inverses, then
 * compares values, step names and answers. Two tables cover operation sequences and the preset
 * question; single tests cover grouping, removal of targets, notifications and the floor.
 * Notifications are recorded by observers on the manager under test, and the alert is answered by
 * a responder installed for the case, so no user is needed.
 */
#include "ui/workspace/models/PLUndoManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLFoundationSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLLogCapture.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

// A value whose setter registers its own inverse, as every undoable edit does.
struct Value {
    // The handlers capture this object's address, so a Value must stay where it is while its steps
    // can still run.
    PLUndoManager& undo;
    QStringList* trace = nullptr;
    const char* tag = "";
    int value = 0;

    // The old value is read before the assignment and captured by the handler. Since the handler
    // calls set() again, undoing registers the way forward: after 0 to 1, the undo sets 0 and
    // registers a return to 1 under the same name.
    void set(int v, const QString& name)
    {
        const int old = value;
        value = v;
        if (trace)
            trace->append(QStringLiteral("%1=%2").arg(QLatin1String(tag)).arg(v));
        undo.registerUndoWithTarget(this, [this, old, name] { set(old, name); });
        undo.setActionName(name);
    }
};

struct Script {
    const char* ops;      // "sN" sets N, "x" registers a step that makes nothing again, "u" undo, "r" redo
    int value;            // afterwards
    const char* answers;  // what each u and r answered, 1 or 0
    const char* undoName;
    const char* redoName;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case shows its script
// instead of raw bytes.
void PrintTo(const Script& s, std::ostream* os) { *os << '"' << s.ops << '"'; }

class PLUndoManagerScript : public testing::TestWithParam<Script> {};

// Runs one script on a fresh manager. For "s1 s2 s3 u u" the value goes 1, 2, 3, 2, 1; "Set 1" is
// left to undo, and "Set 2", undone last, is the first to redo.
TEST_P(PLUndoManagerScript, RegisterUndoRedo)
{
    const Script& s = GetParam();
    PLUndoManager um;
    Value v{um};
    QString answers;
    // Operations are separated by spaces, and a word that is neither "s..." nor "x" nor "u" counts
    // as a redo, so a typing slip in a script would not be reported as such.
    for (const QString& op : QString::fromLatin1(s.ops).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (op.startsWith(QLatin1Char('s')))
            v.set(op.mid(1).toInt(), QStringLiteral("Set %1").arg(op.mid(1)));
        else if (op == QLatin1String("x")) {
            um.registerUndoWithTarget(&v, [] {});
            um.setActionName(QStringLiteral("One Way"));
        } else
            answers += (op == QLatin1String("u") ? um.undo() : um.redo()) ? QLatin1Char('1') : QLatin1Char('0');
    }
    EXPECT_EQ(v.value, s.value);
    EXPECT_EQ(answers, QString::fromLatin1(s.answers));
    EXPECT_EQ(um.undoActionName(), QString::fromLatin1(s.undoName));
    EXPECT_EQ(um.redoActionName(), QString::fromLatin1(s.redoName));
    // An empty expected name stands for an empty stack. That works because each operation that
    // makes a step in these scripts also names it.
    EXPECT_EQ(um.canUndo(), *s.undoName != 0);
    EXPECT_EQ(um.canRedo(), *s.redoName != 0);
    EXPECT_FALSE(um.isUndoing() || um.isRedoing());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PLUndoManagerScript,
    testing::Values(
        Script{"s1 s2 s3 u u", 1, "11", "Set 1", "Set 2"},
        Script{"s1 u r", 1, "11", "Set 1", ""},
        Script{"s1 u u", 0, "10", "", "Set 1"},
        Script{"u r", 0, "00", "", ""},                         // nothing made: both fail
        Script{"s1 s2 u s5 r", 5, "10", "Set 5", ""},           // a new edit drops the redo history
        Script{"s1 s2 u u r r r", 2, "11110", "Set 2", ""},
        Script{"s1 s2 s3 u u u r", 1, "1111", "Set 1", "Set 2"}, // redoing keeps the rest of the redo history
        Script{"s1 u r u r u", 0, "11111", "", "Set 1"},
        Script{"s4 x u r", 4, "10", "Set 4", ""},               // its undo made nothing to redo
        Script{"x u s2 u r", 2, "111", "Set 2", ""}));

// Two values change inside nested groups, and the trace shows the order in which one undo and one
// redo replay them.
TEST(PLUndoManager, GroupsAreOneNamedStepUndoneInReverse)
{
    PLUndoManager um;
    QStringList trace;
    // Both values write to the same trace, which is what makes the order between them visible.
    Value a{um, &trace, "a"}, b{um, &trace, "b"};
    a.set(1, QStringLiteral("Set A"));
    um.beginUndoGrouping();
    a.set(2, QStringLiteral("inner"));
    um.beginUndoGrouping();   // nested groups join the outer one
    b.set(3, QStringLiteral("inner"));
    um.endUndoGrouping();
    EXPECT_FALSE(um.canUndo());   // not while a group is open
    // The inner end lowered the level from 2 to 1, so the group is still open and undo must
    // refuse.
    EXPECT_FALSE(um.undo());
    um.setActionName(QStringLiteral("Move Both"));
    um.endUndoGrouping();
    EXPECT_EQ(um.groupingLevel(), 0);
    EXPECT_EQ(um.undoActionName(), QStringLiteral("Move Both"));

    trace.clear();
    ASSERT_TRUE(um.undo());
    // The group registered a's return to 1, then b's return to 0. Handlers are taken from the end,
    // so b comes first.
    EXPECT_EQ(trace, (QStringList{QStringLiteral("b=0"), QStringLiteral("a=1")}));
    EXPECT_EQ(um.undoActionName(), QStringLiteral("Set A"));
    // The inverses named themselves while undoing; the name of the last one holds.
    EXPECT_EQ(um.redoActionName(), QStringLiteral("inner"));
    trace.clear();
    ASSERT_TRUE(um.redo());
    // Undoing registered b's inverse before a's, and taking them from the end again restores the
    // order of the original edits.
    EXPECT_EQ(trace, (QStringList{QStringLiteral("a=2"), QStringLiteral("b=3")}));
    EXPECT_EQ(a.value, 2);
    EXPECT_EQ(b.value, 3);
    // The first undo takes the group back, the second takes "Set A" back, which brings a from 1 to
    // 0.
    ASSERT_TRUE(um.undo());
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
}

// Covers the cases where a step is missing something: a group without actions, an end without a
// begin, an inverse without a name and a registration without a handler.
TEST(PLUndoManager, EmptyGroupsAndUnnamedInversesAndStrayEnds)
{
    PLUndoManager um;
    Value v{um};
    v.set(1, QStringLiteral("Set"));
    ASSERT_TRUE(um.undo());
    um.beginUndoGrouping();
    um.endUndoGrouping();
    // Only a registration clears the redo stack, so opening and closing a group leaves the undone
    // "Set" available.
    EXPECT_TRUE(um.canRedo());   // an empty group is no edit
    EXPECT_TRUE(um.canUndo() == false);

    PLLogCapture log;
    // The stray end is logged and leaves the level at 0; going to -1 would upset the next begin.
    um.endUndoGrouping();
    EXPECT_TRUE(log.has("no open group"));
    EXPECT_EQ(um.groupingLevel(), 0);

    // An inverse that gives no name keeps the name of the step it undoes.
    int n = 0;
    // Declared before it is assigned because the lambda captures it by reference and registers a
    // copy of it each time it runs.
    std::function<void()> flip;
    flip = [&] {
        n = 1 - n;
        um.registerUndoWithTarget(&n, flip);
    };
    flip();
    um.setActionName(QStringLiteral("Flip"));
    // n goes 1, 0, 1 over the edit, the undo and the redo. No handler calls setActionName(), so
    // run() copies "Flip" from the step it ran to the inverse both times.
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(um.redoActionName(), QStringLiteral("Flip"));
    ASSERT_TRUE(um.redo());
    EXPECT_EQ(um.undoActionName(), QStringLiteral("Flip"));
    EXPECT_EQ(n, 1);

    // Refused before anything is pushed or cleared, so the name on top is unchanged.
    um.registerUndoWithTarget(&n, {});
    EXPECT_EQ(um.undoActionName(), QStringLiteral("Flip"));   // an empty handler is refused
}

// The handler probes the manager from inside an undo: which state it sees, whether a nested undo
// is refused, and where a registration goes.
TEST(PLUndoManager, RegisteringWhileUndoingMakesTheRedoStep)
{
    PLUndoManager um;
    Value v{um};
    // nestedAnswer starts as true so that the check fails if the handler never runs.
    bool sawUndoing = false, sawRedoing = false, nestedAnswer = true;
    v.set(1, QStringLiteral("Set 1"));
    um.registerUndoWithTarget(&v, [&] {
        sawUndoing = um.isUndoing();
        nestedAnswer = um.undo();   // no undo inside an undo
        // Registered while undoing, so it lands in the inverse step and first runs on the redo
        // below, where isRedoing() is true.
        um.registerUndoWithTarget(&v, [&] { sawRedoing = um.isRedoing(); });
        um.setActionName(QStringLiteral("Again"));
    });
    um.setActionName(QStringLiteral("Probe"));
    ASSERT_TRUE(um.undo());
    EXPECT_TRUE(sawUndoing);
    EXPECT_FALSE(nestedAnswer);
    // The probe step was taken off the stack before its handler ran, so a nested undo that went
    // through would have brought this back to 0.
    EXPECT_EQ(v.value, 1);                                  // the older step is still there
    EXPECT_EQ(um.undoActionName(), QStringLiteral("Set 1"));
    EXPECT_EQ(um.redoActionName(), QStringLiteral("Again"));
    ASSERT_TRUE(um.redo());
    EXPECT_TRUE(sawRedoing);
    EXPECT_FALSE(um.canRedo());                             // its redo registered nothing
    EXPECT_EQ(um.undoActionName(), QStringLiteral("Set 1"));
}

// Removing a target must reach both stacks, a mixed group, and a step that is already running.
TEST(PLUndoManager, RemovingATargetDropsItsActionsEverywhere)
{
    PLUndoManager um;
    QStringList trace;
    Value a{um, &trace, "a"}, b{um, &trace, "b"};
    a.set(1, QStringLiteral("A"));
    b.set(1, QStringLiteral("B"));
    um.beginUndoGrouping();
    a.set(2, QStringLiteral("AB"));
    b.set(2, QStringLiteral("AB"));
    um.endUndoGrouping();
    a.set(3, QStringLiteral("A again"));
    ASSERT_TRUE(um.undo());   // "A again" to the redo history

    // The steps "A" and "A again" held only a's action and vanish. "AB" stays with b's half, and
    // "B" is untouched.
    um.removeAllActionsWithTarget(&a);
    EXPECT_FALSE(um.canRedo());
    EXPECT_EQ(um.undoActionName(), QStringLiteral("AB"));
    // Only b goes back, from 2 to 1. The value of a stays at 2, where undoing "A again" had left
    // it.
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(b.value, 1);
    EXPECT_EQ(a.value, 2);   // its part of the group is gone
    EXPECT_EQ(um.undoActionName(), QStringLiteral("B"));
    ASSERT_TRUE(um.undo());
    EXPECT_FALSE(um.canUndo());   // "A" went with its target
    EXPECT_EQ(a.value, 2);

    // A target removed by an action of the running step: its later actions don't run.
    um.removeAllActions();
    EXPECT_FALSE(um.canRedo());
    bool ranA = false;
    um.beginUndoGrouping();
    um.registerUndoWithTarget(&a, [&] { ranA = true; });
    // Registered last, so it runs first and empties the rest of the running step before a's
    // handler has its turn.
    um.registerUndoWithTarget(&b, [&] { um.removeAllActionsWithTarget(&a); });
    um.endUndoGrouping();
    ASSERT_TRUE(um.undo());
    EXPECT_FALSE(ranA);
}

// A floor owner whose answer the test sets directly.
struct Floor : PLUndoManagerFloorOwner {
    bool pending = false;
    bool hasPendingUndoEntry() const override { return pending; }
};

// What an Edit menu shows after each announced change: its two titles and enabled states.
TEST(PLUndoManager, AnnouncesEveryChangeAnEditMenuShows)
{
    PLUndoManager um;
    Value v{um};
    QStringList shown;
    // The observer reads the manager back during the notification, so it also checks that the
    // state is already settled when the change is announced.
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        PLUndoManager::DidChangeNotification, &um, [&](const PLNotification&) {
            shown.append(QStringLiteral("%1 %2|%3 %4")
                             .arg(um.undoMenuItemTitle())
                             .arg(int(um.canUndo()))
                             .arg(um.redoMenuItemTitle())
                             .arg(int(um.canRedo())));
        }));
    // Returns what was recorded since the last call and clears it, so each expectation covers just
    // the step before it.
    const auto taken = [&] {
        const QStringList out = shown;
        shown.clear();
        return out;
    };
    EXPECT_EQ(um.undoMenuItemTitle(), QStringLiteral("Undo"));
    EXPECT_EQ(um.redoMenuItemTitle(), QStringLiteral("Redo"));

    v.set(1, QStringLiteral("Set 1"));   // the step, then its name
    // The last digit before the bar is canUndo(): "Undo Set 1 1" is the title "Undo Set 1"
    // followed by 1. The first entry has no name yet because set() registers before it names.
    EXPECT_EQ(taken(), (QStringList{QStringLiteral("Undo 1|Redo 0"), QStringLiteral("Undo Set 1 1|Redo 0")}));
    ASSERT_TRUE(um.undo());               // once, after the inverse was made
    EXPECT_EQ(taken(), QStringList{QStringLiteral("Undo 0|Redo Set 1 1")});
    um.removeAllActionsWithTarget(&shown);   // nothing of it: no news
    EXPECT_EQ(taken(), QStringList());

    um.beginUndoGrouping();
    // Two registrations and two namings would give four entries outside a group; here they give
    // one, when the group closes. The first of them also drops "Set 1" from the redo stack.
    v.set(2, QStringLiteral("Fade & Cut"));
    v.set(3, QStringLiteral("Fade & Cut"));
    EXPECT_EQ(taken(), QStringList());    // nothing shows while the group is open
    um.endUndoGrouping();
    EXPECT_EQ(taken(), QStringList{QStringLiteral("Undo Fade & Cut 1|Redo 0")});

    um.removeAllActionsWithTarget(&v);
    EXPECT_EQ(taken(), QStringList{QStringLiteral("Undo 0|Redo 0")});
}

// Follows an Expression Edits step from blocking undo, through an observer that commits a pending
// edit, to an owner that no longer exists.
TEST(PLUndoManager, UndoStopsAtTheFloorAfterAnnouncing)
{
    PLUndoManager um;
    Value v{um};
    v.set(1, QStringLiteral("Older"));
    um.registerUndoWithTarget(&v, [] {});
    um.setActionName(PLUndoManager::kExpressionEditsActionName);
    auto floor = std::make_shared<Floor>();
    um.setFloorOwner(floor);

    int announced = 0;
    bool commitOnAnnounce = false;
    PLObserverToken token(NotificationCenter::defaultCenter().addObserver(
        PLUndoManager::WillUndoOrRedoNotification, &um, [&](const PLNotification&) {
            // The committed step is named "Expression Edit", without the final s, so it does not
            // match the floor's name and can be undone.
            ++announced;
            if (commitOnAnnounce && floor->pending) {   // the editor turns its pending edit into a step
                floor->pending = false;
                v.set(7, QStringLiteral("Expression Edit"));
            }
        }));

    EXPECT_FALSE(um.canUndo());
    EXPECT_FALSE(um.undo());
    // The refused undo was announced all the same.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(v.value, 1);

    floor->pending = true;
    commitOnAnnounce = true;
    EXPECT_TRUE(um.canUndo());
    // canUndo() was true because of the pending entry. The announcement clears that flag but
    // pushes a step setting 7, and the undo takes this one, bringing the value back to 1.
    ASSERT_TRUE(um.undo());   // undoes the edit committed by the announcement
    EXPECT_EQ(v.value, 1);
    EXPECT_EQ(um.redoActionName(), QStringLiteral("Expression Edit"));
    EXPECT_FALSE(um.undo());   // at the floor again
    EXPECT_TRUE(um.redo());    // redo has no floor
    // One refused undo, one that ran, one refused again and one redo.
    EXPECT_EQ(announced, 4);

    // Takes the redone edit back so that the floor step is on top again.
    ASSERT_TRUE(um.undo());
    // Switched off before the owner is released: the observer reads floor->pending only when this
    // is true, and floor is null from the next line on.
    commitOnAnnounce = false;
    floor.reset();   // no owner: the floor is an ordinary step
    EXPECT_TRUE(um.canUndo());
    // The first undo runs the floor step's empty handler and changes no value; the second undoes
    // "Older" and brings 1 back to 0.
    ASSERT_TRUE(um.undo());
    ASSERT_TRUE(um.undo());
    EXPECT_EQ(v.value, 0);
}

struct TriggerCase {
    const char* actionName;
    bool redo;
    bool asks;
    const char* message;
};

void PrintTo(const TriggerCase& c, std::ostream* os) { *os << (c.redo ? "redo " : "undo ") << c.actionName; }

class PLUndoManagerTrigger : public testing::TestWithParam<TriggerCase> {};

// Each case makes one step, tries it with a responder that cancels and ticks the box, then tries
// again if the question was asked.
TEST_P(PLUndoManagerTrigger, AsksBeforeAPresetTrigger)
{
    const TriggerCase& c = GetParam();
    // Gives each case its own defaults file, so an answer stored by one case can't silence the
    // question in the next.
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("Defaults.plist")));
    PLUndoManager um(&defaults);
    Value v{um};
    QStringList messages;
    PLFoundationSeams::alertResponder.set([&](const PLAlertRequest& r) {
        messages << r.message;
        EXPECT_EQ(r.title, QStringLiteral("Are you sure?"));
        EXPECT_EQ(r.button1, QStringLiteral("Proceed"));
        EXPECT_EQ(r.button2, QStringLiteral("Cancel"));
        EXPECT_TRUE(r.suppressionButton);
        return PLAlertAnswer{1001, true};   // "Cancel", and don't ask again
    });
    v.set(1, QString::fromLatin1(c.actionName));
    // A redo case first needs an undone step, and that undo would ask too. The question is
    // suppressed for it and enabled again afterwards, so the redo below is the first to ask.
    if (c.redo) {
        defaults.setBool(true, PLUndoManager::kUndoManagerSuppressTriggerAlert);
        ASSERT_TRUE(um.undo());
        defaults.removeObjectForKey(PLUndoManager::kUndoManagerSuppressTriggerAlert);
        ASSERT_TRUE(messages.isEmpty());
    }
    PLLogCapture log;
    const bool first = c.redo ? um.redo() : um.undo();
    EXPECT_EQ(first, !c.asks);
    if (c.asks) {
        EXPECT_EQ(messages, QStringList{QString::fromLatin1(c.message)});
        EXPECT_TRUE(log.has(c.redo ? "skipping redo, user cancelled, -[PLUndoManager redo]"
                                   : "skipping undo, user cancelled, -[PLUndoManager undo]"));
        EXPECT_TRUE(defaults.boolForKey(PLUndoManager::kUndoManagerSuppressTriggerAlert));
        // A cancelled operation leaves the value alone: a cancelled redo stays at 0, a cancelled
        // undo at 1.
        EXPECT_EQ(v.value, c.redo ? 0 : 1);
        // Told not to ask again: later ones go ahead without asking.
        EXPECT_TRUE(c.redo ? um.redo() : um.undo());
        EXPECT_EQ(messages.size(), 1);
    } else {
        EXPECT_TRUE(messages.isEmpty());
    }
    EXPECT_EQ(v.value, c.redo ? 1 : 0);
    // The responder captures locals of this test by reference, so it must not stay installed after
    // they are gone.
    PLFoundationSeams::alertResponder.reset();
}

// The name only has to contain "Trigger Preset", so a longer name asks as well, while "Trigger" or
// "Rename Preset" alone does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, PLUndoManagerTrigger,
    testing::Values(
        TriggerCase{"Trigger Preset", false, true,
                    "This undo will trigger a workspace preset. Are you sure you want to proceed?"},
        TriggerCase{"Undo Trigger Preset Twice", false, true,
                    "This undo will trigger a workspace preset. Are you sure you want to proceed?"},
        TriggerCase{"Trigger Preset", true, true,
                    "This redo will trigger a workspace preset. Are you sure you want to proceed?"},
        TriggerCase{"Rename Preset", false, false, ""}, TriggerCase{"Trigger", true, false, ""}));

// The address is formatted in base 16, without padding, after a literal 0x.
TEST(PLUndoManager, DescribesItself)
{
    PLUndoManager um;
    EXPECT_EQ(um.description(), QStringLiteral("<PLUndoManager 0x%1>").arg(quintptr(&um), 0, 16));
}

} // namespace
