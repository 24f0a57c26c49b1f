#pragma once
// The behaviour both curve views share, written once: the sprite layout of the curves and their
// handles, the curve hit test, the background, node, control-point, level and curve actions with
// their edit rules, and the colour look-ups. PLWaveformGLView (the editor, kind Editor) and
// PLWaveformView (the display view, kind Display) each own one and differ only where their kind
// says: the editor checks locks and drag-source state, drags curves out and shows its contextual
// menu; the display view edits locked curves too, hit-tests every curve and has fixed sizes.
//
// Coordinates: the sprites of both views live in the curves' frame (y up from the bottom of the
// view, in the view's unit), as the curve model lays out its geometry; the views flip the mouse
// events they hand to their sprite manager and the painter of every draw callback.
//
// Threads: layOut runs where the view draws (the sprite draw thread for the editor, main for the
// display view); the actions run on main. Both change curves only through the model's locked
// operations; the data source is held weakly.
#include "plugins/timing/views/WaveformViewDataSourceProtocol.h"

#include <QColor>
#include <QPainterPath>
#include <QPolygonF>
#include <QPointF>
#include <QRectF>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class PLSprite;
class QPainter;
class PLSpriteView;
class PLWaveform;
class PLWaveformNode;

class PLWaveformViewCore {
public:
    enum class Kind { Editor, Display };

    // What the owning view adds to the shared rules.
    struct Hooks {
        std::function<void()> markForUpdate;                    // sprites need update (+ display)
        std::function<void(const QString& path)> beginDrag;     // editor: a data-source drag
        std::function<void()> showContextualMenu;               // editor's menu, display's own menu
        std::function<bool()> actingAsDragSource;               // editor: ignore actions meanwhile
    };

    PLWaveformViewCore(Kind kind, PLSpriteView* view, Hooks hooks);

    Kind kind() const { return kind_; }

    // ---- data source (weak; a plain pointer is held without ownership)
    void setDataSource(const std::weak_ptr<WaveformViewDataSourceProtocol>& source);
    void setDataSource(WaveformViewDataSourceProtocol* nonOwning);
    std::shared_ptr<WaveformViewDataSourceProtocol> dataSource() const;
    QList<std::shared_ptr<PLWaveform>> waveforms() const;
    double time() const;

    // ---- layout (the thread that draws)
    struct Layout {
        double unit = 1;          // m: view units per point (the editor's pixels per point)
        double levelsWidth = 28;  // points
        double handleSide = 9;    // view units
        double snapTolerance = 4.5;
        bool glDrawing = false;   // what the curves are told (setUseGLDrawing)
        // Draw callbacks given to the curve, node and control-point sprites (empty: none).
        std::function<void(PLSprite&, QPainter&)> curveDraw, nodeDraw, controlPointDraw;
    };
    // Lays out the curves' sprites and the node handles for the view bounds (Qt frame); answers
    // the plot area in the curves' frame. Sets snapTolerance.
    QRectF layOutCurves(const QRectF& bounds, const Layout& layout);
    QRectF plotArea() const;            // curves' frame, as last laid out
    double viewHeight() const;
    double snapTolerance() const { return snapTolerance_.load(); }


    // ---- grid snapping: the point unchanged without a data source (curves' frame)
    QPointF snapPointToGrid(const QPointF& point, const QRectF& rect) const;

    // ---- hit test: the first curve in list order whose value lies within the band around the
    // press (curves' frame, plot area R); the editor skips hidden and locked curves.
    std::shared_ptr<PLWaveform> hitTest(const QPointF& press, const QRectF& rect) const;

    // ---- selection
    std::shared_ptr<PLWaveformNode> selectedNode() const;
    void setSelectedNode(const std::shared_ptr<PLWaveformNode>& node);
    // The first curve of the list that is inspected.
    std::shared_ptr<PLWaveform> inspectedWaveform() const;

    // ---- the five actions
    void actionBgSprite(PLSprite& sprite);
    void actionNodeSprite(PLSprite& sprite);
    void actionControlPointSprite(PLSprite& sprite);
    void actionLevelSprite(PLSprite& sprite);
    void actionCurveSprite(PLSprite& sprite);

    // ---- colours: the colour under key in a copy of the curve colour dictionary, or `fallback`
    // (invalid: none) when missing
    static QColor color(const QVariantMap& dict, const QString& key, const QColor& fallback = QColor());
    static QColor purple();

    // The curve's line in the curves' frame: the geometry the model left in its curve sprite
    // (a polyline, or the closed outline path of 2D drawing), else sampled here in preview mode
    // (max(20, samplesPerUnit * width) points across rect).
    static QPolygonF curveLine(PLWaveform& curve, const QRectF& rect, double samplesPerUnit);
    static QPainterPath curvePath(PLWaveform& curve, const QRectF& rect);

private:
    bool rightDrag(const PLSprite& sprite) const;
    bool option() const;
    bool command() const;
    void inspect(const std::shared_ptr<PLWaveform>& curve, int latentRow, bool setLatent);
    std::shared_ptr<PLWaveform> onlyCurve(const QList<std::shared_ptr<PLWaveform>>& list) const;
    void addNodeTo(const std::shared_ptr<PLWaveform>& target, const QPointF& unitPoint, bool editorLatent);
    void finishEdit(const std::shared_ptr<PLWaveform>& curve);

    const Kind kind_;
    PLSpriteView* const view_;   // non-owning: the view that owns this core
    const Hooks hooks_;

    mutable std::mutex lock_;    // a leaf: the fields below
    std::weak_ptr<WaveformViewDataSourceProtocol> dataSource_;
    WaveformViewDataSourceProtocol* nonOwningSource_ = nullptr;
    QRectF plot_;
    double height_ = 0;
    std::weak_ptr<PLWaveformNode> selectedNode_;
    std::atomic<double> snapTolerance_{0};

    // Main thread: the handle's rectangle at the press, which the drag moves from.
    QRectF pressRect_;
};
