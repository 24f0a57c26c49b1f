/*
 * Holds four corner vertices in a y-up space and answers them as floats, strings, a bounding
 * rectangle or a snapshot. Vertices report their changes to the quad, which in rect mode drags the
 * neighbouring corners along and then tells its own delegate. The corner pointers sit behind
 * valLock_ and the delegate behind delegateLock_; the delegate is called with neither held. Quad
 * colours are shared by the whole process and built once from the defaults and the user's saved
 * ones. The free functions at the end solve the projective mapping between two sets of four
 * points.
 */
#include "render/layers/CompositeeQuad.h"

#include "platform/basics/MutLockArray.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/UserDefaults.h"
#include "render/layers/CompositeeQuadColorManager.h"

#include <QColor>

#include <cmath>

QString CompositeeQuadVertexPointString(const QPointF& p);             // CompositeeQuadVertex.cpp
// No value means unreadable text; setVertices relies on this to refuse the whole map.
std::optional<QPointF> CompositeeQuadVertexParsePoint(const QString& s);

namespace {

const QString kTL = QStringLiteral("tl"), kTR = QStringLiteral("tr"), kBL = QStringLiteral("bl"), kBR = QStringLiteral("br");

// The theme's default quad colours.
QVariantMap defaultQuadColors()
{
    return {
        {QStringLiteral("vertexColor"), QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.8f)},
        {QStringLiteral("inspVertexColor"), QColor::fromRgbF(1.0f, 0.6f, 0.0f, 1.0f)},
        {QStringLiteral("overQuadColor"), QColor::fromRgbF(0.3f, 0.6f, 1.0f, 0.25f)},
        {QStringLiteral("outputVertexColor"), QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.8f)},
        {QStringLiteral("outputInspVertexColor"), QColor::fromRgbF(1.0f, 0.6f, 0.0f, 1.0f)},
        {QStringLiteral("outputOverQuadColor"), QColor::fromRgbF(0.3f, 0.6f, 1.0f, 0.25f)},
    };
}

// An archived NSColor: calibrated or device RGB ("NSRGB", "r g b [a]") or grey ("NSWhite",
// "w [a]"); components outside 0...1 or not finite make it unreadable.
std::optional<QColor> colorFromArchived(const QVariant& v)
{
    // Anything that is not an archived NSColor gives no value, so buildColorDict keeps its default
    // for that key.
    if (!v.canConvert<PLKeyedObject>())
        return std::nullopt;
    const PLKeyedObject o = v.value<PLKeyedObject>();
    if (o.className != QLatin1String("NSColor"))
        return std::nullopt;
    // Splits on single spaces and skips empty parts, so doubled spaces do no harm. One bad
    // component empties the whole list, which then fails the size checks below: "1 0.5 2" yields
    // nothing, not a colour with two channels.
    const auto comps = [](const QVariant& f) {
        QList<double> out;
        for (const QByteArray& part : f.toByteArray().trimmed().split(' ')) {
            bool ok = false;
            const double d = part.trimmed().toDouble(&ok);
            if (!part.trimmed().isEmpty()) {
                if (!ok || !std::isfinite(d) || d < 0.0 || d > 1.0)
                    return QList<double>();
                out.append(d);
            }
        }
        return out;
    };
    QList<double> c = comps(o.fields.value(QStringLiteral("NSRGB")));
    // Three components mean opaque: "1 0.5 0" becomes red 1, green 0.5, blue 0, alpha 1. Any other
    // count falls through to the grey form.
    if (c.size() == 3 || c.size() == 4)
        return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c.size() == 4 ? c[3] : 1.0));
    c = comps(o.fields.value(QStringLiteral("NSWhite")));
    if (c.size() == 1 || c.size() == 2)
        return QColor::fromRgbF(float(c[0]), float(c[0]), float(c[0]), float(c.size() == 2 ? c[1] : 1.0));
    return std::nullopt;
}

// The saved "compQuadColorDict" of the user's colours, merged over the defaults key by key;
// entries that are not readable colours of a known key are ignored.
QVariantMap buildColorDict()
{
    QVariantMap dict = defaultQuadColors();
    const QByteArray data = UserDefaults::standardUserDefaults().dataForKey(QStringLiteral("colors"));
    if (data.isEmpty())
        return dict;
    const QVariant root = PLKeyedArchive::unarchiveObjectWithData(data, nullptr, {QStringLiteral("NSColor")});
    const QVariantMap saved = root.toMap().value(QStringLiteral("compQuadColorDict")).toMap();
    for (auto it = saved.constBegin(); it != saved.constEnd(); ++it) {
        // The defaults fix the set of keys, so a saved entry can replace a colour but never add
        // one.
        if (!dict.contains(it.key()))
            continue;
        if (const auto c = colorFromArchived(it.value()))
            dict.insert(it.key(), *c);
    }
    return dict;
}

