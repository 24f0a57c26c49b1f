/*
 * Keeps a curve as an editable array of nodes and evaluates it on other threads without touching
 * that array. An edit changes the array, then publishChange has an immutable list of segments
 * built and swapped in; an evaluation pins the current list, finds the segment for its time and
 * computes the value there. Replaced lists wait until no reader pins them, and a Batch gathers
 * several edits into one publication. Around this core, the curve is saved and loaded as a
 * snapshot, sampled into geometry for its sprite, and reported to its delegate and inspector.
 */
#include "plugins/timing/models/PLWaveform.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/sprites/PLSprite.h"
#include "platform/sprites/PLSpriteManager.h"
#include "plugins/timing/models/PLWaveformSegments.h"
#include "plugins/timing/models/WaveformInspProtocol.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/workspace/models/InspSeams.h"

#include <QPainterPath>
#include <QRgba64>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

namespace {

// The two theme colours the drawing geometry reads, copied from the theme dictionary (main
// thread) whenever the theme's curve colours change, so that a render thread reads them safely.
std::atomic<quint64> gCurveColor{QColor(Qt::white).rgba64()};
std::atomic<quint64> gInspectedCurveColor{QColor(Qt::yellow).rgba64()};

void copyThemeColors()
{
    const QVariantMap& dict = PLWaveform::_waveformColorDict();
    const QColor curve = dict.value(QStringLiteral("curve")).value<QColor>();
    const QColor inspected = dict.value(QStringLiteral("inspectedCurve")).value<QColor>();
    // A colour missing from the dictionary leaves the former one in use, at first white or yellow.
    if (curve.isValid())
        gCurveColor.store(curve.rgba64(), std::memory_order_relaxed);
    if (inspected.isValid())
        gInspectedCurveColor.store(inspected.rgba64(), std::memory_order_relaxed);
}

QColor colorOf(const std::atomic<quint64>& c)
{
    return QColor(QRgba64::fromRgba64(c.load(std::memory_order_relaxed)));
}

QVariantMap nodeDict(qint64 type, float x, float y, bool useControlPoint)
{
    return {{QStringLiteral("waveformType"), type},
            {QStringLiteral("point.x"), double(x)},
            {QStringLiteral("point.y"), double(y)},
            {QStringLiteral("useControlPoint"), useControlPoint}};
}

// A missing key or a value that is no number reads as 0.
float floatOf(const QVariantMap& d, const QString& key)
{
    bool ok = false;
    const float v = d.value(key).toFloat(&ok);
    return ok ? v : 0.0f;
}

float wrapped(float x)
{
    // 1.25 becomes 0.25, while exactly 1 stays 1, so a point at the end of the curve does not jump
    // to its start. Negative values pass unchanged.
    return x > 1.0f ? x - std::floor(x) : x;
}

float limited(float y)
{
    // Bounds the top only; values below 0 go through as they are.
    return y > 1.0f ? 1.0f : y;
}

// Numbers curves by creation, for cache keys that no later curve at the same address repeats.
std::atomic<std::uint64_t> gCurveCount{0};

} // namespace

// ---- the published node list

// Its segments follow it in the same allocation, from a cache line of their own: an evaluation
// reaches them from the list's address, with no pointer to load and wait for first.
struct alignas(64) PLWaveform::NodeList {
    using Segment = PLWaveformNode::Segment;

    // The number of segments constructed so far, raised by append(); nothing past it may be read.
    std::size_t count = 0;
    // What keeps the segments alive.
    QList<NodePtr> nodes;
    // A segment is built from a bare pointer to its node's expression. These references keep the
    // expressions alive as long as the list, even when a node compiles another one.
    std::vector<std::shared_ptr<PLWaveformExpression>> expressions;

    // The segments start at the first byte after the header. kNoNodes has no room behind it, so
    // its count of 0 is what keeps readers from going there.
    const Segment* segments() const { return reinterpret_cast<const Segment*>(this + 1); }
    bool sameSegments(const NodeList& other) const
    {
        return count == other.count && std::equal(segments(), segments() + count, other.segments());
    }

    // Room for `capacity` segments; append() fills them.
    static NodeList* make(std::size_t capacity)
    {
        // Trivially destructible segments let free() skip them. A header size that is a multiple
        // of their alignment puts the first one, at this + 1, on a proper boundary.
        static_assert(std::is_trivially_copyable_v<Segment> && std::is_trivially_destructible_v<Segment>);
        static_assert(sizeof(NodeList) % alignof(Segment) == 0);
        void* raw = ::operator new(sizeof(NodeList) + capacity * sizeof(Segment), std::align_val_t(alignof(NodeList)));
        return new (raw) NodeList;
    }
    // There is no check against the capacity: the caller must append no more segments than it
    // asked make() for.
    void append(const Segment& segment) { new (reinterpret_cast<Segment*>(this + 1) + count++) Segment(segment); }
    // The counterpart of make(): a plain delete would not match the aligned allocation. Never for
    // kNoNodes, which is a static object and not from the heap.
    static void free(const NodeList* list)
    {
        list->~NodeList();
        ::operator delete(const_cast<NodeList*>(list), std::align_val_t(alignof(NodeList)));
    }
    struct Free {
        void operator()(const NodeList* list) const { free(list); }
    };
};

