/*
 * Keeps a point that several sources can move and reports a change only when the stored value
 * differs. The setters drop non-finite input, compare and store under pointLock_, then release it
 * and hand over to _afterPointChange, which calls the delegate, echoes to the two receivers and
 * asks the inspector to redraw. Received values return through setPoint, so an echo that comes
 * back unchanged ends there. Inspection goes through one inspector looked up by name, which may be
 * absent. Vertices have to come from the factories, because the receivers need a weak pointer to
 * them, and prepareToBeDeleted ends their working life.
 */
#include "render/layers/CompositeeQuadVertex.h"

#include "app/canvas/Canvas.h"
#include "app/services/ApplicationSeams.h"
#include "app/services/TheApplication.h"
#include "control/routing/FloatNodeReceiver.h"
#include "render/layers/CompositeeQuad.h"
#include "ui/workspace/models/InspSeams.h"

#include <QRegularExpression>

#include <atomic>
#include <cmath>

namespace {

// The one vertex inspector, made and registered by the layer panels; none: nothing is shown and
// nothing is inspected.
std::shared_ptr<InspectorPaneProtocol> inspector()
{
    // Looked up anew on each call, so an inspector registered later is still found; callers have
    // to handle null.
    return InspectionSeams::inspectorNamed(QString::fromLatin1(CompositeeQuadVertex::kInspectorClassName))
        .value_or(nullptr);
}

// The tables' refresh request, taken by the inspector's panel when it redraws.
std::atomic<bool> gTablesNeedRefresh{false};

// The inspector refreshes only when asked to: the tables' request asks too.
void markTablesNeedRefresh()
{
    // Raised before the inspector is asked to refresh, so a panel that redraws at once already
    // finds the request.
    gTablesNeedRefresh.store(true);
    if (const auto i = inspector())
        i->setNeedsRefresh(true);
}

// Seventeen significant digits bring any finite double back from text unchanged, while short
// values stay short: (50.5, -480) gives "{50.5, -480}".
QString pointString(const QPointF& p)
{
    return QStringLiteral("{%1, %2}").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
}

// Takes exactly two comma-separated fields in braces, with spaces allowed around them. "{1, }"
// fails the pattern; "{nan, 3}" matches it and even converts to a number, so the finite test is
// what turns it away.
std::optional<QPointF> parsePointString(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^\\s*\\{\\s*([^,{}\\s]+)\\s*,\\s*([^,{}\\s]+)\\s*\\}\\s*$"));
    const auto m = re.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    bool okX = false, okY = false;
    const double x = m.captured(1).toDouble(&okX);
    const double y = m.captured(2).toDouble(&okY);
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return QPointF(x, y);
}

} // namespace

// Shared with CompositeeQuad (vertices dictionary).
QString CompositeeQuadVertexPointString(const QPointF& p)
{
    return pointString(p);
}

std::optional<QPointF> CompositeeQuadVertexParsePoint(const QString& s)
{
    return parsePointString(s);
}

void CompositeeQuadVertex::initialize()
{
    // The body runs once per process, whichever thread comes first. The factories and both inspect
    // calls pass through here, so uninspectAll is registered before a factory hands out its first
    // vertex.
    static std::once_flag once;
    std::call_once(once, [] {
        ApplicationSeams::uninspectAll.set(QStringLiteral("CompositeeQuadVertex"), [] { CompositeeQuadVertex::uninspectAll(); });
    });
}

std::shared_ptr<CompositeeQuadVertex> CompositeeQuadVertex::create()
{
    // generalInit has to wait until make_shared is done: inside the constructor weak_from_this()
    // is still empty, and the receivers would get a delegate that never locks.
    auto v = std::make_shared<CompositeeQuadVertex>();
    v->generalInit();
    return v;
}

std::shared_ptr<CompositeeQuadVertex> CompositeeQuadVertex::createWithPoint(const QPointF& point, const std::shared_ptr<CompositeeQuad>& quad)
{
    auto v = create();
    v->setCompositeeQuad(quad);
    // Written straight to point_, because setPoint would by default echo to the receivers. One bad
    // coordinate drops the whole point: (NaN, 4) leaves the vertex at (0, 0).
    if (std::isfinite(point.x()) && std::isfinite(point.y())) {
        std::lock_guard g(v->pointLock_);
        v->point_ = point;
    }
    return v;
}