// The colours as first loaded, and the manager that holds the live ones; later readers should ask
// the manager.
struct QuadClassState {
    QVariantMap colorDict;
    std::shared_ptr<CompositeeQuadColorManager> colorManager;
};

const QuadClassState& classState()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // there is one manager for all quads. It is never freed, which keeps it usable while other
    // statics are destroyed at exit.
    static const QuadClassState* s = [] {
        auto* st = new QuadClassState;   // lives for the process
        st->colorDict = buildColorDict();
        st->colorManager = std::make_shared<CompositeeQuadColorManager>(st->colorDict);
        return st;
    }();
    return *s;
}

// Layer placement can produce infinite or NaN rectangles; setRect uses this to keep them out of
// the corners.
bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace

void CompositeeQuad::initialize()
{
    // Loads the colours now rather than on first use; without this call classState would still
    // build them when first asked.
    CompositeeQuadVertex::initialize();
    (void)classState();
}

QVariantMap CompositeeQuad::_compQuadColorDict()
{
    // The live colours: the theme editor changes them in the manager.
    return classState().colorManager->colorDict();
}

std::shared_ptr<CompositeeQuadColorManager> CompositeeQuad::_compQuadColorManager()
{
    return classState().colorManager;
}

// Use this rather than the constructor: the vertices need a shared pointer to the quad, which does
// not exist while the constructor runs. A quad made directly has four null corners, the case the
// null checks elsewhere cover.
std::shared_ptr<CompositeeQuad> CompositeeQuad::create()
{
    auto q = std::make_shared<CompositeeQuad>();
    const auto make = [&](const QPointF& p, const QString& name) {
        auto v = CompositeeQuadVertex::createWithPoint(p, q);
        v->setVertexName(name);
        // Weak, so the delegate link from vertex to quad does not keep the quad alive.
        v->setDelegate(std::weak_ptr<CompositeeQuadVertexDelegate>(q));
        return v;
    };
    Corners c;
    c.topLeft = make(QPointF(50, 480), QStringLiteral("Top Left"));
    c.topRight = make(QPointF(640, 430), QStringLiteral("Top Right"));
    c.botLeft = make(QPointF(0, 50), QStringLiteral("Bottom Left"));
    c.botRight = make(QPointF(590, 0), QStringLiteral("Bottom Right"));
    std::lock_guard g(q->valLock_);
    q->corners_ = c;
    return q;
}

CompositeeQuad::CompositeeQuad() = default;

CompositeeQuad::~CompositeeQuad()
{
    // Covers an owner that dropped the quad without calling prepareToBeDeleted itself.
    if (!deleted_.load())
        prepareToBeDeleted();
}

QString CompositeeQuad::description() const
{
    return QStringLiteral("<CompositeeQuad%1>").arg(rectMode() ? QStringLiteral(" rect") : QString());
}

// Copies the four pointers under the lock, so callers can run vertex code without holding it. The
// vertices stay alive through the copy, but their points may still change.
CompositeeQuad::Corners CompositeeQuad::_corners() const
{
    std::lock_guard g(valLock_);
    return corners_;
}

std::shared_ptr<CompositeeQuadDelegate> CompositeeQuad::delegate() const
{
    // Locking the weak pointer hands out a strong reference, so the delegate survives the callback
    // after delegateLock_ is released.
    std::lock_guard g(delegateLock_);
    return delegate_.lock();
}

void CompositeeQuad::setDelegate(const std::weak_ptr<CompositeeQuadDelegate>& delegate)
{
    if (deleted_.load())
        return;
    std::lock_guard g(delegateLock_);
    delegate_ = delegate;
}

