/*
 * Draws and drives the panel of one chain object: title bar, expand toggle and resize handle, kept
 * as light sprites, and the drag and drop that moves objects within and between chains. Sprites
 * live in bounds coordinates, whose y grows upwards; toBounds and toWidget convert from and to
 * Qt's. Mouse events choose a sprite and send its action the movement since the press; the actions
 * collapse, resize or drag the panel, and ObjectChainLayout re-stacks the chain. A class-wide map
 * leads from object to panel: setObject enters the panel and prepareToBeDeleted removes it.
 * Colours are read from the shared theme dictionary at each paint.
 */
#include "render/fx/panels/ObjectChainObjectView.h"

#include "platform/foundation/NotificationCenter.h"
#include "render/fx/panels/ObjectChainColorManager.h"
#include "render/fx/panels/ObjectChainLayout.h"
#include "render/fx/panels/ObjectChainView.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXObject.h"
#include "render/fx/panels/VidFXObjectView.h"

#include "control/chains/ObjectChainManager.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLKeyedArchive.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHash>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The keys are object addresses that are compared but not dereferenced. The QPointer values turn
// null when a panel is destroyed, so a stale entry reads as no panel.
QHash<const ObjectChainObject*, QPointer<ObjectChainObjectView>>& panels()
{
    static QHash<const ObjectChainObject*, QPointer<ObjectChainObjectView>> map;
    return map;
}

double roundAway(double v)
{
    return std::round(v);   // half away from zero
}

QVariantMap textAttribs(const QFont& font, const QColor& color)
{
    return {{QStringLiteral("NSFont"), font}, {QStringLiteral("NSColor"), color}};
}

// A colour or font of a stored theme (archived NSColor / NSFont), or the value unchanged.
QVariant fixValue(const QVariant& v)
{
    // canConvert can also be true for types with a registered conversion; the userType test admits
    // the archived object itself.
    if (v.canConvert<PLKeyedObject>() && v.userType() == qMetaTypeId<PLKeyedObject>()) {
        const auto o = v.value<PLKeyedObject>();
        if (o.className == QLatin1String("NSColor")) {
            const QByteArray rgb = o.fields.value(QStringLiteral("NSRGB")).toByteArray();
            const QList<QByteArray> parts = rgb.trimmed().replace('\0', ' ').split(' ');
            QList<double> c;
            for (const auto& p : parts) {
                bool ok = false;
                const double d = p.toDouble(&ok);
                if (ok && std::isfinite(d))
                    c.append(std::clamp(d, 0.0, 1.0));
            }
            // A fourth number is the alpha, which is 1 when absent. Fewer than three numbers give
            // an invalid value, and mergeFixingColors then keeps the default colour.
            if (c.size() >= 3)
                return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), c.size() > 3 ? float(c[3]) : 1.0f);
            return QVariant();
        }
        if (o.className == QLatin1String("NSFont")) {
            QFont f(o.fields.value(QStringLiteral("NSName")).toString());
            const double size = o.fields.value(QStringLiteral("NSSize")).toDouble();
            // A size that is not finite, not positive or 1000 and above is ignored, and the font
            // keeps its default size; setPointSizeF needs a positive value.
            if (std::isfinite(size) && size > 0 && size < 1000)
                f.setPointSizeF(size);
            return f;
        }
        return QVariant();
    }
    return v;
}

// Merges map by map instead of replacing whole sub-maps: a stored theme that has just
// tableAttribs/fill keeps the default frame, selection and text of the table.
void mergeFixingColors(QVariantMap& into, const QVariantMap& add)
{
    for (auto it = add.begin(); it != add.end(); ++it) {
        if (it.value().typeId() == QMetaType::QVariantMap) {
            // toMap gives a copy, so the merged sub-map has to be inserted again below.
            QVariantMap sub = into.value(it.key()).toMap();
            mergeFixingColors(sub, it.value().toMap());
            into.insert(it.key(), sub);
            continue;
        }
        // An entry that cannot be turned into a value is skipped, so it does not wipe out a
        // default.
        const QVariant fixed = fixValue(it.value());
        if (fixed.isValid())
            into.insert(it.key(), fixed);
    }
}

// Gives an invalid QColor for a missing key or a value of another type. The type test matters
// because QVariant would also convert a string to a colour.
QColor colorOf(const QVariantMap& dict, const QString& key)
{
    const QVariant v = dict.value(key);
    return v.canConvert<QColor>() && v.typeId() == QMetaType::QColor ? v.value<QColor>() : QColor();
}

