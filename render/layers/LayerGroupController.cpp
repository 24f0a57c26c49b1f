/*
 * Runs the group controls of a layer or a canvas: it shows and changes the render size and rate,
 * switches the handle overlay, and saves and restores size and rate in a snapshot. A new size goes
 * to the owner through _applySize; _setRenderSize and _setRenderInterval only carry the result to
 * the fields, the sprite manager and the panel. The rate is set on a canvas's render thread, not
 * through a layer's tab. fieldLock_ guards what the fields show and is released before the tab or
 * panel is told.
 */
#include "render/layers/LayerGroupController.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasSeams.h"
#include "control/routing/BoolNodeReceiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/RenderThread.h"
#include "render/layers/CompositeeController.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/LayerFieldText.h"
#include "render/layers/LayerGroupSpriteManager.h"
#include "render/layers/LayerSnapshotLog.h"
#include "ui/items/button/ButtonUIObject.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {


double maxTextureSide()
{
    return double(RenderProperties::global().max2DTextureSize());
}

// Drops the fraction, so 99.9 shows as "99", and shows NaN or infinity as "0". The clamp comes
// before the cast because converting a double outside the qint64 range is undefined.
QString sideText(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("0");
    return QString::number(qint64(std::clamp(v, -1e15, 1e15)));
}

// The same rule as a number, for the snapshot: 1080.7 is stored as 1080.
qint64 wholeSide(double v)
{
    return std::isfinite(v) ? qint64(std::clamp(v, -1e15, 1e15)) : qint64(0);
}

// A side read from a snapshot: 0 when absent or unusable, a NaN side the largest one, else at
// most the largest.
double snapshotSide(const QVariant& v, double max)
{
    if (v.metaType().id() == QMetaType::Double && std::isnan(v.toDouble()))
        return max;
    const auto n = PLSnapshotValue::number(v);
    // Only the top is bounded. With a largest side of 16384, 20000 becomes 16384 but -5 stays -5,
    // so the caller has to turn down sides of 0 or below.
    return n ? std::min(*n, max) : 0.0;
}

} // namespace

// ---- Class level

void LayerGroupController::initialize()
{
    // New canvases get their own group and effect tabs (set again on a repeat, which is harmless).
    CanvasSeams::makeCanvasControllers.set([](Canvas& canvas) { setUpCanvasControllers(canvas); });
}

// Both tabs are created without a layer. The group tab is bound to the canvas by pointer, while
// the effect chain gets the canvas as a weak audio source.
void LayerGroupController::setUpCanvasControllers(Canvas& canvas)
{
    const QString name = Canvas::canvasName();
    auto gc = create(nullptr, &canvas);
    gc->setControllerTabTitle(QStringLiteral("%1 controls").arg(name));
    gc->updateUIItemDescriptionsWithLayerName(name);
    canvas.setGroupController(gc);

    auto fx = LayerFXController::create(nullptr);
    fx->setControllerTabTitle(QStringLiteral("%1 FX").arg(name));
    fx->updateUIItemDescriptionsWithLayerName(name);
    // lock() gives null while no shared pointer owns the canvas, as during its construction; the
    // chain's audio source is then left unset.
    if (const std::shared_ptr<LayerTreeItem> self = canvas.weak_from_this().lock())
        fx->chain()->setAudioSource(std::weak_ptr<MirxObject>(std::static_pointer_cast<MirxObject>(self)));
    canvas.setFXController(fx);
}

// ---- Life

std::shared_ptr<LayerGroupController> LayerGroupController::create(const std::shared_ptr<Layer>& layer, Canvas* canvas)
{
    // Built in two steps because the object has no shared pointer to itself inside its
    // constructor, and generalInit hands that pointer on.
    auto c = std::make_shared<LayerGroupController>(Key{}, layer, canvas);
    c->generalInit(c);
    return c;
}

