#pragma once
// A capture input's panel: the device format pop-up ("%d x %d", one entry per size), the frame
// smoothing box, and the input's sound: its source (the Vid In tab's sound pop-up), the output it
// plays through ("No Play-Thru" or an output device by name), the volume and mute; the Record and
// Still buttons with the recording counter, and the media-bin page that receives new files.
// Shown in the capture inputs' inspector with a preview of the input's tap, or in a tab window of
// its own. Main thread.
#include "io/video-in/CaptureInput.h"
#include "io/video-in/panels/CaptureInputControllerSMPTEView.h"
#include "io/video-in/panels/LiveInputController.h"
#include "platform/capture/PLCaptureBackend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include <functional>

class CaptureInputPagesWatch;
class CaptureInputSoundPopUp;


class CaptureInputInspector : public LiveInputInspector {
public:
    CaptureInputInspector() : LiveInputInspector(QStringLiteral("Capture Input"), QStringLiteral("CaptureInputInspector")) {}
};

class CaptureInputController : public LiveInputControllerOf<CaptureInput>, public LiveInputKind<CaptureInputController, CaptureInputInspector, CaptureInput> {
public:
    explicit CaptureInputController(const std::shared_ptr<CaptureInput>& input);
    ~CaptureInputController() override;

    struct OutputDevice {
        QString name;
        QString uid;
    };
    // Where the outputs pop-up lists from: the audio system's output devices unless set (tests).
    static void setOutputDevicesSource(std::function<QList<OutputDevice>()> source);

    // One format per size, in the device's order: of several of a size, a format of another pixel
    // format is kept before 'BGRA' or 'RGBA', and those before '2vuy' (the first of equals).
    // Sorted by width, then height, largest first.
    static QList<PLCaptureFormat> menuFormats(const QList<PLCaptureFormat>& formats);

    std::shared_ptr<LiveInputInspector> inspector() const override { return mainInspector(); }
    QString inspClassName() const override { return QStringLiteral("CaptureInputController"); }
    // The pop-up shows the input's format, the box its smoothing.
    void refresh() override;
    void formatPUBUsed(int index);
    void smoothFPSToggleUsed();
    // The item's output (none for "No Play-Thru") becomes the input's; then the volume again.
    void audioOutputMenuUsed(int index);
    // The input plays through at 0 while muted, else at the slider's value.
    void volumeSliderUsed();
    // Rebuilt from the output devices; the input's output stays selected, as "(not connected)"
    // while its device is away.
    void updateAudioOutputsMenu();

    // Ignored while a snapshot loads. On a stopped input the press is undone; else the input
    // starts or stops its recording.
    void recordButtonUsed();
    // A running input takes a still; ignored while a snapshot loads.
    void grabStillButtonUsed();
    // The item's page receives the input's new files.
    void pagesMenuUsed(int index);
    // Rebuilt from the page list (its changes queue one rebuild); the input's page stays chosen,
    // else the first.
    void updatePagesMenu();
    // The counter shows the input's recording time, zero when it is not recording.
    void updateSMPTECounter();
    bool loadingSnap() const { return loadingSnap_; }

    // The panel's settings live in its input, so the snapshot is the input's "controller" part;
    // a record button stored on never starts a recording.
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void prepareToBeDeleted() override;

    QComboBox* formatPUB() const { return formatPUB_; }
    QCheckBox* smoothFPSToggle() const { return smoothFPSToggle_; }
    CaptureInputSoundPopUp* audioSourcesPopUpButton() const { return audioSourcesPopUpButton_; }
    QComboBox* audioOutputsPopUpButton() const { return audioOutputsPopUpButton_; }
    QSlider* audioOutputVolumeSlider() const { return audioOutputVolumeSlider_; }
    QCheckBox* audioOutputMuteButton() const { return audioOutputMuteButton_; }
    QPushButton* recordButton() const { return recordButton_; }
    QPushButton* stillImageButton() const { return stillImageButton_; }
    CaptureInputControllerSMPTEView* smpteView() const { return smpteView_; }
    QComboBox* pagesPopUpButton() const { return pagesPopUpButton_; }

private:
    void rebuildFormatsMenu(const QList<PLCaptureFormat>& formats);

    QList<PLCaptureFormat> formats_;   // the pop-up's entries
    QPointer<QComboBox> formatPUB_;
    QPointer<QCheckBox> smoothFPSToggle_;
    QPointer<CaptureInputSoundPopUp> audioSourcesPopUpButton_;
    QPointer<QComboBox> audioOutputsPopUpButton_;
    QPointer<QSlider> audioOutputVolumeSlider_;   // 0 to 100
    QPointer<QCheckBox> audioOutputMuteButton_;
    QPointer<QPushButton> recordButton_;
    QPointer<QPushButton> stillImageButton_;
    QPointer<CaptureInputControllerSMPTEView> smpteView_;
    QPointer<QComboBox> pagesPopUpButton_;
    std::shared_ptr<CaptureInputPagesWatch> pagesWatch_;   // the page list's delegate
    bool loadingSnap_ = false;
    uint64_t devicesToken_ = 0;
    uint64_t recordingToken_ = 0;
    uint64_t counterToken_ = 0;
};