// Flips a rectangle from upward to downward y. In bounds 100 high starting at 0, a bar at y = 85
// with height 15 lands at 0 + 100 - 85 - 15 = 0, the top of the widget.
QRectF toWidget(const QRectF& boundsRect, const QRectF& bounds)
{
    return QRectF(boundsRect.x() - bounds.x(), bounds.y() + bounds.height() - boundsRect.y() - boundsRect.height(),
                  boundsRect.width(), boundsRect.height());
}

QPainterPath toWidget(const QPainterPath& path, const QRectF& bounds)
{
    // The same flip for single points: x' = x - bounds.x and y' = bounds.y + bounds.height - y.
    // There is no height term, as a point has none.
    QTransform t(1, 0, 0, -1, -bounds.x(), bounds.y() + bounds.height());
    return t.map(path);
}

} // namespace

ObjectChainObjectView::ObjectChainObjectView(const QSizeF& size, QWidget* parent) : QWidget(parent)
{
    resize(int(roundAway(size.width())), int(roundAway(size.height())));
    // The size given at construction is also the smallest that resizeSpriteAction allows.
    minSize_ = size;
    expandedSize_ = size;
    // Each at the bottom in turn: the toggle ends on top and takes the clicks inside the bar.
    expandToggle_ = makeSpriteAtBottom();
    titleBar_ = makeSpriteAtBottom();
    resizeHandle_ = makeSpriteAtBottom();
    // The closures may hold this, because the sprites are members and go with the panel.
    sprite(expandToggle_)->draw = [this](QPainter& p, const Sprite& s) { drawExpandToggleSprite(p, s); };
    sprite(expandToggle_)->action = [this](const Sprite& s) { expandToggleSpriteAction(s); };
    sprite(titleBar_)->draw = [this](QPainter& p, const Sprite& s) { drawTitleBarSprite(p, s); };
    sprite(titleBar_)->action = [this](const Sprite& s) { titleBarSpriteAction(s); };
    sprite(resizeHandle_)->draw = [this](QPainter& p, const Sprite& s) { drawResizeHandleSprite(p, s); };
    sprite(resizeHandle_)->action = [this](const Sprite& s) { resizeSpriteAction(s); };
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    // The observer holds a QPointer instead of this, so a notification handled after the panel has
    // gone does nothing.
    QPointer<ObjectChainObjectView> self(this);
    redrawObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(kRedrawNotification), nullptr, [self](const PLNotification&) {
            if (self)
                self->redrawNotification();
        }));
}

ObjectChainObjectView::~ObjectChainObjectView()
{
    // Without this a panel destroyed directly would leave its entry in the map.
    if (!deleted_)
        prepareToBeDeleted();
}

ObjectChainObjectView* ObjectChainObjectView::viewForObject(const ObjectChainObject* object)
{
    if (!object)
        return nullptr;
    // A live panel is used as it is; otherwise a VidFXObject gets its panel from VidFXObjectView,
    // and any other object has none.
    if (auto* panel = panels().value(object).data())
        return panel;
    // Effects make their panels on first use (on main).
    if (const auto* fx = dynamic_cast<const VidFXObject*>(object))
        return VidFXObjectView::viewForEffect(fx);
    return nullptr;
}

// Builds the default colours and lays the user's stored theme over them. A missing or differently
// typed stored value, or an archive without an "objectChainColorDict" map, leaves the defaults as
// they are.
QVariantMap ObjectChainObjectView::defaultObjectChainColorDict()
{
    QFont bar(QApplication::font());
    bar.setPointSizeF(9);
    QVariantMap d{
        {QStringLiteral("titleBar"), QColor(58, 58, 62)},
        {QStringLiteral("fill"), QColor(40, 40, 43)},
        {QStringLiteral("expand"), QColor(200, 200, 200)},
        {QStringLiteral("resize"), QColor(120, 120, 125)},
        {QStringLiteral("titleBarFontAttribs"), textAttribs(bar, QColor(230, 230, 230))},
        {QStringLiteral("textLabelAttribs"), textAttribs(bar, QColor(200, 200, 200))},
        {QStringLiteral("tableAttribs"),
         QVariantMap{{QStringLiteral("fill"), QColor(30, 30, 32)},
                     {QStringLiteral("frame"), QColor(80, 80, 85)},
                     {QStringLiteral("selection"), QColor(70, 100, 160)},
                     {QStringLiteral("textAttribs"), textAttribs(bar, QColor(220, 220, 220))}}},
    };
    const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("colors"));
    if (stored.typeId() == QMetaType::QByteArray) {
        PLError error;
        // The two classes allowed here are the two that fixValue can turn into Qt values.
        const QVariant root = PLKeyedArchive::unarchiveObjectWithData(
            stored.toByteArray(), &error, {QStringLiteral("NSColor"), QStringLiteral("NSFont")});
        const QVariant entry = root.toMap().value(QStringLiteral("objectChainColorDict"));
        if (entry.typeId() == QMetaType::QVariantMap)
            mergeFixingColors(d, entry.toMap());
    }
    return d;
}

