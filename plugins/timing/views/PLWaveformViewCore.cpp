#include "plugins/timing/views/PLWaveformViewCore.h"

#include "app/services/TheApplication.h"
#include "platform/sprites/PLSprite.h"
#include "platform/sprites/PLSpriteView.h"
#include "plugins/timing/models/PLWaveform.h"
#include "plugins/timing/models/PLWaveformNode.h"
#include "plugins/timing/views/PLWaveformInsp.h"
#include "plugins/timing/views/PLWaveformViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace G = PLWaveformViewGeometry;

PLWaveformViewCore::PLWaveformViewCore(Kind kind, PLSpriteView* view, Hooks hooks)
    : kind_(kind), view_(view), hooks_(std::move(hooks))
{
}

// ---------------------------------------------------------------- data source

void PLWaveformViewCore::setDataSource(const std::weak_ptr<WaveformViewDataSourceProtocol>& source)
{
    std::lock_guard g(lock_);
    dataSource_ = source;
    nonOwningSource_ = nullptr;
}

void PLWaveformViewCore::setDataSource(WaveformViewDataSourceProtocol* nonOwning)
{
    std::lock_guard g(lock_);
    dataSource_.reset();
    nonOwningSource_ = nonOwning;
}

std::shared_ptr<WaveformViewDataSourceProtocol> PLWaveformViewCore::dataSource() const
{
    std::lock_guard g(lock_);
    if (nonOwningSource_)
        return std::shared_ptr<WaveformViewDataSourceProtocol>(std::shared_ptr<void>(), nonOwningSource_);
    return dataSource_.lock();
}

QList<std::shared_ptr<PLWaveform>> PLWaveformViewCore::waveforms() const
{
    const auto source = dataSource();
    if (!source)
        return {};
    QList<std::shared_ptr<PLWaveform>> list = source->waveformsForView(view_);
    list.removeAll(nullptr);
    return list;
}

double PLWaveformViewCore::time() const
{
    const auto source = dataSource();
    return source ? source->timeForWaveform(view_) : -1.0;
}

// ---------------------------------------------------------------- frames

QRectF PLWaveformViewCore::plotArea() const { std::lock_guard g(lock_); return plot_; }
double PLWaveformViewCore::viewHeight() const { std::lock_guard g(lock_); return height_; }


// ---------------------------------------------------------------- layout

QRectF PLWaveformViewCore::layOutCurves(const QRectF& bounds, const Layout& layout)
{
    const double H = bounds.height();
    const QRectF curveBounds(bounds.x(), 0, bounds.width(), H);
    const QRectF plot = G::plotArea(curveBounds, layout.levelsWidth * layout.unit);
    {
        std::lock_guard g(lock_);
        plot_ = plot;
        height_ = H;
    }
    snapTolerance_.store(layout.snapTolerance);
    const auto manager = view_->spriteManager();
    const double s = layout.handleSide;
    for (const auto& curve : waveforms()) {
        if (!curve->spriteManager() && manager) {
            curve->setSpriteManager(manager);
            curve->setUseGLDrawing(layout.glDrawing);
        }
        const bool inspected = curve->inspected();
        const bool visible = curve->visible();
        const bool locked = curve->locked();
        if (auto sprite = curve->curveSprite()) {
            sprite->setDrawCallback(layout.curveDraw);
            sprite->setRect((plot));
            sprite->setLocked(true);
            sprite->setHidden(!visible);
            sprite->setActionCallback([this](PLSprite& sp) { actionCurveSprite(sp); });
            curve->refreshCurvePointsArray();
            if (inspected)
                sprite->bringToFront();
            else
                sprite->sendToBack();
        }
        const auto nodes = curve->pointsArray().lockCreateArrayCopy();
        for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) {
            const auto& node = *it;
            if (!node)
                continue;
            if (!node->spriteManager() && manager)
                node->setSpriteManager(manager);
            const bool hide = !visible || !inspected;
            const auto ps = node->pointSprite();
            const auto cs = node->controlPointSprite();
            if (ps) {
                ps->setDrawCallback(layout.nodeDraw);
                if (kind_ == Kind::Display || !locked)
                    ps->setActionCallback([this](PLSprite& sp) { actionNodeSprite(sp); });
                else
                    ps->setActionCallback(nullptr);
                ps->setHidden(hide);
                ps->setLocked(hide);
            }
            if (cs) {
                cs->setDrawCallback(layout.controlPointDraw);
                cs->setActionCallback([this](PLSprite& sp) { actionControlPointSprite(sp); });
                cs->setHidden(hide);
                cs->setLocked(hide);
            }
            const qint64 type = node->waveformType();
            if (type >= 0 && type <= 8) {
                const QPointF pt = node->point();
                if (ps) {
                    ps->setRect((G::handleRect(plot, H, pt, s)));
                    ps->bringToFront();
                }
                if (node->useControlPoint() && cs)
                    cs->setRect((G::handleRect(plot, H, pt + node->controlPoint(), s)));
            }
            for (const auto& sp : {cs, ps}) {
                if (!sp)
                    continue;
                if (inspected)
                    sp->bringToFront();
                else
                    sp->sendToBack();
            }
        }
    }
    return plot;
}