// Constant-initialised: a curve made while another file is initialised finds it built.
constinit const PLWaveform::NodeList PLWaveform::kNoNodes{};

// Builds a complete new list beside the current one and swaps the pointer, so a reader sees either
// the old curve or the new one, never a half-edited one. Lists that were replaced earlier are
// freed here too, once unpinned.
void PLWaveform::publishNodeList()
{
    std::vector<const NodeList*> freed;
    {
        // The array is copied inside the lock: copied before it, a slower thread could publish an
        // older set of nodes over a newer one. The lock also guards retired_.
        std::lock_guard lock(publishLock_);
        QList<NodePtr> nodes;
        if (!deleted())
            nodes = pointsArray_.lockCreateArrayCopy();
        // Owned until it is released into published_, so the early return below frees it.
        std::unique_ptr<NodeList, NodeList::Free> fresh(NodeList::make(std::size_t(nodes.size())));
        fresh->nodes = std::move(nodes);
        for (const NodePtr& node : std::as_const(fresh->nodes)) {
            auto expr = node->compiledExpression();
            fresh->append(node->segment(expr.get()));
            if (expr)
                fresh->expressions.push_back(std::move(expr));
        }
        const NodeList* old = published_.load(std::memory_order_relaxed);
        // An edit that changes no segment leaves the current list in place and frees nothing;
        // lists still waiting in retired_ stay until a later publication.
        if (old->sameSegments(*fresh))
            return;
        // The new list goes out before the pins are looked at: a list found unpinned below can
        // then no longer be picked up from published_.
        published_.store(fresh.release(), std::memory_order_seq_cst);
        if (old != &kNoNodes)
            retired_.push_back(old);
        // Pinned lists are moved to the front and stay for another round. With A, B and C retired
        // and only B pinned, B is kept while A and C are freed.
        const auto kept = std::partition(retired_.begin(), retired_.end(),
                                         [](const NodeList* list) { return PLWaveformReaders::pinned(list); });
        freed.assign(kept, retired_.end());
        retired_.erase(kept, retired_.end());
    }
    // Outside the lock: the last reference to a node may go with its copy.
    for (const NodeList* list : freed)
        NodeList::free(list);
}

void PLWaveform::publishChange()
{
    // Relaxed order is enough, as the question is only whether this very thread holds the batch,
    // and a thread sees its own store. In a batch the list waits for the end; otherwise it is
    // published before the revision is raised, the order evaluateWithRecord relies on.
    if (batchThread_.load(std::memory_order_relaxed) != std::this_thread::get_id())
        publishNodeList();
    bumpRevision();
}

// Batches nest: loadSnapshot opens one and its sortPointsArray another, which raises the depth to
// 2, and only the outermost publishes at its end. batchDepth_ needs no atomic, since only the
// thread named in batchThread_ touches it.
PLWaveform::Batch::Batch(PLWaveform& curve) : curve_(curve)
{
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id none;
    if (curve_.batchThread_.load(std::memory_order_relaxed) == self) {
        ++curve_.batchDepth_;
    } else if (curve_.batchThread_.compare_exchange_strong(none, self, std::memory_order_relaxed)) {
        curve_.batchDepth_ = 1;
        outer_ = true;
    }
    // Else another thread batches this curve: this one publishes as it goes.
}

PLWaveform::Batch::~Batch()
{
    // A batch that found the curve taken by another thread never counted itself in, so it must not
    // count itself out.
    if (curve_.batchThread_.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return;
    if (--curve_.batchDepth_ > 0 || !outer_)
        return;
    // The depth is back at 0 before the id is cleared, because from here another thread may start
    // its own batch.
    curve_.batchThread_.store(std::thread::id(), std::memory_order_relaxed);
    curve_.publishNodeList();
    curve_.bumpRevision();
}

void PLWaveform::freeNodeLists()
{
    // Only when no thread can evaluate this curve any more (its destruction).
    if (const NodeList* list = published_.exchange(&kNoNodes); list != &kNoNodes)
        NodeList::free(list);
    // Pins are not looked at: by now there must be no reader.
    for (const NodeList* list : retired_)
        NodeList::free(list);
    retired_.clear();
}

// ---- life

std::shared_ptr<PLWaveform> PLWaveform::create()
{
    return std::make_shared<PLWaveform>();
}

std::shared_ptr<PLWaveform> PLWaveform::createWithDelegate(const std::shared_ptr<WaveformDelegateProtocol>& delegate)
{
    if (!delegate)
        return nullptr;
    auto made = create();
    made->setDelegate(delegate);
    made->setCurvePointsNeedsRefresh(true);
    made->refreshCurvePointsArray();
    return made;
}

// The first curve gets key 2, the next 4, and so on. The odd number after each is left for the
// curve's preview path, so no two curves or paths share a key, and 0 and 1 are never used.
PLWaveform::PLWaveform()
    : cacheKey_(2 * (gCurveCount.fetch_add(1, std::memory_order_relaxed) + 1)), published_(&kNoNodes)
{
}

PLWaveform::~PLWaveform()
{
    if (!deleted()) {
        // No uninspecting here: the inspector holds curves strongly, so one being destroyed is
        // not inspected.
        setSpriteManager(nullptr);
        deleted_.store(true);
        retireAllNodes();
    }
    // Last, because retireAllNodes publishes once more and may add a list to retired_.
    freeNodeLists();
}

QString PLWaveform::description() const
{
    return QStringLiteral("<PLWaveform %1 nodes>").arg(pointsArray_.lockCount());
}

void PLWaveform::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (inspected())
        uninspectThisObject(weak_from_this().lock());
    setSpriteManager(nullptr);
    // First: from here on the published list stays empty, so evaluations give 0.
    deleted_.store(true);
    retireAllNodes();
    bumpRevision();
}

