#pragma once
// "Movie Recorder Inspector": edits the inspected recorder's options: still type, video codec
// with the quality and alpha choices that suit it, the rate limit, the size, sound and its
// codec, what happens with results, workspace presets and a folder of the recorder's own. One
// recorder's options are shown at a time.
//
// Threads: inspect and uninspect from any thread (they only mark); the panel and refresh on main.
#include "ui/workspace/InspObject.h"

#include <QPointer>

class PLNSButton;
class QComboBox;
class QLineEdit;
class VideoCaptureOptions;

class VideoCaptureOptionsInspector : public InspectorObject {
public:
    static constexpr const char* kInspectorName = "Movie Recorder Inspector";

    VideoCaptureOptionsInspector();
    // The one inspector, made, built and registered at the first call (main thread); the options
    // find it by its class name from then on.
    static std::shared_ptr<VideoCaptureOptionsInspector> shared();
    ~VideoCaptureOptionsInspector() override;
    QString className() const override { return QStringLiteral("VideoCaptureOptionsInspector"); }

    void awakeFromNib();   // builds the panel (nothing without a widget application)
    bool refresh() override;

    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override;
    void uninspectAll() override;

    // Which controls a codec offers: the quality pop-up and the alpha toggle.
    static bool codecTakesQuality(const QString& codec);
    static bool codecHasAlpha(const QString& codec);

private:
    std::shared_ptr<VideoCaptureOptions> firstOptions() const;
    void _updateCodecSpecificAttribs(const std::shared_ptr<VideoCaptureOptions>& options);
    void videoItemUsed(QObject* sender);
    void fieldsUsed(QObject* sender);
    void togglesUsed(QObject* sender);

    QPointer<QComboBox> imgFileTypePUB_, codecPUB_, qualityPUB_, audioCodecPUB_;
    QPointer<PLNSButton> alphaToggle_, fpsToggle_, resToggle_, audioToggle_, addToPageToggle_, addEmptyToggle_,
        addQuantizedToggle_, ignoreWorkspacePresetsToggle_, customExportDirToggle_;
    QPointer<QLineEdit> fpsField_, widthField_, heightField_, customExportDirField_;
    bool refreshing_ = false;
};
