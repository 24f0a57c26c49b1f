/*
 * Turns the members of a group into sprites, and mouse actions on those sprites into edits of the
 * layers' vertices. updateSprites reads the layers in group pixels, maps them through trans_ and
 * files five sprites under each layer name; the action callbacks go back through invTrans_. The
 * selection lives in the vertices themselves, and resizeRect_ is derived from it, so it has to be
 * recomputed after a change. Rebuilding is lazy: edits raise spritesNeedUpdate, and localMouseDown
 * and updateOverlay act on it. The locks here are held one at a time and briefly, mostly to copy a
 * value out.
 */
#include "render/layers/LayerGroupSpriteManager.h"

#include "app/canvas/Canvas.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/CompositeeQuad.h"
#include "render/layers/CompositeeQuadVertex.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerGroupController.h"
#include "render/layers/LayerGroupSnapping.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Keys of the map in a sprite's userInfo. A layer sprite carries layerName and index (-1 for the
// body, 0 to 3 for its corners); a resize sprite carries corner, dirX and dirY.
const QString kLayerName = QStringLiteral("layerName");
const QString kIndex = QStringLiteral("index");
const QString kCorner = QStringLiteral("corner");
const QString kDirX = QStringLiteral("dirX");
const QString kDirY = QStringLiteral("dirY");

// The values are positions in groupCorners in updateSprites and are stored under kCorner, so both
// orders have to agree. Top means the larger y, because group pixels run up.
enum ResizeCorner { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

std::atomic<int> gSnapGlobal{-1};   // -1: not read yet
std::atomic<bool> gCommandFlag{false};

// True for the default rectangle only, which stands for "no box". A box shrunk to nothing at
// another position is still a box.
bool zeroRect(const QRectF& r)
{
    return r.x() == 0 && r.y() == 0 && r.width() == 0 && r.height() == 0;
}

QVariantMap infoOf(const PLSprite& s)
{
    return s.userInfo().toMap();
}

// The two strips of a resize bracket: the half of the square towards the outside in y (full
// width) and in x (full height).
std::array<QRectF, 2> bracketStrips(const QRectF& s, double dirX, double dirY)
{
    // A 10 by 10 square at (0, 0) with dirX 1 and dirY -1 gives (0, 0, 10, 5) and (5, 0, 5, 10):
    // an L whose arms share the outer quarter.
    const QRectF horizontal = dirY > 0 ? QRectF(s.x(), s.y() + s.height() / 2, s.width(), s.height() / 2)
                                       : QRectF(s.x(), s.y(), s.width(), s.height() / 2);
    const QRectF vertical = dirX > 0 ? QRectF(s.x() + s.width() / 2, s.y(), s.width() / 2, s.height())
                                     : QRectF(s.x(), s.y(), s.width() / 2, s.height());
    return {horizontal, vertical};
}

} // namespace

// ---- life

std::shared_ptr<LayerGroupSpriteManager> LayerGroupSpriteManager::create()
{
    // The set-up happens here and not in the constructor because the delegate is a shared pointer
    // to the manager, which exists only once construction is over. updateSprites uses bgSprite_
    // and canvasSprite_ without testing them, so a manager has to be made through this function.
    auto m = std::make_shared<LayerGroupSpriteManager>();
    const std::shared_ptr<void> delegate = m;
    LayerGroupSpriteManager* self = m.get();
    // Callbacks capture the manager plainly: with the delegate set they run only while it lives.
    m->bgSprite_ = m->makeNewSpriteAtBottomForRect(QRectF(0, 0, 1, 1));
    m->bgSprite_->setDelegate(delegate);
    m->bgSprite_->setDropFromMultiSpriteActions(true);
    m->bgSprite_->setActionCallback([self](PLSprite& s) { self->bgSpriteAction(s); });
    m->canvasSprite_ = m->makeNewSpriteAtTopForRect(QRectF(0, 0, 1, 1));
    m->canvasSprite_->setDelegate(delegate);
    m->canvasSprite_->setDropFromMultiSpriteActions(true);
    m->canvasSprite_->setDrawCallback([self](PLSprite& s, QPainter& p) { self->drawCanvasSprite(s, p); });
    return m;
}

LayerGroupSpriteManager::LayerGroupSpriteManager()
    : quadSpriteArrayDict_(std::make_shared<SpriteArrayDict>()), rectSpriteArrayDict_(std::make_shared<SpriteArrayDict>())
{
}

LayerGroupSpriteManager::~LayerGroupSpriteManager()
{
    if (!deleted())
        prepareToBeDeleted();
}

// Does its work once; the destructor calls it if nobody did before. The dictionaries are moved
// into locals declared outside the locked block, so the arrays are let go of after fieldLock_ is
// free. From then on both dictionary getters return null, which is why their callers test the
// result.
void LayerGroupSpriteManager::prepareToBeDeleted()
{
    if (deleted())
        return;
    PLSpriteManager::prepareToBeDeleted();
    std::shared_ptr<SpriteArrayDict> quads, rects;
    {
        std::lock_guard g(fieldLock_);
        quads = std::move(quadSpriteArrayDict_);
        rects = std::move(rectSpriteArrayDict_);
        groupController_.reset();
    }
    mouseover_.clear();
    {
        std::lock_guard g(selectionLock_);
        selectionRect_ = QRectF();
        resizeRect_ = QRectF();
    }
    selectedVerticesOnMD_.lockRemoveAllObjects();
    // Main-thread performs aimed at the manager find it deleted (they hold it weakly).
}

QString LayerGroupSpriteManager::description() const
{
    const QSizeF s = lastGroupSize();
    return QStringLiteral("<LayerGroupSpriteManager %1 x %2>").arg(s.width()).arg(s.height());
}

// ---- process-wide

