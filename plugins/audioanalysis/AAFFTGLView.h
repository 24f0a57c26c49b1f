#pragma once
// The spectrum and filter view of an Audio Analysis plugin: on a log axis from 40 Hz to 20 kHz the
// display bank's 128 band levels as a filled curve over a frequency grid, the FFT peak frequency
// as a marker in a strip below, the audio level as a bar in a column at the left, and every band
// filter as its response curve with a draggable handle, a live peak bar, a peak-hold line and its
// name. A click on a handle selects that filter; a drag moves its frequency (x) and width (y).
//
// Sprites sit in backing pixels, y up (m = the backing multiplier); mouse events are turned into
// that frame before they reach the sprite manager. A frame encodes its grid, curve, strip, column
// and handles into one draw object, replayed over the filter curves, then the labels.
//
// Threads: made, shown, clicked and torn down on main. Laid out and drawn on the shared sprite
// draw thread, which reads the plugin through AAFFTViewSource (copies, never waiting on the
// analysis loop). A frame runs under lock_ (recursive); setResults and friends swap their values
// under it from any thread; pauseDrawing returns once a frame in progress has ended. The colours
// are copied on main (at set-up and on "PLRedrawAANotification") for the draw thread to read.
#include "platform/foundation/PLObserverToken.h"
#include "plugins/audioanalysis/AAFFTViewSource.h"
#include "ui/controls/render-views/BackingSpriteMTLView.h"

#include <QPointer>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class CMVMTLDrawObject;
class PLSprite;
#include <QMenu>

class AAFFTGLView : public BackingSpriteMTLView {
public:
    explicit AAFFTGLView(QWidget* parent = nullptr, PLSecondsClock clock = {});
    ~AAFFTGLView() override;

    // The live colour dictionary shared by every view and the colour editor ("aaColorDict" of
    // the theme). Main thread.
    static QVariantMap& _aaColorDict();

    // Held weakly; main thread, before the view is shown.
    void setSource(const std::weak_ptr<AAFFTViewSource>& source);
    void setContextMenu(QMenu* menu) { contextMenu_ = menu; }

    // ---- data (any thread)
    void setResults(const AAFFTViewSource::Frame& frame);
    void setAudioLevel(double level);
    AAFFTViewSource::Frame frame() const;

    int selectedFilterIndex() const { return selectedFilterIndex_.load(); }
    void setSelectedFilterIndex(int index);

    // Bracket every change of the filter list.
    void pauseDrawing();
    void resumeDrawing();
    bool drawingPaused() const { return !doDrawing_.load(); }
    // Sprites laid out again at the next frame.
    void markForUpdate();

    // Where a filter's handle is now (backing pixels); empty when it has none.
    QRectF handleRectForFilter(int index) const;
    QRectF resultsRect() const;

    void prepareToBeDeleted() override;

protected:
    void updateSprites() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct FilterSprites {
        std::shared_ptr<PLSprite> curve;
        std::shared_ptr<PLSprite> handle;
        std::shared_ptr<CMVMTLDrawObject> curveObject;   // rebuilt on layout only
    };

    void formatSupplierMayHaveChanged();
    QVariantMap colors() const;
    void actionBgSprite(PLSprite& sprite);
    void actionBiquadHandle(PLSprite& sprite, int index);
    double nyquist() const;

    // Draw thread, under lock_.
    void prepForDrawing();
    void drawResultsSprite(PLSprite& sprite, QPainter& painter);
    void drawPeakFrequencySprite(PLSprite& sprite);
    void drawTotalEnergySprite(PLSprite& sprite);
    void drawBiquadSprite(int index, QPainter& painter);
    void drawBiquadHandleSprite(PLSprite& sprite, int index);
    void spritesFinishedDrawing(QPainter& painter);
    std::shared_ptr<CMVMTLDrawObject> makeCurveObject(const AAFFTViewSource::Filter& f, const QRectF& r, bool selected,
                                                      const QVariantMap& colours) const;

    std::weak_ptr<AAFFTViewSource> source_;
    QPointer<QMenu> contextMenu_;
    PLObserverToken redrawObserver_;
    std::atomic<bool> doDrawing_{true};
    std::atomic<int> selectedFilterIndex_{-1};

    // lock_ guards the frame's data, the sprites and a frame in progress (held from the
    // background sprite's callback to the results sprite's, which draws last).
    mutable std::recursive_mutex lock_;
    std::unique_lock<std::recursive_mutex> frameHold_;
    AAFFTViewSource::Frame frame_;
    std::shared_ptr<PLSprite> bgSprite_, resultsSprite_, peakFrequencySprite_, totalEnergySprite_;
    QList<FilterSprites> filterSprites_;
    QList<AAFFTViewSource::Filter> frameFilters_;   // the copy this frame draws
    std::shared_ptr<CMVMTLDrawObject> monolithicDrawObj_;
    double layoutM_ = 1;

    mutable std::mutex colorLock_;   // a leaf
    QVariantMap colors_;
};