QVariantMap& ObjectChainObjectView::_objectChainColorDict()
{
    // Filled once, on first use: later changes to the stored defaults are not read, while edits
    // made through the returned reference hold for the rest of the process.
    static QVariantMap dict = defaultObjectChainColorDict();
    return dict;
}

ObjectChainColorManager* ObjectChainObjectView::_objectChainColorManager()
{
    return ObjectChainColorManager::mainInstance();
}

QString ObjectChainObjectView::description() const
{
    const auto o = object();
    return QStringLiteral("<%1: %2, %3>")
        .arg(QStringLiteral("ObjectChainObjectView"), o ? o->name() : QString(),
             QString::asprintf("%p", static_cast<const void*>(this)));
}

void ObjectChainObjectView::setObject(const ObjectChainObject::Ptr& object)
{
    // The entry is removed if it still names this panel; another panel may have been set to the
    // same object since, and its entry must stay.
    if (objectKey_ && panels().value(objectKey_) == this)
        panels().remove(objectKey_);
    object_ = object;
    objectKey_ = object.get();
    if (object) {
        panels().insert(objectKey_, this);
        setObjectNameString(object->name());
    }
    // The status text belonged to the previous object. clear() makes the string null, which
    // drawTitleBarSprite takes as no status.
    rightJustifiedString_.clear();
}

// ---- geometry

QRectF ObjectChainObjectView::specFrame() const
{
    const QRect g = geometry();
    // In a parent 200 high, a widget at y = 30 with height 50 has a frame y of 200 - 30 - 50 =
    // 120. Without a parent the frame y comes out as 0.
    const double ph = parentWidget() ? parentWidget()->height() : g.height() + g.y();
    return QRectF(g.x(), ph - g.y() - g.height(), g.width(), g.height());
}

void ObjectChainObjectView::setSpecFrame(const QRectF& frame)
{
    // The inverse of specFrame. Without a parent the frame's own top stands in for the parent's
    // height, which puts the widget at y = 0.
    const double ph = parentWidget() ? parentWidget()->height() : frame.y() + frame.height();
    setGeometry(int(roundAway(frame.x())), int(roundAway(ph - frame.y() - frame.height())),
                int(roundAway(frame.width())), int(roundAway(frame.height())));
    // Sprite rectangles depend on the width and height, so they are worked out again before the
    // next hit test or paint.
    setSpritesNeedUpdate();
}

QRectF ObjectChainObjectView::bounds() const
{
    // A collapsed panel shows the top strip of its expanded area instead of starting again from 0,
    // so the title bar keeps its bounds coordinates across a collapse.
    if (collapsedFlag_)
        return QRectF(0, expandedSize_.height() - kBarHeight, width(), kBarHeight);
    return QRectF(0, 0, width(), height());
}

QRectF ObjectChainObjectView::widgetRectForBounds(const QRectF& r) const
{
    return toWidget(r, bounds());
}

QPointF ObjectChainObjectView::toBounds(const QPointF& p) const
{
    // In an expanded panel 100 high, a widget point at y = 10 has a bounds y of 90.
    const QRectF b = bounds();
    return QPointF(b.x() + p.x(), b.y() + b.height() - p.y());
}

// ---- state

