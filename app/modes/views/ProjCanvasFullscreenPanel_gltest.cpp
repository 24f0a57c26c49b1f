/*
 * Runs the fullscreen page against a real controller, with screens, displays and stored models
 * made up by the test. Each test calls make() once with a screen count and a list of model
 * snapshots, then acts on the widgets and compares cells, controller state or painted pixels.
 * Reloads show at once, while changes to the displays arrive later through the update handler, so
 * tests that need those wait on the updates counter. Cells are looked up anew after a reload
 * because the old ones are replaced.
 */
#include "app/modes/views/ProjCanvasFullscreenPanel.h"

#include "app/canvas/Canvas.h"
#include "app/modes/ProjCanvasFullscreenController.h"
#include "app/modes/ProjScreens.h"
#include "app/modes/views/PCFDisplayTableCellView.h"
#include "app/modes/views/PCFWinTableCellView.h"
#include "app/modes/views/ProjCanvasFullscreenView.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/PLWaitFor.h"
#include "ui/controls/UIItemViewSeams.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// These two builders must yield the same keys as createSnapshot, because one test compares such
// lists for equality.
QVariantMap displaySnap(qint64 index, bool enabled) { return {{"idx", index}, {"enbl", enabled}, {"flipH", false}, {"flipV", false}}; }
QVariantMap winSnap(const QVariantList& displays, qint64 mode = 0) { return {{"displays", displays}, {"sizingMode", mode}}; }

struct Screens : ProjScreens::Source {
    QList<QRectF> frames;
    // The source is read through a pointer to this object, so a test can unplug a screen by
    // editing frames and reloading.
    QList<QRectF> screenFrames() const override { return frames; }
};

class FullscreenPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        canvas = Canvas::create();
        // The same 16:9 shape as the screens; the layout test relies on it when it expects the
        // canvas outline to cover a screen exactly.
        canvas->setCanvasSize(QSizeF(1920, 1080));
    }
    void TearDown() override
    {
        // The panel goes before the controller, so its destructor can still find the controller
        // and withdraw its delegate.
        panel.reset();
        controller.reset();
        ProjScreens::setSource(nullptr);
        canvas->prepareToBeDeleted();
    }
    // A controller over `screens` (1920 x 1080 each, side by side) with these models, and its panel shown.
    void make(int screenCount, const QVariantList& models)
    {
        screens.frames.clear();
        for (int i = 0; i < screenCount; ++i)
            screens.frames.append(QRectF(1920.0 * i, 0, 1920, 1080));
        ProjScreens::setSource(&screens);
        // The models reach the controller through the defaults alone, so they are stored before it
        // is created.
        defaults().setObject(models, "ProjFullscreenModelSnaps");
        controller = std::make_shared<ProjCanvasFullscreenController>(canvas);
        controller->setUpdateDisplayArraysHandler([this](ProjCanvasController* m, bool) {
            ++updates;
            if (m->needsRecalc())
                m->recalculate();
        });
        QList<std::shared_ptr<CanvasDisplayPtr>> displays;
        for (int i = 0; i < screenCount; ++i) {
            auto d = CanvasDisplayPtr::create();
            d->setDisplayFrame(screens.frames.at(i));
            d->setScreenNumber(i);
            displays.append(d);
        }
        // Display i has the frame and number of screen i, so an index means the same in the
        // displays, the screens and the idx of a snapshot.
        controller->displayArray().lockReplaceWithObjectsFromArray(displays);
        panel = std::make_unique<ProjCanvasFullscreenPanel>(controller);
        panel->resize(700, 400);
        panel->show();
        PLWaitFor([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }, std::chrono::seconds(5));
        // Comes last, so that it finds the displays in place and reaches the panel, which is the
        // delegate by now.
        controller->reloadData();
    }
    // Null when the row has no cell or the cell is of another type. A result is good only until
    // the next reload, which replaces the cells.
    PCFWinTableCellView* windowCell(int row) const
    {
        auto* t = panel->windowTableView();
        return dynamic_cast<PCFWinTableCellView*>(t->indexWidget(t->model()->index(row, 0)));
    }
    PCFDisplayTableCellView* displayCell(int row) const
    {
        auto* t = panel->displayTableView();
        return dynamic_cast<PCFDisplayTableCellView*>(t->indexWidget(t->model()->index(row, 0)));
    }
    QVariantList snaps() const
    {
        QVariantList out;
        for (const auto& m : controller->modelWindows().lockCreateArrayCopy())
            out.append(m->createSnapshot());
        return out;
    }

    Screens screens;
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<ProjCanvasFullscreenController> controller;
    std::unique_ptr<ProjCanvasFullscreenPanel> panel;
    int updates = 0;
};

