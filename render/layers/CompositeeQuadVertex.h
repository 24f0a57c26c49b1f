#pragma once
// One corner of a CompositeeQuad: a point (pixels of the surface the layer is composited onto,
// y up) that the editors, the inspector and two float receivers (x and y) move. A change made
// with output tells the delegate (the quad) and echoes x and y to the receivers' outputs. The
// vertex stores any finite value it is given and never clamps; a NaN or infinite coordinate,
// from a receiver, a snapshot or a caller, is dropped (neither stored nor reported). It knows
// nothing of drawing.
// Any thread: receivers deliver on the thread of the control value, editors and the inspector
// call on main. pointLock_ guards the point, delegateLock_ the delegate, quadLock_ the quad
// holder and the name; all leaves, never held while the delegate or a receiver is called.
// The class-wide vertex inspection (the one vertex inspector's inspected list) has its own
// reader/writer lock, held only to read or change the list; moveInspectedVertices moves and
// notifies over a copy of it.
// Two-phase teardown: prepareToBeDeleted; afterwards points, nudges, receiver values,
// setDelegate, resetToDefault, loadSnapshot and receiver navigation do nothing.
#include "control/routing/FloatReceiverDelegateProtocol.h"
#include "platform/basics/ObjectHolder.h"
#include "platform/foundation/MirxObject.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

class CompositeeQuad;
class CompositeeQuadVertex;
class FloatNodeReceiver;

class CompositeeQuadVertexDelegate {
public:
    virtual ~CompositeeQuadVertexDelegate() = default;
    // The point changed and output was asked for.
    virtual void compQuadVertexUpdated(const std::shared_ptr<CompositeeQuadVertex>& vertex) = 0;
    // The inspected flag changed.
    virtual void compQuadVertexInspectUpdated(const std::shared_ptr<CompositeeQuadVertex>& vertex) = 0;
};

class CompositeeQuadVertex : public MirxObject,
                             public FloatReceiverDelegateProtocol,
                             public std::enable_shared_from_this<CompositeeQuadVertex> {
public:
    // The largest signed integer: "no index" for inspectNavReceiverAtIndex.
    static constexpr qint64 kNoIndex = std::numeric_limits<qint64>::max();

    // Stores the point without notification and holds the quad weakly.
    static std::shared_ptr<CompositeeQuadVertex> createWithPoint(const QPointF& point, const std::shared_ptr<CompositeeQuad>& quad);
    static std::shared_ptr<CompositeeQuadVertex> create();   // point (0, 0), no quad
    CompositeeQuadVertex();                                   // use the factories (the receivers need the shared pointer)
    ~CompositeeQuadVertex() override;
    CompositeeQuadVertex(const CompositeeQuadVertex&) = delete;
    CompositeeQuadVertex& operator=(const CompositeeQuadVertex&) = delete;

    QString description() const override;
    bool isACompositeeQuadVertex() const override { return true; }

    // ---- point
    QPointF point() const;
    double pointX() const;
    double pointY() const;
    void setPoint(const QPointF& point, bool andOutput = true);
    void setPointX(double x, bool andOutput = true);
    void setPointY(double y, bool andOutput = true);
    // Tells the delegate, then echoes x and y to the receivers.
    void bangDelegate();
    void nudgeUp();      // y + 1, with output
    void nudgeDown();
    void nudgeLeft();
    void nudgeRight();

    // ---- receivers
    std::shared_ptr<FloatNodeReceiver> xRcvr() const { return xRcvr_; }
    std::shared_ptr<FloatNodeReceiver> yRcvr() const { return yRcvr_; }
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) override;
    void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    void nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    double minEnvForRxr(FloatNodeReceiver* receiver) const override;
    // The width (x) or height (y) of the surface of the layer whose composition controller owns
    // the quad; 1 in every other case.
    double maxEnvForRxr(FloatNodeReceiver* receiver) const override;

    // ---- descriptions, reset
    // The receivers' descriptions: "%@ -> X Receiver", "%@ -> Y Receiver".
    void setUIItemDescription(const QString& description);
    // Receivers back to disabled, no value effects, no scaling, not normalised; the point stays.
    void resetToDefault();

    // ---- delegate, quad, name
    std::shared_ptr<CompositeeQuadVertexDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<CompositeeQuadVertexDelegate>& delegate);
    std::shared_ptr<CompositeeQuad> compositeeQuad() const;
    void setCompositeeQuad(const std::shared_ptr<CompositeeQuad>& quad);
    QString vertexName() const;
    void setVertexName(const QString& name);

    // ---- inspection (the one class-wide vertex inspector, by this class name)
    static constexpr const char* kInspectorClassName = "CompositeeQuadVertexInspector";
    static void inspectThisObject(const std::shared_ptr<CompositeeQuadVertex>& vertex);
    static void inspectThisObjectToo(const std::shared_ptr<CompositeeQuadVertex>& vertex);
    static void uninspectThisObject(const std::shared_ptr<CompositeeQuadVertex>& vertex);
    static void uninspectAll();
    static std::shared_ptr<CompositeeQuadVertex> firstInspectedObject();
    // The inspected vertices in inspection order.
    static QList<std::shared_ptr<CompositeeQuadVertex>> inspectedObjects();
    // Moves every inspected vertex by delta without output, then bangs each quad's delegate once,
    // through the first of its vertices in the inspected list.
    static void moveInspectedVertices(const QPointF& delta);
    // The vertex inspector's refresh requests; the panel takes them when it redraws.
    static bool takeInspectorNeedsRefresh();
    static bool takeInspectorTablesNeedRefresh();
    // Class set-up: registers the class's uninspectAll with the application's uninspect family.
    static void initialize();
    bool inspected() const { return inspected_.load(); }
    // Called by the inspector.
    void setInspected(bool inspected);
    // 0: the X receiver alone in the receiver inspector, 1: the Y receiver, else neither of them.
    void inspectNavReceiverAtIndex(qint64 index);
    // The same, adding to the receivers already inspected.
    void inspectAdditionalNavReceiverAtIndex(qint64 index);

    // ---- snapshots
    // "pt" = "{x, y}" always; "xRcvr" / "yRcvr" when not in their default state. Empty once deleted.
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    void generalInit();
    // Stores p under pointLock_; true when it differed.
    bool _storePoint(const QPointF& p);
    void _afterPointChange(bool changed, bool andOutput);
    static void _refreshInspector();

    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};

    mutable std::mutex quadLock_;      // quad_, vertexName_
    ObjectHolder<CompositeeQuad> quad_;   // zeroing weak
    QString vertexName_;

    mutable std::mutex delegateLock_;
    std::weak_ptr<CompositeeQuadVertexDelegate> delegate_;

    mutable std::mutex pointLock_;
    QPointF point_;

    std::shared_ptr<FloatNodeReceiver> xRcvr_;
    std::shared_ptr<FloatNodeReceiver> yRcvr_;
};
