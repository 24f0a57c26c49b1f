#pragma once
// A capture input's panel: the device format pop-up ("%d x %d", one entry per size) and the frame
// smoothing box. Shown in the capture inputs' inspector with a preview of the input's tap, or in
// a tab window of its own. Main thread.
#include "io/video-in/CaptureInput.h"
#include "io/video-in/panels/LiveInputController.h"
#include "platform/capture/PLCaptureBackend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>


class CaptureInputInspector : public LiveInputInspector {
public:
    CaptureInputInspector() : LiveInputInspector(QStringLiteral("Capture Input"), QStringLiteral("CaptureInputInspector")) {}
};

class CaptureInputController : public LiveInputControllerOf<CaptureInput>, public LiveInputKind<CaptureInputController, CaptureInputInspector, CaptureInput> {
public:
    explicit CaptureInputController(const std::shared_ptr<CaptureInput>& input);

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

    QComboBox* formatPUB() const { return formatPUB_; }
    QCheckBox* smoothFPSToggle() const { return smoothFPSToggle_; }

private:
    QList<PLCaptureFormat> formats_;   // the pop-up's entries
    QPointer<QComboBox> formatPUB_;
    QPointer<QCheckBox> smoothFPSToggle_;
};
