#pragma once
// An editable curve: a function of normalized time (normally 0 to 1) to a value (normally 0 to 1),
// made of nodes (PLWaveformNode) kept in ascending x, each starting a segment of its own kind to
// the next. LFO outputs (a subclass) evaluate it on every control tick, the two-channel mixer on
// main at the crossfader position, the lookup-curve value effect on "NumFX", and the curve views
// draw it (preview mode) on the item render thread.
//
// Evaluation: any thread, several at once; it never allocates, never waits and takes no lock. It
// reads an immutable copy of the node list: one array of the nodes' values with their compiled
// expressions (PLWaveformNode::Segment), published after every change of the list or of a node,
// so an edit is seen whole or not at all; editors free a replaced copy once no evaluating thread
// can still read it (PLWaveformReaders). Operations that change many nodes publish once, at their
// end. Each evaluating thread caches the values of random segments per curve and path (live and
// preview apart), keyed by the time and the curve's revision, which every change of a node or of
// the list bumps after publishing: a repeated time holds a random segment's value, and an edit
// shows at the next evaluation. Every other kind gives the same value again for the same time
// and revision, so it is computed afresh.
//
// Edits: the node list (pointsArray) is a MutLockArray; edits go through the curve's operations
// (which publish the copy), never the list's own. Changes reach the delegate (waveformDidChange)
// and, for an inspected curve, the curve inspector (setTablesNeedRefresh) on the thread of the
// change, possibly under the list's read lock: they must not edit the node list. Lock order:
// publishLock, then the node list, then a node's expression lock; pointsLock (drawing geometry)
// is taken before the node list's read lock.
//
// Teardown: prepareToBeDeleted() uninspects, takes the sprites out of the view, retires the nodes
// and marks the curve deleted; it then evaluates to 0. Held by shared_ptr (nodes hold it weakly;
// a curve not held by one cannot make nodes).
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"
#include "plugins/timing/models/PLWaveformNode.h"
#include "plugins/timing/models/PLWaveformReaders.h"
#include "plugins/timing/models/WaveformDelegateProtocol.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class InspectorPaneProtocol;
class PLSprite;
class PLSpriteManager;

class PLWaveform : public MirxObject, public std::enable_shared_from_this<PLWaveform> {
public:
    using NodePtr = std::shared_ptr<PLWaveformNode>;
    using NodeArray = MutLockArray<NodePtr>;

    // The inspector's class name under which the curve inspector registers (InspectionSeams).
    static constexpr const char* kInspectorClassName = "PLWaveformInspector";
    static constexpr const char* kColorDictKey = "waveformColorDict";
    static constexpr const char* kRedrawNotification = "PLRedrawWaveformNotification";
    // A snapshot from outside loads at most this many nodes (far beyond any drawn or recorded curve).
    static constexpr qsizetype kMaxNodes = 65536;

    // An empty curve (init).
    static std::shared_ptr<PLWaveform> create();
    // Null, silently, without a delegate (initWithDelegate:).
    static std::shared_ptr<PLWaveform> createWithDelegate(const std::shared_ptr<WaveformDelegateProtocol>& delegate);
    PLWaveform();
    ~PLWaveform() override;
    PLWaveform(const PLWaveform&) = delete;
    PLWaveform& operator=(const PLWaveform&) = delete;