bool LayerGroupSpriteManager::snapGlobal()
{
    int v = gSnapGlobal.load();
    if (v < 0) {
        const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("layerGroupSpriteManagerSnapGlobal"));
        v = stored.isValid() ? int(stored.toBool()) : 1;
        // The exchange succeeds only while the value is still -1. If setSnapGlobal ran on another
        // thread since the first load, its value stays, and the second load returns it instead of
        // the stored default.
        int expected = -1;
        gSnapGlobal.compare_exchange_strong(expected, v);
        v = gSnapGlobal.load();
    }
    return v == 1;
}

void LayerGroupSpriteManager::setSnapGlobal(bool on)
{
    gSnapGlobal.store(on ? 1 : 0);
}

bool LayerGroupSpriteManager::commandFlag()
{
    return gCommandFlag.load();
}

void LayerGroupSpriteManager::setCommandFlag(bool on)
{
    gCommandFlag.store(on);
}

// ---- set-up

std::shared_ptr<LayerGroupController> LayerGroupSpriteManager::groupController() const
{
    std::lock_guard g(fieldLock_);
    return groupController_.lock();
}

void LayerGroupSpriteManager::setGroupController(const std::shared_ptr<LayerGroupController>& controller)
{
    if (deleted())
        return;
    {
        std::lock_guard g(fieldLock_);
        groupController_ = controller;
    }
    setSpritesNeedUpdate(true);
}

std::shared_ptr<LayerGroupSpriteManagerView> LayerGroupSpriteManager::myView() const
{
    std::lock_guard g(fieldLock_);
    return myView_.lock();
}

void LayerGroupSpriteManager::setMyView(const std::weak_ptr<LayerGroupSpriteManagerView>& view)
{
    std::lock_guard g(fieldLock_);
    myView_ = view;
}

QSizeF LayerGroupSpriteManager::lastGroupSize() const
{
    std::lock_guard g(fieldLock_);
    return lastGroupSize_;
}

// True only when a usable size differs from the one held, so a repeat and a refusal both return
// false.
bool LayerGroupSpriteManager::setLastGroupSize(const QSizeF& size)
{
    if (deleted())
        return false;
    // The size comes from the group's render size and every sprite transform divides by it: an
    // empty or unusable one is refused here.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || !(size.width() > 0) || !(size.height() > 0)) {
        PLLog("\t\terr: group size %g x %g refused - %s", size.width(), size.height(),
              "-[LayerGroupSpriteManager setLastGroupSize:]");
        return false;
    }
    {
        std::lock_guard g(fieldLock_);
        if (lastGroupSize_ == size)
            return false;
        lastGroupSize_ = size;
    }
    // Called after fieldLock_ is released, because the recomputation goes through
    // groupController(), which takes the same lock.
    _updateResizeRect();
    setSpritesNeedUpdate(true);
    return true;
}

// ---- the group

std::optional<LayerGroupSpriteManager::Group> LayerGroupSpriteManager::_group() const
{
    // The group is looked up anew at each call and returned with strong references, so the layers
    // stay alive while a caller walks them. The result is empty without a live controller, for a
    // layer that is not a group, for a canvas whose last owner has let go, and without a member
    // array. A group with no members is a valid result with an empty list.
    const auto controller = groupController();
    if (!controller || controller->deleted())
        return std::nullopt;
    Group g;
    if (const auto layer = controller->layer()) {
        if (!layer->groupFlag())
            return std::nullopt;
        g.item = layer;
    } else if (Canvas* canvas = controller->groupCanvas()) {
        g.item = canvas->weak_from_this().lock();
    }
    if (!g.item)
        return std::nullopt;
    const auto members = g.item->layerArray();
    if (!members)
        return std::nullopt;
    for (const auto& node : members->lockCreateArrayCopy())
        if (auto l = std::dynamic_pointer_cast<Layer>(node))
            g.layers << l;
    return g;
}

std::shared_ptr<Layer> LayerGroupSpriteManager::_layerNamed(const QString& name) const
{
    const auto g = _group();
    if (!g || name.isEmpty())
        return nullptr;
    return std::dynamic_pointer_cast<Layer>(g->item->findImmediateSublayerNamed(name));
}

// A layer's controller can hold both a quad and a rectangle; glQuadFlag says which of the two is
// being edited. Null without a controller.
std::shared_ptr<CompositeeQuad> LayerGroupSpriteManager::_activeQuad(const Layer& layer)
{
    const auto comp = layer.compController();
    if (!comp)
        return nullptr;
    return layer.glQuadFlag() ? comp->compQuadQuad() : comp->compQuadRect();
}

// The index runs from the bottom left corner through bottom right and top right to top left, as
// under kIndex. In a layer's sprite array the matching handle is one place higher, because the
// body comes first.
std::shared_ptr<CompositeeQuadVertex> LayerGroupSpriteManager::vertexForLayerNamed(const QString& name, int index) const
{
    const auto layer = _layerNamed(name);
    const auto quad = layer ? _activeQuad(*layer) : nullptr;
    if (!quad)
        return nullptr;
    switch (index) {
    case 0: return quad->allocSafelyGetBotLeft();
    case 1: return quad->allocSafelyGetBotRight();
    case 2: return quad->allocSafelyGetTopRight();
    case 3: return quad->allocSafelyGetTopLeft();
    default: return nullptr;
    }
}

std::shared_ptr<LayerGroupSpriteManager::SpriteArray> LayerGroupSpriteManager::_spritesForName(const QString& name) const
{
    // updateSprites files a layer in one dictionary according to glQuadFlag and skips repeated
    // names, so the order of the two lookups does not decide between two candidates. Null for a
    // name without sprites and after teardown.
    std::shared_ptr<SpriteArray> a;
    if (const auto q = quadSpriteArrayDict())
        a = q->lockObjectForKey(name);
    if (!a)
        if (const auto r = rectSpriteArrayDict())
            a = r->lockObjectForKey(name);
    return a;
}

// ---- sprites