// Moves all four corners under one lock and does not tell the delegate; a caller that needs a
// notification has to call bangDelegate. A rectangle that is not finite leaves the corners as they
// were.
void CompositeeQuad::setRect(const QRectF& rect)
{
    if (!finiteRect(rect))
        return;
    // Makes width and height positive, so a mirrored rectangle loses its mirroring: x 10, y 20,
    // width -4, height 6 becomes x 6...10, y 20...26, with top left at (6, 26) and bottom right at
    // (10, 20).
    const QRectF r = rect.normalized();
    std::lock_guard g(valLock_);
    const Corners& c = corners_;
    if (!c.topLeft || !c.topRight || !c.botLeft || !c.botRight)
        return;
    // QRectF's top is the smaller y; in our y-up space that is the bottom edge.
    c.topLeft->setPoint(QPointF(r.left(), r.bottom()), false);
    c.topRight->setPoint(QPointF(r.right(), r.bottom()), false);
    c.botLeft->setPoint(QPointF(r.left(), r.top()), false);
    c.botRight->setPoint(QPointF(r.right(), r.top()), false);
}

// Needs room for eight floats. After prepareToBeDeleted the array is left untouched, so
// vertexArray then answers zeros.
void CompositeeQuad::copyVerticesToArray(float* vertices) const
{
    if (!vertices || deleted_.load())
        return;
    // Held while reading the points, so a setRect or setVertices on another thread is seen either
    // whole or not at all.
    std::lock_guard g(valLock_);
    const Corners& c = corners_;
    // Counter-clockwise from the bottom left, as CompositeeProtocol promises. The default quad
    // gives 0, 50, 590, 0, 640, 430, 50, 480.
    const std::shared_ptr<CompositeeQuadVertex> order[4] = {c.botLeft, c.botRight, c.topRight, c.topLeft};
    for (int i = 0; i < 4; ++i) {
        const QPointF p = order[i] ? order[i]->point() : QPointF();
        vertices[i * 2] = float(p.x());
        vertices[i * 2 + 1] = float(p.y());
    }
}

std::array<float, 8> CompositeeQuad::vertexArray() const
{
    std::array<float, 8> a{};
    copyVerticesToArray(a.data());
    return a;
}

QRectF CompositeeQuad::calculateBoundingRect() const
{
    if (deleted_.load())
        return QRectF();
    std::lock_guard g(valLock_);
    const Corners& c = corners_;
    if (!c.topLeft || !c.topRight || !c.botLeft || !c.botRight)
        return QRectF();
    QRectF r;
    // QRectF::united ignores a null rectangle, so each point is given a size of 1 by 1; a bare
    // point would be dropped. The result therefore reaches one unit past the largest x and y: the
    // default quad gives (0, 0) with size 641 by 481.
    for (const auto& v : {c.topLeft, c.topRight, c.botLeft, c.botRight})
        r = r.united(QRectF(v->point(), QSizeF(1.0, 1.0)));
    return r;
}

QVariantMap CompositeeQuad::vertices() const
{
    // The points are read after the lock is released, unlike in copyVerticesToArray, so a move in
    // progress can show up in part.
    const Corners c = _corners();
    QVariantMap m;
    if (c.topLeft)
        m.insert(kTL, CompositeeQuadVertexPointString(c.topLeft->point()));
    if (c.topRight)
        m.insert(kTR, CompositeeQuadVertexPointString(c.topRight->point()));
    if (c.botLeft)
        m.insert(kBL, CompositeeQuadVertexPointString(c.botLeft->point()));
    if (c.botRight)
        m.insert(kBR, CompositeeQuadVertexPointString(c.botRight->point()));
    return m;
}

void CompositeeQuad::setVertices(const QVariantMap& vertices)
{
    if (deleted_.load())
        return;
    // All four are parsed before a corner moves: one missing or unreadable entry leaves the quad
    // unchanged and sends no notification.
    const auto tl = CompositeeQuadVertexParsePoint(vertices.value(kTL).toString());
    const auto tr = CompositeeQuadVertexParsePoint(vertices.value(kTR).toString());
    const auto bl = CompositeeQuadVertexParsePoint(vertices.value(kBL).toString());
    const auto br = CompositeeQuadVertexParsePoint(vertices.value(kBR).toString());
    if (!tl || !tr || !bl || !br)
        return;
    {
        std::lock_guard g(valLock_);
        const Corners& c = corners_;
        if (!c.topLeft || !c.topRight || !c.botLeft || !c.botRight)
            return;
        c.topLeft->setPoint(*tl, false);
        c.topRight->setPoint(*tr, false);
        c.botLeft->setPoint(*bl, false);
        c.botRight->setPoint(*br, false);
    }
    // Called once for the four moves and after valLock_ is released, so the delegate can read the
    // quad back from its callback.
    bangDelegate();
}

std::shared_ptr<CompositeeQuadVertex> CompositeeQuad::allocSafelyGetTopLeft() const
{
    return _corners().topLeft;
}

