#pragma once
// The quad-warp editor of the composition tab, in its least form: it keeps the quad it edits, the
// size of the surface the quad lives on, a zoom factor and the rebuild and redraw requests; it
// draws no sprites.
// Any thread: quads report changes from control threads, so the flags are atomics and the rest
// sits behind one small lock.
#include <QSizeF>

#include <atomic>
#include <memory>
#include <mutex>

class CompositeeQuad;

class CompositeeQuadSpriteView {
public:
    CompositeeQuadSpriteView() = default;
    ~CompositeeQuadSpriteView();

    std::shared_ptr<CompositeeQuad> compQuad() const;
    void setCompQuad(const std::shared_ptr<CompositeeQuad>& quad);   // held weakly
    QSizeF lastCanvasSize() const;
    // Sizes that are not finite or not positive are ignored.
    void setLastCanvasSize(const QSizeF& size);
    // Ends the inspection of the quad's corners.
    void uninspectVertices();

    bool spritesNeedUpdate() const { return spritesNeedUpdate_.load(); }
    void setSpritesNeedUpdate(bool flag) { spritesNeedUpdate_.store(flag); }
    bool needsRender() const { return needsRender_.load(); }
    void setNeedsRender() { needsRender_.store(true); }
    // Takes the redraw request (answers whether there was one).
    bool takeNeedsRender() { return needsRender_.exchange(false); }

    // ---- the zoom buttons
    double zoom() const;
    void zoomInUsed();     // x 1.25, up to 8
    void zoomOutUsed();    // / 1.25, down to 1 / 8
    void resetButtonUsed();

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    std::atomic<bool> deleted_{false};
    std::atomic<bool> spritesNeedUpdate_{true};
    std::atomic<bool> needsRender_{false};
    mutable std::mutex lock_;   // quad_, lastCanvasSize_, zoom_
    std::weak_ptr<CompositeeQuad> quad_;
    QSizeF lastCanvasSize_;
    double zoom_ = 1.0;
};