std::shared_ptr<LayerGroupSpriteManager::SpriteArrayDict> LayerGroupSpriteManager::quadSpriteArrayDict() const
{
    std::lock_guard g(fieldLock_);
    return quadSpriteArrayDict_;
}

std::shared_ptr<LayerGroupSpriteManager::SpriteArrayDict> LayerGroupSpriteManager::rectSpriteArrayDict() const
{
    std::lock_guard g(fieldLock_);
    return rectSpriteArrayDict_;
}

std::array<std::shared_ptr<PLSprite>, 4> LayerGroupSpriteManager::resizeSprites() const
{
    std::lock_guard g(selectionLock_);
    return resizeSprites_;
}

QTransform LayerGroupSpriteManager::trans() const
{
    std::lock_guard g(transLock_);
    return trans_;
}

QTransform LayerGroupSpriteManager::invTrans() const
{
    std::lock_guard g(transLock_);
    return invTrans_;
}

std::shared_ptr<PLSprite> LayerGroupSpriteManager::_makeLayerSprite(const QString& name, int index)
{
    // The rectangle is a placeholder; updateSprites places the sprite right after making it. It
    // calls this for -1 to 3 in turn, so the order of creation is also the order in the array.
    auto s = makeNewSpriteAtTopForRect(QRectF(-1, -1, 1, 1));
    s->setDelegate(std::static_pointer_cast<void>(shared_from_this()));
    s->setUserInfo(QVariantMap{{kLayerName, name}, {kIndex, index}});
    if (index < 0) {
        s->setDropFromMultiSpriteActions(true);
        s->setDrawCallback([this](PLSprite& sp, QPainter& p) { drawQuad(sp, p); });
        s->setActionCallback([this](PLSprite& sp) { quadAction(sp); });
    } else {
        s->setDrawCallback([this](PLSprite& sp, QPainter& p) { drawHandle(sp, p); });
        s->setActionCallback([this](PLSprite& sp) { handleAction(sp); });
    }
    return s;
}

std::shared_ptr<PLSprite> LayerGroupSpriteManager::_makeResizeSprite(int corner)
{
    auto s = makeNewSpriteAtTopForRect(QRectF(-1, -1, 1, 1));
    s->setDelegate(std::static_pointer_cast<void>(shared_from_this()));
    // Only the corner is known here. updateSprites replaces the map with one that has the outward
    // directions as well.
    s->setUserInfo(QVariantMap{{kCorner, corner}});
    s->setDrawCallback([this](PLSprite& sp, QPainter& p) { drawResizeSprite(sp, p); });
    s->setActionCallback([this](PLSprite& sp) { resizeSpriteAction(sp); });
    return s;
}