void ObjectChainObjectView::setCollapsedFlag(bool collapsed)
{
    if (collapsed == collapsedFlag_ || deleted_)
        return;
    const QRect g = geometry();
    if (collapsed) {
        // The size is saved before the widget shrinks; bounds() needs it while collapsed, and
        // expanding restores the height from it.
        expandedSize_ = QSizeF(g.width(), g.height());
        collapsedFlag_ = true;
        setGeometry(g.x(), g.y(), g.width(), kBarHeight);   // the top edge stays; children keep their places
    } else {
        collapsedFlag_ = false;
        // The parent's width is used because the chain view may have been resized while this panel
        // was collapsed.
        const int w = parentWidget() ? parentWidget()->width() : int(roundAway(expandedSize_.width()));
        setGeometry(g.x(), g.y(), w, int(roundAway(expandedSize_.height())));
    }
    // The object's flag must follow the panel's: syncSubviews compares the two and would otherwise
    // undo the change in the refit below.
    if (auto o = object())
        o->setCollapsed(collapsed);
    setSpritesNeedUpdate();
    // This comes after setGeometry, because the refit adds up the panels' current heights.
    refitChain();
}

void ObjectChainObjectView::setAllowDrop(bool allow)
{
    allowDrop_ = allow;
    // Turning drops off in the middle of a drag also takes away the drop marker.
    if (!allow && processingDrop_)
        draggingExited();
}

void ObjectChainObjectView::setObjectNameString(const QString& name)
{
    objectNameString_ = name;
    update();
}

void ObjectChainObjectView::setRightJustifiedStringTitle(const QString& title)
{
    if (deleted_)
        return;
    // Qt treats a null and an empty QString as equal, but the title bar draws a status for any
    // string that is not null, so the null state is compared as well.
    if (title.isNull() == rightJustifiedString_.isNull() && title == rightJustifiedString_)
        return;
    rightJustifiedString_ = title;
    update();
}

// ---- sprites

int ObjectChainObjectView::makeSpriteAtBottom()
{
    // The front of the list is the top: hit tests run from the front and painting runs from the
    // back. The value returned is an id that stays the same when other sprites come or go, not a
    // position.
    sprites_.emplace_back(nextSpriteId_, Sprite{});
    return nextSpriteId_++;
}

int ObjectChainObjectView::makeSpriteAtTop()
{
    sprites_.insert(sprites_.begin(), {nextSpriteId_, Sprite{}});
    return nextSpriteId_++;
}

// Finds a sprite by id; 0 stands for no sprite. Use the pointer before sprites are added or
// removed, as either may move the elements.
ObjectChainObjectView::Sprite* ObjectChainObjectView::sprite(int index)
{
    if (index == 0)
        return nullptr;
    for (auto& [id, s] : sprites_)
        if (id == index)
            return &s;
    return nullptr;
}

void ObjectChainObjectView::removeSprite(int& index)
{
    // The caller's id is set to 0, so later lookups with it give null and a second removal is
    // harmless. Clearing pressed_ ends a gesture that the sprite was taking part in.
    std::erase_if(sprites_, [index](const auto& e) { return e.first == index; });
    if (pressed_ == index)
        pressed_ = 0;
    index = 0;
}

// The point is in bounds coordinates. Where sprites overlap the topmost visible one wins, which is
// how the toggle gets its clicks although it lies inside the title bar.
ObjectChainObjectView::Sprite* ObjectChainObjectView::spriteAtPoint(const QPointF& point)
{
    if (spritesNeedUpdate_)
        updateSprites();
    for (auto& [id, s] : sprites_)
        if (!s.hidden && s.rect.contains(point))
            return &s;
    return nullptr;
}

void ObjectChainObjectView::sendSpriteAction(Sprite* s, int type, const QPointF& delta, Qt::KeyboardModifiers mods)
{
    if (!s || deleted_)
        return;
    // The state is stored before the action runs, because the actions read the event type and the
    // movement from the sprite.
    s->lastActionType = type;
    s->mouseDownDelta = delta;
    // The modifiers are those held at the press, so a drag's choice between copy and move does not
    // change with keys pressed later.
    if (type == MouseDown)
        s->mouseDownModifierFlags = mods;
    if (s->action) {
        const auto action = s->action;   // the action may remove the sprite
        action(*s);
    }
}