// Without a layer the tab serves the given canvas, or the main canvas when none is given. The
// shown rate is NaN until an interval is known.
LayerGroupController::LayerGroupController(Key, const std::shared_ptr<Layer>& layer, Canvas* canvas)
    : LayerTabController(layer), forCanvas_(!layer), canvas_(layer ? nullptr : (canvas ? canvas : Canvas::mainCanvas())),
      shownFPS_(std::nan(""))
{
}

void LayerGroupController::generalInit(const std::shared_ptr<LayerGroupController>& self)
{
    // Must come first: makeItems locks self_ for the button's target, and the panel calls below
    // capture it.
    self_ = self;
    canvasSpriteManager_ = LayerGroupSpriteManager::create();
    canvasSpriteManager_->setAllowMultiSpriteInteraction(false);
    canvasSpriteManager_->setGroupController(self);
    makeItems();

    const QSizeF size = _currentSize();
    if (const auto m = canvasSpriteManager())
        m->setLastGroupSize(size);
    _setRenderSize(size);
    if (RenderThread* thread = _renderThread())
        _setRenderInterval(thread->interval());
    _applyRateFieldVisibility();
}

void LayerGroupController::makeItems()
{
    zoomInItem_ = ButtonUIObject::create();
    zoomInItem_->setTitle(QStringLiteral("+"));
    zoomOutItem_ = ButtonUIObject::create();
    zoomOutItem_->setTitle(QStringLiteral("-"));
    showHandlesItem_ = ButtonUIObject::create();
    showHandlesItem_->setButtonType(1);
    showHandlesItem_->setTarget(std::static_pointer_cast<LayerTabController>(self_.lock()));
    // The action reaches the controller through the target it is handed and captures nothing, so
    // the closure itself holds no reference to the tab.
    showHandlesItem_->setAction([](const std::shared_ptr<MirxObject>& t, const PLUISender&) {
        if (const auto c = std::dynamic_pointer_cast<LayerGroupController>(t))
            c->showHandlesToggleUsed();
    });
}

// A backstop for an owner that let go without calling prepareToBeDeleted. self_ can no longer be
// locked at this point.
LayerGroupController::~LayerGroupController()
{
    if (!deleted())
        prepareToBeDeleted();
}

void LayerGroupController::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (inspected())
        uninspectThisObject(self_.lock());
    // The timer goes before the sprite manager, so no further overlay update is started while the
    // manager is taken down.
    overlayTimer_.reset();
    if (canvasSpriteManager_)
        canvasSpriteManager_->prepareToBeDeleted();
    // The panel hears of it and tears its editor view down.
    LayerTabController::prepareToBeDeleted();
    for (const auto& item : {zoomInItem_, zoomOutItem_, showHandlesItem_})
        if (item)
            item->prepareToBeDeleted();
}

// ---- Helpers

Canvas* LayerGroupController::_canvas() const
{
    // Decided by how the tab was made, not by whether layer() still answers: a tab whose layer has
    // gone does not turn into a canvas tab.
    return forCanvas_ ? canvas_ : nullptr;
}

// May be null, when there is neither layer nor canvas or the owner has no thread, so callers test
// it.
RenderThread* LayerGroupController::_renderThread() const
{
    if (const auto l = layer())
        return l->renderThread();
    Canvas* c = _canvas();
    return c ? c->canvasRenderThread() : nullptr;
}

QSizeF LayerGroupController::_currentSize() const
{
    if (const auto l = layer())
        return l->layerSize();
    if (Canvas* c = _canvas())
        return c->canvasSize();
    // Reached when there is neither a layer nor a canvas to ask, for instance after the tab's
    // layer has gone.
    return Canvas::canvasDefaultSize();
}

void LayerGroupController::_applySize(const QSizeF& size)
{
    if (const auto l = layer())
        l->setLayerSize(size);
    else if (Canvas* c = _canvas())
        c->setCanvasSize(size);
}