void PLWaveform::retireAllNodes()
{
    // Goes through a copy, so that no lock on the array is held while the nodes are torn down.
    // Evaluations still on the old list are not disturbed: it holds its own references to these
    // nodes.
    const QList<NodePtr> nodes = pointsArray_.lockCreateArrayCopy();
    for (const NodePtr& node : nodes)
        node->prepareToBeDeleted();
    pointsArray_.lockRemoveAllObjects();
    publishChange();
}

// ---- snapshots

QVariantMap PLWaveform::createSnapshot() const
{
    QVariantList nodes;
    {
        auto g = pointsArray_.readGuard();
        for (const NodePtr& node : pointsArray_.array()) {
            if (!node)
                continue;
            const QVariantMap snap = node->createSnapshot();
            if (!snap.isEmpty())
                nodes.append(snap);
        }
    }
    return {{QStringLiteral("pointsArray"), nodes},
            {QStringLiteral("autospace"), autospace()},
            {QStringLiteral("visible"), visible()},
            {QStringLiteral("locked"), locked()}};
}

void PLWaveform::loadSnapshot(const QVariantMap& snapshot)
{
    const QVariant autospaceValue = snapshot.value(QStringLiteral("autospace"));
    // Read both ways because a fraction such as 0.25 turns into 0 as an integer but still means
    // true.
    if (autospaceValue.isValid())
        setAutospace(autospaceValue.toLongLong() != 0 || autospaceValue.toDouble() != 0.0);
    const QVariant visibleValue = snapshot.value(QStringLiteral("visible"));
    if (visibleValue.isValid())
        setVisible(visibleValue.toLongLong() != 0 || visibleValue.toDouble() != 0.0);
    const QVariant lockedValue = snapshot.value(QStringLiteral("locked"));
    if (lockedValue.isValid())
        locked_.store(lockedValue.toBool());
    // Readers go on with the old nodes until the new ones are all in.
    const Batch batch(*this);
    const QVariant points = snapshot.value(QStringLiteral("pointsArray"));
    if (points.isValid()) {
        // Only when the key is there: a snapshot without "pointsArray" keeps the present nodes,
        // while one with an empty list clears them.
        retireAllNodes();
        const auto self = weak_from_this().lock();
        const QVariantList entries = points.toList();
        if (entries.size() > kMaxNodes)
            PLLog("\t\terr: curve snapshot of %lld nodes, loading the first %lld %s", qlonglong(entries.size()),
                  qlonglong(kMaxNodes), "-[PLWaveform loadSnapshot:]");
        for (const QVariant& entry : entries.mid(0, kMaxNodes)) {
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            auto node = PLWaveformNode::createWithWaveform(self, QPointF(0, 0));
            if (!node)
                continue;
            node->loadSnapshot(entry.toMap());
            // Added to the array directly, because addNodeAtPoint would refuse on a curve whose
            // "locked" flag was just loaded as true, and with autospace on it would move the nodes
            // after each one.
            pointsArray_.lockAddObject(node);
        }
        publishChange();
    }
    sortPointsArray();
    bumpRevision();
}

// ---- evaluation

// One copy per path, so that the path's branches and addresses are fixed in each, each at the
// start of a page: an unrelated change before it in the library moved it by 64 bytes, and that
// alone cost the mixed curve 0.9 ns a point. Flattened: the expression engine's evaluation is
// compiled in whole (left to itself, the compiler called it once the path without a record had
// a copy of the evaluation too).
template <bool kPreview> [[gnu::flatten, gnu::aligned(4096)]] double PLWaveform::evaluateOnPath(double t)
{
    // A deleted curve gives 0 too: it publishes no nodes.
    if (std::isnan(t))
        return 0.0;
    PLWaveformReaders::Record* record = PLWaveformReaders::ownRecord();
    if (!record) [[unlikely]]
        return evaluateWithoutOwnRecord<kPreview>(t);
    return evaluateWithRecord<kPreview>(t, *record);
}