void ObjectChainObjectView::updateSprites()
{
    spritesNeedUpdate_ = false;
    if (deleted_)
        return;
    const QRectF b = bounds();
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
    // The bar hangs from the top edge: y + h is the top, since y grows upwards here.
    if (auto* t = titleBarSprite())
        t->rect = QRectF(roundAway(x), roundAway(y + h - barHeight_), roundAway(w), barHeight_);
    // The toggle is 13 square and its origin lies 14 below the top, which leaves 1 point above it
    // and 1 to its left.
    QPointF tOrigin(roundAway(x + 1), roundAway(y + h - 14));
    if (auto* e = expandToggleSprite())
        e->rect = QRectF(tOrigin, QSizeF(13, 13));
    QPointF rOrigin(roundAway(x + w - 12), roundAway(y));
    if (auto* r = resizeHandleSprite()) {
        // A collapsed panel has no resizing, so the handle's rectangle is put outside the bounds,
        // where clicks do not reach it. rOrigin follows, and the drawn triangle goes with it.
        r->rect = collapsedFlag_ ? QRectF(-1, -1, 1, 1) : QRectF(rOrigin, QSizeF(12, 12));
        rOrigin = r->rect.topLeft();
    }
    // Relative to the toggle's origin the collapsed triangle has corners (2.006, 1.389), (2.006,
    // 10.611) and (9.994, 6), so it points right.
    collapsedPath_ = QPainterPath(QPointF(tOrigin.x() + 2.006, tOrigin.y() + 1.389));
    collapsedPath_.lineTo(collapsedPath_.currentPosition() + QPointF(0, 9.222));
    collapsedPath_.lineTo(collapsedPath_.currentPosition() + QPointF(7.988, -4.611));
    collapsedPath_.closeSubpath();
    // Its corners are (6, 2.006), (1.389, 9.993) and (10.611, 9.993); with y upwards the single
    // corner is the lowest, so it points down.
    expandedPath_ = QPainterPath(QPointF(tOrigin.x() + 6, tOrigin.y() + 2.006));
    expandedPath_.lineTo(expandedPath_.currentPosition() + QPointF(-4.611, 7.987));
    expandedPath_.lineTo(expandedPath_.currentPosition() + QPointF(9.222, 0));
    expandedPath_.closeSubpath();
    resizePath_ = QPainterPath(QPointF(rOrigin.x() + 0.915, rOrigin.y() + 4.563));
    resizePath_.lineTo(resizePath_.currentPosition() + QPointF(6.522, 6.522));
    resizePath_.lineTo(resizePath_.currentPosition() + QPointF(2.387, -8.908));
    resizePath_.closeSubpath();
}

// ---- sprite actions

void ObjectChainObjectView::titleBarSpriteAction(const Sprite& s)
{
    if (deleted_ || s.lastActionType != MouseDragged)
        return;
    // The movement is the sum of the x and y distances from the press, so small shakes during a
    // click do not start a drag.
    if (std::abs(s.mouseDownDelta.x()) + std::abs(s.mouseDownDelta.y()) <= kDragThreshold)
        return;
    const QString type = dragType();
    if (type.isEmpty()) {
        PLLog("\t\terr: dragging pb nil in %s", "-[ObjectChainObjectView titleBarSpriteAction:]");
        return;
    }
    auto* mime = new QMimeData;
    // The format name alone marks the drag and its data is empty; the receiving panel gets the
    // dragged one from the event's source.
    mime->setData(type, QByteArray());
    pressed_ = 0;   // the drag takes the rest of the gesture
    _beginDraggingSession(mime, sourceOperationMask(true));
}

void ObjectChainObjectView::expandToggleSpriteAction(const Sprite& s)
{
    // The toggle acts on the press, so the release that follows does not switch it back.
    if (deleted_ || s.hidden || s.lastActionType != MouseDown)
        return;
    setCollapsedFlag(!collapsedFlag_);
}

void ObjectChainObjectView::resizeSpriteAction(const Sprite& s)
{
    if (deleted_)
        return;
    const QRectF f = specFrame();
    const double dx = s.mouseDownDelta.x(), dy = s.mouseDownDelta.y();
    double w = std::max(f.width() + dx, minSize_.width());
    const double h = std::max(f.height() - dy, minSize_.height());
    // The top edge stays in place while the bottom moves. For a frame at y = 50 with height 100, a
    // drag 30 downwards gives dy = -30, height 130 and y = 20: the top is 150 before and after.
    const double y = f.y() + (f.height() - h);
    const auto o = object();
    const auto chain = o ? o->chain() : nullptr;
    // The panels in a chain share the view's width, so the width may not go below the largest
    // minimum among them. A panel without a chain gets 0 here and keeps its own minimum.
    w = std::max(w, double(ObjectChainLayout::calculateMinChainWidth(chain.get())));
    setSpecFrame(QRectF(f.x(), y, w, h));
    if (spritesNeedUpdate_)
        updateSprites();
    expandedSize_ = QSizeF(width(), height());
    // recalculateObjectLocations gives each panel the view's width, so the new width reaches the
    // other panels through the chain view.
    if (auto* cv = dynamic_cast<ObjectChainView*>(parentWidget()))
        cv->setFrameSize(QSizeF(width(), cv->height()));
}