// Rebuilds in a fixed order: transforms, background and canvas, layer sprites, stacking, resize
// brackets, and last the removal of leftovers. The sprites of a layer that is still present are
// reused, so a drag that began on one keeps it across rebuilds. Without a controller or a group it
// returns before changing anything.
void LayerGroupSpriteManager::updateSprites()
{
    if (deleted() || !groupController())
        return;
    const auto group = _group();
    if (!group)
        return;
    const QSizeF size = lastGroupSize();
    const double w = size.width(), h = size.height();
    const auto view = myView();

    QTransform t, it;
    // Without a view both transforms stay the identity, so sprite coordinates are group pixels.
    // The background then covers the picture and its own size on each side: for 1024 by 576 it
    // starts at (-1024, -576) and measures 3072 by 1728.
    QRectF bounds(-w, -h, 3 * w, 3 * h);
    if (view) {
        const QSizeF frame = view->viewFrameSize();
        const QRectF V(0, 0, frame.width(), frame.height());
        // The picture with half its size as margin on each side, so corners pulled outside it can
        // still be seen and reached. For 1024 by 576 this is 2048 by 1152 from (-512, -288).
        const QRectF A(-w / 2, -h / 2, 2 * w, 2 * h);
        // Group pixels run up, view points down: the fit is followed by a flip of the view's height.
        t = COM_PALUND_PLOPENSOURCE_PLSizingTool::transformThatFitsRect(A, V, 0) * QTransform(1, 0, 0, -1, 0, V.height());
        it = t.inverted();
        bounds = V;
        const QRectF visible = view->visibleRect();
        // Keeps the factor that zoomIn and zoomOut start from in step with the view: a frame 800
        // wide with 400 visible gives 2, unless the height gives more. An empty visible rectangle
        // would mean dividing by zero, so the last factor stays.
        if (visible.width() > 0 && visible.height() > 0)
            zoomFactor_.store(float(std::max(V.width() / visible.width(), V.height() / visible.height())));
    }
    {
        std::lock_guard g(transLock_);
        trans_ = t;
        invTrans_ = it;
    }
    bgSprite_->setRect(bounds);
    canvasSprite_->setRect(t.mapRect(QRectF(0, 0, w, h)));

    const auto quads = quadSpriteArrayDict();
    const auto rects = rectSpriteArrayDict();
    if (!quads || !rects)
        return;
    // The old arrays are taken out whole. The loop below takes back by name those it can reuse;
    // what remains belongs to layers that were removed, renamed or switched between quad and
    // rectangle, and is removed at the end.
    QHash<QString, std::shared_ptr<SpriteArray>> oldQuads, oldRects;
    {
        auto g = quads->writeGuard();
        oldQuads = quads->dict();
        quads->removeAllObjects();
    }
    {
        auto g = rects->writeGuard();
        oldRects = rects->dict();
        rects->removeAllObjects();
    }

    QStringList names;
    // Runs from the last layer to the first, so that bringing each one to the front leaves the
    // first layer's handles on top. The name is the key for sprites and vertices: an unnamed layer
    // gets no sprites, and of several with one name only the last in the list does.
    for (qsizetype i = group->layers.size() - 1; i >= 0; --i) {
        const auto& layer = group->layers.at(i);
        const QString name = layer->layerName();
        if (name.isEmpty() || names.contains(name))
            continue;
        names.prepend(name);
        const bool quad = layer->glQuadFlag();
        auto& old = quad ? oldQuads : oldRects;
        std::shared_ptr<SpriteArray> arr = old.take(name);
        if (arr) {
            for (const auto& s : arr->lockCreateArrayCopy())
                s->bringToFront();
        } else {
            arr = std::make_shared<SpriteArray>();
            for (int k = -1; k < 4; ++k)
                arr->lockAddObject(_makeLayerSprite(name, k));
        }
        (quad ? quads : rects)->lockSetObject(arr, name);

        // x and y of four corners, in the order vertexForLayerNamed uses. Handle k + 1 in the
        // array therefore belongs to vertex k.
        float v[8];
        if (quad) {
            layer->copyQuadVerticesToArray(v);
        } else {
            const QRectF r = layer->layerRect();
            v[0] = float(r.x()), v[1] = float(r.y());
            v[2] = float(r.x() + r.width()), v[3] = float(r.y());
            v[4] = float(r.x() + r.width()), v[5] = float(r.y() + r.height());
            v[6] = float(r.x()), v[7] = float(r.y() + r.height());
        }
        QPointF p[4];
        for (int k = 0; k < 4; ++k) {
            // A coordinate that is not finite is replaced by 0 before the mapping, so it cannot
            // reach the path or the handle rectangles.
            const QPointF gp(std::isfinite(v[2 * k]) ? v[2 * k] : 0.0, std::isfinite(v[2 * k + 1]) ? v[2 * k + 1] : 0.0);
            p[k] = t.map(gp);
        }
        const QList<std::shared_ptr<PLSprite>> sprites = arr->lockCreateArrayCopy();
        if (sprites.size() != 5)
            continue;
        for (int k = 0; k < 4; ++k)
            sprites[k + 1]->setRect(QRectF(p[k].x() - kHandleSize / 2, p[k].y() - kHandleSize / 2, kHandleSize, kHandleSize));
        QPainterPath path;
        path.moveTo(p[0]);
        path.lineTo(p[1]);
        path.lineTo(p[2]);
        path.lineTo(p[3]);
        path.closeSubpath();
        sprites[0]->setPath(path);
    }
    // Bodies below every handle, the first layer's the top-most body.
    for (const QString& name : names)
        if (const auto arr = _spritesForName(name))
            if (const auto body = arr->lockObjectAtIndex(0))
                body->sendToBack();

    _updateResizeRect();
    const QRectF R = resizeRect();
    std::array<std::shared_ptr<PLSprite>, 4> resize;
    {
        // The array is copied or emptied under the lock, while the sprites are made, moved and
        // removed outside it. A reader of resizeSprites() finds either four sprites or none.
        std::lock_guard g(selectionLock_);
        resize = resizeSprites_;
        if (zeroRect(R))
            resizeSprites_ = {};
    }
    if (zeroRect(R)) {
        for (const auto& s : resize)
            if (s)
                removeSprite(s);
    } else {
        const QPointF centre = t.map(R.center());
        const QPointF groupCorners[4] = {{R.left(), R.top() + R.height()}, {R.right(), R.top() + R.height()},
                                         {R.left(), R.top()}, {R.right(), R.top()}};
        for (int c = 0; c < 4; ++c) {
            const QPointF corner = t.map(groupCorners[c]);
            // The directions are taken after the mapping, because the view's flip turns the top of
            // the box into the smaller y. Without a view the top keeps the larger y, and the
            // bracket opens the other way.
            const double dx = corner.x() >= centre.x() ? 1 : -1;
            const double dy = corner.y() >= centre.y() ? 1 : -1;
            // Diagonally outside its corner, with a gap of one handle.
            const QRectF square(dx > 0 ? corner.x() + kHandleSize : corner.x() - 2 * kHandleSize,
                                dy > 0 ? corner.y() + kHandleSize : corner.y() - 2 * kHandleSize, kHandleSize, kHandleSize);
            if (!resize[size_t(c)])
                resize[size_t(c)] = _makeResizeSprite(c);
            else
                resize[size_t(c)]->bringToFront();
            resize[size_t(c)]->setRect(square);
            resize[size_t(c)]->setUserInfo(QVariantMap{{kCorner, c}, {kDirX, dx}, {kDirY, dy}});
        }
        std::lock_guard g(selectionLock_);
        resizeSprites_ = resize;
    }
    // The background goes last and so ends lowest, with the canvas picture directly above it and
    // the layer bodies above both.
    canvasSprite_->sendToBack();
    bgSprite_->sendToBack();
    // Lowered only here, since _updateResizeRect above may have raised it for a box this rebuild
    // has already taken in.
    setSpritesNeedUpdate(false);

    for (const auto* old : {&oldQuads, &oldRects})
        for (const auto& arr : *old)
            for (const auto& s : arr->lockCreateArrayCopy())
                removeSprite(s);
}

// ---- selection

QRectF LayerGroupSpriteManager::selectionRect() const
{
    std::lock_guard g(selectionLock_);
    return selectionRect_;
}

QRectF LayerGroupSpriteManager::resizeRect() const
{
    std::lock_guard g(selectionLock_);
    return resizeRect_;
}

void LayerGroupSpriteManager::_pushSelectedVerticesToArray(VertexArray& array) const
{
    const auto g = _group();
    if (!g)
        return;
    for (const auto& layer : g->layers)
        if (const auto quad = _activeQuad(*layer))
            quad->_pushSelectedVerticesToArray(&array);
}