std::shared_ptr<CompositeeQuadVertex> CompositeeQuad::allocSafelyGetTopRight() const
{
    return _corners().topRight;
}

std::shared_ptr<CompositeeQuadVertex> CompositeeQuad::allocSafelyGetBotLeft() const
{
    return _corners().botLeft;
}

std::shared_ptr<CompositeeQuadVertex> CompositeeQuad::allocSafelyGetBotRight() const
{
    return _corners().botRight;
}

// In rect mode the moved corner hands its y to its horizontal neighbour and its x to its vertical
// one, while the opposite corner stays put. With the top left dragged to (10, 90), the top right
// takes y 90 and the bottom left x 10. The delegate hears of it afterwards, when the neighbours
// have followed.
void CompositeeQuad::compQuadVertexUpdated(const std::shared_ptr<CompositeeQuadVertex>& vertex)
{
    if (deleted_.load() || !vertex)
        return;
    if (rectMode()) {
        std::lock_guard g(valLock_);
        const Corners& c = corners_;
        if (c.topLeft && c.topRight && c.botLeft && c.botRight) {
            const QPointF p = vertex->point();
            if (vertex == c.topLeft) {
                c.topRight->setPointY(p.y(), false);
                c.botLeft->setPointX(p.x(), false);
            } else if (vertex == c.topRight) {
                c.topLeft->setPointY(p.y(), false);
                c.botRight->setPointX(p.x(), false);
            } else if (vertex == c.botLeft) {
                c.topLeft->setPointX(p.x(), false);
                c.botRight->setPointY(p.y(), false);
            } else if (vertex == c.botRight) {
                c.botLeft->setPointY(p.y(), false);
                c.topRight->setPointX(p.x(), false);
            }
        }
    }
    bangDelegate();
}

// Inspection changes how the quad is drawn, not its geometry, so the delegate gets a redraw
// request instead of an update.
void CompositeeQuad::compQuadVertexInspectUpdated(const std::shared_ptr<CompositeeQuadVertex>& vertex)
{
    (void)vertex;
    if (deleted_.load())
        return;
    if (auto d = delegate())
        d->compositeeQuadNeedsRedraw(shared_from_this());
}

// shared_from_this needs a quad owned by a shared pointer and throws once destruction has begun;
// the deleted_ check stops such late calls first.
void CompositeeQuad::bangDelegate()
{
    if (deleted_.load())
        return;
    if (auto d = delegate())
        d->compositeeQuadUpdated(shared_from_this());
}

void CompositeeQuad::setUIItemDescription(const QString& description)
{
    std::lock_guard g(valLock_);
    const Corners& c = corners_;
    if (c.topLeft)
        c.topLeft->setUIItemDescription(QStringLiteral("%1 -> Top Left Vertex").arg(description));
    if (c.topRight)
        c.topRight->setUIItemDescription(QStringLiteral("%1 -> Top Right Vertex").arg(description));
    if (c.botLeft)
        c.botLeft->setUIItemDescription(QStringLiteral("%1 -> Bottom Left Vertex").arg(description));
    if (c.botRight)
        c.botRight->setUIItemDescription(QStringLiteral("%1 -> Bottom Right Vertex").arg(description));
}

void CompositeeQuad::resetToDefault()
{
    if (deleted_.load())
        return;
    // Works on a copy so that valLock_ is free while the vertices reset; compQuadVertexUpdated
    // takes that lock itself in rect mode.
    const Corners c = _corners();
    for (const auto& v : {c.topLeft, c.topRight, c.botLeft, c.botRight})
        if (v)
            v->resetToDefault();
}

void CompositeeQuad::inspectVertexAtIndex(qint64 index)
{
    if (deleted_.load())
        return;
    const Corners c = _corners();
    // Indexes 1 to 4 are top left, top right, bottom left, bottom right; 0 and -1 clear the
    // inspection, and other values do nothing.
    switch (index) {
    case 1: CompositeeQuadVertex::inspectThisObject(c.topLeft); break;
    case 2: CompositeeQuadVertex::inspectThisObject(c.topRight); break;
    case 3: CompositeeQuadVertex::inspectThisObject(c.botLeft); break;
    case 4: CompositeeQuadVertex::inspectThisObject(c.botRight); break;
    case 0:
    case -1:
        // uninspectAll is not tied to this quad, so it is called only when one of this quad's own
        // corners is inspected; otherwise clearing here would disturb a selection held elsewhere.
        if (inspectedVerticesCount() > 0)
            CompositeeQuadVertex::uninspectAll();
        break;
    default: break;
    }
}