// ---- dragging out

QString ObjectChainObjectView::dragType() const
{
    // The format name ends in the chain's type, so panels of one kind of chain do not accept
    // panels of another. It is empty for an object without a chain, a chain without a manager or
    // an empty type, and then there is neither dragging nor dropping.
    const auto o = object();
    const auto chain = o ? o->chain() : nullptr;
    if (!chain || !chain->chainManager())
        return QString();
    const QString t = chain->chainManager()->chainType();
    return t.isEmpty() ? QString() : QStringLiteral("com.palund.Mirx6.drag.%1").arg(t);
}

QStringList ObjectChainObjectView::writableTypesForPasteboard() const
{
    const QString t = dragType();
    return t.isEmpty() ? QStringList() : QStringList{t};
}

const ObjectChainObjectView* ObjectChainObjectView::pasteboardPropertyListForType(const QString& type) const
{
    return type == QLatin1String("com.palund.Mirx6.drag.NumFX") ? this : nullptr;
}

Qt::DropActions ObjectChainObjectView::sourceOperationMask(bool insideApplication) const
{
    // A drag to another application is offered no action at all.
    if (!insideApplication)
        return Qt::IgnoreAction;
    const auto* t = const_cast<ObjectChainObjectView*>(this)->titleBarSprite();
    const bool alt = t && (t->mouseDownModifierFlags & Qt::AltModifier);
    return (forceCopyOnDrag_ || alt) ? Qt::CopyAction : Qt::MoveAction;
}

void ObjectChainObjectView::_beginDraggingSession(QMimeData* mimeData, Qt::DropActions actions)
{
    auto* drag = new QDrag(this);
    // The drag owns the mime data from here on.
    drag->setMimeData(mimeData);
    const QPixmap image = grab();
    if (image.isNull())
        PLLog("\t\terr: couldn't make drag image, %s", "-[ObjectChainObjectView titleBarSpriteAction:]");
    else
        drag->setPixmap(image);
    // exec returns when the drag has ended, and a drop on another panel is handled within it. By
    // then the object may be in a different chain.
    drag->exec(actions, (actions & Qt::CopyAction) ? Qt::CopyAction : Qt::MoveAction);
}

// ---- dropping in

Qt::DropAction ObjectChainObjectView::draggingUpdated(const QPointF& p)
{
    if (!allowDrop_ || deleted_)
        return Qt::IgnoreAction;
    const QRectF b = bounds();
    // With y upwards, the larger values are the top half: in a panel 100 high a point at y = 70
    // means a drop before this object, and one at 30 a drop after it.
    dragTopFlag_ = p.y() > b.y() + b.height() / 2;
    processingDrop_ = true;
    update();
    return Qt::MoveAction;
}

void ObjectChainObjectView::draggingExited()
{
    processingDrop_ = false;
    update();
}

void ObjectChainObjectView::concludeDragOperation(ObjectChainObjectView* source)
{
    // This clears the marker but leaves dragTopFlag_ alone, which still says below on which side
    // of the target to insert.
    draggingExited();
    const auto target = object();
    const auto moved = source ? source->object() : nullptr;
    // A panel dropped on itself changes nothing.
    if (deleted_ || !target || !moved || moved == target)
        return;
    const auto destChain = target->chain();
    // The source chain is read before the move, since afterwards the object would name its new
    // one.
    const auto srcChain = moved->chain();
    if (!destChain)
        return;
    if (auto* vfx = dynamic_cast<VidFXChain*>(destChain.get())) {
        if (dragTopFlag_)
            vfx->moveObjectToBeforeObject(moved, target);
        else
            vfx->moveObjectToAfterObject(moved, target);
    } else {
        if (srcChain)
            srcChain->removeObject(moved.get());
        // The index is taken after the removal, which may have shifted the target. Moving A after
        // C in A, B, C leaves B, C; C is then at 1, and inserting at 2 gives B, C, A.
        const auto list = destChain->objects();
        const qsizetype i = list.indexOf(target);
        if (i < 0)
            return;
        destChain->insertObject(moved, dragTopFlag_ ? i : i + 1);
    }
    // The source chain has to be refitted as well, or it would keep the gap the panel left.
    if (srcChain && srcChain != destChain)
        ObjectChainLayout::refit(srcChain.get());
    // refit rather than updateChainViewSize: a reorder within one chain keeps the height, yet the
    // panels must be stacked again.
    ObjectChainLayout::refit(destChain.get());
}