CompositeeQuadVertex::CompositeeQuadVertex() = default;

void CompositeeQuadVertex::generalInit()
{
    initialize();
    // The vertex owns its receivers and they get only a weak pointer back, so the two sides form
    // no ownership cycle.
    const std::weak_ptr<CompositeeQuadVertex> self = weak_from_this();
    xRcvr_ = FloatNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
    yRcvr_ = FloatNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
    for (const auto& r : {xRcvr_, yRcvr_})
        if (r)
            r->setDelegate(std::weak_ptr<PLNodeReceiverDelegateProtocol>(self));
}

CompositeeQuadVertex::~CompositeeQuadVertex()
{
    // For a vertex released without an explicit teardown. In a destructor weak_from_this() no
    // longer locks, so prepareToBeDeleted then skips its inspector steps and only drops the links
    // and tears down the receivers.
    if (!deleted_.load())
        prepareToBeDeleted();
}

QString CompositeeQuadVertex::description() const
{
    const QPointF p = point();
    return QStringLiteral("<CompositeeQuadVertex %1 %2>").arg(vertexName(), pointString(p));
}

// ---------------------------------------------------------------- point

QPointF CompositeeQuadVertex::point() const
{
    std::lock_guard g(pointLock_);
    return point_;
}

double CompositeeQuadVertex::pointX() const
{
    return point().x();
}

double CompositeeQuadVertex::pointY() const
{
    return point().y();
}

bool CompositeeQuadVertex::_storePoint(const QPointF& p)
{
    std::lock_guard g(pointLock_);
    // Compared coordinate by coordinate because QPointF's own == is fuzzy and would swallow very
    // small moves. Both values are finite here, so no NaN can make an unchanged point look
    // changed.
    if (p.x() == point_.x() && p.y() == point_.y())
        return false;
    point_ = p;
    return true;
}

// Call this with pointLock_ released: bangDelegate reads point(), which takes the same
// non-recursive mutex. A silent change (andOutput false) still refreshes the inspector, but only
// while this vertex is inspected.
void CompositeeQuadVertex::_afterPointChange(bool changed, bool andOutput)
{
    if (!changed)
        return;
    if (andOutput)
        bangDelegate();
    if (inspected_.load())
        if (const auto i = inspector())
            i->setNeedsRefresh(true);
}

void CompositeeQuadVertex::setPoint(const QPointF& point, bool andOutput)
{
    if (deleted_.load() || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    _afterPointChange(_storePoint(point), andOutput);
}

void CompositeeQuadVertex::setPointX(double x, bool andOutput)
{
    if (deleted_.load() || !std::isfinite(x))
        return;
    bool changed = false;
    {
        // Comparing and writing one coordinate under a single lock keeps a y stored by another
        // thread at the same time; going through setPoint with a point read earlier could
        // overwrite it. The inner block ends the lock before the notification.
        std::lock_guard g(pointLock_);
        changed = point_.x() != x;
        point_.setX(x);
    }
    _afterPointChange(changed, andOutput);
}

void CompositeeQuadVertex::setPointY(double y, bool andOutput)
{
    if (deleted_.load() || !std::isfinite(y))
        return;
    bool changed = false;
    {
        std::lock_guard g(pointLock_);
        changed = point_.y() != y;
        point_.setY(y);
    }
    _afterPointChange(changed, andOutput);
}

void CompositeeQuadVertex::bangDelegate()
{
    // delegate() returns a strong pointer with its lock already released, so the delegate stays
    // alive during the call and may call back into the vertex.
    if (auto d = delegate())
        d->compQuadVertexUpdated(shared_from_this());
    // Read after the delegate has run: if the delegate moved this vertex, the receivers echo the
    // newer position.
    const QPointF p = point();
    if (xRcvr_)
        xRcvr_->echoNonNormalizedDouble(p.x());
    if (yRcvr_)
        yRcvr_->echoNonNormalizedDouble(p.y());
}

void CompositeeQuadVertex::nudgeUp()
{
    if (!deleted_.load())
        setPoint(point() + QPointF(0.0, 1.0));
}

void CompositeeQuadVertex::nudgeDown()
{
    if (!deleted_.load())
        setPoint(point() + QPointF(0.0, -1.0));
}

void CompositeeQuadVertex::nudgeLeft()
{
    if (!deleted_.load())
        setPoint(point() + QPointF(-1.0, 0.0));
}

void CompositeeQuadVertex::nudgeRight()
{
    if (!deleted_.load())
        setPoint(point() + QPointF(1.0, 0.0));
}

// ---------------------------------------------------------------- receivers

void CompositeeQuadVertex::floatReceiverValueReceived(FloatNodeReceiver* receiver, double value)
{
    if (deleted_.load() || !receiver || !std::isfinite(value))
        return;
    QPointF p = point();
    // Receivers are told apart by address. For an unknown one p keeps the current point, and
    // setPoint finds nothing to report.
    if (receiver == xRcvr_.get())
        p.setX(value);
    else if (receiver == yRcvr_.get())
        p.setY(value);
    setPoint(p);
}

bool CompositeeQuadVertex::floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path)
{
    (void)receiver;
    (void)path;
    return true;
}

