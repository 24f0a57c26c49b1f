/*
 * Drives the sound pop-up inside a real video inputs pane, with a test camera and two audio inputs
 * added to the default audio manager. One scenario runs in order: no selection, a fresh input,
 * picks, a pairing, then a device that leaves and returns. Later blocks start from the choice an
 * earlier one left, so they can't be reordered freely. After device and pairing changes
 * processEvents runs, so that queued work is done before the pop-up is checked.
 */
#include "io/video-in/panels/CaptureInputSoundPopUp.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "io/video-in/panels/ProjVideoInputsPane.h"
#include "io/video-in/panels/tests/PopUpTestSupport.h"
#include "platform/capture/PLTestCaptureBackend.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QTableWidget>

#include <gtest/gtest.h>

TEST(CaptureInputSoundPopUp, TheVidInTabSetsTheSelectedInputsSound)
{
    auto& manager = PLAudioManager::defaultManager();
    std::vector<std::shared_ptr<PLAudioDevice>> devices;
    for (const auto& [name, uid] : {std::pair{"Desk Mic", "mic-desk"}, std::pair{"Booth", "mic-booth"}}) {
        auto d = std::make_shared<PLAudioDevice>(QString::fromLatin1(name), QString::fromLatin1(uid));
        d->setMirxName(QString::fromLatin1(name));
        manager.addInputDevice(d);
        // The list keeps each device alive after the manager drops it, so the same object can be
        // added again later. Booth is pushed last, which makes it devices.back().
        devices.push_back(d);
    }
    auto backend = std::make_shared<PLTestCaptureBackend>(false);
    backend->plug(PLTestCaptureBackend::standardDevice(QStringLiteral("a"), QStringLiteral("Desk")));
    auto inputs = std::make_shared<ProjVideoInputs>(backend);
    inputs->reloadCaptureDevices();
    QCoreApplication::processEvents();   // the registry's pairing: nothing for a test camera
    ProjVideoInputsPane pane(inputs);
    auto* sound = pane.listView()->findChild<QComboBox*>(QStringLiteral("captureSoundButton"));
    ASSERT_TRUE(sound);
    pane.table()->clearSelection();
    // Clearing the selection leaves the table's current cell in place, so that is dropped too; -1,
    // -1 means no cell.
    pane.table()->setCurrentCell(-1, -1);
    EXPECT_FALSE(sound->isEnabled());   // no input selected
    pane.table()->selectRow(0);
    const auto input = ProjVideoInputs::captureInputWithUniqueID(QStringLiteral("a"));
    ASSERT_TRUE(sound->isEnabled());
    const QStringList listed = titles(sound);
    ASSERT_GE(listed.size(), 5);
    EXPECT_EQ(listed.mid(0, 2), (QStringList{"No Sound", "Camera Audio"}));
    EXPECT_TRUE(listed.contains("Desk Mic") && listed.contains("Booth"));
    EXPECT_EQ(sound->currentText(), "Camera Audio");   // a new input's choice
    EXPECT_EQ(sound->itemData(1, Qt::ToolTipRole).toString(),
              "The audio input that belongs to this camera. None was found for it: choose an input below.");

    choose(sound, "Booth");
    EXPECT_EQ(input->audioChoice(), CaptureInputAudioChoice::deviceWithUID("mic-booth", "Booth"));
    EXPECT_EQ(input->resolvedAudioInputUID(), "mic-booth");
    choose(sound, "No Sound");
    EXPECT_EQ(input->audioChoice(), CaptureInputAudioChoice::noSound());
    EXPECT_TRUE(input->resolvedAudioInputUID().isNull());

    // A pairing shows in the camera's tool tip.
    input->setPairedAudioUID("mic-desk", false);
    // The choice is still No Sound here, so the tool tip must show the pairing whatever is picked.
    NotificationCenter::defaultCenter().post(CameraAudioPairedNotification, inputs.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(sound->itemData(1, Qt::ToolTipRole).toString(),
              "The audio input that belongs to this camera. Right now that is \"Desk Mic\".");
    choose(sound, "Camera Audio");
    EXPECT_EQ(input->resolvedAudioInputUID(), "mic-desk");

    // A picked input that goes away stays shown, as not connected.
    choose(sound, "Booth");
    manager.removeDevice(devices.back());
    QCoreApplication::processEvents();
    EXPECT_EQ(sound->currentText(), "Booth (not connected)");
    EXPECT_EQ(sound->itemData(sound->currentIndex(), Qt::ToolTipRole).toString(),
              "This input isn't available right now. The camera has no audio until it is.");
    // The stored choice and the UID it resolves to are separate: Booth stays chosen while the UID
    // is null, which lets it resume below without a new pick.
    EXPECT_TRUE(input->resolvedAudioInputUID().isNull());
    // It comes back: it plays again under its name.
    manager.addInputDevice(devices.back());
    QCoreApplication::processEvents();
    EXPECT_EQ(sound->currentText(), "Booth");
    EXPECT_EQ(input->resolvedAudioInputUID(), "mic-booth");

    // The choice is saved with the project's video inputs.
    EXPECT_EQ(inputs->createSnapshot().value("a").toMap().value("controller").toMap().value("audioSource"),
              CaptureInputAudioChoice::deviceWithUID("mic-booth", "Booth").snapshot());
    // The default manager outlives this test, so both devices are taken out again; Booth is back
    // in it since the re-add above.
    for (const auto& d : devices)
        manager.removeDevice(d);
    inputs->shutDown();
}