void CompositeeQuad::inspectAllVertices()
{
    if (deleted_.load())
        return;
    const Corners c = _corners();
    CompositeeQuadVertex::inspectThisObject(c.topLeft);
    for (const auto& v : {c.topRight, c.botLeft, c.botRight})
        CompositeeQuadVertex::inspectThisObjectToo(v);
}

void CompositeeQuad::inspectAllVerticesToo()
{
    if (deleted_.load())
        return;
    const Corners c = _corners();
    for (const auto& v : {c.topLeft, c.topRight, c.botLeft, c.botRight})
        CompositeeQuadVertex::inspectThisObjectToo(v);
}

void CompositeeQuad::uninspectAllVertices()
{
    // Still works after prepareToBeDeleted, which leaves the corner pointers in place.
    const Corners c = _corners();
    for (const auto& v : {c.topLeft, c.topRight, c.botLeft, c.botRight})
        CompositeeQuadVertex::uninspectThisObject(v);
}

// Appends to what the array already holds, in the order top left, top right, bottom left, bottom
// right. The array is filled while valLock_ is held, so code reached from lockAddObject must not
// call back into this quad's locking methods.
void CompositeeQuad::_pushSelectedVerticesToArray(MutLockArray<std::shared_ptr<CompositeeQuadVertex>>* array) const
{
    if (!array || deleted_.load())
        return;
    std::lock_guard g(valLock_);
    const Corners& c = corners_;
    for (const auto& v : {c.topLeft, c.topRight, c.botLeft, c.botRight})
        if (v && v->inspected())
            array->lockAddObject(v);
}

qint64 CompositeeQuad::inspectedVerticesCount() const
{
    const Corners c = _corners();
    qint64 n = 0;
    for (const auto& v : {c.topLeft, c.topRight, c.botLeft, c.botRight})
        if (v && v->inspected())
            ++n;
    return n;
}

QVariantMap CompositeeQuad::createSnapshot() const
{
    if (deleted_.load())
        return {};
    const Corners c = _corners();
    QVariantMap snap;
    const auto add = [&](const QString& key, const std::shared_ptr<CompositeeQuadVertex>& v) {
        if (!v)
            return;
        const QVariantMap s = v->createSnapshot();
        // A vertex with nothing to record is left out, and loadSnapshot resets a corner without an
        // entry, so the two agree. If just the top left has something to save, the map holds "tl"
        // alone and loading it resets the other three.
        if (!s.isEmpty())
            snap.insert(key, s);
    };
    add(kTL, c.topLeft);
    add(kTR, c.topRight);
    add(kBL, c.botLeft);
    add(kBR, c.botRight);
    return snap;
}

// An empty map resets all four corners. The quad sends no notification of its own here.
void CompositeeQuad::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted_.load())
        return;
    const Corners c = _corners();
    const auto load = [&](const QString& key, const std::shared_ptr<CompositeeQuadVertex>& v) {
        if (!v)
            return;
        const QVariant entry = snapshot.value(key);
        if (entry.typeId() == QMetaType::QVariantMap)
            v->loadSnapshot(entry.toMap());
        else
            v->resetToDefault();
    };
    load(kTL, c.topLeft);
    load(kTR, c.topRight);
    load(kBL, c.botLeft);
    load(kBR, c.botRight);
}

void CompositeeQuad::prepareToBeDeleted()
{
    // The exchange lets one caller through, so a second call, or the destructor after an explicit
    // one, does nothing. The flag is set before the vertices are told, so callbacks they trigger
    // return early.
    if (deleted_.exchange(true))
        return;
    {
        std::lock_guard g(delegateLock_);
        delegate_.reset();
    }
    const Corners c = _corners();
    for (const auto& v : {c.topLeft, c.topRight, c.botLeft, c.botRight})
        if (v)
            v->prepareToBeDeleted();
}

// ---------------------------------------------------------------- homography