void CompositeeQuadVertex::floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver)
{
    (void)receiver;
    if (!deleted_.load() && inspected_.load())
        markTablesNeedRefresh();
}

void CompositeeQuadVertex::nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
{
    (void)receiver;
    (void)node;
    if (inspected_.load())
        markTablesNeedRefresh();
}

void CompositeeQuadVertex::nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
{
    (void)receiver;
    (void)node;
    if (inspected_.load())
        markTablesNeedRefresh();
}

double CompositeeQuadVertex::minEnvForRxr(FloatNodeReceiver* receiver) const
{
    (void)receiver;
    return 0.0;
}

double CompositeeQuadVertex::maxEnvForRxr(FloatNodeReceiver* receiver) const
{
    const bool isX = receiver && receiver == xRcvr_.get();
    const bool isY = receiver && receiver == yRcvr_.get();
    if (!isX && !isY)
        return 1.0;
    // The quad, its delegate and the surface size are fetched on each call, so the range follows a
    // resized surface. On a 960 x 540 surface x gets 960 and y gets 540; a missing link or a size
    // that is not positive gives 1, which keeps the range from being empty.
    const auto quad = compositeeQuad();
    const auto d = quad ? quad->delegate() : nullptr;
    if (!d || !d->isACompositeeController())
        return 1.0;
    const std::optional<QSizeF> size = d->quadSurfaceSize();
    if (!size)
        return 1.0;
    const double v = isX ? size->width() : size->height();
    return std::isfinite(v) && v > 0.0 ? v : 1.0;
}

// ---------------------------------------------------------------- descriptions, reset

void CompositeeQuadVertex::setUIItemDescription(const QString& description)
{
    if (xRcvr_)
        xRcvr_->setReceiverDescription(QStringLiteral("%1 -> X Receiver").arg(description));
    if (yRcvr_)
        yRcvr_->setReceiverDescription(QStringLiteral("%1 -> Y Receiver").arg(description));
}

void CompositeeQuadVertex::resetToDefault()
{
    if (deleted_.load())
        return;
    // These settings differ from a receiver's own resetToDefault, which loadSnapshot uses: here
    // scaling and normalising are switched off, so values are taken as pixels.
    for (const auto& r : {xRcvr_, yRcvr_}) {
        if (!r)
            continue;
        r->setEnabled(false);
        r->setUseNumFX(false);
        r->setScaleFlag(false);
        r->setNormalizedFlag(false);
    }
}

// ---------------------------------------------------------------- delegate, quad, name

std::shared_ptr<CompositeeQuadVertexDelegate> CompositeeQuadVertex::delegate() const
{
    std::lock_guard g(delegateLock_);
    return delegate_.lock();
}

void CompositeeQuadVertex::setDelegate(const std::weak_ptr<CompositeeQuadVertexDelegate>& delegate)
{
    // Refused after teardown, so the link that prepareToBeDeleted cleared cannot be set again.
    if (deleted_.load())
        return;
    std::lock_guard g(delegateLock_);
    delegate_ = delegate;
}

std::shared_ptr<CompositeeQuad> CompositeeQuadVertex::compositeeQuad() const
{
    std::lock_guard g(quadLock_);
    return quad_.object();
}

void CompositeeQuadVertex::setCompositeeQuad(const std::shared_ptr<CompositeeQuad>& quad)
{
    std::lock_guard g(quadLock_);
    if (quad)
        quad_.setZWRObject(quad);
    else
        quad_ = ObjectHolder<CompositeeQuad>();
}