void LayerGroupSpriteManager::_updateResizeRect()
{
    if (deleted())
        return;
    VertexArray selected;
    _pushSelectedVerticesToArray(selected);
    const auto list = selected.lockCreateArrayCopy();
    QRectF r;
    // One or two selected vertices give no box. Each point enters as a 1 by 1 rectangle, because
    // united ignores a rectangle without size, and the extra pixel comes off afterwards: (0, 0),
    // (100, 0) and (100, 50) unite to 101 by 51, which becomes 100 by 50.
    if (list.size() > 2) {
        r = QRectF(list.first()->point(), QSizeF(1, 1));
        for (qsizetype i = 1; i < list.size(); ++i)
            r = r.united(QRectF(list.at(i)->point(), QSizeF(1, 1)));
        r.setWidth(r.width() - 1);
        r.setHeight(r.height() - 1);
        // Points on one horizontal or vertical line have no area to scale, so they give no box
        // either.
        if (!(r.width() > 0) || !(r.height() > 0)) {
            PLLog("***** ERR: %s", "-[LayerGroupSpriteManager _updateResizeRect]");
            r = QRectF();
        }
    }
    bool changed;
    {
        std::lock_guard g(selectionLock_);
        // Qt compares rectangles approximately, so the step between "no box" and a box is tested
        // separately. The flag and the redraw depend on a real change because updateOverlay calls
        // this each time; otherwise each call would force a rebuild.
        changed = resizeRect_ != r || (zeroRect(r) != zeroRect(resizeRect_));
        resizeRect_ = r;
    }
    if (changed) {
        setSpritesNeedUpdate(true);
        _askViewToRender();
    }
}

void LayerGroupSpriteManager::uninspectVertices()
{
    const auto g = _group();
    if (!g)
        return;
    for (const auto& layer : g->layers)
        if (const auto comp = layer->compController()) {
            // Both shapes of the layer are handled, not just the one _activeQuad would pick.
            if (const auto q = comp->compQuadQuad())
                q->inspectVertexAtIndex(0);
            if (const auto q = comp->compQuadRect())
                q->inspectVertexAtIndex(0);
        }
}

bool LayerGroupSpriteManager::_selectedOnMDHolds(const std::shared_ptr<CompositeeQuadVertex>& v) const
{
    return v && selectedVerticesOnMD_.lockContainsIdenticalPtr(v);
}

void LayerGroupSpriteManager::_beginDragSelectSpriteAction(PLSprite& sprite)
{
    if (!_group())
        return;
    {
        std::lock_guard g(selectionLock_);
        selectionRect_ = QRectF();
    }
    if (!(sprite.mouseDownModifierFlags() & Qt::ShiftModifier)) {
        CompositeeQuadVertex::uninspectAll();
        _updateResizeRect();
    }
    // Taken after the deselection above, so that it holds exactly what is selected as the band
    // begins: nothing without Shift, the kept selection with it. _performDragSelectSpriteAction
    // measures against this list during the whole drag.
    selectedVerticesOnMD_.lockRemoveAllObjects();
    _pushSelectedVerticesToArray(selectedVerticesOnMD_);
}

void LayerGroupSpriteManager::_performDragSelectSpriteAction(PLSprite& sprite)
{
    const QPointF a = sprite.mouseDownCoords();
    const QPointF b = a + sprite.mouseDownDelta();
    const QRectF band = QRectF(a, b).normalized();
    {
        std::lock_guard g(selectionLock_);
        selectionRect_ = band;
    }
    const auto group = _group();
    if (!group)
        return;
    const bool shift = sprite.mouseDownModifierFlags() & Qt::ShiftModifier;
    bool changed = false;
    for (const auto& layer : group->layers) {
        const QString name = layer->layerName();
        const auto arr = _spritesForName(name);
        if (!arr)
            continue;
        const auto sprites = arr->lockCreateArrayCopy();
        for (int k = 1; k < sprites.size() && k <= 4; ++k) {
            const auto v = vertexForLayerNamed(name, k - 1);
            if (!v)
                continue;
            const bool was = _selectedOnMDHolds(v);
            // The result depends on the state at the press and not on the last drag step, so a
            // corner the band has left again returns to what it was. With Shift, a corner inside
            // the band is toggled: selected at the press becomes unselected and the reverse.
            // Without Shift nothing was selected at the press, so the corners inside are selected
            // and those outside are not.
            const bool want = sprites[k]->checkRect(band) ? !(shift && was) : was;
            if (want != v->inspected()) {
                if (want)
                    CompositeeQuadVertex::inspectThisObjectToo(v);
                else
                    CompositeeQuadVertex::uninspectThisObject(v);
                changed = true;
            }
        }
    }
    if (changed)
        _updateResizeRect();
    _askViewToRender();
}

void LayerGroupSpriteManager::_finishDragSelectSpriteAction(PLSprite&)
{
    _updateResizeRect();
    {
        std::lock_guard g(selectionLock_);
        selectionRect_ = QRectF();
    }
    selectedVerticesOnMD_.lockRemoveAllObjects();
    _askViewToRender();
}

// ---- actions

void LayerGroupSpriteManager::bgSpriteAction(PLSprite& sprite)
{
    if (deleted())
        return;
    _clearMouseover();
    switch (sprite.lastActionType()) {
    case PLSprite::ActionMouseDown: _beginDragSelectSpriteAction(sprite); break;
    case PLSprite::ActionDrag: {
        // A band starts only once the pointer is more than kRubberBandStart away on both axes, so
        // a click with a small slip remains a click. When the band has an area, it follows the
        // pointer even back below that distance.
        const QRectF band = selectionRect();
        const QPointF d = sprite.mouseDownDelta();
        if ((band.width() != 0 && band.height() != 0) ||
            (std::fabs(d.x()) > kRubberBandStart && std::fabs(d.y()) > kRubberBandStart))
            _performDragSelectSpriteAction(sprite);
        break;
    }
    case PLSprite::ActionMouseUp: _finishDragSelectSpriteAction(sprite); break;
    default: selectedVerticesOnMD_.lockRemoveAllObjects(); break;
    }
}

