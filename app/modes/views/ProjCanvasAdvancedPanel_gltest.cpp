/*
 * Checks the advanced output page through its real widgets. One test covers the divider limits
 * alone; the fixture then builds a canvas, a controller with two side-by-side screens and a shown
 * panel. The long test adds one output window, edits it by text field and by pop-over, undoes and
 * deletes it, and compares the controller's window, the undo step names and the cell text on the
 * way. Its steps build on each other, so later expected values depend on earlier edits.
 */
#include "app/modes/views/ProjCanvasAdvancedPanel.h"

#include "app/canvas/Canvas.h"
#include "app/modes/ProjCanvasAdvancedController.h"
#include "app/modes/ProjScreens.h"
#include "app/modes/views/PCARectViewController.h"
#include "app/modes/views/PCATableCellView.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(ProjCanvasAdvancedPanel, TheDividerKeepsEachPaneAtLeast120PointsHigh)
{
    // At height 600 the largest position is 471, which leaves 129 points below it: the lower
    // pane's 120 and 9 more. So 500 comes back as 471, 50 is raised to 120, and the two limits
    // themselves pass unchanged.
    const struct {
        int proposed, height, result;
    } cases[] = {{50, 600, 120}, {120, 600, 120}, {300, 600, 300}, {471, 600, 471}, {500, 600, 471}};
    for (const auto& c : cases)
        EXPECT_EQ(ProjCanvasAdvancedPanel::constrainSplitPosition(c.proposed, c.height), c.result) << c.proposed;
}

class AdvancedPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test expects exactly one row after one click, so a value left under this key is
        // removed before the controller is built.
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ProjFullscreenAdvWindows"));
        screens_.frames = {QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1920, 1080)};
        ProjScreens::setSource(&screens_);
        canvas = Canvas::create();
        mode = std::make_shared<ProjCanvasAdvancedController>(canvas);
        mode->setUpdateDisplayArraysHandler([](ProjCanvasController* m, bool) {
            if (m->needsRecalc())
                m->recalculate();
        });
        for (int i = 0; i < 2; ++i) {
            auto d = CanvasDisplayPtr::create();
            d->setDisplayFrame(screens_.frames[i]);
            d->setScreenNumber(i);
            mode->displayArray().lockAddObject(d);
        }
        mode->recalculate();
        panel = std::make_unique<ProjCanvasAdvancedPanel>(mode);
        panel->resize(900, 600);
        panel->show();
    }
    void TearDown() override
    {
        panel.reset();
        mode.reset();
        // The source was set as a bare pointer to a member of this fixture, so it is taken back
        // before the fixture goes.
        ProjScreens::setSource(nullptr);
        canvas->prepareToBeDeleted();
    }
    template <class T> T* child(int row, int column) const
    {
        // Gives null for a missing cell, otherwise the first descendant of type T. Column 2 holds
        // both a line edit and a tool button, so the type picks the control.
        PCATableCellView* cell = panel->cellAt(row, column);
        return cell ? cell->findChild<T*>() : nullptr;
    }
    struct Screens : ProjScreens::Source {
        QList<QRectF> frames;
        QList<QRectF> screenFrames() const override { return frames; }
    } screens_;
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<ProjCanvasAdvancedController> mode;
    std::unique_ptr<ProjCanvasAdvancedPanel> panel;
};

TEST_F(AdvancedPanel, CellsShowAndEditTheirWindowAndThePopOverIsOneStepPerOpening)
{
    panel->findChild<QPushButton*>(QStringLiteral("newOutputButton"))->click();
    ASSERT_EQ(panel->tableView()->model()->rowCount(), 1);
    auto w = mode->windArray().lockObjectAtIndex(0);
    auto* frame = child<QLineEdit>(0, 3);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->text(), QStringLiteral("(0, 0) : 640 x 480"));

    // Typed frame: a named step, the window moved to the screen it now overlaps most.
    frame->setText(QStringLiteral("(2000, 0) : 640 x 480"));
    emit frame->editingFinished();
    // 2000 to 2640 lies wholly within the second screen's 1920 to 3840, so the window has to end
    // up in display 1's list.
    EXPECT_EQ(w->displayFrame(), QRectF(2000, 0, 640, 480));
    EXPECT_EQ(mode->undoManager()->undoActionName(), QStringLiteral("Output Window Frame"));
    EXPECT_TRUE(mode->displayArray().lockObjectAtIndex(1)->windowArray().lockContainsObject(w));
    // Text that does not parse returns to the rectangle.
    frame->setText(QStringLiteral("1 2 3"));
    emit frame->editingFinished();
    EXPECT_EQ(frame->text(), QStringLiteral("(2000, 0) : 640 x 480"));

    // The source rectangle's pop-over: a nudge edits at once, the close makes one step.
    child<QToolButton>(0, 2)->click();
    PCARectViewController* pop = panel->rectViewController();
    ASSERT_TRUE(pop->isVisible());
    EXPECT_EQ(pop->field(PCARectTarget::Width)->text(), QStringLiteral("640"));
    pop->findChild<QPushButton*>(QStringLiteral("resizeLeft-10"))->click();
    // The left edge moves in by 10 and the right edge stays at 640, so x goes from 0 to 10 and the
    // width from 640 to 630.
    EXPECT_EQ(w->sourceRect(), QRectF(10, 0, 630, 480));
    EXPECT_EQ(child<QLineEdit>(0, 2)->text(), QStringLiteral("(10, 0) : 630 x 480"));
    EXPECT_EQ(pop->field(PCARectTarget::X)->text(), QStringLiteral("10"));
    pop->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    EXPECT_FALSE(pop->isVisible());
    EXPECT_EQ(mode->undoManager()->undoActionName(), QStringLiteral("Output Window Adjust"));
    ASSERT_TRUE(mode->undoManager()->undo());
    // One undo must bring back the full 640 width. The window and the cell are looked up again, as
    // the objects in the array and the table may be new after it.
    EXPECT_EQ(mode->windArray().lockObjectAtIndex(0)->sourceRect(), QRectF(0, 0, 640, 480));
    EXPECT_EQ(child<QLineEdit>(0, 2)->text(), QStringLiteral("(0, 0) : 640 x 480")) << "undo reloads the table";

    // Delete takes the selected row.
    panel->tableView()->selectRow(0);
    panel->findChild<QPushButton*>(QStringLiteral("deleteOutputButton"))->click();
    EXPECT_EQ(panel->tableView()->model()->rowCount(), 0);
}

} // namespace