TEST_F(FullscreenPanel, WindowRowsNameTheirAttachedScreens)
{
    // Row 0 has 1 and 2 enabled out of screens 0 to 2; row 1 has just 3 enabled, which three
    // screens do not include.
    make(3, {winSnap({displaySnap(0, false), displaySnap(1, true), displaySnap(2, true)}, 2),
             winSnap({displaySnap(0, false), displaySnap(1, false), displaySnap(2, false), displaySnap(3, true)})});
    ASSERT_EQ(panel->windowTableView()->model()->rowCount(), 2);
    ASSERT_TRUE(windowCell(0) && windowCell(1));
    EXPECT_EQ(windowCell(0)->textField()->text(), "Displays: 1, 2");
    EXPECT_EQ(windowCell(0)->sizingModePUB()->currentText(), "Stretch");
    EXPECT_EQ(windowCell(1)->textField()->text(), "(No Displays)") << "its only screen is unplugged";

    // Unplugging screen 2: the first row reads what is left.
    screens.frames.removeLast();
    controller->reloadData();
    EXPECT_EQ(windowCell(0)->textField()->text(), "Displays: 1");

    // The pop-up sets the row's own model and applies it through the throttle.
    windowCell(1)->sizingModePUB()->setCurrentIndex(1);
    // Changing the index by code does not emit the combo box's activated signal, so the handler is
    // called by hand with the chosen index.
    windowCell(1)->sizingModePUBUsed(1);
    EXPECT_EQ(controller->windowModelForRow(1)->sizingMode(), 1);
    EXPECT_EQ(controller->windowModelForRow(0)->sizingMode(), 2);
    EXPECT_TRUE(PLWaitFor([&] { return updates > 0; }, std::chrono::seconds(5)));
}

TEST_F(FullscreenPanel, SelectingAWindowRowShowsItsScreensAndCodeReloadsKeepTheSelection)
{
    make(2, {winSnap({displaySnap(0, true)}), winSnap({displaySnap(0, false), displaySnap(1, true)})});
    // This pointer stays valid through the reloads: a model reset clears the selection model but
    // does not replace it.
    auto* selection = panel->windowTableView()->selectionModel();
    ASSERT_EQ(selection->selectedRows().size(), 1);
    EXPECT_EQ(selection->selectedRows().first().row(), 0);
    EXPECT_TRUE(displayCell(0)->enableToggle()->isChecked());
    EXPECT_FALSE(displayCell(1)->enableToggle()->isChecked());
    EXPECT_EQ(displayCell(1)->enableToggle()->text(), "Display 1");
    EXPECT_EQ(panel->displayTableView()->selectionMode(), QAbstractItemView::NoSelection);

    panel->windowTableView()->selectRow(1);
    EXPECT_EQ(controller->lastSelectedRow(), 1);
    EXPECT_FALSE(displayCell(0)->enableToggle()->isChecked());
    EXPECT_TRUE(displayCell(1)->enableToggle()->isChecked());

    // A reload by code keeps row 1 and fires no selection action (which would set the row).
    controller->setLastSelectedRow(1);
    controller->reloadData();
    EXPECT_EQ(selection->selectedRows().first().row(), 1);
    EXPECT_FALSE(controller->ignoreTableSelectionChangeActions());

    // Removing the selected row selects the one before.
    panel->deleteButton()->click();
    EXPECT_EQ(controller->modelWindows().lockCount(), 1);
    EXPECT_EQ(selection->selectedRows().first().row(), 0);
    // The new window goes after the one that is left and becomes the selected row, 1.
    panel->newButton()->click();
    EXPECT_EQ(selection->selectedRows().first().row(), 1);
    EXPECT_EQ(panel->windowTableView()->model()->rowCount(), 2);
}

TEST_F(FullscreenPanel, TickingAScreenBeyondTheModelsListPadsIt)
{
    // The model lists screen 0 alone. Ticking screen 2 has to fill in entry 1, disabled, so that a
    // position in the list still equals the screen index.
    make(3, {winSnap({displaySnap(0, true)})});
    ASSERT_TRUE(displayCell(2));
    EXPECT_EQ(displayCell(2)->enableToggle()->text(), "Display 2");
    displayCell(2)->enableToggle()->click();
    EXPECT_EQ(snaps(), QVariantList{winSnap({displaySnap(0, true), displaySnap(1, false), displaySnap(2, true)})});
    EXPECT_EQ(windowCell(0)->textField()->text(), "Displays: 0, 2") << "visible window cells are refreshed";
    ASSERT_TRUE(PLWaitFor([&] { return updates > 0; }, std::chrono::seconds(5)));
    EXPECT_TRUE(controller->displayArray().lockObjectAtIndex(2)->fullscreenFlag());

    displayCell(1)->flipVToggle()->click();
    EXPECT_TRUE(controller->currentlySelectedFullscreenWindowModel()->displayModelForDisplayIndex(1)->flipV());
    EXPECT_FALSE(controller->currentlySelectedFullscreenWindowModel()->displayModelForDisplayIndex(1)->enabled());
}