QString CompositeeQuadVertex::vertexName() const
{
    std::lock_guard g(quadLock_);
    return vertexName_;
}

void CompositeeQuadVertex::setVertexName(const QString& name)
{
    std::lock_guard g(quadLock_);
    vertexName_ = name;
}

// ---------------------------------------------------------------- inspection

void CompositeeQuadVertex::inspectThisObject(const std::shared_ptr<CompositeeQuadVertex>& vertex)
{
    initialize();
    TheApplication::uninspectLowLevelUIItems();
    if (const auto i = vertex ? inspector() : nullptr)
        i->inspectThisObject(vertex);
}

void CompositeeQuadVertex::inspectThisObjectToo(const std::shared_ptr<CompositeeQuadVertex>& vertex)
{
    initialize();
    // The exception is named by the same string under which initialize() registers uninspectAll;
    // it is meant to keep the vertices already inspected while other classes' items are cleared.
    // This happens even when the vertex is null or already inspected.
    TheApplication::uninspectLowLevelUIItemsExceptClass(QStringLiteral("CompositeeQuadVertex"));
    if (const auto i = vertex && !vertex->inspected() ? inspector() : nullptr)
        i->inspectThisObjectToo(vertex);
}

void CompositeeQuadVertex::uninspectThisObject(const std::shared_ptr<CompositeeQuadVertex>& vertex)
{
    if (const auto i = vertex ? inspector() : nullptr)
        i->uninspectThisObject(vertex);
}

void CompositeeQuadVertex::uninspectAll()
{
    if (const auto i = inspector())
        i->uninspectAll();
}

std::shared_ptr<CompositeeQuadVertex> CompositeeQuadVertex::firstInspectedObject()
{
    const auto i = inspector();
    return i ? std::dynamic_pointer_cast<CompositeeQuadVertex>(i->firstInspectedObject()) : nullptr;
}

QList<std::shared_ptr<CompositeeQuadVertex>> CompositeeQuadVertex::inspectedObjects()
{
    QList<std::shared_ptr<CompositeeQuadVertex>> out;
    const auto i = inspector();
    // Without an inspector the loop runs over an empty list. Objects of another type fail the cast
    // and are left out, so callers never meet a null entry.
    for (const auto& o : i ? i->inspectedObjects() : QList<std::shared_ptr<MirxObject>>())
        if (auto v = std::dynamic_pointer_cast<CompositeeQuadVertex>(o))
            out.append(v);
    return out;
}

bool CompositeeQuadVertex::takeInspectorNeedsRefresh()
{
    const auto i = inspector();
    if (!i)
        return false;
    // Reading takes the request: a second call returns false until something asks for a refresh
    // again.
    const bool needs = i->needsRefresh();
    i->setNeedsRefresh(false);
    return needs;
}

bool CompositeeQuadVertex::takeInspectorTablesNeedRefresh()
{
    // exchange reads and clears in one step, so a request raised by another thread is either
    // returned now or kept for the next call.
    return gTablesNeedRefresh.exchange(false);
}

void CompositeeQuadVertex::moveInspectedVertices(const QPointF& delta)
{
    if (!std::isfinite(delta.x()) || !std::isfinite(delta.y()))
        return;
    // A copy of the list: the quads' delegates run outside the inspector's lock, so one that
    // changes the inspection cannot deadlock against it.
    const QList<std::shared_ptr<CompositeeQuadVertex>> list = inspectedObjects();
    // All points are moved silently before anyone is told, so a delegate that reads several
    // corners sees the finished move and not a half-moved quad.
    for (const auto& v : list)
        v->setPoint(v->point() + delta, false);
    QList<std::weak_ptr<CompositeeQuadVertexDelegate>> told;
    for (const auto& v : list) {
        const auto d = v->delegate();
        if (!d)
            continue;
        // Vertices sharing a delegate cause one call. With two corners of one quad and one of
        // another inspected, three points move and two delegates are told; only the vertex used
        // for a call echoes to its receivers.
        const bool seen = std::any_of(told.cbegin(), told.cend(), [&](const auto& w) { return w.lock() == d; });
        if (seen)
            continue;
        told.append(d);
        v->bangDelegate();
    }
}

