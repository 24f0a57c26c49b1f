// The floating arrow window and the drag-source view: the arrow's corners, a window that never
// takes a click, and drags that leave no source stuck.
#include "control/routing/DataSourceDrag.h"
#include "control/routing/panels/DSDragSourceView.h"
#include "control/routing/panels/DataSourceDragWin.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/testing/PLLogCapture.h"
#include "platform/testing/PLWaitFor.h"

#include <QApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

struct RunnerReset {
    // The runner and the seams are shared by the whole process, and the tests install lambdas that
    // refer to their own locals. Clearing them in a destructor also covers a test that an ASSERT
    // ends early.
    ~RunnerReset()
    {
        DataSourceDrag::setSessionRunner({});
        DataSourceDragSeams::showArrow.set(nullptr);
        DataSourceDragSeams::hideArrow.set(nullptr);
    }
};

// Drives the window through the seams rather than setFrame, so it also checks that setUp connected
// them.
TEST(DataSourceDragWin, TheArrowRunsFromTheTailCornerAndTheWindowTakesNoClick)
{
    RunnerReset reset;
    DataSourceDragWin::setUp();
    DataSourceDragWin* win = DataSourceDragWin::mainDataSourceDragWin();
    ASSERT_TRUE(win);
    EXPECT_EQ(win, DataSourceDragWin::mainDataSourceDragWin());
    EXPECT_TRUE(win->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(win->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(win->dragView()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(win->dragView()->arrowColor(), QColor(Qt::red));

    const QRect frame(200, 300, 100, 60);   // inside: (212, 312) to (287, 347)
    struct Case {
        int origin;
        QPoint tail;
    };
    // Code 7 stands for an unknown corner: the window is still shown and keeps the code, but its
    // tail is the zero point.
    const Case cases[] = {{0, {212, 347}}, {1, {287, 347}}, {2, {212, 312}}, {3, {287, 312}}, {7, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin);
        DataSourceDragSeams::showArrow(frame, c.origin);
        EXPECT_TRUE(win->isVisible());
        EXPECT_EQ(win->geometry(), frame);
        EXPECT_EQ(win->dragView()->origin(), c.origin);
        EXPECT_EQ(win->tailCoords(), c.tail);
    }
    // The view's arrow: tail at the same corner, tip at the opposite one; none for other codes.
    QPointF tail, tip;
    ASSERT_TRUE(DataSourceDragView::arrowEnds(QRectF(0, 0, 100, 60), 3, &tail, &tip));
    // Corner 3 is top-right: x is 100 - 12 = 88 and y is 12. The tip opposite is at x 12 and y 60
    // - 12 = 48.
    EXPECT_EQ(tail, QPointF(88, 12));
    EXPECT_EQ(tip, QPointF(12, 48));
    EXPECT_FALSE(DataSourceDragView::arrowEnds(QRectF(0, 0, 100, 60), 4, &tail, &tip));

    // It draws: white under the arrow colour along the shaft.
    DataSourceDragSeams::showArrow(frame, 2);
    const QImage img = win->dragView()->grab().toImage();
    // Corner 2 runs from (12, 12) to (88, 48), whose midpoint is exactly (50, 30).
    EXPECT_GT(img.pixelColor(50, 30).alpha(), 0);
    // Far from both the shaft and the head at (88, 48), so the background has to be transparent
    // there.
    EXPECT_EQ(img.pixelColor(90, 10).alpha(), 0);

    DataSourceDragSeams::hideArrow();
    EXPECT_FALSE(win->isVisible());
}

class Source : public DSDragSourceView {
public:
    using DSDragSourceView::DSDragSourceView;
};

// Follows one view through a refused drag, a session that fails to start, one that starts and one
// that destroys the view, then checks clearing and teardown on a second view.
TEST(DSDragSourceView, ADragRunsOnlyWithSnapshotsAndNeverLeavesTheViewActing)
{
    RunnerReset reset;
    PLLogCapture log;
    int hides = 0;
    DataSourceDragSeams::hideArrow.set([&] { ++hides; });
    // A plain pointer, because the last runner deletes the view itself.
    auto* view = new Source;
    view->resize(40, 20);
    view->show();
    EXPECT_FALSE(view->canActAsDSDragSource());

    int sessions = 0;
    bool actingDuring = false;
    QVariantMap carried;
    bool sessionStarts = false;
    // Stands in for the blocking drag loop and records what the view looks like from inside it;
    // the result says whether a session started.
    DataSourceDrag::setSessionRunner([&](QObject* source, QMimeData* mime) {
        ++sessions;
        EXPECT_EQ(source, view);
        // Takes the view's lock, so this would hang if beginDataSourceDrag still held it during
        // the session.
        actingDuring = view->actingAsDSDragSource();
        carried = DataSourceDrag::dataSourcePayloadOf(mime).value_or(QVariantMap());
        return sessionStarts;
    });
    view->beginDataSourceDrag();   // no snapshots: no drag
    EXPECT_EQ(sessions, 0);

    const QVariantMap snap{{"src", "/DLP/track 1"}};
    view->setDSDragSourceSnapshot(snap, "FloatNodeReceiver");
    // FloatNodeReceiver is given a second time, so its src changes from /DLP/track 1 to /x while
    // BoolNodeReceiver is added.
    view->addDragSourceSnapshotsFromDict({{"BoolNodeReceiver", snap}, {"FloatNodeReceiver", QVariantMap{{"src", "/x"}}}});
    EXPECT_TRUE(view->canActAsDSDragSource());
    EXPECT_EQ(view->dsDragSourceSnapshotsDict().value("FloatNodeReceiver").toMap().value("src"), "/x");

    for (bool starts : {false, true}) {
        SCOPED_TRACE(starts);
        sessionStarts = starts;
        view->beginDataSourceDrag();
        EXPECT_TRUE(actingDuring);
        EXPECT_FALSE(view->actingAsDSDragSource());
        // The drag carries the whole map and leaves the view's own snapshots in place for the next
        // one.
        EXPECT_EQ(carried, view->dsDragSourceSnapshotsDict());
    }
    EXPECT_EQ(sessions, 2);
    // Only the pass whose runner returned false logs this.
    EXPECT_EQ(log.count("err: dragging session nil in beginDataSourceDrag"), 1);
    // A lower bound: each of the two drags hides the arrow through endDataSourceDrag, and further
    // hides do no harm.
    EXPECT_GE(hides, 2);

    // Torn down inside the drag loop: nothing is left acting and nothing touches the dead view.
    DataSourceDrag::setSessionRunner([&](QObject*, QMimeData*) {
        // Nulls the QPointer held by beginDataSourceDrag, which then skips endDataSourceDrag.
        delete view;
        view = nullptr;
        return true;
    });
    view->beginDataSourceDrag();
    EXPECT_EQ(view, nullptr);

    auto* cleared = new Source;
    cleared->setDSDragSourceSnapshot(snap, "FloatNodeReceiver");
    cleared->clearDSDragSourceSnapshotsDict();
    EXPECT_FALSE(cleared->canActAsDSDragSource());
    // Filled again so that the refusal below comes from teardown and not from an empty map.
    cleared->setDSDragSourceSnapshot(snap, "FloatNodeReceiver");
    cleared->prepareToBeDeleted();
    EXPECT_FALSE(cleared->canActAsDSDragSource());
    EXPECT_TRUE(cleared->dsDragSourceSnapshotsDict().isEmpty());
    // The destructor runs prepareToBeDeleted a second time, so teardown has to bear repeating.
    delete cleared;
}

// An empty payload and a null source are both refused before the runner is reached; the last call
// shows that the same runner does run when both are given.
TEST(DataSourceDragSession, NothingToCarryMakesNoSession)
{
    RunnerReset reset;
    PLLogCapture log;
    int sessions = 0;
    // Counts the call and returns true, as a started session would.
    DataSourceDrag::setSessionRunner([&](QObject*, QMimeData*) { return ++sessions > 0; });
    QObject source;
    EXPECT_FALSE(DataSourceDrag::runSession(&source, {}, {}, "here"));
    EXPECT_FALSE(DataSourceDrag::runSession(nullptr, {{"FloatNodeReceiver", QVariantMap{{"src", "/a"}}}}, {}, "here"));
    EXPECT_EQ(sessions, 0);
    // Two calls were refused, but only one of them logs this message.
    EXPECT_EQ(log.count("err: dragging pb nil in here"), 1);
    EXPECT_TRUE(DataSourceDrag::runSession(&source, {{"FloatNodeReceiver", QVariantMap{{"src", "/a"}}}}, {}, "here"));
    EXPECT_EQ(sessions, 1);
}

} // namespace