// ---------------------------------------------------------------- snapping and hits

QPointF PLWaveformViewCore::snapPointToGrid(const QPointF& point, const QRectF& rect) const
{
    const auto source = dataSource();
    if (!source || (view_ && view_->deleted()))
        return point;
    return G::snapPointToGrid(point, rect, source->numberOfDivisionsForView(view_),
                              source->numberOfSubdivisionsForView(view_), source->numberOfRowsForView(view_),
                              snapTolerance());
}

std::shared_ptr<PLWaveform> PLWaveformViewCore::hitTest(const QPointF& press, const QRectF& rect) const
{
    const double band = kind_ == Kind::Editor ? std::floor(5.0 * 1.0) : 5.0;
    for (const auto& curve : waveforms()) {
        if (kind_ == Kind::Editor && (!curve->visible() || curve->locked()))
            continue;
        if (G::curveHitAt(press, rect, band, [&curve](double t) { return curve->evaluateAtTime(t); }))
            return curve;
    }
    return nullptr;
}

// ---------------------------------------------------------------- selection

std::shared_ptr<PLWaveformNode> PLWaveformViewCore::selectedNode() const
{
    std::lock_guard g(lock_);
    return selectedNode_.lock();
}

void PLWaveformViewCore::setSelectedNode(const std::shared_ptr<PLWaveformNode>& node)
{
    std::lock_guard g(lock_);
    selectedNode_ = node;
}

std::shared_ptr<PLWaveform> PLWaveformViewCore::inspectedWaveform() const
{
    for (const auto& curve : waveforms())
        if (curve->inspected())
            return curve;
    return nullptr;
}

std::shared_ptr<PLWaveform> PLWaveformViewCore::onlyCurve(const QList<std::shared_ptr<PLWaveform>>& list) const
{
    return list.size() == 1 ? list.first() : nullptr;
}

bool PLWaveformViewCore::rightDrag(const PLSprite& sprite) const
{
    return sprite.lastActionType() == PLSprite::ActionDrag && view_->mouseDownEventType() == PLSpriteView::MouseRightDown;
}

// Option is Alt here, Command is Ctrl.
bool PLWaveformViewCore::option() const { return view_->mouseDownModifierFlags().testFlag(Qt::AltModifier); }
bool PLWaveformViewCore::command() const { return view_->mouseDownModifierFlags().testFlag(Qt::ControlModifier); }

void PLWaveformViewCore::inspect(const std::shared_ptr<PLWaveform>& curve, int latentRow, bool setLatent)
{
    if (!curve)
        return;
    const auto inspector = PLWaveformInspector::mainInspector();
    if (setLatent && inspector)
        inspector->setLatentNodeIndexSelection(latentRow);
    PLWaveform::inspectThisObject(curve);
}

void PLWaveformViewCore::finishEdit(const std::shared_ptr<PLWaveform>& curve)
{
    if (curve)
        curve->sortPointsArray();
    if (hooks_.markForUpdate)
        hooks_.markForUpdate();
}

void PLWaveformViewCore::addNodeTo(const std::shared_ptr<PLWaveform>& target, const QPointF& unit, bool editorLatent)
{
    const auto node = target->addNodeAtPoint(unit);
    target->sortPointsArray();
    const int k = node ? int(target->indexOfNode(node)) : -1;
    TheApplication::uninspectLowLevelUIItems();
    inspect(target, editorLatent ? std::max(k, 0) : k, true);
    if (node)
        if (const auto inspector = PLWaveformInspector::mainInspector())
            inspector->selectAndScrollToNewNode(node, target);
    if (hooks_.markForUpdate)
        hooks_.markForUpdate();
}