// The rate can be typed only for a canvas that the display does not drive; renderRateTextEntered
// turns down the same cases. The lock ends before tabContentChanged, because a listener that reads
// rateFieldShown() needs it.
void LayerGroupController::_applyRateFieldVisibility()
{
    Canvas* canvas = _canvas();
    {
        std::lock_guard g(fieldLock_);
        rateFieldShown_ = canvas && !canvas->displayDrivenRenderer();
    }
    tabContentChanged();
}

// The weak pointer keeps a waiting call from prolonging the tab's life, and deleted() is tested
// again because the tab may have gone in the meantime. A panel that is not a
// LayerGroupPanelDelegate is passed over.
void LayerGroupController::_onGroupPanel(std::function<void(LayerGroupPanelDelegate&)> f)
{
    runOnMain([weak = self_, f = std::move(f)] {
        const auto c = weak.lock();
        if (!c || c->deleted())
            return;
        if (const auto p = std::dynamic_pointer_cast<LayerGroupPanelDelegate>(c->panel()))
            f(*p);
    }, true);
}

// ---- Render size and interval

void LayerGroupController::_setRenderSize(const QSizeF& size)
{
    if (deleted())
        return;
    // A NaN or infinite side is stopped before it reaches the sprite manager or the panel, and the
    // fields keep their earlier text.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height())) {
        PLLog("\t\terr: render size %g x %g refused - %s", size.width(), size.height(),
              "-[LayerGroupController _setRenderSize:]");
        return;
    }
    if (const auto m = canvasSpriteManager())
        m->setLastGroupSize(size);
    {
        std::lock_guard g(fieldLock_);
        widthText_ = sideText(size.width());
        heightText_ = sideText(size.height());
    }
    _onGroupPanel([size](LayerGroupPanelDelegate& p) { p.groupSizeChanged(size); });
    tabContentChanged();
}

void LayerGroupController::_setRenderInterval(double interval)
{
    if (deleted() || !std::isfinite(interval))
        return;
    // An interval that is not finite has already returned, leaving the shown rate as it was.
    const double fps = LayerFieldText::rateForInterval(interval);
    {
        std::lock_guard g(fieldLock_);
        // Going through float drops noise in the last digits: 59.99999999999999 becomes 60.
        shownFPS_ = double(float(fps));
    }
    tabContentChanged();
}

void LayerGroupController::_sublayerSizePosChanged()
{
    if (deleted())
        return;
    _onGroupPanel([](LayerGroupPanelDelegate& p) { p.sublayersChanged(); });
    // The overlay follows the members too, with or without an editor view.
    if (const auto m = canvasSpriteManager())
        m->setSpritesNeedUpdate(true);
}

// ---- Fields and switches

void LayerGroupController::renderSizeTextEntered(const QString& width, const QString& height)
{
    if (deleted())
        return;
    {
        // The typed text is kept only for the moment; _setRenderSize below replaces it with the
        // size the owner really has.
        std::lock_guard g(fieldLock_);
        widthText_ = width;
        heightText_ = height;
    }
    {
        const double max = maxTextureSide();
        const double w = LayerFieldText::sizeSide(width, max);
        const double h = LayerFieldText::sizeSide(height, max);
        _applySize(QSizeF(w, h));
        // An unchanged size reports nothing back: the fields still show what was typed.
        _setRenderSize(_currentSize());
        // The members' rectangles are worked out again after the group has its new size, not
        // before.
        std::shared_ptr<CanvasLayerArray> members;
        if (const auto l = layer())
            members = l->layerArray();
        else if (Canvas* c = _canvas())
            members = c->layerArray();
        // The loop walks a copy, so a change to the array during these calls does not disturb it.
        if (members)
            for (const auto& member : members->lockCreateArrayCopy())
                if (const auto memberLayer = std::dynamic_pointer_cast<Layer>(member))
                    if (const auto comp = memberLayer->compController()) {
                        comp->setPosMarksNeedUpdating();
                        comp->calculateLayerRect();
                    }
    }
}