void CompositeeQuadGaussianElimination(double* a, int n)
{
    // The matrix is n rows of n + 1 columns, row after row, with the right-hand side last; it is
    // solved in place. For n = 2, rows (0 2 4) and (1 1 5) are swapped, reduced to (1 1 5) and (0
    // 1 2), then to (1 0 3) and (0 1 2), leaving 3 and 2 in the last column.
    const int cols = n + 1;
    auto at = [&](int r, int c) -> double& { return a[r * cols + c]; };
    int row = 0;
    std::vector<int> pivotCol;
    for (int col = 0; col < n && row < n; ++col) {
        // Takes the largest entry in the column as pivot, which limits rounding error and moves a
        // zero off the diagonal when a lower row has something better.
        int best = row;
        for (int r = row + 1; r < n; ++r)
            if (std::fabs(at(r, col)) > std::fabs(at(best, col)))
                best = r;
        // Nothing to solve for in this column: its variable ends up 0, and the same row is tried
        // with the next column.
        if (at(best, col) == 0.0)
            continue;
        if (best != row)
            for (int c = 0; c < cols; ++c)
                std::swap(at(best, c), at(row, c));
        // Copied first, because the loop overwrites the pivot with 1 on its first step. The
        // factors f below are copied for the same reason.
        const double p = at(row, col);
        for (int c = col; c < cols; ++c)
            at(row, c) /= p;
        for (int r = row + 1; r < n; ++r) {
            const double f = at(r, col);
            if (f == 0.0)
                continue;
            for (int c = col; c < cols; ++c)
                at(r, c) -= f * at(row, c);
        }
        // Remembers which variable each finished row solves; the two differ once a column has been
        // skipped.
        pivotCol.push_back(col);
        ++row;
    }
    // Back-substitution; the last column then holds the solution, row i for variable i.
    for (int r = int(pivotCol.size()) - 1; r >= 0; --r) {
        const int col = pivotCol[r];
        for (int above = 0; above < r; ++above) {
            const double f = at(above, col);
            if (f != 0.0)
                for (int c = col; c < cols; ++c)
                    at(above, c) -= f * at(r, c);
        }
    }
    if (int(pivotCol.size()) == n)
        return;
    // With skipped columns, move each solved value to its variable's row.
    std::vector<double> x(n, 0.0);
    // With n = 3 and pivots in columns 0 and 2, row 1 holds variable 2: its value moves to index 2
    // and index 1 becomes 0.
    for (int r = 0; r < int(pivotCol.size()); ++r)
        x[pivotCol[r]] = at(r, n);
    for (int r = 0; r < n; ++r)
        at(r, n) = x[r];
}

// Corners are paired by index, so both arrays must list them in the same order. The ninth
// coefficient is fixed at 1, leaving eight unknowns, and each pair of points supplies two
// equations.
std::array<float, 16> CompositeeQuadHomography(const std::array<QPointF, 4>& source, const std::array<QPointF, 4>& destination)
{
    double m[8 * 9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = source[i].x(), y = source[i].y();
        const double X = destination[i].x(), Y = destination[i].y();
        double* r0 = m + (2 * i) * 9;
        double* r1 = m + (2 * i + 1) * 9;
        // This is X = (h0 x + h1 y + h2) / (h6 x + h7 y + 1) multiplied out, so that it is linear
        // in h; the next row does the same for Y with h3, h4 and h5.
        const double row0[9] = {-x, -y, -1, 0, 0, 0, X * x, X * y, -X};
        const double row1[9] = {0, 0, 0, -x, -y, -1, Y * x, Y * y, -Y};
        std::copy(row0, row0 + 9, r0);
        std::copy(row1, row1 + 9, r1);
    }
    CompositeeQuadGaussianElimination(m, 8);
    double h[8];
    for (int i = 0; i < 8; ++i)
        h[i] = m[i * 9 + 8];
    // Column by column, with z passed through. Moving the unit square by (5, 7) gives h = 1, 0, 5,
    // 0, 1, 7, 0, 0, so the last column reads 5, 7, 0, 1.
    std::array<float, 16> out = {
        float(h[0]), float(h[3]), 0.0f, float(h[6]),
        float(h[1]), float(h[4]), 0.0f, float(h[7]),
        0.0f, 0.0f, 1.0f, 0.0f,
        float(h[2]), float(h[5]), 0.0f, 1.0f,
    };
    const double x0 = source[0].x(), y0 = source[0].y();
    // The homogeneous w of the first source corner. Negating all sixteen values maps to the same
    // points, since x / w and y / w do not change, but makes w positive there; a renderer clips
    // points with negative w.
    const double w = out[3] * x0 + out[7] * y0 + out[15];
    if (w < 0.0)
        for (float& f : out)
            f = -f;
    return out;
}

float CompositeeQuadDistance(const QPointF& a, const QPointF& b)
{
    // Subtracts in double and narrows afterwards, so close points with large coordinates keep
    // their difference. (3, 4) and (0, 0) give 5.
    const float dx = float(a.x() - b.x()), dy = float(a.y() - b.y());
    return std::sqrt(dx * dx + dy * dy);
}
