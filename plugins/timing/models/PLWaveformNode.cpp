/*
 * Holds one node of a curve (position, kind, control point offset, expression, lookup table) and
 * copies it into segments, from which the curve's values are computed. The numbers and the table
 * are relaxed atomics, while exprLock_ guards the text with its compiled form and spriteLock_
 * guards the sprites. Changes reach the weakly held curve as nodeDidChange, publishChange or
 * bumpRevision, and go nowhere once the curve is gone. Previews read the lookup table; live values
 * come from fresh random numbers or the compiled expression. A kind must be set before its text,
 * because setting a kind resets the text.
 */
#include "plugins/timing/models/PLWaveformNode.h"

#include "platform/foundation/PLLog.h"
#include "platform/sprites/PLSprite.h"
#include "platform/sprites/PLSpriteManager.h"
#include "plugins/timing/models/PLWaveform.h"
#include "plugins/timing/models/PLWaveformExpression.h"
#include "plugins/timing/models/PLWaveformSegments.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace {

using namespace PLWaveformSegments;

// A 31-bit uniform integer per thread (xorshift), without locks or allocation on the tick.
std::uint32_t random31()
{
    // Seeded once per thread. The address of the local seed differs between running threads, so
    // two that start on the same clock tick still get different sequences. A zero state would stay
    // zero through the shifts below, hence the replacement constant.
    thread_local std::uint64_t state = [] {
        std::uint64_t seed = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        seed ^= std::uint64_t(reinterpret_cast<std::uintptr_t>(&seed)) * 0x9E3779B97F4A7C15ull;
        return seed ? seed : 0x2545F4914F6CDD1Dull;
    }();
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    // Shifting the 64-bit product right by 33 keeps its top 31 bits, so the result runs from 0 to
    // 2147483647.
    return std::uint32_t((state * 0x2545F4914F6CDD1Dull) >> 33);
}

double randomUnit()
{
    // The divisor is the largest value random31() gives, so both 0.0 and 1.0 can come out.
    return double(random31()) / 2147483647.0;
}

// A table index from a double: NaN and values far outside become -1 or 400 (both limited by
// lookupValueAtIndex), never an undefined conversion.
int tableIndex(double v)
{
    // Written as a negation because a comparison with NaN is false: NaN takes this branch too and
    // never reaches the cast.
    if (!(v >= -1.0))
        return -1;
    if (v > double(PLWaveformNode::kLookupTableSize))
        return PLWaveformNode::kLookupTableSize;
    return int(v);
}

// Leaves out untouched on failure, so a caller can pass the same variable for several keys and
// store it just after a success. A missing key arrives as an invalid variant and fails here.
bool finiteNumber(const QVariant& v, double& out)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    out = d;
    return true;
}

} // namespace

// Returns null for a null waveform, so the caller has to check. Sprites appear later if no sprite
// manager is set yet, since setSpriteManager() calls prepareSprites() again.
std::shared_ptr<PLWaveformNode> PLWaveformNode::createWithWaveform(const std::shared_ptr<PLWaveform>& waveform,
                                                                   QPointF point)
{
    if (!waveform) {
        PLLog("\t\terr: %s - BAIL", "-[PLWaveformNode initWithWaveform:atPoint:]");
        return nullptr;
    }
    auto node = std::make_shared<PLWaveformNode>(waveform, point);
    node->prepareSprites();
    return node;
}

PLWaveformNode::PLWaveformNode(const std::shared_ptr<PLWaveform>& waveform, QPointF point)
    : waveform_(waveform)
{
    px_.store(point.x(), std::memory_order_relaxed);
    py_.store(point.y(), std::memory_order_relaxed);
    // Covers the last entry as well, which randomizeLookupTable() does not write: its loop ends at
    // kLookupTableSize - 2.
    for (auto& entry : lookupTable_)
        entry.store(0.0, std::memory_order_relaxed);
    randomizeLookupTable();
}

PLWaveformNode::~PLWaveformNode()
{
    // An owner may already have detached the node; otherwise its sprites are taken from the
    // manager here, before the node they refer to is gone.
    if (!deleted())
        prepareToBeDeleted();
    std::lock_guard lock(exprLock_);
    expr_.reset();
    exprString_ = QString();
}

QString PLWaveformNode::description() const
{
    return QStringLiteral("<PLWaveformNode (%1, %2) type %3>").arg(x()).arg(y()).arg(waveformType());
}