// Out of line: a thread with its record (all but the first evaluation of each) carries neither
// the spare's release nor the registers it keeps.
template <bool kPreview> [[gnu::noinline]] double PLWaveform::evaluateWithoutOwnRecord(double t)
{
    // Must stay in scope until the evaluation has returned, since the record it lends is in use
    // until then.
    const PLWaveformReaders::Reader reader;
    PLWaveformReaders::Record* record = reader.record();
    // Without a record no list can be pinned, and an unpinned list may be freed while it is read.
    // So the answer is the last value computed on the same path.
    if (!record)  // more threads than records: rare
        return deleted() ? 0.0 : last_[kPreview ? 1 : 0].value.load(std::memory_order_relaxed);
    return evaluateWithRecord<kPreview>(t, *record);
}

// Does the work for one time: pins the list, finds the segment covering t and the node after it,
// and leaves time and value in last_ for lastEvalTime, lastEvalValue and threads without a record.
template <bool kPreview>
[[gnu::always_inline]] inline double PLWaveform::evaluateWithRecord(double t, PLWaveformReaders::Record& record)
{
    constexpr int path = kPreview ? 1 : 0;
    // Read before the list is pinned: a revision that counts an edit comes with its list.
    const std::uint64_t rev = revision();
    const NodeList* list = record.pin(published_);
    // An empty curve answers 0 and leaves the last time and value as they were.
    if (list->count == 0)
        return 0.0;
    const PLWaveformNode::Segment* following = nullptr;
    const PLWaveformNode::Segment* at = PLWaveformSegments::segmentAt(list->segments(), list->count, t, following);
    // The time first: t need not be kept across a call out (an expression, a random segment).
    last_[path].time.store(t, std::memory_order_relaxed);
    double value = 0.0;
    // When no segment covers t, the value stays 0, and this 0 is recorded as the last value.
    if (at) [[likely]] {
        if (at->kind == PLWaveformNode::kRandom) [[unlikely]]
            value = randomOnPath(*at, following, t, kPreview, rev, record);
        else
            value = PLWaveformSegments::segmentValue<true>(*at, following, t, kPreview, &record);
    }
    last_[path].value.store(value, std::memory_order_relaxed);
    return value;
}

// Every other kind gives the same value for the same time and revision, so only a random
// segment is cached: a repeated time holds its value until the curve changes.
double PLWaveform::randomOnPath(const PLWaveformNode::Segment& at, const PLWaveformNode::Segment* following, double t,
                                bool preview, std::uint64_t rev, PLWaveformReaders::Record& record) const
{
    // Output and preview keep apart: a curve with cacheKey_ 4 uses 4 for its output and 5 for its
    // preview.
    const std::uint64_t key = cacheKey_ + std::uint64_t(preview ? 1 : 0);
    PLWaveformReaders::Cell& cell = record.cellFor(key);
    // All three have to match. The key is compared as well, in case the cell was last written for
    // another curve or path; the revision makes the same time draw a new value after an edit.
    if (cell.time == t && cell.key == key && cell.revision == rev)
        return cell.value;
    const double value = PLWaveformSegments::randomValue(at, following, t, preview);
    cell.write(key, rev, t, value);
    return value;
}

double PLWaveform::evaluateAtTime(double t)
{
    return evaluateOnPath<false>(t);
}

double PLWaveform::evaluateAtTime(double t, bool preview)
{
    return preview ? evaluateOnPath<true>(t) : evaluateOnPath<false>(t);
}

// Evaluates many times against one pinned list, so all the values come from the same version of
// the curve even if it is edited meanwhile. Both arrays must hold at least count entries.
void PLWaveform::evaluateAtTimes(const double* times, double* values, std::size_t count, bool preview)
{
    // The end of the method reads times[count - 1], which needs at least one entry.
    if (count == 0)
        return;
    const int path = preview ? 1 : 0;
    const PLWaveformReaders::Reader reader;
    PLWaveformReaders::Record* record = reader.record();
    if (deleted() || !record) {
        // As evaluateAtTime: 0 once deleted, else (more threads than records) the last value.
        std::fill(values, values + count, deleted() ? 0.0 : last_[path].value.load(std::memory_order_relaxed));
        return;
    }
    const NodeList* list = record->pin(published_);
    // Read once: the segments' calls out (a sine, a Bezier curve) would have them read again.
    const PLWaveformNode::Segment* const segments = list->segments();
    const std::size_t nodes = list->count;
    const bool empty = nodes == 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = times[i];
        values[i] = empty || std::isnan(t) ? 0.0 : PLWaveformSegments::valueOf(segments, nodes, t, preview, record);
    }
    // Only the last pair is kept, as if the times had been evaluated one after another. An empty
    // curve or a final NaN leaves the former pair.
    if (!empty && !std::isnan(times[count - 1])) {
        last_[path].time.store(times[count - 1], std::memory_order_relaxed);
        last_[path].value.store(values[count - 1], std::memory_order_relaxed);
    }
}

