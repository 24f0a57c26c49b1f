#pragma once
// What a preview view needs of the plugin that owns it (the plugin sits above this folder).
// Threads: tapReceiver and getAudioLevelsForDrawing from the draw thread; the rest on main.
#include <QPointF>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class PLTapReceive;
class QMenu;

class PreviewViewHost {
public:
    virtual ~PreviewViewHost() = default;
    virtual std::shared_ptr<PLTapReceive> previewTapReceiver() const = 0;
    // The point is image-normalised: 0..1 across the shown image, origin at the bottom left.
    virtual void updateMouseDown(bool down, const QPointF& point) = 0;
    // After a mouse message, while any of the view's send options is on: the point to the
    // previewed sources and effects that take mouse input.
    virtual void forwardMouse(const QPointF& point) { (void)point; }
    virtual void pushPreviewedLayerToLayerTabs() = 0;
    virtual void pushPreviewedLayerToMediaBin() = 0;
    // Two levels; answers the bar count (0, 1 or 2).
    virtual int getAudioLevelsForDrawing(float* levels) = 0;
    virtual QVariantMap createAudioSnapshot() const = 0;
    virtual void loadAudioSnapshot(const QVariant& snapshot) = 0;
    // The audio items of the view's context menu, or null.
    virtual QMenu* audioContextualMenu() = 0;
};
