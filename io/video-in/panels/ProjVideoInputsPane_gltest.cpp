/*
 * Clicks and edits a ProjVideoInputsPane's widgets, then checks the table's text together with the
 * state of the inputs behind it. One test runs capture devices from a test backend; the other runs
 * a real X11 test window and the screen it sits on. In both, the inputs and their controllers are
 * ready before the pane is built, and shutDown() comes after the last widget is used. The table is
 * read by column: name in 0, enable box in 1, status in 2.
 */
#include "io/video-in/panels/ProjVideoInputsPane.h"

#include "io/video-in/CaptureInput.h"
#include "io/video-in/DisplayInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "io/video-in/WindowInput.h"
#include "io/video-in/WindowVidInputsCtrlr.h"
#include "io/video-in/panels/DisplayInputController.h"
#include "io/video-in/panels/WindowInputController.h"
#include "platform/capture/PLTestCaptureBackend.h"
#include "platform/x11capture/PLX11TestWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

TEST(ProjVideoInputsPane, EnableBoxesStartAndStopInputsAndShowTheirStatus)
{
    // "Desk" is plugged first but the pane is expected to list "Booth" first, so row 0 is device
    // "b" and row 1 is device "a". The later lookups by unique ID rely on this.
    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    backend->plug(PLTestCaptureBackend::standardDevice(QStringLiteral("a"), QStringLiteral("Desk")));
    backend->plug(PLTestCaptureBackend::standardDevice(QStringLiteral("b"), QStringLiteral("Booth")));
    auto inputs = std::make_shared<ProjVideoInputs>(backend);
    inputs->reloadCaptureDevices();
    ProjVideoInputsPane pane(inputs);
    auto* table = pane.table();
    ASSERT_EQ(table->rowCount(), 2);
    // One row as name, box state and status. A cell without a check box reads as "off", so a
    // missing box shows up as a failed comparison where "on" is expected.
    auto row = [&](int r) {
        auto* box = qobject_cast<QCheckBox*>(table->cellWidget(r, 1));
        return QStringList{table->item(r, 0)->text(), box && box->isChecked() ? QStringLiteral("on") : QStringLiteral("off"),
                           table->item(r, 2)->text()};
    };
    EXPECT_EQ(row(0), (QStringList{"Booth", "off", "Ready..."}));
    // Made busy before either box is clicked, so the start of "a" fails: its box has to fall back
    // to "off" by itself while "b" runs.
    backend->setBusy(QStringLiteral("a"), true);
    for (int r : {0, 1})
        qobject_cast<QCheckBox*>(table->cellWidget(r, 1))->click();
    EXPECT_EQ(row(0), (QStringList{"Booth", "on", "Running!"}));
    EXPECT_EQ(row(1), (QStringList{"Desk", "off", "Used by other app"}));   // another program holds it
    qobject_cast<QCheckBox*>(table->cellWidget(0, 1))->click();
    EXPECT_EQ(row(0), (QStringList{"Booth", "off", "Ready..."}));

    // The selected input's formats and smoothing.
    table->selectRow(0);
    auto* formats = pane.listView()->findChild<QComboBox*>(QStringLiteral("captureFormatButton"));
    ASSERT_TRUE(formats);
    EXPECT_EQ(formats->count(), 4);
    EXPECT_EQ(formats->currentText(), QStringLiteral("1280 x 720, '2vuy', 30.00 fps"));
    // Setting the index from code does not send activated(), which Qt keeps for a user's pick, so
    // the test emits it as well.
    formats->setCurrentIndex(1);
    emit formats->activated(1);
    EXPECT_EQ(ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("b"))->videoDeviceFormat().width, 640);
    auto* smooth = pane.listView()->findChild<QCheckBox*>(QStringLiteral("captureSmoothBox"));
    smooth->click();
    EXPECT_TRUE(ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("b"))->smoothFPS());
    inputs->shutDown();
}

