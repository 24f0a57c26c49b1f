#pragma once
// The Preview plugin (kind "Preview", base name "Preview"): one video tap, chosen from its pop-up,
// shown in its PreviewView at the rate of its frame-rate pop-up ("5", "10", "20", "30"; 30 at
// first). The mouse in the view publishes "/<name>/Mouse Down" (1 down, 0 up) and
// "/<name>/Mouse Location/X" and "/Y" (0..1 across the shown image, origin at the bottom left,
// unclamped), so it can drive any control. Clicking a layer's preview brings its tabs forward.
// The previewed source's sound can be monitored on the default preview output (mode 1) or a named
// device (mode 2), before or after the layer's volume, and its levels drawn as bars.
//
// The output menus list the audio manager's output devices (a requested device that is gone stays
// listed, marked missing); the channel menu offers the chosen device's channels in mode 2 only.
// Clicking a layer's preview (or a new tap) points the chosen media bin at that layer.
//
// Snapshot: the plugin's keys plus "previewView" (PreviewView's, with "mblc": the media bin
// chooser's), whose "audio" holds "mode", "outputName", "outputUID" (when set), "channels" (when
// persisted), "showLevels", "withVolume". Values of the wrong type are taken as absent.
//
// Threads: made, named, snapshotted, torn down and its audio resolved on main. The tap reader's
// change calls and the device notifications may come from any thread: they only schedule one
// resolve on main (coalesced under resolveLock_). Levels are read on the draw thread.
#include "analysis/PreviewView.h"
#include "analysis/PreviewViewHost.h"
#include "audio/PLAudioChannelSelection.h"
#include "audio/PLAudioMonitor.h"
#include "browser/MediaBrowserListController.h"
#include "control/routing/TapReceiveDelegateProtocol.h"
#include "platform/foundation/PLObserverToken.h"
#include "plugins/core/PLPlugin.h"
#include "ui/controls/PLSliderControl.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>

class ISFMSLScene;
class ISFMSLSceneVal;
class OSCNode;
class PLAudioLevelsReader;
class PLMenuItemRep;
class QAction;

class PLTapReceive;