// ---- snapshots

QVariantMap PLWaveformNode::createSnapshot() const
{
    QVariantMap snap;
    // The kind is stored as a 32-bit integer; kinds beyond that range mean no kind anyway.
    const qint64 type = waveformType();
    snap.insert(QStringLiteral("waveformType"), int(std::clamp<qint64>(type, INT32_MIN, INT32_MAX)));
    // Coordinates pass through float, so a snapshot holds single precision: 0.1 is saved as about
    // 0.10000000149 and loads back as that.
    snap.insert(QStringLiteral("point.x"), double(float(x())));
    snap.insert(QStringLiteral("point.y"), double(float(y())));
    snap.insert(QStringLiteral("useControlPoint"), useControlPoint());
    const QPointF cp = controlPoint();
    snap.insert(QStringLiteral("controlPoint.x"), double(float(cp.x())));
    snap.insert(QStringLiteral("controlPoint.y"), double(float(cp.y())));
    // A null text writes no key, and loadSnapshot() turns the missing key back into a null text,
    // so "no expression" survives the round trip.
    const QString text = exprString();
    if (!text.isNull())
        snap.insert(QStringLiteral("expr"), text);
    return snap;
}

void PLWaveformNode::loadSnapshot(const QVariantMap& snapshot)
{
    // The kind comes first because setWaveformType() replaces the text with the default
    // expression; read after "expr", it would wipe the loaded text. The position also has to be in
    // place before the text, as setExprString() fills the table from x() and y().
    const QVariant type = snapshot.value(QStringLiteral("waveformType"));
    if (type.isValid()) {
        bool ok = false;
        const qint64 k = type.toLongLong(&ok);
        double d = 0;
        // A fractional or non-finite kind is no kind at all.
        if (ok || (finiteNumber(type, d) && std::abs(d) < 1e15))
            setWaveformType(ok ? k : qint64(d));
    }
    // Values from disk: a key that holds no finite number keeps the current value.
    double d = 0;
    if (finiteNumber(snapshot.value(QStringLiteral("point.x")), d))
        px_.store(d, std::memory_order_relaxed);
    if (finiteNumber(snapshot.value(QStringLiteral("point.y")), d))
        py_.store(d, std::memory_order_relaxed);
    // Stored directly, because setUseControlPoint() would set the offset to (0.1, 0.1) when
    // switching on, and a snapshot without the controlPoint keys is meant to keep the current
    // offset.
    const QVariant use = snapshot.value(QStringLiteral("useControlPoint"));
    if (use.isValid())
        useControlPoint_.store(use.toBool(), std::memory_order_relaxed);
    if (finiteNumber(snapshot.value(QStringLiteral("controlPoint.x")), d))
        cpx_.store(d, std::memory_order_relaxed);
    if (finiteNumber(snapshot.value(QStringLiteral("controlPoint.y")), d))
        cpy_.store(d, std::memory_order_relaxed);
    // Unlike the numbers, a missing or non-string value does not keep what was there: it clears
    // the text, including the default that setWaveformType() may just have stored.
    const QVariant expr = snapshot.value(QStringLiteral("expr"));
    setExprString(expr.typeId() == QMetaType::QString ? expr.toString() : QString());
    // The fields above were stored directly: the curve's copy follows.
    if (auto curve = waveform_.lock())
        curve->publishChange();
}

void PLWaveformNode::prepareToBeDeleted()
{
    // Set before the rest, so that the prepareSprites() call at the end of setSpriteManager()
    // makes no new sprites and setExprString() ignores later texts.
    deleted_.store(true, std::memory_order_relaxed);
    enabled_.store(false, std::memory_order_relaxed);
    setSpriteManager(nullptr);
    waveform_.reset();
}

// ---- sprites

void PLWaveformNode::setSpriteManager(const std::shared_ptr<PLSpriteManager>& spriteManager)
{
    {
        std::lock_guard lock(spriteLock_);
        if (spriteManager_) {
            // The node holds its sprites weakly and others may still own them, so the user info is
            // emptied before each sprite leaves the manager.
            for (auto* holder : {&controlPointSprite_, &pointSprite_}) {
                if (auto sprite = holder->lock()) {
                    sprite->setUserInfo({});
                    spriteManager_->removeSprite(sprite);
                }
                holder->reset();
            }
            spriteManager_.reset();
        }
        spriteManager_ = spriteManager;
    }
    // Runs after the block above has released spriteLock_, because prepareSprites() locks it
    // itself.
    prepareSprites();
}