TEST_F(FullscreenPanel, DividerStaysWithinItsLimits)
{
    make(1, {winSnap({displaySnap(0, true)})});
    // Adds whatever height the page's layout takes from the split: if a panel of 400 leaves the
    // split 382, the panel becomes 418 and the split 400.
    panel->resize(700, 400 + (panel->height() - panel->splitView()->height()));
    ASSERT_TRUE(PLWaitFor([&] { return panel->splitView()->height() == 400; }, std::chrono::seconds(5)))
        << panel->splitView()->height();
    panel->proposeSplitPosition(50);
    EXPECT_EQ(panel->splitView()->sizes().value(0), 73);
    // 211 is 400 less the 180 kept below and the 9 of the handle.
    panel->proposeSplitPosition(300);
    EXPECT_EQ(panel->splitView()->sizes().value(0), 211);
    panel->proposeSplitPosition(150);
    EXPECT_EQ(panel->splitView()->sizes().value(0), 150);
}

TEST_F(FullscreenPanel, LayoutShowsTheScreensTheModelTintsAndTheCanvas)
{
    make(2, {winSnap({displaySnap(0, false), displaySnap(1, true)})});
    const auto layout = panel->fullscreenView()->layout();
    ASSERT_EQ(layout.displays.size(), 2);
    EXPECT_EQ(layout.displays.at(0).screenNumber, 0);
    EXPECT_EQ(layout.displays.at(1).screenNumber, 1);
    const QRectF left = layout.displays.at(0).rect, right = layout.displays.at(1).rect;
    EXPECT_EQ(left.right(), right.left()) << "side by side";
    EXPECT_EQ(left.width(), right.width());
    ASSERT_EQ(layout.tints.size(), 1);
    EXPECT_NEAR(layout.tints.first().x(), right.x(), 0.5);
    EXPECT_EQ(layout.canvasOutline, right) << "a canvas of the screen's aspect covers it";

    // Painted: the tint is red over the right screen, the left one keeps the background.
    panel->fullscreenView()->repaint();
    const QImage shot = panel->fullscreenView()->grab().toImage();
    // layout() measures y upwards and the image downwards: with an image 300 high, y 50 and height
    // 100, the top is at 300 - 50 - 100 = 150.
    const QRectF qtRight(right.x(), shot.height() - right.y() - right.height(), right.width(), right.height());
    const QColor tinted = shot.pixelColor(qtRight.center().toPoint() + QPoint(-20, 20));
    EXPECT_GT(tinted.red(), 200);
    EXPECT_LT(tinted.green(), 160);
    const QColor plain = shot.pixelColor(QPoint(int(left.x() + 10), int(shot.height() - left.y() - left.height() / 2)));
    EXPECT_EQ(plain, panel->fullscreenView()->palette().color(QPalette::Base));
}

TEST_F(FullscreenPanel, EscapeOnThePageFreesTheMainScreenAlsoAfterAReload)
{
    make(2, {winSnap({displaySnap(0, true)})});
    int kills = 0;
    UIItemViewSeams::killFullscreenOnMainScreen.set([&] { ++kills; });
    // Sends the key to the focused widget, not to the panel: it has to climb from the child to the
    // page's key handler for the count to rise.
    auto escape = [] {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return false;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
        QApplication::sendEvent(focus, &down);
        return true;
    };
    // focusWidget() is null until a window of the application is active.
    QApplication::setActiveWindow(panel.get());
    displayCell(1)->flipHToggle()->setFocus();
    ASSERT_TRUE(PLWaitFor([&] { return QApplication::focusWidget() == displayCell(1)->flipHToggle(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(escape());
    EXPECT_EQ(kills, 1) << "from a cell's checkbox";

    // The edit's reload replaces the cells: the keyboard stays with the table, and Escape still works.
    controller->reloadData();
    // The focused checkbox sat in a cell that the reload replaced; KeepFocus in the panel passes
    // the focus to the table, so that the next key still has a widget to go to.
    EXPECT_EQ(QApplication::focusWidget(), panel->displayTableView());
    ASSERT_TRUE(escape());
    EXPECT_EQ(kills, 2) << "from the table";
    UIItemViewSeams::killFullscreenOnMainScreen.set(nullptr);
}

} // namespace