class PreviewPlugin : public PLPlugin,
                      public TapReceiveDelegateProtocol,
                      public PreviewViewHost,
                      public PLAudioMonitorDelegate,
                      public MBListDelegateProtocol {
public:
    using Ptr = std::shared_ptr<PreviewPlugin>;
    static constexpr const char* kClassName = "Preview";
    enum TapType : qint64 { MainOutput = 1, LayerTap = 2, LayerPreFX = 4, GroupTap = 8, GroupPreFX = 16, PluginTap = 2048 };

    static Ptr create();
    PreviewPlugin();   // use create()
    ~PreviewPlugin() override;
    // Registers the kind and answers Layers.openPreviewForLayerNamed.
    static void classSetUp();
    // A new Preview in the plugin list, previewing `tapName`. Main thread.
    static Ptr openPreviewForTapNamed(const QString& tapName);

    QString pluginClassName() const override { return QString::fromLatin1(kClassName); }
    void setPluginName(const QString& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const QString& description) override;
    void prepareToBeDeleted() override;
    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;

    // ---- TapReceiveDelegateProtocol
    void tapReceiveChanged(PLTapReceive* receiver) override;

    // ---- PreviewViewHost
    std::shared_ptr<PLTapReceive> previewTapReceiver() const override { return rTap_; }
    void updateMouseDown(bool down, const QPointF& point) override;
    void forwardMouse(const QPointF& point) override;
    // The value of a point input whose range is `min`..`max` for the image-normalised point: across
    // the range, or across the render size where the range is empty.
    static QPointF isfMousePoint(const ISFMSLSceneVal& min, const ISFMSLSceneVal& max, const QPointF& point, const QSize& renderSize);
    // Every point input with "mouse" in its name (any case) takes the point.
    static void setISFMouseInputs(ISFMSLScene& scene, const QPointF& point);
    void pushPreviewedLayerToLayerTabs() override;
    void pushPreviewedLayerToMediaBin() override;
    int getAudioLevelsForDrawing(float* levels) override;
    QVariantMap createAudioSnapshot() const override;
    void loadAudioSnapshot(const QVariant& snapshot) override;
    QMenu* audioContextualMenu() override;

    // ---- PLAudioMonitorDelegate, MBListDelegateProtocol
    void audioMonitorStateChanged(PLAudioMonitor* monitor) override;
    void mediaBrowserTargetChanged(MediaBrowserListController* chooser) override;

    // The chooser of the media bin that follows the previewed layer.
    std::shared_ptr<MediaBrowserListController> mediaBinChooser() const { return mediaBinChooser_; }

    // ---- what it shows
    PreviewView* previewView() const { return previewView_.data(); }
    PLPopUpButton* tapPopUpButton() const { return tapPopUpButton_.data(); }
    PLPopUpButton* fpsPopUpButton() const { return fpsPopUpButton_.data(); }
    // Bare views that show the previewed layer's opacity and composition mode (the master fader
    // for "Main Output"; nothing for other taps).
    PLSliderControl* opacitySlider() const { return opacitySlider_.data(); }
    PLPopUpButton* compPopUpButton() const { return compPopUpButton_.data(); }
    void pushPreviewedLayerToOpacitySlider();
    void pushPreviewedLayerToCompPopUpButton();
    void fpsButtonUsed();
    std::shared_ptr<MirxObject> findPreviewedLayer() const;
    std::shared_ptr<MirxObject> findPreviewedPlugin() const;
    std::shared_ptr<OSCNode> mouseDownNode() const { return mouseDownNode_.lock(); }
    std::shared_ptr<OSCNode> xNode() const { return xNode_.lock(); }
    std::shared_ptr<OSCNode> yNode() const { return yNode_.lock(); }

    // ---- audio
    qint64 audioOutputMode() const { return audioOutputMode_; }
    void setAudioOutputMode(qint64 mode);
    QString audioOutputName() const;
    QString audioOutputUID() const;
    void setAudioOutputName(const QString& name, const QString& uid);
    PLAudioChannelSelection::Ptr audioChannelSelection() const { return audioChannelSelection_; }
    void setAudioChannelSelection(const PLAudioChannelSelection::Ptr& selection);
    bool showAudioLevels() const { return showAudioLevels_.load(); }
    void setShowAudioLevels(bool on);
    bool audioWithVolume() const { return audioWithVolume_; }
    void setAudioWithVolume(bool on);
    bool audioVolumeOptionApplies() const { return audioVolumeOptionApplies_; }
    QString audioSourceUID() const;
    QString audioSourceName() const;
    quint64 audioUIGeneration() const { return audioUIGeneration_.load(); }
    std::shared_ptr<PLAudioMonitor> audioMonitor() const { return audioMonitor_; }
    // Any other value than 0, 1, 2 is 0; 2 without a name or a UID is 0.
    static qint64 usableAudioOutputMode(qint64 mode, const QString& name, const QString& uid);
    // 0 unless mode 2; then the channels of the monitor's resolved device, else of the device the
    // audio manager finds for the requested UID and name; 0 when there is none.
    uint32_t audioOutputDeviceChannelCount() const;
    // An item of an output menu (PLAudioOutputMenu's kinds): off, default, or a device.
    void chooseAudioOutputMenuItem(const QAction* item);
    void chooseAudioOutputMenuItem(const std::shared_ptr<PLMenuItemRep>& item);
    void chooseAudioOutput(int64_t kind, const QString& uid, const QString& name);
    void scheduleAudioResolve();
    void resolveAssociatedAudio();
    // Resolves asked for and resolves run (tests).
    quint64 audioResolves() const { return audioResolves_.load(); }

private:
    // Null while the plugin is being destroyed.
    std::shared_ptr<PreviewPlugin> selfPtr();
    void _finishCreation();
    void _audioSettingsChanged();
    void _tearDownAudio();
    void _requestInspectorRefresh();

    std::shared_ptr<PLTapReceive> rTap_;
    std::weak_ptr<OSCNode> mouseDownNode_, xNode_, yNode_;
    QPointer<PLPopUpButton> tapPopUpButton_, fpsPopUpButton_;
    QPointer<PreviewView> previewView_;
    QPointer<PLSliderControl> opacitySlider_;
    QPointer<PLPopUpButton> compPopUpButton_;
    std::atomic<bool> restoringSnapshot_{false};
    std::atomic<bool> audioTornDown_{false};

    mutable std::mutex resolveLock_;   // a leaf: audioResolvePending_
    bool audioResolvePending_ = false;
    std::atomic<quint64> audioResolves_{0};

    std::shared_ptr<PLAudioMonitor> audioMonitor_;
    std::unique_ptr<PLAudioLevelsReader> audioLevelsReader_;
    std::atomic<bool> showAudioLevels_{false};
    bool audioWithVolume_ = false;
    bool audioVolumeOptionApplies_ = false;
    PLAudioChannelSelection::Ptr audioChannelSelection_;
    qint64 audioOutputMode_ = 0;
    mutable std::mutex stringsLock_;   // a leaf: the four strings
    QString audioOutputName_, audioOutputUID_, audioSourceUID_, audioSourceName_;
    std::atomic<quint64> audioUIGeneration_{0};
    PLObserverToken devicesObserver_, captureObserver_;
    std::shared_ptr<MediaBrowserListController> mediaBinChooser_;
};
