#pragma once
// The eye button of a layer's tab: a live popover of one or two taps of the layer (the source
// tab: the layer's output; the effects tab: before and after the effects), read on main a few
// times a second while the popover is open, with "Open in Preview" for each picture (a Preview
// plugin of that tap, through Layers.openPreviewForLayerNamed).
//
// Threads: main thread (a child of the tab's content).
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class MirxObject;
class PLTapReceive;
class PreviewPopoverButton;
class QTimer;
class QWidget;

class LayerTabPreviewEye : public QObject {
public:
    // The tap names are asked for each time a frame is read (the layer may be renamed); an empty
    // second name: one picture. `audioSource`: what the popover's level bars follow.
    LayerTabPreviewEye(QWidget* content, std::function<QStringList()> tapNames,
                       std::function<std::shared_ptr<MirxObject>()> audioSource);
    ~LayerTabPreviewEye() override;

    PreviewPopoverButton* button() const;
    void tearDown();

private:
    void opened(bool open);
    void passFrames();

    std::function<QStringList()> tapNames_;
    QPointer<PreviewPopoverButton> button_;
    QPointer<QTimer> timer_;
    std::shared_ptr<PLTapReceive> taps_[2];
};