std::shared_ptr<PLSpriteManager> PLWaveformNode::spriteManager() const
{
    std::lock_guard lock(spriteLock_);
    return spriteManager_;
}

void PLWaveformNode::prepareSprites()
{
    if (deleted() || !waveform_.lock())
        return;
    std::lock_guard lock(spriteLock_);
    if (!spriteManager_)
        return;
    // The point's handle lies above the control point's.
    for (auto* holder : {&controlPointSprite_, &pointSprite_}) {
        // A sprite that is still alive is kept, so repeated calls make no duplicates; an expired
        // holder gets a new one.
        if (holder->lock())
            continue;
        auto sprite = spriteManager_->makeNewSpriteAtTopForRect(QRectF(0, 0, 1, 1));
        if (sprite)
            sprite->setNRUserInfo(this);
        *holder = sprite;
    }
}

std::shared_ptr<PLSprite> PLWaveformNode::pointSprite() const
{
    std::lock_guard lock(spriteLock_);
    return pointSprite_.lock();
}

std::shared_ptr<PLSprite> PLWaveformNode::controlPointSprite() const
{
    std::lock_guard lock(spriteLock_);
    return controlPointSprite_.lock();
}

// ---- setters

void PLWaveformNode::reportChange()
{
    if (auto curve = waveform_.lock())
        curve->nodeDidChange(this);
}

void PLWaveformNode::bumpRevision() const
{
    if (auto curve = waveform_.lock())
        curve->bumpRevision();
}

void PLWaveformNode::setPoint(QPointF point)
{
    px_.store(point.x(), std::memory_order_relaxed);
    py_.store(point.y(), std::memory_order_relaxed);
    // An expression may use $X and $Y, so its table depends on the position. It is refilled after
    // the stores above and before the curve hears of the change.
    if (waveformType() == kExpression)
        updateEquationLookupTable();
    reportChange();
}

void PLWaveformNode::setControlPoint(QPointF offset)
{
    cpx_.store(offset.x(), std::memory_order_relaxed);
    cpy_.store(offset.y(), std::memory_order_relaxed);
    reportChange();
}

void PLWaveformNode::setUseControlPoint(bool useControlPoint)
{
    // Just the step from off to on resets the offset. Passing true again keeps an offset of, say,
    // (0.3, 0.2); switching off and on brings back (0.1, 0.1).
    if (useControlPoint && !this->useControlPoint()) {
        cpx_.store(0.1, std::memory_order_relaxed);
        cpy_.store(0.1, std::memory_order_relaxed);
    }
    useControlPoint_.store(useControlPoint, std::memory_order_relaxed);
    reportChange();
}

void PLWaveformNode::setWaveformType(qint64 waveformType)
{
    // Stored first, since compileExpression() reads the kind to decide whether the text is
    // compiled.
    type_.store(waveformType, std::memory_order_relaxed);
    // Every change of kind gives the node the default expression (compiled only for kind 8).
    std::shared_ptr<PLWaveformExpression> dropped;
    {
        std::lock_guard lock(exprLock_);
        if (waveformType != kExpression)
            dropped = std::move(expr_);
    }
    // The old form stays alive in dropped until this function returns, so the curve is told before
    // it can be freed: segments point at an expression without owning it.
    if (dropped)
        expressionReplaced();
    setExprString(QString::fromLatin1(kDefaultExpression));
    reportChange();
}

// ---- expression

void PLWaveformNode::setExprString(const QString& exprString)
{
    if (deleted())
        return;
    bool changed = false;
    {
        std::lock_guard lock(exprLock_);
        const QString next = exprString == QLatin1String(kNoExpression) ? QString() : exprString;
        // QString treats null and empty as equal, so nullness is compared separately. The two
        // differ here: null means no expression, while an empty text is compiled and refused with
        // an error.
        if (exprString.isNull() != exprString_.isNull() || exprString != exprString_) {
            exprString_ = next;
            changed = true;
        }
    }
    // A changed text compiles, and its compiled form replaces the old one (evaluation keeps the
    // old one until then, never a gap). An expression node whose text is not compiled yet (it
    // came while the node had another kind) compiles now.
    bool compiled = false;
    {
        std::lock_guard lock(exprLock_);
        // A refused text counts as compiled, because its object exists and carries the error;
        // setting the same text again does not repeat the attempt.
        compiled = expr_ != nullptr;
    }
    if (changed || !compiled)
        compileExpression();
    // Needed even for an unchanged text: loadSnapshot() may have moved the node just before, and
    // the table must follow the new $X and $Y.
    updateEquationLookupTable();
    bumpRevision();
}