double PLWaveform::lastEvalTime() const
{
    // Index 0 is the output path; preview evaluations, such as those for drawing, do not show
    // here.
    return last_[0].time.load(std::memory_order_relaxed);
}

double PLWaveform::lastEvalValue() const
{
    return last_[0].value.load(std::memory_order_relaxed);
}

// ---- nodes

void PLWaveform::sortPointsArray()
{
    if (pointsArray_.lockCount() == 0)
        return;
    // Sorting and the control point changes below go out as one list. The batch is declared before
    // the read guard and so ends after it: publishing, which copies the array, happens once the
    // guard is gone.
    const Batch batch(*this);
    pointsArray_.lockSortUsing([](const NodePtr& a, const NodePtr& b) { return a->nodeLocationCompare(b.get()) < 0; });
    publishChange();
    auto g = pointsArray_.readGuard();
    const QList<NodePtr>& nodes = pointsArray_.array();
    // Starts at the last node but one, because each node is compared with its successor and the
    // last has none.
    for (qsizetype i = nodes.size() - 2; i >= 0; --i) {
        const NodePtr& node = nodes.at(i);
        if (!node->useControlPoint())
            continue;
        const double x = node->x();
        const QPointF cp = node->controlPoint();
        const double nextX = nodes.at(i + 1)->x();
        // A control point is stored relative to its node and may not reach past the next one. For
        // a node at 0.2 with the control point at 0.5 and the next node at 0.6, 0.7 is too far, so
        // it becomes 0.4. The next line keeps it from lying before its own node.
        double cpx = x + cp.x() > nextX ? nextX - x : cp.x();
        cpx = std::max(cpx, 0.0);
        node->setControlPoint(QPointF(cpx, cp.y()));
    }
}

void PLWaveform::autospaceNodes()
{
    const Batch batch(*this);
    {
        auto g = pointsArray_.readGuard();
        const QList<NodePtr>& nodes = pointsArray_.array();
        const qsizetype n = nodes.size();
        // Five nodes land at 0, 0.25, 0.5, 0.75 and 1, in their present array order. A single node
        // stays where it is, as the step would divide by zero. The guard ends with this block
        // because the sort below has to reorder the array.
        if (n > 1)
            for (qsizetype i = 0; i < n; ++i)
                nodes.at(i)->setPoint(QPointF(double(i) * (1.0 / double(n - 1)), nodes.at(i)->y()));
    }
    sortPointsArray();
}

// Answers null on a locked curve or when no node can be made. Without autospace the new node stays
// at the end of the array: the caller sorts once all its nodes are in, as resetToDefaultForType
// does.
PLWaveform::NodePtr PLWaveform::addNodeAtPoint(QPointF point, qint64 ofType)
{
    if (locked())
        return nullptr;
    auto node = PLWaveformNode::createWithWaveform(weak_from_this().lock(), point);
    if (!node)
        return nullptr;
    pointsArray_.lockAddObject(node);
    publishChange();
    node->randomizeLookupTable();
    node->setWaveformType(ofType);
    if (autospace())
        autospaceNodes();
    setCurvePointsNeedsRefresh(true);
    if (inspected())
        tellInspectorTablesNeedRefresh();
    bumpRevision();
    return node;
}

void PLWaveform::removeNodeAtIndex(qsizetype index)
{
    removeNode(pointsArray_.lockObjectAtIndex(index));
}

void PLWaveform::removeNode(const NodePtr& node)
{
    // The lock holds back single removals only: retireAllNodes does not pass here, so loading,
    // resetting and teardown also empty a locked curve.
    if (!node || locked())
        return;
    node->prepareToBeDeleted();
    pointsArray_.lockRemoveIdenticalPtr(node);
    publishChange();
    if (autospace())
        autospaceNodes();
    if (inspected())
        tellInspectorTablesNeedRefresh();
}

qsizetype PLWaveform::indexOfNode(const PLWaveformNode* node) const
{
    if (!node)
        return -1;
    const qsizetype i = pointsArray_.lockIndexOfIdenticalPtr(node);
    return i == NodeArray::NotFound ? -1 : i;
}

void PLWaveform::nodeDidChange(PLWaveformNode* node)
{
    (void)node;
    // Published first, so that a delegate evaluating the curve in its callback gets the changed
    // one, unless a batch on this thread still holds the list back.
    publishChange();
    if (auto d = delegate())
        d->waveformDidChange(this);
    if (inspected())
        tellInspectorTablesNeedRefresh();
}