bool ObjectChainObjectView::_concludeAssetRefDrop(const QMimeData&, bool)
{
    // No other format is taken here; returning false makes dropEvent refuse the drop.
    draggingExited();
    return false;
}

// ---- theme

void ObjectChainObjectView::redrawNotification()
{
    update();
    // findChildren searches the whole tree, so controls nested in containers are repainted too.
    for (QWidget* w : findChildren<QWidget*>())
        w->update();
}

QColor ObjectChainObjectView::bgColor() const
{
    return colorOf(getRelevantColorDict(), QStringLiteral("fill"));
}

QColor ObjectChainObjectView::bgColorAtPoint(const QPointF& p)
{
    // The point is in bounds coordinates, and the bar's rectangle may be out of date after a
    // resize.
    if (spritesNeedUpdate_)
        updateSprites();
    const auto* t = titleBarSprite();
    if (t && t->rect.contains(p))
        return colorOf(getRelevantColorDict(), QStringLiteral("titleBar"));
    return bgColor();
}

void ObjectChainObjectView::prepareToBeDeleted()
{
    if (deleted_)
        return;
    // Set before anything is taken down, so that a repeated call returns and the sprite, collapse
    // and drop methods do nothing from here on.
    deleted_ = true;
    removeSprite(expandToggle_);
    removeSprite(titleBar_);
    removeSprite(resizeHandle_);
    redrawObserver_.reset();
    if (objectKey_ && panels().value(objectKey_) == this)
        panels().remove(objectKey_);
    // Detaching touches widgets and so goes to the main thread; if the panel has been destroyed
    // before it runs, the QPointer is null.
    QPointer<ObjectChainObjectView> self(this);
    runOnMain([self] {
        if (self)
            self->setParent(nullptr);
    }, true);
}

void ObjectChainObjectView::refitChain()
{
    const auto o = object();
    if (const auto chain = o ? o->chain() : nullptr)
        ObjectChainLayout::refit(chain.get());
}

// ---- Qt events

void ObjectChainObjectView::paintEvent(QPaintEvent*)
{
    if (spritesNeedUpdate_)
        updateSprites();
    QPainter p(this);
    const QVariantMap d = getRelevantColorDict();
    p.fillRect(rect(), colorOf(d, QStringLiteral("fill")));
    // From back to front, so that the topmost sprite is painted last. Hidden sprites are not
    // skipped here; a draw function has to test for that itself.
    if (!deleted_)
        for (auto it = sprites_.rbegin(); it != sprites_.rend(); ++it)
            if (it->second.draw)
                it->second.draw(p, it->second);
    if (processingDrop_) {
        // The 3-pixel marker lies on the edge where the object would go in. These are widget
        // coordinates, so 0 is the top.
        const int top = dragTopFlag_ ? 0 : height() - 3;
        p.fillRect(QRect(0, top, width(), 3), Qt::red);
    }
}

void ObjectChainObjectView::drawTitleBarSprite(QPainter& p, const Sprite& s)
{
    const QVariantMap d = getRelevantColorDict();
    const QRectF r = toWidget(s.rect, bounds());
    const QColor bar = colorOf(d, QStringLiteral("titleBar"));
    // Without a valid bar colour the panel's fill shows through.
    if (bar.isValid())
        p.fillRect(r, bar);
    const QVariantMap attrs = d.value(QStringLiteral("titleBarFontAttribs")).toMap();
    p.setFont(attrs.value(QStringLiteral("NSFont")).value<QFont>());
    p.setPen(colorOf(attrs, QStringLiteral("NSColor")));
    // The title sits in the top strip; taller bars keep controls below it.
    const QRectF text(r.x() + 18, r.y(), r.width() - 21, kBarHeight);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, objectNameString_);
    if (!rightJustifiedString_.isNull()) {
        // The status begins 10 after the name and ends 3 before the right edge. In a bar 200 wide
        // with a name 50 wide it runs from 18 + 50 + 10 = 78 to 197, and longer text loses its
        // middle.
        const double left = text.x() + p.fontMetrics().horizontalAdvance(objectNameString_) + 10;
        const QRectF status(left, r.y(), r.right() - 3 - left, kBarHeight);
        p.drawText(status, Qt::AlignRight | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(rightJustifiedString_, Qt::ElideMiddle, int(status.width())));
    }
}

