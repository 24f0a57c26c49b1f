#pragma once
// The editable four-corner shape a layer is warped onto, or (rectMode) kept an axis-aligned
// rectangle while a corner moves. Corners are CompositeeQuadVertex objects, the quad their
// delegate; its own delegate (the composition controller) hears compositeeQuadUpdated whenever a
// corner moved with output. Coordinates: pixels of the surface the layer is composited onto, y up.
// Any thread: corners move from main (editors, inspector) and from control threads (the corners'
// receivers). valLock_ guards the corner references and multi-corner reads and writes; the
// corners' own point locks nest inside it. delegateLock_ guards the delegate only. The delegate
// is always called with neither lock held.
// Two-phase teardown: prepareToBeDeleted clears the delegate and tears the corners down.
#include "render/layers/CompositeeQuadVertex.h"

#include <QRectF>
#include <QSizeF>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class CompositeeQuad;
class CompositeeQuadColorManager;
template <class T> class MutLockArray;

class CompositeeQuadDelegate {
public:
    virtual ~CompositeeQuadDelegate() = default;
    virtual void compositeeQuadUpdated(const std::shared_ptr<CompositeeQuad>& quad) = 0;
    virtual void compositeeQuadNeedsRedraw(const std::shared_ptr<CompositeeQuad>& quad) = 0;
    // The corners' receivers scale into the surface of the layer a composition controller
    // belongs to: such a delegate answers true and that surface's size (none without a layer).
    virtual bool isACompositeeController() const { return false; }
    virtual std::optional<QSizeF> quadSurfaceSize() const { return std::nullopt; }
};

class CompositeeQuad : public MirxObject,
                       public CompositeeQuadVertexDelegate,
                       public std::enable_shared_from_this<CompositeeQuad> {
public:
    // Corners "Top Left" (50, 480), "Top Right" (640, 430), "Bottom Left" (0, 50) and
    // "Bottom Right" (590, 0), the quad their delegate.
    static std::shared_ptr<CompositeeQuad> create();
    CompositeeQuad();   // use create (the corners need the shared pointer)
    ~CompositeeQuad() override;
    CompositeeQuad(const CompositeeQuad&) = delete;
    CompositeeQuad& operator=(const CompositeeQuad&) = delete;

    QString description() const override;

    // ---- class set-up
    // Builds the colour dictionary and the colour manager once; the accessors run it when needed.
    static void initialize();
    // Keys "vertexColor", "inspVertexColor", "overQuadColor", "outputVertexColor",
    // "outputInspVertexColor", "outputOverQuadColor", each a QColor.
    static QVariantMap _compQuadColorDict();
    static std::shared_ptr<CompositeeQuadColorManager> _compQuadColorManager();

    std::shared_ptr<CompositeeQuadDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<CompositeeQuadDelegate>& delegate);   // ignored once deleted
    bool rectMode() const { return rectMode_.load(); }
    void setRectMode(bool on) { rectMode_.store(on); }

    // Corners to the rectangle's corners (normalised), without output or delegate notification.
    // A rectangle with a non-finite component is ignored.
    void setRect(const QRectF& rect);
    // Bottom-left x, y; bottom-right; top-right; top-left. Nothing for null or once deleted.
    void copyVerticesToArray(float* vertices) const;
    std::array<float, 8> vertexArray() const;
    // The union of 1 x 1 rectangles at the corners; the zero rectangle once deleted.
    QRectF calculateBoundingRect() const;
    // "tl", "tr", "bl", "br" -> "{x, y}".
    QVariantMap vertices() const;
    // Needs all four entries as readable finite points, else nothing; sets them without output,
    // then notifies the delegate.
    void setVertices(const QVariantMap& vertices);

    std::shared_ptr<CompositeeQuadVertex> allocSafelyGetTopLeft() const;
    std::shared_ptr<CompositeeQuadVertex> allocSafelyGetTopRight() const;
    std::shared_ptr<CompositeeQuadVertex> allocSafelyGetBotLeft() const;
    std::shared_ptr<CompositeeQuadVertex> allocSafelyGetBotRight() const;

    // ---- corner delegate
    void compQuadVertexUpdated(const std::shared_ptr<CompositeeQuadVertex>& vertex) override;
    void compQuadVertexInspectUpdated(const std::shared_ptr<CompositeeQuadVertex>& vertex) override;
    // Tells the delegate compositeeQuadUpdated, unless torn down.
    void bangDelegate();

    // Corners' descriptions "%@ -> Top Left Vertex" and so on.
    void setUIItemDescription(const QString& description);
    void resetToDefault();

    // ---- inspection of the corners
    // 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right: that corner alone; 0 and -1 clear
    // the vertex inspection when a corner of this quad is inspected; others nothing.
    void inspectVertexAtIndex(qint64 index);
    void inspectAllVertices();
    void inspectAllVerticesToo();
    void uninspectAllVertices();
    // Appends the inspected corners (top-left, top-right, bottom-left, bottom-right order).
    void _pushSelectedVerticesToArray(MutLockArray<std::shared_ptr<CompositeeQuadVertex>>* array) const;
    qint64 inspectedVerticesCount() const;

    // ---- snapshots: "tl", "tr", "bl", "br", each the corner's snapshot
    QVariantMap createSnapshot() const;   // empty once deleted
    // Each corner loads its entry; a corner whose entry is missing resets (its receivers; the
    // point stays).
    void loadSnapshot(const QVariantMap& snapshot);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    struct Corners {
        std::shared_ptr<CompositeeQuadVertex> topLeft, topRight, botLeft, botRight;
    };
    Corners _corners() const;   // under valLock_

    std::atomic<bool> deleted_{false};
    std::atomic<bool> rectMode_{false};
    mutable std::mutex delegateLock_;
    std::weak_ptr<CompositeeQuadDelegate> delegate_;
    mutable std::mutex valLock_;
    Corners corners_;
};

// Four-point homography: the perspective matrix (column-major 4 x 4) that maps the source quad
// onto the destination quad; corners in the same order in both.
std::array<float, 16> CompositeeQuadHomography(const std::array<QPointF, 4>& source, const std::array<QPointF, 4>& destination);
// Solves the n x (n + 1) augmented system in place by Gaussian elimination with partial
// pivoting; a zero pivot skips its column. The last column then holds the solution.
void CompositeeQuadGaussianElimination(double* augmented, int n);
float CompositeeQuadDistance(const QPointF& a, const QPointF& b);