void LayerGroupController::renderRateTextEntered(const QString& rate)
{
    if (deleted())
        return;
    {
        Canvas* c = _canvas();
        if (!c || !c->canvasRenderThread() || c->displayDrivenRenderer())
            return;
        // The test below is written as not greater than 0 so that NaN fails it too. The second
        // half catches rates so small that the reciprocal overflows: 1 / 1e-310 is infinite.
        const double fps = LayerFieldText::rate(rate);
        // A rate of 0 or below would stop or break the canvas's clock.
        if (!(fps > 0) || !std::isfinite(1.0 / fps)) {
            PLLog("\t\terr: canvas rate %g refused - %s", fps, "-[LayerGroupController textFieldUsed:]");
            // Puts the running rate back in place of the refused one.
            _setRenderInterval(c->canvasRenderThread()->interval());
            return;
        }
        // The thread takes an interval, not a rate: a typed 50 becomes 0.02.
        c->canvasRenderThread()->setInterval(1.0 / fps);
    }
}

void LayerGroupController::showHandlesToggleUsed()
{
    if (deleted())
        return;
    const bool on = showHandlesItem_ && showHandlesItem_->intValue() == 1;
    // exchange returns the previous state, so a repeated press to the same state does not mark the
    // sprites again. The timer step runs either way and does nothing when the timer already fits.
    const bool changed = showHandles_.exchange(on) != on;
    if (changed)
        if (const auto m = canvasSpriteManager())
            m->setSpritesNeedUpdate(true);
    // The item may fire on a control thread; the timer lives on main.
    runOnMain([weak = self_] {
        if (const auto c = weak.lock(); c && !c->deleted())
            c->_applyOverlayTimer();
    }, true);
}

// Reads the switch when it runs instead of taking it as an argument. If the handles go on and off
// before main gets here, both calls see off and no timer is left behind.
void LayerGroupController::_applyOverlayTimer()
{
    const auto m = canvasSpriteManager();
    if (!showHandles_.load() || !m || !isMainThread()) {
        overlayTimer_.reset();
        return;
    }
    // A running timer is kept, since replacing it would restart its wait.
    if (overlayTimer_)
        return;
    overlayTimer_ = std::make_unique<QTimer>();
    // In milliseconds, about 30 overlay updates a second.
    overlayTimer_->setInterval(33);
    // The weak pointer lets the manager go while the timer still runs; a tick after that does
    // nothing. Destroying the timer ends the connection.
    QObject::connect(overlayTimer_.get(), &QTimer::timeout, [weak = std::weak_ptr<LayerGroupSpriteManager>(m)] {
        if (const auto manager = weak.lock())
            manager->updateOverlay();
    });
    overlayTimer_->start();
}

bool LayerGroupController::showHandles() const
{
    return showHandles_.load();
}

// Null as soon as either the tab or the manager is deleted, so callers must test it.
// prepareToBeDeleted uses the member itself for that reason.
std::shared_ptr<LayerGroupSpriteManager> LayerGroupController::canvasSpriteManager() const
{
    return deleted() || !canvasSpriteManager_ || canvasSpriteManager_->deleted() ? nullptr : canvasSpriteManager_;
}

// ---- Titles and descriptions

void LayerGroupController::setControllerTabTitle(const QString& title)
{
    LayerTabController::setControllerTabTitle(title);
    // Only an inspector that is showing this tab has a title to refresh.
    if (inspected())
        if (const auto i = inspectorInstance())
            i->setNeedsRefresh(true);
}

void LayerGroupController::updateUIItemDescriptionsWithLayerName(const QString& name)
{
    const QString d = QStringLiteral("Layer '%1' Group Controls").arg(name);
    for (const auto& item : {zoomInItem_, zoomOutItem_})
        if (item)
            item->setUIItemDescription(d);
    setTabReceiverDescription(d);
}

// ---- Snapshot