// ---------------------------------------------------------------- background

void PLWaveformViewCore::actionBgSprite(PLSprite& sprite)
{
    if (view_->deleted())
        return;
    const bool editor = kind_ == Kind::Editor;
    if (editor && hooks_.actingAsDragSource && hooks_.actingAsDragSource())
        return;
    if (!dataSource())
        return;
    const QList<std::shared_ptr<PLWaveform>> list = waveforms();
    const int type = sprite.lastActionType();
    const QRectF R = (sprite.rect());
    const QPointF press = (sprite.mouseDownCoords());
    const bool rightSequence = view_->mouseDownEventType() == PLSpriteView::MouseRightDown;

    if (!editor) {
        if (type == PLSprite::ActionRightMouseDown) {
            if (hooks_.showContextualMenu)
                hooks_.showContextualMenu();
            return;
        }
        if (type != PLSprite::ActionMouseDown)
            return;
        const auto hit = hitTest(press, R);
        if (option()) {
            auto target = inspectedWaveform();
            if (!target)
                target = hit;
            if (!target)
                target = onlyCurve(list);
            if (target && R.width() > 0 && R.height() > 0)
                addNodeTo(target, QPointF((press.x() - R.x()) / R.width(), (press.y() - R.y()) / R.height()), false);
            return;
        }
        if (command())
            return;
        setSelectedNode(nullptr);
        TheApplication::uninspectLowLevelUIItems();
        inspect(hit, 0, false);
        if (hooks_.markForUpdate)
            hooks_.markForUpdate();
        return;
    }

    std::shared_ptr<PLWaveform> hit;
    if (type == PLSprite::ActionMouseDown || rightSequence)
        hit = hitTest(press, R);
    if (rightDrag(sprite)) {
        if (hit) {
            TheApplication::uninspectLowLevelUIItems();
            inspect(hit, 0, true);
        }
        auto subject = hit ? hit : inspectedWaveform();
        if (!subject)
            subject = onlyCurve(list);
        if (subject && !subject->wavePath().isEmpty() && hooks_.beginDrag)
            hooks_.beginDrag(subject->wavePath());
        return;
    }
    if (type == PLSprite::ActionRightMouseUp) {
        if (hit) {
            TheApplication::uninspectLowLevelUIItems();
            inspect(hit, 0, true);
        }
        if (hooks_.showContextualMenu)
            hooks_.showContextualMenu();
        return;
    }
    if (type == PLSprite::ActionMouseDown && option()) {
        auto target = inspectedWaveform();
        if (!target)
            target = hit;
        if (!target)
            target = onlyCurve(list);
        if (target && R.width() > 0 && R.height() > 0)
            addNodeTo(target, QPointF((press.x() - R.x()) / R.width(), (press.y() - R.y()) / R.height()), true);
        return;
    }
    if (command())
        return;
    if (type != PLSprite::ActionMouseDown)
        return;
    setSelectedNode(nullptr);
    TheApplication::uninspectLowLevelUIItems();
    if (hit)
        inspect(hit, 0, true);
    if (hooks_.markForUpdate)
        hooks_.markForUpdate();
}

// ---------------------------------------------------------------- node handle

