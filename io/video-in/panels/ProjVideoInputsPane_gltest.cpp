#include "io/video-in/panels/ProjVideoInputsPane.h"

#include "io/video-in/CaptureInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "platform/capture/PLTestCaptureBackend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>

#include <gtest/gtest.h>

TEST(ProjVideoInputsPane, EnableBoxesStartAndStopInputsAndShowTheirStatus)
{
    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    backend->plug(PLTestCaptureBackend::standardDevice(QStringLiteral("a"), QStringLiteral("Desk")));
    backend->plug(PLTestCaptureBackend::standardDevice(QStringLiteral("b"), QStringLiteral("Booth")));
    auto inputs = std::make_shared<ProjVideoInputs>(backend);
    inputs->reloadCaptureDevices();
    ProjVideoInputsPane pane(inputs);
    auto* table = pane.table();
    ASSERT_EQ(table->rowCount(), 2);
    auto row = [&](int r) {
        auto* box = qobject_cast<QCheckBox*>(table->cellWidget(r, 1));
        return QStringList{table->item(r, 0)->text(), box && box->isChecked() ? QStringLiteral("on") : QStringLiteral("off"),
                           table->item(r, 2)->text()};
    };
    EXPECT_EQ(row(0), (QStringList{"Booth", "off", "Ready..."}));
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
    formats->setCurrentIndex(1);
    emit formats->activated(1);
    EXPECT_EQ(ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("b"))->videoDeviceFormat().width, 640);
    auto* smooth = pane.listView()->findChild<QCheckBox*>(QStringLiteral("captureSmoothBox"));
    smooth->click();
    EXPECT_TRUE(ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("b"))->smoothFPS());
    inputs->shutDown();
}