void LayerGroupSpriteManager::quadAction(PLSprite& sprite)
{
    if (deleted())
        return;
    _clearMouseover();
    // A body does not drag its layer. Presses and drags go to the background's handler, so a
    // rubber band can begin on top of a layer; only the release is treated here.
    if (sprite.lastActionType() != PLSprite::ActionMouseUp) {
        bgSpriteAction(sprite);
        return;
    }
    // No band at the release means it was a click. This has to be tested before
    // _finishDragSelectSpriteAction, which clears the band.
    if (zeroRect(selectionRect())) {
        const auto layer = _layerNamed(infoOf(sprite).value(kLayerName).toString());
        if (const auto quad = layer ? _activeQuad(*layer) : nullptr) {
            if (sprite.mouseDownModifierFlags() & Qt::ShiftModifier) {
                // Shift toggles the layer as a whole: with all 4 corners selected they are
                // dropped, with 0 to 3 the rest are added, and other layers keep their selection.
                if (quad->inspectedVerticesCount() == 4)
                    quad->uninspectAllVertices();
                else
                    quad->inspectAllVerticesToo();
            } else {
                quad->inspectAllVertices();
            }
            _updateResizeRect();
        }
    }
    _finishDragSelectSpriteAction(sprite);
}

void LayerGroupSpriteManager::handleAction(PLSprite& sprite)
{
    if (deleted())
        return;
    _clearMouseover();
    const auto view = myView();
    // With a view the modifiers are those of this moment, so Control can be pressed or released in
    // the middle of a drag and _dragHandle sees it through commandFlag. Without a view only the
    // state at the press is known.
    const Qt::KeyboardModifiers now = view ? view->currentModifierFlags() : sprite.mouseDownModifierFlags();
    setCommandFlag(now & Qt::ControlModifier);
    const QVariantMap info = infoOf(sprite);
    const QString name = info.value(kLayerName).toString();
    const int index = info.value(kIndex).toInt();
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionMouseDown) {
        const auto v = vertexForLayerNamed(name, index);
        if (!v)
            return;
        if (sprite.mouseDownModifierFlags() & Qt::ShiftModifier) {
            if (v->inspected()) {
                CompositeeQuadVertex::uninspectThisObject(v);
                terminatePresentMouseSession();
            } else {
                CompositeeQuadVertex::inspectThisObjectToo(v);
            }
        } else if (!v->inspected()) {
            // Reached only for a corner that is not selected yet. A plain press on one that is
            // leaves the selection alone, so several selected corners can be dragged together.
            CompositeeQuadVertex::inspectThisObject(v);
        }
        _updateResizeRect();
        selectedVerticesOnMD_.lockRemoveAllObjects();
        _pushSelectedVerticesToArray(selectedVerticesOnMD_);
        dragStartOrigin_ = sprite.rect().topLeft();
        _askViewToRender();
        return;
    }
    if (type == PLSprite::ActionMouseUp) {
        // A release away from the last drag position (the window system merged the last moves
        // into it) ends the drag there, so the handle lands under the pointer.
        if (!selectedVerticesOnMD_.lockCreateArrayCopy().isEmpty() && sprite.lastActionDelta() != QPointF())
            _dragHandle(sprite, name, index);
        _updateResizeRect();
        selectedVerticesOnMD_.lockRemoveAllObjects();
        return;
    }
    if (type != PLSprite::ActionDrag) {
        selectedVerticesOnMD_.lockRemoveAllObjects();
        return;
    }
    _dragHandle(sprite, name, index);
}

// Stays in sprite coordinates up to the last step: clamp, snap to the picture's edges, then snap
// to another corner, which overrides an edge. The handle's centre is then mapped to group pixels,
// and its distance from the vertex's present point is the move for the inspected vertices. With
// the vertex at (100, 50) and the target at (110, 50) that is (10, 0).
void LayerGroupSpriteManager::_dragHandle(PLSprite& sprite, const QString& name, int index)
{
    const QTransform it = invTrans();
    const QSizeF hs = sprite.rect().size();
    const double sw = hs.width(), sh = hs.height();
    // From the origin at the mouse-down, so that the handle follows the pointer however often the
    // sprites were rebuilt during the drag.
    QPointF o = dragStartOrigin_ + sprite.mouseDownDelta();
    o = LayerGroupSnapping::clampHandleOrigin(o, hs, canvasSprite_->rect());

    // The command flag inverts the setting: with snapping on, holding the key drags freely; with
    // snapping off, holding it snaps.
    if (snapGlobal() != commandFlag()) {
        o = LayerGroupSnapping::snapHandleToEdges(o, hs, trans(), lastGroupSize());

        auto cornerSnap = [&](const std::shared_ptr<SpriteArrayDict>& dict, bool skipOwn) {
            if (!dict)
                return false;
            QHash<QString, std::shared_ptr<SpriteArray>> copy;
            {
                // The entries are copied so that the guard is gone before the sprites and vertices
                // are looked up.
                auto g = dict->readGuard();
                copy = dict->dict();
            }
            for (auto e = copy.cbegin(); e != copy.cend(); ++e) {
                if (skipOwn && e.key() == name)
                    continue;
                const auto sprites = e.value()->lockCreateArrayCopy();
                for (int k = 1; k < sprites.size() && k <= 4; ++k) {
                    const QPointF ho = sprites[k]->rect().topLeft();
                    // The first corner closer than kSnapDistance on both axes ends the search,
                    // even if another one is nearer.
                    if (!(std::fabs(ho.x() - o.x()) < kSnapDistance && std::fabs(ho.y() - o.y()) < kSnapDistance))
                        continue;
                    const auto v = vertexForLayerNamed(e.key(), k - 1);
                    // Selected vertices move along with the drag and would be targets that run
                    // ahead of it. The test also rules out the dragged corner itself.
                    if (!v || _selectedOnMDHolds(v))
                        continue;
                    o = ho;
                    return true;
                }
            }
            return false;
        };
        // Rectangles are searched only when no quad corner was in reach. A quad's corner may land
        // on another corner of the same quad, whereas a rectangle's own corners are skipped.
        if (!cornerSnap(quadSpriteArrayDict(), false))
            cornerSnap(rectSpriteArrayDict(), true);
    }

    const QPointF target = it.map(o + QPointF(sw / 2, sh / 2));
    if (const auto v = vertexForLayerNamed(name, index))
        CompositeeQuadVertex::moveInspectedVertices(target - v->point());
    _updateResizeRect();
    // Raised here as well, because _updateResizeRect does so only when the box changes, and with
    // one or two selected corners there is no box.
    setSpritesNeedUpdate(true);
    _askViewToRender();
}

