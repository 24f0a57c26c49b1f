#pragma once
// The view of a Preview plugin: the newest frame of the plugin's tap through the
// "PreviewPluginAlphaOverCheckerboard" shader (fitted, over a checkerboard where it is
// transparent, with level bars), an optional size-and-rate label, and the mouse turned into
// values on the plugin's nodes plus a one-pixel colour sample of the clicked point. It draws on
// the shared sprite draw thread at the rate of the plugin's frame-rate pop-up (5, 10, 20 or 30),
// whatever the application's item rate says.
//
// Snapshot: "preview" (tap reader), "fpsButtonSnap" (the pop-up's index), "audio" (the plugin's
// audio), and the eight booleans "showFPS", "showAlpha", "sendJogMsgs", "sendQCSrcMouseMsgs",
// "sendQCFXMouseMsgs", "sendISFSrcMouseMsgs", "sendISFFXMouseMsgs", "selectLayerTab". Loading
// takes only values of the right type: a missing or unusable "showFPS" is off, "showAlpha" on,
// the other six keep their value.
//
// Threads: a widget (main); drawNow and the colour sample on the draw thread. The options are
// atomics; the level colours sit behind a leaf lock; the fitted rectangle and the clicked point
// are written on one thread and read on the other under the same small lock.
#include "analysis/ThreadedCallbackSpriteISFMTLView.h"
#include "platform/foundation/PLObserverToken.h"
#include "ui/controls/PLPopUpButton.h"

#include <QPointer>
#include <QRectF>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <mutex>


class MirxObject;
class PreviewViewHost;
class QColor;
class QMenu;

class PreviewView : public ThreadedCallbackSpriteISFMTLView {
public:
    static constexpr const char* kShaderName = "PreviewPluginAlphaOverCheckerboard.fs";
    // Frames outside these sizes get no texture (one log line per bad size).
    static constexpr int kMinFrameSide = 8;
    static constexpr int kMaxFrameSide = 8192;

    explicit PreviewView(QWidget* parent = nullptr, PLSecondsClock clock = {});
    ~PreviewView() override;

    // The owner, held weakly; the frame-rate pop-up it shares with the view.
    void setHost(std::weak_ptr<PreviewViewHost> host);
    void setFpsPopUpButton(PLPopUpButton* button);
    PLPopUpButton* fpsPopUpButton() const { return fpsPopUpButton_.data(); }

    // The shader from the resources folder, once a device exists.
    void setDevice(const std::shared_ptr<PLMTLDevice>& device);
    static QString shaderPath();
    // Whether a frame of that size is shown.
    static bool usableFrameSize(const QSizeF& size);
    // The rectangle that shows all of `content` inside `bounds`, its aspect kept, centred.
    static QRectF fitRect(const QSizeF& content, const QRectF& bounds);
    // Where `point` (view points, y down) lies in `shown` (the fitted image): 0..1 across,
    // origin at the bottom left; not clamped. Without a shown image, the whole `bounds`.
    static QPointF normalisedPoint(const QPointF& point, const QRectF& shown, const QRectF& bounds);
    // A layer's preview shows its cropped picture: narrows the frame copy's source rectangle to
    // the layer's crop. Nothing for the canvas or anything else.
    static void applyLayerCrop(const std::shared_ptr<PLMTLTextureImage>& frame, const std::shared_ptr<MirxObject>& layer);
    // The pop-up's index as a rate: 5, 10, 20, 30; 30 for anything else.
    static double fpsForIndex(qint64 index);

    void drawNow() override;
    // Takes the rate of the frame-rate pop-up instead of `fps`.
    void setMaxDrawFPS(double fps) override;
    void prepareToBeDeleted() override;

    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    // Options.
    bool showFPS() const { return showFPS_.load(); }
    void setShowFPS(bool on) { showFPS_.store(on); }
    bool showAlpha() const { return showAlpha_.load(); }
    void setShowAlpha(bool on) { showAlpha_.store(on); }
    bool sendJogMsgs() const { return sendJog_.load(); }
    void setSendJogMsgs(bool on) { sendJog_.store(on); }
    bool sendQCSrcMouseMsgs() const { return sendQCSrc_.load(); }
    void setSendQCSrcMouseMsgs(bool on) { sendQCSrc_.store(on); }
    bool sendQCFXMouseMsgs() const { return sendQCFX_.load(); }
    void setSendQCFXMouseMsgs(bool on) { sendQCFX_.store(on); }
    bool sendISFSrcMouseMsgs() const { return sendISFSrc_.load(); }
    void setSendISFSrcMouseMsgs(bool on) { sendISFSrc_.store(on); }
    bool sendISFFXMouseMsgs() const { return sendISFFX_.load(); }
    void setSendISFFXMouseMsgs(bool on) { sendISFFX_.store(on); }
    bool selectLayerTab() const { return selectLayerTab_.load(); }
    void setSelectLayerTab(bool on) { selectLayerTab_.store(on); }

    // The pixel size of the last frame prepared, and where it lies in the view (points).
    QSizeF lastBufferSize() const;
    QRectF lastBufferRect() const;
    bool mouseIsDown() const { return mouseDown_.load(); }
    // Run on main after the view (re)loads a snapshot or flips an option from its menu.
    void setInspectorRefreshRequest(std::function<void()> request) { refreshRequest_ = std::move(request); }

    // The context menu: the plugin's audio items, then "Show Size & FPS" and "Show Alpha".
    QMenu* contextualMenu();

protected:
    // Keys go to the "/Key" nodes while the plugin lives.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void updateSprites() override;
    void didRenderTarget(const std::shared_ptr<PLMTLTextureImage>& target) override;
    void decorateFrame(QImage& frame) override;

private:
    void actionBGSprite(PLSprite& sprite);
    void copyLevelColors();
    void requestInspectorRefresh();

    std::weak_ptr<PreviewViewHost> host_;
    QPointer<PLPopUpButton> fpsPopUpButton_;
    std::atomic<bool> showFPS_{false}, showAlpha_{true}, sendJog_{true}, sendQCSrc_{true}, sendQCFX_{true},
        sendISFSrc_{true}, sendISFFX_{true}, selectLayerTab_{true};
    std::atomic<bool> mouseDown_{false};
    std::atomic<bool> sampleWanted_{false};

    mutable std::mutex geometryLock_;   // a leaf: the four below
    QSizeF lastBufferSize_;
    QRectF lastBufferRect_;
    QPointF clickedColorPoint_;   // backing pixels, y down
    QString label_;
    QSize badSize_{-1, -1};       // the last size refused (draw thread only)

    mutable std::mutex levelColorsLock_;   // a leaf
    double levelColorVals_[4] = {0.2, 0.8, 0.2, 1.0};
    double levelBGColorVals_[4] = {0.0, 0.0, 0.0, 0.6};

    PLObserverToken levelsObserver_;
    std::function<void()> refreshRequest_;
    QPointer<QMenu> menu_;
};