void ObjectChainObjectView::drawExpandToggleSprite(QPainter& p, const Sprite& s)
{
    if (s.hidden)
        return;
    p.fillPath(toWidget(collapsedFlag_ ? collapsedPath_ : expandedPath_, bounds()),
               colorOf(getRelevantColorDict(), QStringLiteral("expand")));
}

void ObjectChainObjectView::drawResizeHandleSprite(QPainter& p, const Sprite&)
{
    p.fillPath(toWidget(resizePath_, bounds()), colorOf(getRelevantColorDict(), QStringLiteral("resize")));
}

void ObjectChainObjectView::mousePressEvent(QMouseEvent* event)
{
    if (deleted_)
        return;
    // The press point is kept in bounds coordinates; later moves are measured from it, not from
    // the previous move.
    pressPoint_ = toBounds(event->position());
    Sprite* s = event->button() == Qt::LeftButton ? spriteAtPoint(pressPoint_) : nullptr;
    pressed_ = 0;
    // The id is remembered rather than the pointer, as the action sent below may add or remove
    // sprites.
    for (const auto& [id, sp] : sprites_)
        if (&sp == s)
            pressed_ = id;
    if (s) {
        sendSpriteAction(s, MouseDown, QPointF(), event->modifiers());
        return;
    }
    // A press that meets no sprite, or one with another button, takes the keyboard focus away from
    // the control that has it.
    if (object() && window())
        if (QWidget* f = window()->focusWidget())
            f->clearFocus();
}

void ObjectChainObjectView::mouseMoveEvent(QMouseEvent* event)
{
    // pressed_ is 0 when no sprite was pressed or a drag has taken over the gesture, and sprite(0)
    // is null, so such moves are ignored.
    if (Sprite* s = sprite(pressed_))
        sendSpriteAction(s, MouseDragged, toBounds(event->position()) - pressPoint_);
}

void ObjectChainObjectView::mouseReleaseEvent(QMouseEvent* event)
{
    if (Sprite* s = sprite(pressed_))
        sendSpriteAction(s, MouseUp, toBounds(event->position()) - pressPoint_);
    pressed_ = 0;
}

void ObjectChainObjectView::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends move events to a widget that accepted the enter event, so the enter has to give the
    // same answer as a move.
    dragMoveEvent(event);
}

void ObjectChainObjectView::dragMoveEvent(QDragMoveEvent* event)
{
    const QString type = dragType();
    const QMimeData* data = event->mimeData();
    // A panel drag needs its source panel; the other formats stand on their data.
    const bool panelDrag = !type.isEmpty() && data && data->hasFormat(type) && event->source();
    bool otherDrag = false;
    if (!panelDrag && data && !type.isEmpty())
        for (const QString& t : extraDropTypes())
            otherDrag = otherDrag || data->hasFormat(t);
    if (!panelDrag && !otherDrag) {
        event->ignore();
        return;
    }
    // Besides deciding, this sets the side and the marker for the next paint; it refuses when
    // drops are off or the panel is deleted.
    const Qt::DropAction a = draggingUpdated(toBounds(event->position()));
    if (a == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // The action is set by hand and then accepted, because the one Qt proposes depends on the
    // source and the keys held.
    event->setDropAction(a);
    event->accept();
}

void ObjectChainObjectView::dragLeaveEvent(QDragLeaveEvent*)
{
    draggingExited();
}

void ObjectChainObjectView::dropEvent(QDropEvent* event)
{
    auto* source = dynamic_cast<ObjectChainObjectView*>(event->source());
    const QMimeData* data = event->mimeData();
    const QString type = dragType();
    // The conditions are tested again, since drops may have been turned off after the last move.
    if (allowDrop_ && source && data && !type.isEmpty() && data->hasFormat(type)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        concludeDragOperation(source);
        return;
    }
    bool other = false;
    if (allowDrop_ && data && !type.isEmpty())
        for (const QString& t : extraDropTypes())
            other = other || data->hasFormat(t);
    // The handler runs when one of the extra formats is present, and its false result falls
    // through to the refusal below.
    if (other && _concludeAssetRefDrop(*data, dragTopFlag_)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    // Qt sends no leave event after a drop, so a refused one must clear the marker itself.
    draggingExited();
    event->ignore();
}