void CompositeeQuadVertex::setInspected(bool inspected)
{
    // The exchange makes repeated calls with the same value harmless: the delegate hears only of
    // real switches.
    if (inspected_.exchange(inspected) == inspected)
        return;
    if (inspected)
        markTablesNeedRefresh();
    else
        inspectNavReceiverAtIndex(kNoIndex);
    if (auto d = delegate())
        d->compQuadVertexInspectUpdated(shared_from_this());
}

void CompositeeQuadVertex::inspectNavReceiverAtIndex(qint64 index)
{
    // kNoIndex passes even after deletion because it only hides: a late setInspected(false) can
    // still take both receivers out of their inspector.
    if (deleted_.load() && index != kNoIndex)
        return;
    const auto show = index == 0 ? xRcvr_ : index == 1 ? yRcvr_ : nullptr;
    for (const auto& r : {xRcvr_, yRcvr_}) {
        if (r && r != show && r->inspected())
            FloatNodeReceiver::uninspectThisObject(r.get());
    }
    if (show)
        FloatNodeReceiver::inspectThisObject(show);
}

void CompositeeQuadVertex::inspectAdditionalNavReceiverAtIndex(qint64 index)
{
    if (deleted_.load())
        return;
    const auto show = index == 0 ? xRcvr_ : index == 1 ? yRcvr_ : nullptr;
    for (const auto& r : {xRcvr_, yRcvr_}) {
        // The vertex's other receiver is dropped here too, so at most one of the pair is shown.
        // Index 1 removes x and adds y to whatever else is inspected.
        if (r && r != show && r->inspected())
            FloatNodeReceiver::uninspectThisObject(r.get());
    }
    if (show)
        FloatNodeReceiver::inspectThisObjectToo(show);
}

// ---------------------------------------------------------------- snapshots

QVariantMap CompositeeQuadVertex::createSnapshot() const
{
    if (deleted_.load())
        return {};
    QVariantMap snap;
    snap.insert(QStringLiteral("pt"), pointString(point()));
    // A receiver in its default state is left out, and loadSnapshot resets a receiver whose key is
    // missing, so the two stay in step.
    if (xRcvr_ && !xRcvr_->defaultState())
        snap.insert(QStringLiteral("xRcvr"), xRcvr_->createSnapshot());
    if (yRcvr_ && !yRcvr_->defaultState())
        snap.insert(QStringLiteral("yRcvr"), yRcvr_->createSnapshot());
    return snap;
}

void CompositeeQuadVertex::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted_.load())
        return;
    // A missing key gives an invalid QVariant, which is not a map and so leads to the reset;
    // settings from before the load do not linger.
    const auto loadRcvr = [&](const std::shared_ptr<FloatNodeReceiver>& r, const QString& key) {
        if (!r)
            return;
        const QVariant v = snapshot.value(key);
        if (v.typeId() == QMetaType::QVariantMap)
            r->loadSnapshot(v.toMap());
        else
            r->resetToDefault();
    };
    loadRcvr(xRcvr_, QStringLiteral("xRcvr"));
    loadRcvr(yRcvr_, QStringLiteral("yRcvr"));
    // Loaded after the receivers, so the echo sent by setPoint already passes through their new
    // settings. A missing or malformed "pt" leaves the point alone.
    if (const auto p = parsePointString(snapshot.value(QStringLiteral("pt")).toString()))
        setPoint(*p, true);
    // setPoint asks for a refresh only when the point moved; this covers a load that changed
    // nothing but receivers.
    if (inspected_.load())
        if (const auto i = inspector())
            i->setNeedsRefresh(true);
}

void CompositeeQuadVertex::prepareToBeDeleted()
{
    if (deleted_.load())
        return;
    auto self = weak_from_this().lock();
    // Done while the delegate is still set, so it can hear that the inspection ended. The strong
    // pointer in self keeps the vertex alive through these calls.
    if (inspected_.load() && self)
        uninspectThisObject(self);
    {
        std::lock_guard g(delegateLock_);
        delegate_.reset();
    }
    setCompositeeQuad(nullptr);
    // Catches a vertex that was inspected again in the meantime, for instance by its delegate; by
    // now there is no delegate left to tell.
    if (inspected_.load() && self)
        uninspectThisObject(self);
    for (const auto& r : {xRcvr_, yRcvr_})
        if (r)
            r->prepareToBeDeleted();
    // Set last: the steps above still run with the guards open, and from here on the guarded
    // methods return early.
    deleted_.store(true);
}