void PLWaveformViewCore::actionNodeSprite(PLSprite& sprite)
{
    const bool editor = kind_ == Kind::Editor;
    if (view_->deleted() || sprite.hidden())
        return;
    if (editor && hooks_.actingAsDragSource && hooks_.actingAsDragSource())
        return;
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionMouseDown || type == PLSprite::ActionRightMouseDown)
        pressRect_ = sprite.rect();
    const QRectF moved = pressRect_.translated(sprite.mouseDownDelta());
    auto* raw = static_cast<PLWaveformNode*>(sprite.NRUserInfo());
    if (!raw)
        return;
    const auto node = raw->weak_from_this().lock();
    if (!node)
        return;
    setSelectedNode(node);
    const auto curve = node->waveform();
    if (!curve)
        return;
    if (!editor)
        sprite.setRect(moved);
    if (editor) {
        if (rightDrag(sprite)) {
            const QString path = curve->wavePath();
            if (!path.isEmpty()) {
                if (hooks_.beginDrag)
                    hooks_.beginDrag(path);
                return;
            }
        }
        if (type == PLSprite::ActionRightMouseUp) {
            if (hooks_.showContextualMenu)
                hooks_.showContextualMenu();
            return;
        }
        if (curve->locked())
            return;
        sprite.setRect(moved);
    }
    const QRectF Q = plotArea();
    const QPointF centre = (moved.center());
    const QPointF snapped = snapPointToGrid(centre, Q);
    const QPointF pt = G::nodePointForHandle(snapped, Q, curve->autospace(), node->point().x());

    if (type == PLSprite::ActionMouseDown) {
        const int k = int(curve->indexOfNode(node));
        TheApplication::uninspectLowLevelUIItems();
        inspect(curve, k, true);
        if (option()) {
            if (curve->pointsArray().lockCount() < 2)
                return;
            curve->removeNode(node);
            setSelectedNode(nullptr);
            finishEdit(curve);
            return;
        }
        if (command()) {
            if (node->useControlPoint()) {
                node->setUseControlPoint(false);
                return;
            }
            node->setUseControlPoint(true);
            node->setControlPoint(pt);
            if (const auto cs = node->controlPointSprite()) {
                cs->setRect(moved);
                if (const auto manager = view_->spriteManager())
                    manager->setSpriteInUse(cs);
                cs->receivedEvent(PLSprite::ActionMouseDown, sprite.mouseDownCoords(), view_->mouseDownModifierFlags());
            }
            finishEdit(curve);
        }
        return;
    }
    node->setPoint(pt);
    if (node->useControlPoint())
        node->setControlPoint(G::controlPointKeptInside(pt, node->controlPoint()));
    finishEdit(curve);
}

// ---------------------------------------------------------------- control-point handle

void PLWaveformViewCore::actionControlPointSprite(PLSprite& sprite)
{
    const bool editor = kind_ == Kind::Editor;
    if (view_->deleted() || sprite.hidden())
        return;
    const int type = sprite.lastActionType();
    if (type == PLSprite::ActionMouseDown || type == PLSprite::ActionRightMouseDown)
        pressRect_ = sprite.rect();
    const QRectF moved = pressRect_.translated(sprite.mouseDownDelta());
    sprite.setRect(moved);
    auto* raw = static_cast<PLWaveformNode*>(sprite.NRUserInfo());
    if (!raw)
        return;
    const auto node = raw->weak_from_this().lock();
    if (!node)
        return;
    setSelectedNode(node);
    const auto curve = node->waveform();
    if (!curve)
        return;
    if (editor) {
        if (rightDrag(sprite)) {
            const QString path = curve->wavePath();
            if (!path.isEmpty() && hooks_.beginDrag)
                hooks_.beginDrag(path);
            return;
        }
        if (type == PLSprite::ActionRightMouseUp) {
            if (hooks_.showContextualMenu)
                hooks_.showContextualMenu();
            return;
        }
        if (curve->locked())
            return;
    }
    if (!node->useControlPoint())
        return;
    const QRectF Q = plotArea();
    const QPointF snapped = snapPointToGrid((moved.center()), Q);
    if (type == PLSprite::ActionMouseDown) {
        const int k = int(curve->indexOfNode(node));
        TheApplication::uninspectLowLevelUIItems();
        inspect(curve, k, true);
        if (option()) {
            node->setUseControlPoint(false);
            finishEdit(curve);
        }
        return;
    }
    node->setControlPoint(G::controlPointForHandle(snapped, Q, node->point()));
    finishEdit(curve);
}

// ---------------------------------------------------------------- level strip

void PLWaveformViewCore::actionLevelSprite(PLSprite& sprite)
{
    const bool editor = kind_ == Kind::Editor;
    if (view_->deleted())
        return;
    if (editor && hooks_.actingAsDragSource && hooks_.actingAsDragSource())
        return;
    const QList<std::shared_ptr<PLWaveform>> list = waveforms();
    if (list.isEmpty())
        return;
    const int index = G::levelBarIndex(sprite.lastActionCoords().x(), sprite.rect().width(), int(list.size()));
    const auto curve = list.at(index);
    const int type = sprite.lastActionType();
    if (!editor) {
        if (type != PLSprite::ActionMouseDown)
            return;
        inspect(curve, 0, false);
        if (hooks_.markForUpdate)
            hooks_.markForUpdate();
        return;
    }
    if (type == PLSprite::ActionMouseDown) {
        inspect(curve, 0, true);
        if (hooks_.markForUpdate)
            hooks_.markForUpdate();
    } else if (rightDrag(sprite)) {
        if (!curve->wavePath().isEmpty() && hooks_.beginDrag)
            hooks_.beginDrag(curve->wavePath());
        inspect(curve, 0, true);
        if (hooks_.markForUpdate)
            hooks_.markForUpdate();
    } else if (type == PLSprite::ActionRightMouseUp) {
        inspect(curve, 0, true);
        if (hooks_.markForUpdate)
            hooks_.markForUpdate();
        if (hooks_.showContextualMenu)
            hooks_.showContextualMenu();
    }
}

