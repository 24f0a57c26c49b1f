#pragma once
// One node of a curve (PLWaveform): a point (x = time, y = value) that starts the segment running
// to the next node, shaped by its segment kind (waveformType), an optional control point (an
// offset from the point) that bends the Bezier, sets period and swing of the periodic kinds and
// bounds the random kind, a 400-entry lookup table (random values, or the sampled expression of
// an expression node) for drawing, and for kind 8 an expression over $TIME, $X and $Y.
//
// Threads: segments are evaluated on any thread (control tick "DSProc", "NumFX", main, the item
// render thread) while the main thread edits: point, control point, flags, kind and table are
// atomics, and a curve evaluates a copy of them (Segment) in the node list it publishes after
// each change, reading only the table from the node itself. The expression is compiled by
// setExprString() on the calling thread (main; curves never compile on the tick, see
// PLWaveformExpression) and installed under exprLock; evaluation never takes that lock: the
// curve's published node list holds each node's compiled expression (a new one is published with
// it), and the expression serialises its own callers. Every setter ends with the owning curve's
// nodeDidChange() on the thread of the change, which publishes the copy.
// Lock order: the curve's node-list lock, then exprLock; exprLock is never held while the curve
// publishes its list.
// Teardown: prepareToBeDeleted() (by the curve) takes the handle sprites out of the view, drops
// the owner and marks the node deleted; it then ignores expressions and reports nothing.
#include "platform/foundation/MirxObject.h"
#include "plugins/timing/models/PLWaveformReaders.h"

#include <QPointF>
#include <QString>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

class PLSprite;
class PLSpriteManager;
class PLWaveform;
class PLWaveformExpression;
class ExprtkExpression;

class PLWaveformNode : public MirxObject, public std::enable_shared_from_this<PLWaveformNode> {
public:
    // Segment kinds (waveformType).
    enum : qint64 {
        kLine = 0,  // straight line; Bezier with a control point
        kHold = 1,
        kRamp = 2,
        kSine = 3,
        kCosine = 4,
        kSquare = 5,
        kTriangle = 6,
        kRandom = 7,
        kExpression = 8,
    };
    static constexpr int kLookupTableSize = 400;
    static constexpr const char* kDefaultExpression = "($TIME - $X) + $Y";
    // Stored as an expression that means "no expression".
    static constexpr const char* kNoExpression = "$VAL";
    // The value of an expression segment whose expression is missing, refused or fails.
    static constexpr double kExpressionFallback = 0.5;