void PLWaveform::resetToDefaultForType(qint64 type)
{
    defaultNodeType_.store(type);
    // Readers keep the former curve until the whole default set is in place, instead of passing
    // through an empty one.
    const Batch batch(*this);
    retireAllNodes();
    // The defaults go in also on a locked curve: a reset that left it empty would lose it.
    const bool wasLocked = locked_.exchange(false);
    const auto add = [this](double x, double y) { addNodeAtPoint(QPointF(x, y)); };
    switch (type) {
    // If autospace was still on from before, the adds also space these three nodes, to 0, 0.5 and
    // 1, the same places as given here.
    case PLWaveformNode::kLine:
        add(0, 0);
        add(0.5, 0.75);
        add(1, 1);
        setAutospace(false);
        break;
    case PLWaveformNode::kHold:
        // Nine nodes climbing in eighths: the one for j 3 is at (0.375, 0.375).
        for (int j = 0; j <= 8; ++j)
            add(j / 8.0, j / 8.0);
        setAutospace(true);
        break;
    case PLWaveformNode::kRamp:
    case PLWaveformNode::kSquare:
    case PLWaveformNode::kTriangle:
    case PLWaveformNode::kRandom:
    case PLWaveformNode::kExpression:
        add(0, 0);
        setAutospace(false);
        break;
    // The start heights here, 0.5 for a sine, 1 for a cosine and 0 for the other single-node
    // kinds, are the ones _convertB7WaveformType writes too.
    case PLWaveformNode::kSine:
        add(0, 0.5);
        setAutospace(false);
        break;
    case PLWaveformNode::kCosine:
        add(0, 1);
        setAutospace(false);
        break;
    // The old nodes are already out, so a type not listed above leaves the curve empty.
    default:
        break;
    }
    locked_.store(wasLocked);
    // On a copy: a new kind may compile an expression, which publishes the list.
    for (const NodePtr& node : pointsArray_.lockCreateArrayCopy())
        node->setWaveformType(type);
    sortPointsArray();
    setCurvePointsNeedsRefresh(true);
    bumpRevision();
}

// ---- inspection

std::shared_ptr<InspectorPaneProtocol> PLWaveform::inspectorInstance()
{
    return InspectionSeams::inspectorNamed(QString::fromLatin1(kInspectorClassName)).value_or(nullptr);
}

void PLWaveform::tellInspectorTablesNeedRefresh()
{
    const auto pane = inspectorInstance();
    if (!pane)
        return;
    // A pane that is not a waveform inspector has no tables to mark, so it is refreshed as a
    // whole.
    if (auto* tables = dynamic_cast<WaveformInspectorProtocol*>(pane.get()))
        tables->setTablesNeedRefresh(true);
    else
        pane->setNeedsRefresh(true);
}

void PLWaveform::setInspected(bool inspected)
{
    // The exchange gives the former value in one step: of two threads setting the same state, only
    // the one that changed it tells the delegate.
    const bool was = inspected_.exchange(inspected);
    if (was != inspected)
        if (auto d = delegate())
            d->waveformDidChange(this);
}

void PLWaveform::setLocked(bool locked)
{
    const bool was = locked_.exchange(locked);
    if (was != locked && inspected())
        tellInspectorTablesNeedRefresh();
}

void PLWaveform::inspectThisObject(const std::shared_ptr<PLWaveform>& waveform)
{
    if (!waveform)
        return;
    if (const auto pane = inspectorInstance())
        pane->inspectThisObject(waveform);
}

void PLWaveform::inspectThisObjectToo(const std::shared_ptr<PLWaveform>& waveform)
{
    if (!waveform)
        return;
    if (const auto pane = inspectorInstance())
        pane->inspectThisObjectToo(waveform);
}

void PLWaveform::uninspectThisObject(const std::shared_ptr<PLWaveform>& waveform)
{
    if (!waveform)
        return;
    if (const auto pane = inspectorInstance())
        pane->uninspectThisObject(waveform);
}

void PLWaveform::uninspectAll()
{
    if (const auto pane = inspectorInstance())
        pane->uninspectAll();
}

std::shared_ptr<PLWaveform> PLWaveform::firstInspectedObject()
{
    const auto pane = inspectorInstance();
    return pane ? std::dynamic_pointer_cast<PLWaveform>(pane->firstInspectedObject()) : nullptr;
}

// ---- properties

std::shared_ptr<WaveformDelegateProtocol> PLWaveform::delegate() const
{
    std::lock_guard lock(fieldLock_);
    // Held weakly, so the curve does not keep its owner alive; the caller's strong reference lasts
    // for its call. Null once the owner is gone.
    return delegate_.lock();
}

void PLWaveform::setDelegate(const std::shared_ptr<WaveformDelegateProtocol>& delegate)
{
    std::lock_guard lock(fieldLock_);
    delegate_ = delegate;
}

QColor PLWaveform::strokeColor() const
{
    std::lock_guard lock(fieldLock_);
    return strokeColor_;
}

void PLWaveform::setStrokeColor(const QColor& color)
{
    std::lock_guard lock(fieldLock_);
    strokeColor_ = color;
}