// ---------------------------------------------------------------- curve sprite

void PLWaveformViewCore::actionCurveSprite(PLSprite& sprite)
{
    if (view_->deleted() || sprite.lastActionType() != PLSprite::ActionMouseDown)
        return;
    std::shared_ptr<PLWaveform> target;
    if (const auto node = selectedNode())
        target = node->waveform();
    if (!target)
        target = onlyCurve(waveforms());
    if (!target) {
        setSelectedNode(nullptr);
        if (view_)
            view_->update();
        TheApplication::uninspectLowLevelUIItems();
        return;
    }
    if (option()) {
        const QRectF R = (sprite.rect());
        const QPointF press = (sprite.mouseDownCoords());
        if (R.width() > 0 && R.height() > 0) {
            const auto node = target->addNodeAtPoint(
                QPointF((press.x() - R.x()) / R.width(), (press.y() - R.y()) / R.height()));
            target->sortPointsArray();
            if (node)
                if (const auto inspector = PLWaveformInspector::mainInspector())
                    inspector->selectAndScrollToNewNode(node, target);
        }
        if (hooks_.markForUpdate)
            hooks_.markForUpdate();
        return;
    }
    if (command())
        return;
    setSelectedNode(nullptr);
    TheApplication::uninspectLowLevelUIItems();
    if (hooks_.markForUpdate)
        hooks_.markForUpdate();
}

// ---------------------------------------------------------------- colours

QColor PLWaveformViewCore::color(const QVariantMap& dict, const QString& key, const QColor& fallback)
{
    const QVariant v = dict.value(key);
    if (v.canConvert<QColor>()) {
        const QColor c = v.value<QColor>();
        if (c.isValid())
            return c;
    }
    return fallback;
}

QColor PLWaveformViewCore::purple() { return QColor::fromRgbF(0.5, 0.0, 0.5, 1.0); }

// ---------------------------------------------------------------- curve geometry

QPolygonF PLWaveformViewCore::curveLine(PLWaveform& curve, const QRectF& r, double samplesPerUnit)
{
    if (const auto sprite = curve.curveSprite()) {
        const QVariant info = sprite->userInfo();
        if (info.canConvert<QPolygonF>()) {
            const QPolygonF line = info.value<QPolygonF>();
            if (!line.isEmpty())
                return line;
        }
        if (info.typeId() == QMetaType::QVariantList) {
            const QVariantList list = info.toList();
            if (!list.isEmpty() && list.first().canConvert<QPolygonF>())
                return list.first().value<QPolygonF>();
        }
    }
    const int n = std::max(20, int(r.width() * samplesPerUnit));
    QPolygonF line;
    line.reserve(n);
    for (int j = 0; j < n; ++j) {
        const double t = j == n - 1 ? 1.0 : double(j) / (n - 1);
        line.append(QPointF(r.x() + t * r.width(), r.y() + curve.evaluateAtTime(t, true) * r.height()));
    }
    return line;
}

QPainterPath PLWaveformViewCore::curvePath(PLWaveform& curve, const QRectF& r)
{
    if (const auto sprite = curve.curveSprite()) {
        const QVariant info = sprite->userInfo();
        if (info.canConvert<QPainterPath>()) {
            const QPainterPath path = info.value<QPainterPath>();
            if (!path.isEmpty())
                return path;
        }
    }
    // The closed outline of 2D drawing: along the curve, then down the right edge and back.
    QPainterPath path(QPointF(r.x(), r.y()));
    for (const QPointF& p : curveLine(curve, r, 1.0))
        path.lineTo(p);
    path.lineTo(r.x() + r.width(), r.y());
    path.lineTo(r.x(), r.y());
    path.closeSubpath();
    return path;
}