void PLWaveformNode::compileExpression()
{
    // The text is copied and compiled outside the lock, since compiling includes trial evaluations
    // and would hold up the readers of exprLock_ meanwhile.
    QString text;
    {
        std::lock_guard lock(exprLock_);
        text = exprString_;
    }
    // Only an expression node evaluates its text live; for another kind the table takes a text
    // that names no value (one that does has no values to name there and fails).
    const bool wanted = !text.isNull() && (waveformType() == kExpression || !text.contains(QLatin1Char('$')));
    std::shared_ptr<PLWaveformExpression> made = wanted ? PLWaveformExpression::compile(text) : nullptr;
    {
        std::lock_guard lock(exprLock_);
        if (exprString_ != text)
            return;  // another text came meanwhile and compiles itself
        if (expr_ == made)
            return;  // none before and none now
        made.swap(expr_);
    }
    // After the swap made holds the previous form, which therefore outlives this call and is
    // released when the function returns.
    expressionReplaced();
}

void PLWaveformNode::expressionReplaced()
{
    if (auto curve = waveform_.lock())
        curve->publishChange();
}

// Hands out shared ownership, so a caller can go on evaluating this form after another text has
// replaced it.
std::shared_ptr<PLWaveformExpression> PLWaveformNode::compiledExpression() const
{
    std::lock_guard lock(exprLock_);
    return expr_;
}

QString PLWaveformNode::exprString() const
{
    std::lock_guard lock(exprLock_);
    return exprString_;
}

// Null also when nothing is compiled, for instance for a text with a "$" on a node that is not of
// the expression kind.
QString PLWaveformNode::exprError() const
{
    std::lock_guard lock(exprLock_);
    return expr_ ? expr_->error() : QString();
}

void PLWaveformNode::updateEquationLookupTable()
{
    std::shared_ptr<PLWaveformExpression> expr;
    {
        std::lock_guard lock(exprLock_);
        expr = expr_;
    }
    // Without a usable expression the table keeps its earlier contents.
    if (!expr || expr->refused())
        return;
    const double px = x();
    const double py = y();
    // Entry i holds the value at curve time i / 399: entry 0 is time 0 and entry 398, the last
    // written, is about 0.9975. An entry whose evaluation fails keeps its old value.
    for (int i = 0; i < kLookupTableSize - 1; ++i) {
        // One evaluation at a time (the expression's own turn), so the tick waits at most for one.
        const std::optional<double> v = expr->evaluate(double(i) / 399.0, px, py);
        if (v)
            lookupTable_[std::size_t(i)].store(*v, std::memory_order_relaxed);
    }
    bumpRevision();
}

// ---- lookup table

void PLWaveformNode::randomizeLookupTable()
{
    for (int i = 0; i < kLookupTableSize - 1; ++i)
        lookupTable_[std::size_t(i)].store(randomUnit(), std::memory_order_relaxed);
    bumpRevision();
}

void PLWaveformNode::resetLookupTableToValue(double value)
{
    for (int i = 0; i < kLookupTableSize - 1; ++i)
        lookupTable_[std::size_t(i)].store(value, std::memory_order_relaxed);
    bumpRevision();
}

double PLWaveformNode::lookupValueAtIndex(int index) const
{
    // An index below the table gives the node's own y, which is also what NaN leads to through
    // tableIndex(). Above it the last entry serves: 400 reads entry 399.
    if (index < 0)
        return y();
    if (index >= kLookupTableSize)
        index = kLookupTableSize - 1;
    return lookupTable_[std::size_t(index)].load(std::memory_order_relaxed);
}

void PLWaveformNode::setLookupValueAtIndex(int index, double value)
{
    // Writing does not clamp as reading does; an index outside the table is ignored, so no end
    // entry is overwritten by mistake.
    if (index < 0 || index >= kLookupTableSize)
        return;
    lookupTable_[std::size_t(index)].store(value, std::memory_order_relaxed);
    bumpRevision();
}