    // Null (and the log line) without a curve.
    static std::shared_ptr<PLWaveformNode> createWithWaveform(const std::shared_ptr<PLWaveform>& waveform,
                                                             QPointF point);
    PLWaveformNode(const std::shared_ptr<PLWaveform>& waveform, QPointF point);
    ~PLWaveformNode() override;
    PLWaveformNode(const PLWaveformNode&) = delete;
    PLWaveformNode& operator=(const PLWaveformNode&) = delete;

    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(std::memory_order_relaxed); }
    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

    // Sprites: main thread or the view's thread.
    void setSpriteManager(const std::shared_ptr<PLSpriteManager>& spriteManager);
    std::shared_ptr<PLSpriteManager> spriteManager() const;
    void prepareSprites();
    std::shared_ptr<PLSprite> pointSprite() const;
    std::shared_ptr<PLSprite> controlPointSprite() const;

    QPointF point() const { return {px_.load(std::memory_order_relaxed), py_.load(std::memory_order_relaxed)}; }
    double x() const { return px_.load(std::memory_order_relaxed); }
    double y() const { return py_.load(std::memory_order_relaxed); }
    void setPoint(QPointF point);
    QPointF controlPoint() const
    {
        return {cpx_.load(std::memory_order_relaxed), cpy_.load(std::memory_order_relaxed)};
    }
    void setControlPoint(QPointF offset);
    qint64 waveformType() const { return type_.load(std::memory_order_relaxed); }
    void setWaveformType(qint64 waveformType);
    bool useControlPoint() const { return useControlPoint_.load(std::memory_order_relaxed); }
    void setUseControlPoint(bool useControlPoint);

    void randomizeLookupTable();
    void updateEquationLookupTable();
    void resetLookupTableToValue(double value);
    double lookupValueAtIndex(int index) const;
    void setLookupValueAtIndex(int index, double value);

    // Ascending x (a missing other node or a deleted self sorts first): < 0, 0, > 0.
    int nodeLocationCompare(const PLWaveformNode* other) const;

    // The value of this node's segment toward `next` (or toward none: a node at (x + 1, y)) at
    // curve time t. Preview is drawing: tables instead of fresh random values and the parser.
    // expr is this node's compiled expression as the caller's node list holds it (null for none),
    // alive for the call. Any thread; no allocation, no lock.
    double interpolateToNode(const PLWaveformNode* next, double t, bool preview, PLWaveformExpression* expr) const;
    // A node's values as a curve's published node list holds them: copied at each change, so
    // that evaluation reads one array of plain records. node is there for its lookup table, expr
    // is its compiled expression (null for none or a refused text) and engine expr's first
    // engine (PLWaveformExpression::firstEngine), kept here so that an evaluation reaches it
    // with one load less; the list keeps them alive.
    struct Segment {
        qint64 kind = kLine;
        double x = 0.0;
        double y = 0.0;
        double cpx = 0.0;
        double cpy = 0.0;
        bool useControlPoint = false;
        PLWaveformExpression* expr = nullptr;
        const PLWaveformNode* node = nullptr;
        ExprtkExpression* engine = nullptr;
        bool operator==(const Segment&) const = default;
    };
    // This node's values now, with expr as its compiled expression (left out when refused).
    Segment segment(PLWaveformExpression* expr) const;
    // A curve's value at t over its nodes in list order (at least one): the segment of the last
    // node whose x is at most t up to the next node's x, the first node's before it (the code is
    // PLWaveformSegments, inline for the curve's own evaluation). reader is the calling thread's
    // record (for the expressions' own lanes), or null.
    static double valueOfSegments(const Segment* nodes, std::size_t count, double t, bool preview,
                                  const PLWaveformReaders::Record* reader);
    // The compiled expression (null for none), for the curve's published node list.
    std::shared_ptr<PLWaveformExpression> compiledExpression() const;

    // The text, or null for none. Setting compiles it (see PLWaveformExpression); a refused text
    // is kept with its error, and the segment gives kExpressionFallback.
    void setExprString(const QString& exprString);
    QString exprString() const;
    // Why the expression was refused; null when it compiled or there is none.
    QString exprError() const;

    std::shared_ptr<PLWaveform> waveform() const { return waveform_.lock(); }

    QString description() const override;

private:
    // Tells the curve that the compiled expression changed, so that it publishes its list again.
    // Not under exprLock.
    void expressionReplaced();
    // Compiles the text for a kind-8 node (or a text naming no value); drops the compiled form
    // otherwise. Not under exprLock.
    void compileExpression();
    void reportChange();
    void bumpRevision() const;

    std::atomic<bool> deleted_{false};
    std::atomic<bool> enabled_{true};
    std::atomic<qint64> type_{kLine};
    std::atomic<double> px_{0.0};
    std::atomic<double> py_{0.0};
    std::atomic<bool> useControlPoint_{false};
    std::atomic<double> cpx_{0.0};
    std::atomic<double> cpy_{0.0};
    std::weak_ptr<PLWaveform> waveform_;

    // Sprites (main thread or the view's thread).
    mutable std::mutex spriteLock_;
    std::shared_ptr<PLSpriteManager> spriteManager_;
    std::weak_ptr<PLSprite> pointSprite_;
    std::weak_ptr<PLSprite> controlPointSprite_;

    // Guards the expression text and its compiled form; held only for a read or a swap.
    mutable std::mutex exprLock_;
    QString exprString_;
    std::shared_ptr<PLWaveformExpression> expr_;
    std::array<std::atomic<double>, kLookupTableSize> lookupTable_{};
};