    // ---- snapshots ("pointsArray", "autospace", "visible", "locked"); coordinates pass through
    // 32-bit floats
    virtual QVariantMap createSnapshot() const;
    virtual void loadSnapshot(const QVariantMap& snapshot);
    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(std::memory_order_relaxed); }

    // ---- evaluation (any thread)
    double evaluateAtTime(double t);
    double evaluateAtTime(double t, bool preview);
    // values[i] = evaluateAtTime(times[i], preview) for count points, with one look at the
    // published list for all of them and none at the cache (drawing, many distinct times).
    void evaluateAtTimes(const double* times, double* values, std::size_t count, bool preview);
    // The live path's last evaluation (-1.0 and 0 before the first); with several threads
    // evaluating at once, each is the latest written.
    double lastEvalTime() const;
    double lastEvalValue() const;
    // Bumped by every change that can change a value; the cache key besides the time.
    std::uint64_t revision() const { return revision_.load(std::memory_order_acquire); }

    // ---- nodes (main thread, or the tick while an LFO output records)
    void sortPointsArray();
    void refreshCurvePointsArray();
    // Kind 0, not defaultNodeType. Null on a locked curve.
    NodePtr addNodeAtPoint(QPointF point) { return addNodeAtPoint(point, PLWaveformNode::kLine); }
    NodePtr addNodeAtPoint(QPointF point, qint64 ofType);
    void removeNodeAtIndex(qsizetype index);
    void removeNode(const NodePtr& node);
    // -1 when not in the curve.
    qsizetype indexOfNode(const PLWaveformNode* node) const;
    qsizetype indexOfNode(const NodePtr& node) const { return indexOfNode(node.get()); }
    // Called by a node after each of its changes.
    void nodeDidChange(PLWaveformNode* node);
    void resetToDefaultForType(qint64 type);
    void autospaceNodes();
    // The node list, to read (copy it with lockCreateArrayCopy); edits go through the curve.
    const NodeArray& pointsArray() const { return pointsArray_; }

    // ---- inspection
    static std::shared_ptr<InspectorPaneProtocol> inspectorInstance();
    void setInspected(bool inspected);
    bool inspected() const { return inspected_.load(std::memory_order_relaxed); }
    static void inspectThisObject(const std::shared_ptr<PLWaveform>& waveform);
    static void inspectThisObjectToo(const std::shared_ptr<PLWaveform>& waveform);
    static void uninspectThisObject(const std::shared_ptr<PLWaveform>& waveform);
    static void uninspectAll();
    static std::shared_ptr<PLWaveform> firstInspectedObject();

    // ---- drawing (the views)
    void setSpriteManager(const std::shared_ptr<PLSpriteManager>& spriteManager);
    std::shared_ptr<PLSpriteManager> spriteManager() const;
    std::shared_ptr<PLSprite> curveSprite() const;

    // ---- what subclasses answer
    // -1.0: not recording (an LFO output answers its recording progress 0 to 1).
    virtual double recordTime() const { return -1.0; }
    // Null (an LFO output answers the address it publishes on).
    virtual QString wavePath() const { return {}; }

    // ---- properties
    bool locked() const { return locked_.load(std::memory_order_relaxed); }
    void setLocked(bool locked);
    std::shared_ptr<WaveformDelegateProtocol> delegate() const;
    void setDelegate(const std::shared_ptr<WaveformDelegateProtocol>& delegate);
    bool curvePointsNeedsRefresh() const { return curvePointsNeedsRefresh_.load(std::memory_order_relaxed); }
    void setCurvePointsNeedsRefresh(bool needs) { curvePointsNeedsRefresh_.store(needs, std::memory_order_relaxed); }
    bool visible() const { return visible_.load(std::memory_order_relaxed); }
    void setVisible(bool visible) { visible_.store(visible, std::memory_order_relaxed); }
    // Invalid: the theme's "curve" colour.
    QColor strokeColor() const;
    void setStrokeColor(const QColor& color);
    bool autospace() const { return autospace_.load(std::memory_order_relaxed); }
    // Does not respace (callers call autospaceNodes).
    void setAutospace(bool autospace) { autospace_.store(autospace, std::memory_order_relaxed); }
    bool useGLDrawing() const { return useGLDrawing_.load(std::memory_order_relaxed); }
    void setUseGLDrawing(bool use) { useGLDrawing_.store(use, std::memory_order_relaxed); }
    bool recording() const { return recording_.load(std::memory_order_relaxed); }
    qint64 defaultNodeType() const { return defaultNodeType_.load(std::memory_order_relaxed); }
    void setDefaultNodeType(qint64 type) { defaultNodeType_.store(type, std::memory_order_relaxed); }

    // ---- class operations
    // Older formats, for the conversion of older projects: curve snapshots.
    static QVariantMap _convertB7WaveformType(qint64 type);
    static QVariantMap _convertB7SplineDict(const QVariantMap& splineDict);
    // Class set-up, once: the colour dictionary.
    static void initialize();
    // The curve colours of the theme (main thread; the views read them when they draw).
    static QVariantMap& _waveformColorDict();

    QString description() const override;

