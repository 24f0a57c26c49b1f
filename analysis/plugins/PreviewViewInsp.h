#pragma once
// "Preview Options": the workspace inspector of a Preview plugin's view and sound. Check boxes for
// the view's size-and-rate label, alpha display, the five mouse-forwarding options and the
// layer-tab option, and for the plugin's level bars and with-volume monitoring (enabled only when
// the source has a pre-fader device); pop-ups of the media bin that follows the previewed layer, of
// the audio output and of its channels (enabled in mode 2 only). The audio menus are rebuilt only
// when the plugin's audio generation or the output devices changed, and never while one is open; a button that makes the plugin's window take the frame's
// aspect ratio, keeping its top edge and width; the load-template view of "Preview" templates.
// One for the process, made by PreviewPlugin::classSetUp; a Preview inspects it while inspected.
//
// Threads: main thread (widgets); inspect calls only mark a refresh.
#include "ui/workspace/SharedInsp.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QRectF>

#include <memory>

class PLPluginInspectorLoadTemplateView;
class PLPopUpButton;
class PreviewPlugin;



class PreviewViewInspector : public SharedInspector<PreviewViewInspector> {
public:
    static constexpr const char* kInspectorName = "Preview Options";
    enum Toggle : int {
        FPS, Alpha, Jog, QCSrcMouse, QCFXMouse, ISFSrcMouse, ISFFXMouse, SelectTab, AudioLevels, AudioVolume, ToggleCount
    };

    PreviewViewInspector();
    ~PreviewViewInspector() override;
    QString className() const override { return QStringLiteral("PreviewViewInspector"); }

    void awakeFromNib();
    bool refresh() override;
    void setUIItemDescription(const QString& description) override;

    QCheckBox* toggle(Toggle which) const;
    QPushButton* resizeWindowAspectButton() const { return resizeButton_.data(); }
    PLPopUpButton* mediaBrowserPopUpButton() const { return mediaBrowserPopUpButton_.data(); }
    PLPopUpButton* audioOutputPopUpButton() const { return audioOutputPopUpButton_.data(); }
    PLPopUpButton* audioChannelsPopUpButton() const { return audioChannelsPopUpButton_.data(); }
    void audioOutputPopUpUsed();
    void audioChannelsPopUpUsed();
    // "UID|name|channels;" for every output device in list order.
    static QString audioOutputsSignature();
    // Audio menu rebuilds so far (tests).
    int audioMenuRebuilds() const { return audioMenuRebuilds_; }
    // A check box's click: its state to the inspected view or plugin.
    void toggleUsed(Toggle which);
    void resizeWindowAspectRatioButtonUsed();
    // The window frame (y down) that gives a view of `viewSize` points the frame's aspect,
    // moving its bottom edge only; the same frame when the frame size is below 1 either way.
    static QRectF aspectWindowFrame(const QRectF& window, const QSizeF& viewSize, const QSizeF& frameSize);

private:
    std::shared_ptr<PreviewPlugin> inspectedPreview() const;
    void _refreshAudioControlsForPreview(const std::shared_ptr<PreviewPlugin>& preview);
    void _rebuildAudioOutputMenuForPreview(const PreviewPlugin& preview);
    void _rebuildAudioChannelsMenuForPreview(const PreviewPlugin& preview);

    QPointer<QCheckBox> toggles_[ToggleCount];
    QPointer<QPushButton> resizeButton_;
    QPointer<PLPluginInspectorLoadTemplateView> loadTemplateView_;
    QPointer<PLPopUpButton> mediaBrowserPopUpButton_, audioOutputPopUpButton_, audioChannelsPopUpButton_;
    std::weak_ptr<PreviewPlugin> audioMenusPreview_;
    quint64 audioMenusGeneration_ = 0;
    QString audioMenusOutputsSignature_;
    bool audioMenusBuilt_ = false;
    int audioMenuRebuilds_ = 0;
};