int PLWaveformNode::nodeLocationCompare(const PLWaveformNode* other) const
{
    if (!other || deleted())
        return -1;
    // Just x counts, so nodes at the same x compare as 0 whatever their y.
    const double a = x();
    const double b = other->x();
    return a < b ? -1 : (a > b ? 1 : 0);
}

// ---- segments

double PLWaveformSegments::randomValue(const Segment& n, const Segment* next, double t, bool preview)
{
    const double px = n.x;
    const double py = n.y;
    // Without a next node the segment is taken as one unit wide and flat at this node's y. A zero
    // width, from two nodes at the same x, is replaced below because u divides by it.
    const double nx = next ? next->x : px + 1.0;
    const double ny = next ? next->y : py;
    double width = nx - px;
    if (width == 0.0)
        width = kMinSegmentWidth;
    const double u = (t - px) / width;
    double ra = py;
    double rb = py;
    if (!(px > t)) {
        // A preview reads the stored table, so redrawing gives the same picture: u = 0.2531 is
        // 101.24 table steps and picks entries 101 and 102. Live evaluation draws new numbers per
        // call, so the same t gives different values. Before the node's x both stay at its y.
        if (preview) {
            ra = n.node->lookupValueAtIndex(tableIndex(std::floor(400.0 * u)));
            rb = n.node->lookupValueAtIndex(tableIndex(std::ceil(400.0 * u)));
        } else {
            ra = randomUnit();
            rb = randomUnit();
        }
    }
    if (!n.useControlPoint)
        return ra;
    const double hx = px + n.cpx;
    const double hy = py + n.cpy;
    const double endX = px + width;
    // l1 is the straight line from the node to the segment's end; l2 goes there by way of the
    // control point, whose offset is relative to the node, and bends at hx.
    const double l1 = lineAt(px, py, endX, ny, t);
    const double l2 = t < hx ? lineAt(px, py, hx, hy, t) : lineAt(hx, hy, endX, ny, t);
    const double f = u - std::floor(400.0 * u) / 400.0;
    const double w = ra * f + (1.0 - f) * rb;
    const double low = std::isnan(l1) ? l2 : std::min(l1, l2);
    // The result lies in the band between both lines, w choosing the height: with lines at 0.4 and
    // 0.7, w = 0.5 gives 0.55.
    return low + std::abs(l1 - l2) * w;
}

double PLWaveformSegments::previewExpressionValue(const Segment& n, double t)
{
    // The limit of 398 keeps i + 1 within the table: t = 1 gives entries 398 and 399. std::clamp
    // lets NaN through, and converting NaN to int is undefined, so it becomes 0 explicitly.
    const double scaled = std::clamp(400.0 * t, 0.0, 398.0);
    const int i = std::isnan(scaled) ? 0 : int(scaled);
    return n.node->lookupValueAtIndex(i) * t + (1.0 - t) * n.node->lookupValueAtIndex(i + 1);
}

PLWaveformNode::Segment PLWaveformNode::segment(PLWaveformExpression* expr) const
{
    // A refused expression is passed on as null, so users of the segment need not ask refused()
    // again. The segment owns neither the expression nor the node; the caller keeps both alive
    // while using it.
    PLWaveformExpression* const compiled = expr && !expr->refused() ? expr : nullptr;
    return {waveformType(), x(), y(), cpx_.load(std::memory_order_relaxed), cpy_.load(std::memory_order_relaxed),
            useControlPoint(), compiled, this, compiled ? compiled->firstEngine() : nullptr};
}

double PLWaveformNode::interpolateToNode(const PLWaveformNode* next, double t, bool preview,
                                         PLWaveformExpression* expr) const
{
    // The next node's expression is left out of its segment. With no next node a null pointer is
    // passed rather than the empty segment, which would read as a real neighbour.
    const Segment following = next ? next->segment(nullptr) : Segment{};
    return PLWaveformSegments::segmentValue(segment(expr), next ? &following : nullptr, t, preview, nullptr);
}

double PLWaveformNode::valueOfSegments(const Segment* nodes, std::size_t count, double t, bool preview,
                                       const PLWaveformReaders::Record* reader)
{
    // Works on the caller's copies instead of the nodes' fields; the array and whatever its
    // segments point at must last for the whole call.
    return PLWaveformSegments::valueOf(nodes, count, t, preview, reader);
}