protected:
    // Fields subclasses reach (an LFO output writes recording and autospace).
    std::atomic<bool> deleted_{false};
    std::atomic<bool> autospace_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<bool> visible_{true};
    std::atomic<bool> recording_{false};
    std::atomic<bool> locked_{false};
    NodeArray pointsArray_;

    // Any change that can change a value: the cache is keyed by it.
    void bumpRevision() { revision_.fetch_add(1, std::memory_order_acq_rel); }

private:
    friend class PLWaveformNode;

    // The published copy of the node list (defined in the .cpp).
    struct NodeList;
    // What a curve publishes before its first list.
    static const NodeList kNoNodes;
    // A path's last evaluation, as whichever thread wrote it last.
    struct PathLast {
        std::atomic<double> time{-1.0};
        std::atomic<double> value{0.0};
    };

    // Publishes a copy of the node list, unless it holds the same values and expressions as the
    // published one, and frees replaced copies that no thread pins. After every change of the
    // list, of a node's values or of its compiled expression, before the revision is bumped;
    // editing side (main, or the tick while recording).
    void publishNodeList();
    // After a change of the list or of a node's values: publishes (unless this thread is in a
    // Batch) and bumps the revision.
    void publishChange();
    // While one lives, node changes on its thread are published once, when the outermost ends
    // (another thread's changes publish as always).
    class Batch {
    public:
        explicit Batch(PLWaveform& curve);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        PLWaveform& curve_;
        bool outer_ = false;
    };
    template <bool kPreview> double evaluateOnPath(double t);
    // The same for a thread without a record of its own yet (its first evaluation, or more threads
    // than records): kept out of the path a thread with its record takes.
    template <bool kPreview> double evaluateWithoutOwnRecord(double t);
    // The evaluation of t with the calling thread's record (t is not NaN).
    template <bool kPreview> double evaluateWithRecord(double t, PLWaveformReaders::Record& record);
    // A random segment's value, from the thread's cache when t and rev repeat.
    double randomOnPath(const PLWaveformNode::Segment& at, const PLWaveformNode::Segment* following, double t,
                        bool preview, std::uint64_t rev, PLWaveformReaders::Record& record) const;
    void freeNodeLists();
    void tellInspectorTablesNeedRefresh();
    void retireAllNodes();

    std::weak_ptr<WaveformDelegateProtocol> delegate_;
    std::atomic<bool> curvePointsNeedsRefresh_{false};
    std::atomic<bool> useGLDrawing_{false};
    std::atomic<qint64> defaultNodeType_{0};
    std::atomic<std::uint64_t> revision_{1};
    // Cache keys: this curve's own number (never reused) twice, plus the path.
    const std::uint64_t cacheKey_;
    // Apart from what evaluations read: threads evaluating one curve write it each time.
    alignas(64) PathLast last_[2];

    // Never null: an empty list until the first publish (not freed). On a line of its own, away
    // from the last evaluation's stores above.
    alignas(64) std::atomic<const NodeList*> published_;
    // The thread in a Batch (none: default) and its depth (that thread only).
    std::atomic<std::thread::id> batchThread_{};
    int batchDepth_ = 0;
    // Serialises publishing and freeing (editing side only; evaluation never takes it).
    std::mutex publishLock_;
    std::vector<const NodeList*> retired_;  // replaced copies some thread may still read

    // Guards the fields below (short: never held while calling out).
    mutable std::mutex fieldLock_;
    std::weak_ptr<PLSpriteManager> spriteManager_;
    std::weak_ptr<PLSprite> curveSprite_;
    QColor strokeColor_;

    // Held while the drawing geometry is rebuilt.
    std::mutex pointsLock_;
};