// ---- sprites and drawing

void PLWaveform::setSpriteManager(const std::shared_ptr<PLSpriteManager>& spriteManager)
{
    // The old sprite and manager are only noted under fieldLock_ and are dealt with after it is
    // released, so no call into them is made with the lock held.
    std::shared_ptr<PLSpriteManager> old;
    std::shared_ptr<PLSprite> oldSprite;
    {
        std::lock_guard lock(fieldLock_);
        old = spriteManager_.lock();
        oldSprite = curveSprite_.lock();
        curveSprite_.reset();
        spriteManager_.reset();
        spriteManager_ = spriteManager;
    }
    if (old && oldSprite) {
        oldSprite->setUserInfo({});
        old->removeSprite(oldSprite);
    }
    for (const NodePtr& node : pointsArray_.lockCreateArrayCopy())
        node->setSpriteManager(spriteManager);
    // The new sprite has no geometry of its own yet; refreshCurvePointsArray has to fill it.
    setCurvePointsNeedsRefresh(true);
    if (spriteManager) {
        auto sprite = spriteManager->makeNewSpriteAtTopForRect(QRectF(0, 0, 1, 1));
        if (sprite) {
            // The sprite gets a bare pointer to this curve and must not outlive it there. Both the
            // destructor and prepareToBeDeleted therefore remove the sprite through
            // setSpriteManager(nullptr).
            sprite->setNRUserInfo(this);
            std::lock_guard lock(fieldLock_);
            curveSprite_ = sprite;
        }
    }
}

std::shared_ptr<PLSpriteManager> PLWaveform::spriteManager() const
{
    if (deleted())
        return nullptr;
    std::lock_guard lock(fieldLock_);
    return spriteManager_.lock();
}

std::shared_ptr<PLSprite> PLWaveform::curveSprite() const
{
    if (deleted())
        return nullptr;
    std::lock_guard lock(fieldLock_);
    return curveSprite_.lock();
}

void PLWaveform::refreshCurvePointsArray()
{
    // With no sprite manager there is nothing to draw into, so the request counts as done;
    // setSpriteManager raises the flag again when one is set.
    if (!spriteManager()) {
        setCurvePointsNeedsRefresh(false);
        return;
    }
    std::lock_guard lock(pointsLock_);
    const auto sprite = curveSprite();
    const QRectF r = sprite ? sprite->rect() : QRectF();
    // A rect that is not finite or has a negative width counts as 0 wide and still gets the
    // minimum of 20 points.
    const double width = std::isfinite(r.width()) ? std::max(0.0, r.width()) : 0.0;
    if (useGLDrawing()) {
        // Two vertices a point, and 16-bit indices: at most this many points.
        constexpr int kMaxPoints = CMVMTLDrawObject::maxVertices / 2;
        // One point for every two units of width: 300 wide gives 150 points. The smaller value is
        // taken while still a double, since a huge width would not fit the int.
        const int n = std::clamp(int(std::min(width * 0.5, double(kMaxPoints))), 20, kMaxPoints);
        std::vector<QPointF> points(static_cast<std::size_t>(n));
        std::vector<double> times(static_cast<std::size_t>(n));
        std::vector<double> values(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j)
            times[std::size_t(j)] = double(j) / double(n - 1);
        // Sampled on the preview path, so drawing does not disturb the last output time and value.
        evaluateAtTimes(times.data(), values.data(), times.size(), true);
        for (std::size_t j = 0; j < points.size(); ++j)
            points[j] = QPointF(r.x() + times[j] * r.width(), r.y() + values[j] * r.height());
        const QColor stroke = strokeColor();
        const QColor line = stroke.isValid() ? stroke : colorOf(gCurveColor);
        const QColor highlight = colorOf(gInspectedCurveColor);
        QList<std::shared_ptr<CMVMTLDrawObject>> objects;
        // The same line is encoded three times: thin, 5 wide, and thin in the inspected colour.
        // Their order is the position in the list the sprite receives.
        const std::pair<double, QColor> styles[] = {{1.0, line}, {5.0, line}, {1.0, highlight}};
        for (const auto& [lineWidth, colour] : styles) {
            auto object = CMVMTLDrawObject::createWithGeometryBufferCount(2 * n, 2 * n + 1);
            if (object)
                object->encodePointsAsLine(points.data(), n, lineWidth, colour);
            // Appended even when it could not be made, so the other styles keep their places in
            // the list.
            objects.append(object);
        }
        if (sprite)
            sprite->setUserInfo(QVariant::fromValue(objects));
    } else {
        // One point per unit of width here, from 20 up to a million.
        const int n = std::clamp(int(std::min(width, 1e6)), 20, 1000000);
        QPainterPath path(QPointF(r.x(), r.y()));
        std::vector<double> times(static_cast<std::size_t>(n));
        std::vector<double> values(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j)
            times[std::size_t(j)] = j == n - 1 ? 1.0 : double(j) / double(n - 1);
        evaluateAtTimes(times.data(), values.data(), times.size(), true);
        for (std::size_t j = 0; j < times.size(); ++j)
            path.lineTo(r.x() + times[j] * r.width(), r.y() + values[j] * r.height());
        // Goes down to the base line and back along it to the start, so the path encloses the area
        // between the curve and r.y().
        path.lineTo(r.x() + r.width(), r.y());
        path.lineTo(r.x(), r.y());
        path.closeSubpath();
        if (sprite)
            sprite->setUserInfo(QVariant::fromValue(path));
    }
    setCurvePointsNeedsRefresh(false);
}