void LayerGroupSpriteManager::resizeSpriteAction(PLSprite& sprite)
{
    if (deleted())
        return;
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionMouseDown) {
        selectedVerticesOnMD_.lockRemoveAllObjects();
        // The set is fixed at the press, and the drag scales these vertices.
        _pushSelectedVerticesToArray(selectedVerticesOnMD_);
        return;
    }
    if (type == PLSprite::ActionMouseUp) {
        selectedVerticesOnMD_.lockRemoveAllObjects();
        return;
    }
    if (type != PLSprite::ActionDrag)
        return;

    const QPointF p = invTrans().map(sprite.lastActionCoords());
    const QRectF R = resizeRect();
    if (zeroRect(R) || !std::isfinite(p.x()) || !std::isfinite(p.y()))
        return;
    const int corner = infoOf(sprite).value(kCorner).toInt();
    const bool left = corner == TopLeft || corner == BottomLeft;
    const bool topSide = corner == TopLeft || corner == TopRight;
    // The corner opposite the dragged one stays.
    const QPointF anchor(left ? R.x() + R.width() : R.x(), topSide ? R.y() : R.y() + R.height());
    const QPointF d = p - anchor;
    // Distances without sign: a pointer pulled past the anchor makes the box grow again on its
    // original side instead of turning it over.
    double nw = std::fabs(d.x()), nh = std::fabs(d.y());
    const bool shift = sprite.mouseDownModifierFlags() & Qt::ShiftModifier;
    if (shift && d.x() != 0 && d.y() != 0 && R.height() > 0 && R.width() > 0)
        nh = nw / (R.width() / R.height());
    QRectF N(left ? anchor.x() - nw : anchor.x(), topSide ? anchor.y() : anchor.y() - nh, nw, nh);

    if (!shift) {
        const QTransform it = invTrans();
        // hypot gives the length of one sprite unit in group pixels, so the pull covers the same
        // distance on screen at any scale: at 2 group pixels per unit the tolerance is 2 *
        // kSnapDistance. Left out with Shift, since moving one side alone would break the
        // proportions.
        N = LayerGroupSnapping::snapBoxToEdges(N, left, topSide, lastGroupSize(), std::hypot(it.m11(), it.m12()) * kSnapDistance);
    }

    // A box without width or height has no scale on that axis: it moves without scaling.
    const double kx = R.width() > 0 ? N.width() / R.width() : 1.0;
    const double ky = R.height() > 0 ? N.height() / R.height() : 1.0;
    QList<std::shared_ptr<CompositeeQuad>> quads;
    for (const auto& v : selectedVerticesOnMD_.lockCreateArrayCopy()) {
        // Each point keeps its relative place in the box. From R (0, 0, 100, 50) to N (0, 0, 200,
        // 100) both factors are 2, and (100, 50) goes to (200, 100).
        const QPointF q = v->point();
        v->setPoint(QPointF((q.x() - R.x()) * kx + N.x(), (q.y() - R.y()) * ky + N.y()), false);
        if (const auto quad = v->compositeeQuad(); quad && !quads.contains(quad))
            quads << quad;
    }
    // The quads are told after the last point is set and once each, so a quad with four moved
    // corners gets one call.
    for (const auto& quad : quads)
        quad->bangDelegate();
    {
        // The next drag step scales from this box. Had it kept the old one, the points would be
        // measured against a box they have already left.
        std::lock_guard g(selectionLock_);
        resizeRect_ = N;
    }
    setSpritesNeedUpdate(true);
    _askViewToRender();
}

// ---- zoom

void LayerGroupSpriteManager::zoomIn()
{
    // Rounded to halves, so the steps return to even values after the view has set an odd one: a
    // sum of 1.74 becomes 1.5, and 1.75 becomes 2.
    _setZoom(float(std::round((zoomFactor() + kZoomStep) * 2.0) / 2.0));
}

void LayerGroupSpriteManager::zoomOut()
{
    _setZoom(float(std::round((zoomFactor() - kZoomStep) * 2.0) / 2.0));
}

void LayerGroupSpriteManager::_setZoom(float zoom)
{
    if (!std::isfinite(zoom))
        return;
    // 1 is the lower limit. The factor is stored even without a view; only passing it on needs
    // one.
    zoomFactor_.store(std::max(zoom, 1.0f));
    _pushZoomToView();
}

void LayerGroupSpriteManager::_pushZoomToView()
{
    if (deleted() || !myView())
        return;
    // Off the main thread the call queues itself and returns. The queued run holds the manager
    // weakly and tests teardown and view again, since either may be gone by then.
    if (!isMainThread()) {
        runOnMain([weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->_pushZoomToView();
        });
        return;
    }
    if (const auto v = myView())
        v->applyZoom(zoomFactor());
    setSpritesNeedUpdate(true);
    _askViewToRender();
}

// ---- mouse-over

std::shared_ptr<PLSprite> LayerGroupSpriteManager::mouseoverSprite() const { return mouseover_.sprite(); }

QString LayerGroupSpriteManager::mouseoverText() const { return mouseover_.text(); }

QPointF LayerGroupSpriteManager::mouseoverPoint() const { return mouseover_.point(); }