TEST(ProjVideoInputsPane, WindowAndDisplayPagesListTheirInputs)
{
    QString why;
    auto capture = PLX11Capture::open({}, &why);
    ASSERT_TRUE(capture) << why.toStdString();
    // The title and colour name joined by "-" give the input name looked up below, and 90 x 60 is
    // the size its row has to show.
    PLX11TestWindow window(QStringLiteral("PaneTest"), QStringLiteral("Yellow"), 0xe0e020, 10, 10, 90, 60);
    auto inputs = std::make_shared<ProjVideoInputs>(std::make_shared<PLTestCaptureBackend>(false));
    auto win = std::make_shared<WindowVidInputsCtrlr>(capture);
    auto disp = std::make_shared<DisplayVidInputsCtrlr>(capture);
    // The controllers are handed over and the displays loaded before the pane exists, so its pages
    // have something to list from the start.
    inputs->setKindControllers(win, disp);
    disp->reloadDisplayDevices();
    ProjVideoInputsPane pane(inputs);
    auto* type = pane.listView()->findChild<QComboBox*>(QStringLiteral("inputTypeButton"));
    auto* table = pane.table();
    // The row showing this name now, or -1. Rows are looked up again after changes instead of
    // trusting an old index, and the ASSERT_GE checks stop the test before -1 reaches item().
    auto rowOf = [&](const QString& name) {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == name)
                return r;
        return -1;
    };

    type->setCurrentIndex(1);
    auto* toggle = pane.listView()->findChild<QCheckBox*>(QStringLiteral("windowCaptureToggle"));
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(table->rowCount(), 0);
    // Window capture is off until this click: the controller starts, and only then does the table
    // gain rows.
    toggle->click();
    EXPECT_TRUE(win->isRunning());
    const int r = rowOf(QStringLiteral("PaneTest-Yellow"));
    ASSERT_GE(r, 0);
    EXPECT_EQ(table->item(r, 2)->text(), QStringLiteral("size: 90 x 60"));
    qobject_cast<QCheckBox*>(table->cellWidget(r, 1))->click();
    // Held as a shared pointer so that the edits made below through the widgets can be checked on
    // the input itself.
    const auto in = ProjVideoInputs::windowInputWithMirxName(QStringLiteral("PaneTest-Yellow"));
    ASSERT_TRUE(in);
    EXPECT_TRUE(in->forceEnabled());
    ASSERT_TRUE(in->sTap());

    // The selected window's settings, and its panel in the inspector.
    table->selectRow(rowOf(QStringLiteral("PaneTest-Yellow")));
    const auto inspected = WindowInputController::firstInspectedObject();
    ASSERT_TRUE(inspected);
    EXPECT_EQ(inspected->videoInput(), in);
    auto* lPad = pane.listView()->findChild<QSpinBox*>(QStringLiteral("windowLPad"));
    auto* limitW = pane.listView()->findChild<QSpinBox*>(QStringLiteral("windowLimitW"));
    auto* fps = pane.listView()->findChild<QLineEdit*>(QStringLiteral("windowFPSField"));
    ASSERT_TRUE(lPad && limitW && fps);
    // The 90 x 60 window loses 30 on the left, leaving 60 x 60; the width limit of 50 then gives
    // 50 x 60. The limit's height of 480 is above 60 and changes nothing.
    lPad->setValue(30);
    limitW->setValue(50);
    EXPECT_EQ(in->lPad(), 30);
    EXPECT_EQ(in->limitSize(), QSizeF(50, 480));   // the height kept
    EXPECT_EQ(table->item(table->currentRow(), 2)->text(), QStringLiteral("size: 50 x 60"));
    // The panel and the tab show the same settings, whichever was used.
    EXPECT_EQ(inspected->padField(WindowInputController::Left)->text(), QStringLiteral("30"));
    EXPECT_EQ(inspected->sizeLabel()->text(), QStringLiteral("size: 50 x 60"));
    // Now the edit goes the other way, from the inspector's panel to the tab. A top pad of 20
    // takes the height from 60 to 40, while the width stays at its limit of 50.
    inspected->padStepper(WindowInputController::Top)->setValue(20);
    EXPECT_EQ(pane.listView()->findChild<QSpinBox*>(QStringLiteral("windowTPad"))->value(), 20);
    EXPECT_EQ(table->item(table->currentRow(), 2)->text(), QStringLiteral("size: 50 x 40"));
    // Text that is no number has to leave the rate as it was. setText() does not send
    // editingFinished(), so the test emits it to stand for the end of typing.
    const double before = in->throttlerFPS();
    fps->setText(QStringLiteral("fast"));
    emit fps->editingFinished();
    EXPECT_EQ(in->throttlerFPS(), before);
    fps->setText(QStringLiteral("12.5"));
    emit fps->editingFinished();
    EXPECT_EQ(in->throttlerFPS(), 12.5);

    type->setCurrentIndex(3);
    const int d = rowOf(QStringLiteral("Screen 0"));
    ASSERT_GE(d, 0);
    table->selectRow(d);
    EXPECT_FALSE(WindowInputController::firstInspectedObject());   // one kind at a time
    ASSERT_TRUE(DisplayInputController::firstInspectedObject());
    EXPECT_EQ(DisplayInputController::firstInspectedObject()->videoInput(), ProjVideoInputs::displayInputWithMirxName(QStringLiteral("Screen 0")));
    auto* formats = pane.listView()->findChild<QComboBox*>(QStringLiteral("captureFormatButton"));
    // The size is asked of the capture connection, so the test holds on a screen of whatever size
    // it runs on.
    const QSize size = capture->screens().value(0).size;
    EXPECT_EQ(formats->itemText(0), QStringLiteral("%1 x %2 (60.00 fps)").arg(size.width()).arg(size.height()));
    EXPECT_EQ(formats->currentIndex(), 1);
    qobject_cast<QCheckBox*>(table->cellWidget(d, 1))->click();
    const auto screen = ProjVideoInputs::displayInputWithMirxName(QStringLiteral("Screen 0"));
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isRunning());
    EXPECT_EQ(table->item(rowOf(QStringLiteral("Screen 0")), 2)->text(), QStringLiteral("Running!"));
    inputs->shutDown();
    // Inspected controllers are reached through static functions, not through the pane, so the
    // display's panel is dropped explicitly. The local shared pointers keep the input and
    // controller alive for the two checks that follow.
    DisplayInputController::uninspectAll();
    EXPECT_FALSE(screen->isRunning());
    EXPECT_FALSE(win->isRunning());
}