QVariantMap LayerGroupController::createSnapshot()
{
    if (deleted())
        return {};
    QVariantMap snap = LayerTabController::createSnapshot();
    // Without a render thread the key is left out, and loadSnapshot then falls back to its default
    // interval.
    if (RenderThread* thread = _renderThread())
        snap.insert(QStringLiteral("RndInt"), double(float(thread->interval())));
    const QSizeF size = _currentSize();
    snap.insert(QStringLiteral("wide"), wholeSide(size.width()));
    snap.insert(QStringLiteral("high"), wholeSide(size.height()));
    return snap;
}

void LayerGroupController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // The inspector lets go of the tab before its contents change.
    if (inspected())
        uninspectThisObject(self_.lock());
    LayerTabController::loadSnapshot(snapshot);
    // Done even when the content is not to be restored, because it depends on the canvas and not
    // on the snapshot.
    _applyRateFieldVisibility();
    if (!restoreContent())
        return;

    static constexpr const char* kMethod = "-[LayerGroupController loadSnapshot:]";
    for (const char* key : {"RndInt", "wide", "high"}) {
        const QVariant v = snapshot.value(QLatin1String(key));
        // The first letter tells the two size keys from "RndInt". A NaN side is not reported as
        // ignored, because snapshotSide turns it into the largest side.
        const bool nanSide = key[0] != 'R' && v.metaType().id() == QMetaType::Double && std::isnan(v.toDouble());
        if (snapshot.contains(QLatin1String(key)) && !nanSide && !PLSnapshotValue::number(v))
            logIgnoredSnapshotKey(kMethod, key, v);
    }
    // Used when the snapshot has no usable interval above 0; it amounts to ten frames a second.
    double interval = 0.1;
    if (const auto v = PLSnapshotValue::number(snapshot.value(QStringLiteral("RndInt"))); v && *v > 0)
        interval = *v;
    const double max = maxTextureSide();
    const double w = snapshotSide(snapshot.value(QStringLiteral("wide")), max);
    const double h = snapshotSide(snapshot.value(QStringLiteral("high")), max);
    // A side of 0 or below (a snapshot without it) is no size: the current one stays.
    const bool sizeUsable = w > 0 && h > 0;
    // One unusable side drops both: 1920 x 0 does not change the width alone.
    if (!sizeUsable)
        PLLog("\t\terr: snapshot size %g x %g ignored - %s", w, h, kMethod);

    if (layer()) {
        if (sizeUsable)
            _applySize(QSizeF(w, h));
    } else if (Canvas* c = _canvas()) {
        // A display-driven canvas keeps its own interval, and a layer's tab never gets here, so
        // loading a layer leaves its thread's rate alone.
        if (c->canvasRenderThread() && !c->displayDrivenRenderer())
            c->canvasRenderThread()->setInterval(interval);
        if (sizeUsable)
            _applySize(QSizeF(w, h));
    }
    // Asks the owner again instead of showing w x h, which may have been turned down above.
    _setRenderSize(_currentSize());
    // Updates the shown rate only; the thread's interval was set above, where it may be.
    _setRenderInterval(interval);
    if (const auto m = canvasSpriteManager())
        m->_updateResizeRect();
}

// ---- What the fields show

QString LayerGroupController::widthText() const
{
    // Returns a copy made under the lock, so a reader never sees a text that is being replaced.
    std::lock_guard g(fieldLock_);
    return widthText_;
}

QString LayerGroupController::heightText() const
{
    std::lock_guard g(fieldLock_);
    return heightText_;
}

double LayerGroupController::shownFPS() const
{
    // Still NaN if no finite interval has been reported, for instance when the tab was made
    // without a render thread.
    std::lock_guard g(fieldLock_);
    return shownFPS_;
}

bool LayerGroupController::rateFieldShown() const
{
    // False for a layer's tab, as _applyRateFieldVisibility finds no canvas there.
    std::lock_guard g(fieldLock_);
    return rateFieldShown_;
}