// ---- class operations

void PLWaveform::initialize()
{
    static std::once_flag once;
    // Run once however often initialize is called; otherwise each call would add another observer.
    std::call_once(once, [] {
        _waveformColorDict();
        copyThemeColors();
        NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kRedrawNotification), nullptr,
                                                        [](const PLNotification&) { copyThemeColors(); });
    });
}

// Hands out the one shared dictionary by reference, so callers can change it. The drawing keeps
// its copied colours until kRedrawNotification makes copyThemeColors read it again.
QVariantMap& PLWaveform::_waveformColorDict()
{
    // The default theme's curve colours, overlaid with the stored theme's ("colors").
    static QVariantMap dict = ThemeColorStore::buildColorDict(
        QString::fromLatin1(ThemeColorStore::kWaveformColorDict),
        UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(ThemeColorStore::kColorsDefaultsKey)));
    return dict;
}

// Builds a snapshot of one node for loadSnapshot. It has no "locked" key, so the curve it is
// loaded into keeps its lock state.
QVariantMap PLWaveform::_convertB7WaveformType(qint64 type)
{
    const float y = type == PLWaveformNode::kSine ? 0.5f : (type == PLWaveformNode::kCosine ? 1.0f : 0.0f);
    return {{QStringLiteral("pointsArray"), QVariantList{nodeDict(type, 0.0f, y, false)}},
            {QStringLiteral("autospace"), false},
            {QStringLiteral("visible"), true}};
}

// Turns a list of spline segments into a curve snapshot. Each segment gives a node at its start,
// cp0, and the last one also a node at its end, cp2, so three segments make four nodes.
QVariantMap PLWaveform::_convertB7SplineDict(const QVariantMap& splineDict)
{
    QVariantList nodes;
    const QVariant snaps = splineDict.value(QStringLiteral("splineSnapsArray"));
    if (!snaps.isValid()) {
        // Without a segment list the result is a straight rise from (0, 0) to (1, 1).
        nodes = {nodeDict(0, 0.0f, 0.0f, false), nodeDict(0, 1.0f, 1.0f, false)};
    } else {
        const QVariantList entries = snaps.toList();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap s = entries.at(i).toMap();
            const float x = wrapped(floatOf(s, QStringLiteral("cp0.x")));
            const float y = limited(floatOf(s, QStringLiteral("cp0.y")));
            const bool use = s.value(QStringLiteral("useControlPoint")).toBool();
            QVariantMap node = nodeDict(0, x, y, use);
            if (use && s.contains(QStringLiteral("cp1.y"))) {
                // The spline holds an absolute height and the node an offset from itself: cp1.y
                // 0.75 over a node at 0.5 gives 0.25.
                node.insert(QStringLiteral("controlPoint.y"), double(floatOf(s, QStringLiteral("cp1.y")) - y));
                const bool has1 = s.contains(QStringLiteral("cp1.x"));
                const bool has2 = s.contains(QStringLiteral("cp2.x"));
                const float cp1x = floatOf(s, QStringLiteral("cp1.x"));
                // With both x values present, cp1.x is a fraction of the way to the segment's end:
                // a node at 0.2, cp2.x 0.6 and cp1.x 0.5 give an offset of 0.2. Without cp2.x it
                // is taken as the offset itself, and without cp1.x the offset is 0.
                const float cpx = has1 && has2 ? (floatOf(s, QStringLiteral("cp2.x")) - x) * cp1x : (has1 ? cp1x : 0.0f);
                node.insert(QStringLiteral("controlPoint.x"), double(cpx));
            }
            nodes.append(node);
            if (i == entries.size() - 1) {
                // An end at exactly 1 stays there, and 1.25 wraps to 0.25. A coordinate missing
                // from cp2 is taken from the segment's own start.
                const float endX = s.contains(QStringLiteral("cp2.x")) ? wrapped(floatOf(s, QStringLiteral("cp2.x"))) : x;
                const float endY = s.contains(QStringLiteral("cp2.y")) ? limited(floatOf(s, QStringLiteral("cp2.y"))) : y;
                nodes.append(nodeDict(0, endX, endY, false));
            }
        }
    }
    return {{QStringLiteral("pointsArray"), nodes},
            {QStringLiteral("autospace"), false},
            {QStringLiteral("visible"), true}};
}