void LayerGroupSpriteManager::updateMouseoverQuadNameWithPoint(const QPointF& point)
{
    if (deleted() || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    std::shared_ptr<PLSprite> hit;
    const auto all = spriteArrayCopy();
    // Searched from the top of the stack down, so where sprites overlap the upper one is named.
    for (auto s = all.crbegin(); s != all.crend(); ++s)
        if (!(*s)->locked() && !(*s)->hidden() && (*s)->checkPoint(point)) {
            hit = *s;
            break;
        }
    QString text;
    if (hit) {
        const QString name = infoOf(*hit).value(kLayerName).toString();
        // Brackets, canvas and background have no layer name. Their text stays empty, and set then
        // keeps no sprite but still takes the new point.
        if (const auto arr = name.isEmpty() ? nullptr : _spritesForName(name))
            text = LayerGroupMouseover::textForSprite(name, arr->lockIndexOfIdenticalPtr(hit));
    }
    mouseover_.set(hit, point, text);
    _askViewToRender();
}

void LayerGroupSpriteManager::_clearMouseover() { mouseover_.clear(); }

void LayerGroupSpriteManager::updateMouseoverQuadForExit()
{
    if (deleted())
        return;
    _clearMouseover();
    _askViewToRender();
}

void LayerGroupSpriteManager::_askViewToRender()
{
    // The view is a widget: it redraws on the main thread, if manager and view are still there.
    runOnMain([weak = weak_from_this()] {
        if (const auto self = weak.lock(); self && !self->deleted())
            if (const auto v = self->myView())
                v->spriteManagerNeedsDisplay();
    }, true);
}

// ---- the output windows' mouse

Qt::KeyboardModifiers LayerGroupSpriteManager::modifiersFromFlags(quint64 flags)
{
    constexpr quint64 qtBits = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Qt's modifier bits win if one of them is present. The bits 17 to 20 tested below lie under
    // them, so the two layouts cannot be confused: 1 << 20 holds no Qt bit and becomes Control,
    // the modifier handleAction turns into the command flag.
    if (flags & qtBits)
        return Qt::KeyboardModifiers(int(flags & qtBits));
    Qt::KeyboardModifiers m;
    if (flags & (1ull << 17))
        m |= Qt::ShiftModifier;
    if (flags & (1ull << 18))
        m |= Qt::MetaModifier;
    if (flags & (1ull << 19))
        m |= Qt::AltModifier;
    if (flags & (1ull << 20))
        m |= Qt::ControlModifier;
    return m;
}

bool LayerGroupSpriteManager::localMouseDown(const QPointF& point, quint64 modifierFlag)
{
    if (deleted() || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return false;
    // The press has to meet the layers where they are now, so a pending rebuild runs before the
    // hit test.
    if (spritesNeedUpdate())
        updateSprites();
    return PLSpriteManager::localMouseDown(point, modifiersFromFlags(modifierFlag));
}

bool LayerGroupSpriteManager::localRightMouseDown(const QPointF& point, quint64 modifierFlag)
{
    if (deleted() || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return false;
    return PLSpriteManager::localRightMouseDown(point, modifiersFromFlags(modifierFlag));
}

// ---- drawing in the view

void LayerGroupSpriteManager::drawCanvasSprite(PLSprite& sprite, QPainter& painter)
{
    // The same test stands before each call to painter_ below, so a repaint that arrives after
    // teardown draws nothing.
    if (!deleted())
        painter_.drawCanvasSprite(sprite, painter);
}

void LayerGroupSpriteManager::drawQuad(PLSprite& sprite, QPainter& painter)
{
    if (!deleted())
        painter_.drawQuad(sprite, painter);
}

void LayerGroupSpriteManager::drawHandle(PLSprite& sprite, QPainter& painter)
{
    if (!deleted())
        painter_.drawHandle(sprite, painter);
}

void LayerGroupSpriteManager::drawResizeSprite(PLSprite& sprite, QPainter& painter)
{
    if (!deleted())
        painter_.drawResizeSprite(sprite, painter);
}

void LayerGroupSpriteManager::drawRect(QPainter& painter)
{
    if (!deleted())
        painter_.drawRect(painter);
}

// ---- the output overlay

QString LayerGroupSpriteManager::layerNameOfSprite(const PLSprite& sprite)
{
    return infoOf(sprite).value(kLayerName).toString();
}

int LayerGroupSpriteManager::handleIndexOfSprite(const PLSprite& sprite)
{
    // Meant for layer sprites: the body gives -1, but a sprite without an index also reads as 0
    // and would pass for the bottom left handle.
    return infoOf(sprite).value(kIndex).toInt();
}

std::array<QRectF, 2> LayerGroupSpriteManager::resizeBracketStrips(const PLSprite& sprite)
{
    const QVariantMap info = infoOf(sprite);
    return bracketStrips(sprite.rect(), info.value(kDirX).toDouble(), info.value(kDirY).toDouble());
}

QImage LayerGroupSpriteManager::mouseoverLabelImage() const
{
    return overlay_.labelImage();
}

void LayerGroupSpriteManager::appendResizeHandlesToDrawObject(CMVMTLDrawObject* drawObject) const
{
    if (!drawObject || deleted())
        return;
    overlay_.appendEditorLayer(*drawObject);
}

void LayerGroupSpriteManager::updateOverlay()
{
    if (deleted())
        return;
    // The selection may have changed in the other editor or the inspector.
    _updateResizeRect();
    // Comes after _updateResizeRect, which can raise the flag, and before the arrays are
    // collected, because a rebuild may replace them.
    if (spritesNeedUpdate())
        updateSprites();
    // Filled from the last layer to the first, so the first layer is drawn last and lies on top,
    // as in the sprite stack. Two layers sharing a name lead to the same array, which is added
    // once.
    QList<std::shared_ptr<SpriteArray>> arrays;
    if (const auto group = _group())
        for (qsizetype i = group->layers.size() - 1; i >= 0; --i)
            if (const auto a = _spritesForName(group->layers.at(i)->layerName()); a && !arrays.contains(a))
                arrays << a;
    overlay_.update(arrays);
}
