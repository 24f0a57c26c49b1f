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
#include "render/layers/LayerGroupSpriteView.h"
#include "render/layers/LayerSnapshotLog.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLNSTextField.h"
#include "ui/workspace/InspChainManager.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {


double maxTextureSide()
{
    return double(RenderProperties::global().max2DTextureSize());
}

QString sideText(double v)
{
    if (!std::isfinite(v))
        return QStringLiteral("0");
    return QString::number(qint64(std::clamp(v, -1e15, 1e15)));
}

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
    return n ? std::min(*n, max) : 0.0;
}

} // namespace

// ---- Class level

void LayerGroupController::initialize()
{
    // New canvases get their own group and effect tabs (set again on a repeat, which is harmless).
    CanvasSeams::makeCanvasControllers.set([](Canvas& canvas) { setUpCanvasControllers(canvas); });
    if (const auto inspector = makeInspectorOnce())
        InspectorChainManager::registerInspectorObject(inspector);
}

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
    if (const std::shared_ptr<LayerTreeItem> self = canvas.weak_from_this().lock())
        fx->chain()->setAudioSource(std::weak_ptr<MirxObject>(std::static_pointer_cast<MirxObject>(self)));
    canvas.setFXController(fx);
}

// ---- Life

std::shared_ptr<LayerGroupController> LayerGroupController::create(const std::shared_ptr<Layer>& layer, Canvas* canvas)
{
    auto c = std::make_shared<LayerGroupController>(Key{}, layer, canvas);
    c->generalInit(c);
    return c;
}

LayerGroupController::LayerGroupController(Key, const std::shared_ptr<Layer>& layer, Canvas* canvas)
    : LayerWinUIController(layer), forCanvas_(!layer), canvas_(layer ? nullptr : (canvas ? canvas : Canvas::mainCanvas()))
{
}

void LayerGroupController::generalInit(const std::shared_ptr<LayerGroupController>& self)
{
    self_ = self;
    {
        auto manager = LayerGroupSpriteManager::create();
        manager->setAllowMultiSpriteInteraction(false);
        manager->setGroupController(self);
        std::lock_guard g(managerLock_);
        canvasSpriteManager_ = std::move(manager);
    }
    buildInterface();

    const QSizeF size = _currentSize();
    if (const auto m = canvasSpriteManager())
        m->setLastGroupSize(size);
    if (sublayerSpriteView_)
        sublayerSpriteView_->setLastGroupSize(size);
    _setRenderSize(size);
    if (RenderThread* thread = _renderThread())
        _setRenderInterval(thread->interval());
    _applyRateFieldVisibility();
}

void LayerGroupController::buildInterface()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;   // no widgets without a widget application; the model works without them
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* grid = new QGridLayout;
    auto action = [weak = self_](PLNSTextField* sender) {
        if (const auto c = weak.lock())
            c->textFieldUsed(sender);
    };
    widthField_ = new PLNSTextField(content);
    widthField_->setAction(action);
    heightField_ = new PLNSTextField(content);
    heightField_->setAction(action);
    fpsField_ = new PLNSTextField(content);
    fpsField_->setAction(action);
    fpsLabel_ = new QLabel(QStringLiteral("FPS"), content);
    grid->addWidget(new QLabel(QStringLiteral("Width"), content), 0, 0);
    grid->addWidget(widthField_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Height"), content), 0, 2);
    grid->addWidget(heightField_, 0, 3);
    grid->addWidget(fpsLabel_, 0, 4);
    grid->addWidget(fpsField_, 0, 5);
    column->addLayout(grid);

    sublayerSpriteView_ = new LayerGroupSpriteView(content);
    sublayerSpriteView_->setGroupController(self_.lock());
    column->addWidget(sublayerSpriteView_, 1);

    auto* row = new QHBoxLayout;
    zoomInButton_ = new PLButton(content);
    zoomInButton_->setTitle(QStringLiteral("+"));
    zoomInButton_->setPreventClickInspect(true);
    zoomOutButton_ = new PLButton(content);
    zoomOutButton_->setTitle(QStringLiteral("-"));
    zoomOutButton_->setPreventClickInspect(true);
    showHandlesLabel_ = new QLabel(QStringLiteral("Show Handles"), content);
    showHandlesToggle_ = new PLButton(content);
    showHandlesToggle_->setButtonType(1);
    showHandlesToggle_->setPreventClickInspect(true);
    showHandlesToggle_->setTarget(std::static_pointer_cast<DragTabViewController>(self_.lock()));
    showHandlesToggle_->setAction([](const std::shared_ptr<MirxObject>& t, const PLUISender& sender) {
        if (const auto c = std::dynamic_pointer_cast<LayerGroupController>(t))
            c->showHandlesToggleUsed(sender.controlAs<QWidget>());
    });
    row->addWidget(zoomInButton_);
    row->addWidget(zoomOutButton_);
    row->addStretch(1);
    row->addWidget(showHandlesLabel_);
    row->addWidget(showHandlesToggle_);
    column->addLayout(row);
    if (forCanvas_) {
        showHandlesLabel_->setVisible(true);
        showHandlesToggle_->setVisible(true);
    }

    const QSize minSize(260, 200);
    content->setMinimumSize(minSize);
    content->resize(QSize(320, 280));
    setContentView(content);
    setMinViewSize(QSizeF(minSize));
    setDefaultViewSize(QSizeF(320, 280));
}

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
    std::shared_ptr<LayerGroupSpriteManager> manager;
    {
        std::lock_guard g(managerLock_);
        manager = std::move(canvasSpriteManager_);
    }
    if (manager)
        manager->prepareToBeDeleted();
    if (sublayerSpriteView_)
        sublayerSpriteView_->prepareToBeDeleted();
    LayerWinUIController::prepareToBeDeleted();
    if (zoomInButton_)
        zoomInButton_->prepareToBeDeleted();
    if (zoomOutButton_)
        zoomOutButton_->prepareToBeDeleted();
    if (showHandlesToggle_)
        showHandlesToggle_->prepareToBeDeleted();
}

// ---- Helpers

Canvas* LayerGroupController::_canvas() const
{
    return forCanvas_ ? canvas_ : nullptr;
}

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
    return Canvas::canvasDefaultSize();
}

void LayerGroupController::_applySize(const QSizeF& size)
{
    if (const auto l = layer())
        l->setLayerSize(size);
    else if (Canvas* c = _canvas())
        c->setCanvasSize(size);
}

void LayerGroupController::_applyRateFieldVisibility()
{
    runOnMain([weak = self_] {
        const auto c = weak.lock();
        if (!c || !c->fpsField_)
            return;
        Canvas* canvas = c->_canvas();
        const bool show = canvas && !canvas->displayDrivenRenderer();
        c->fpsField_->setVisible(show);
        c->fpsField_->setEnabled(show);
        if (c->fpsLabel_) {
            c->fpsLabel_->setVisible(show);
            c->fpsLabel_->setEnabled(show);
        }
    }, true);
}

// ---- Render size and interval

void LayerGroupController::_setRenderSize(const QSizeF& size)
{
    if (deleted())
        return;
    if (!std::isfinite(size.width()) || !std::isfinite(size.height())) {
        PLLog("\t\terr: render size %g x %g refused - %s", size.width(), size.height(),
              "-[LayerGroupController _setRenderSize:]");
        return;
    }
    if (const auto m = canvasSpriteManager())
        m->setLastGroupSize(size);
    runOnMain([weak = self_, size] {
        const auto c = weak.lock();
        if (!c || c->deleted())
            return;
        if (c->sublayerSpriteView_)
            c->sublayerSpriteView_->setLastGroupSize(size);
        if (c->widthField_) {
            c->widthField_->setStringValue(sideText(size.width()));
            c->widthField_->update();
        }
        if (c->heightField_) {
            c->heightField_->setStringValue(sideText(size.height()));
            c->heightField_->update();
        }
    }, true);
}

void LayerGroupController::_setRenderInterval(double interval)
{
    if (deleted() || !std::isfinite(interval))
        return;
    const double fps = LayerFieldText::rateForInterval(interval);
    runOnMain([weak = self_, fps] {
        const auto c = weak.lock();
        if (!c || c->deleted() || !c->fpsField_)
            return;
        c->fpsField_->setDoubleValue(double(float(fps)));
        c->fpsField_->update();
    }, true);
}

void LayerGroupController::_sublayerSizePosChanged()
{
    if (deleted())
        return;
    runOnMain([weak = self_] {
        const auto c = weak.lock();
        if (!c || c->deleted() || !c->sublayerSpriteView_)
            return;
        c->sublayerSpriteView_->setSpritesNeedUpdate(true);
        c->sublayerSpriteView_->setNeedsDisplay(true);
    }, true);
    // The overlay follows the members too, with or without an editor view.
    if (const auto m = canvasSpriteManager())
        m->setSpritesNeedUpdate(true);
}

// ---- Fields and switches

void LayerGroupController::textFieldUsed(QWidget* sender)
{
    if (!sender || deleted())
        return;
    if (sender == widthField_.data() || sender == heightField_.data()) {
        const double max = maxTextureSide();
        const double w = LayerFieldText::sizeSide(widthField_ ? widthField_->stringValue() : QString(), max);
        const double h = LayerFieldText::sizeSide(heightField_ ? heightField_->stringValue() : QString(), max);
        _applySize(QSizeF(w, h));
        // An unchanged size reports nothing back: the fields still show what was typed.
        _setRenderSize(_currentSize());
        std::shared_ptr<CanvasLayerArray> members;
        if (const auto l = layer())
            members = l->layerArray();
        else if (Canvas* c = _canvas())
            members = c->layerArray();
        if (members)
            for (const auto& member : members->lockCreateArrayCopy())
                if (const auto memberLayer = std::dynamic_pointer_cast<Layer>(member))
                    if (const auto comp = memberLayer->compController()) {
                        comp->setPosMarksNeedUpdating();
                        comp->calculateLayerRect();
                    }
    } else if (sender == fpsField_.data()) {
        Canvas* c = _canvas();
        if (!c || !c->canvasRenderThread() || c->displayDrivenRenderer())
            return;
        const double fps = LayerFieldText::rate(fpsField_->stringValue());
        // A rate of 0 or below would stop or break the canvas's clock.
        if (!(fps > 0) || !std::isfinite(1.0 / fps)) {
            PLLog("\t\terr: canvas rate %g refused - %s", fps, "-[LayerGroupController textFieldUsed:]");
            _setRenderInterval(c->canvasRenderThread()->interval());
            return;
        }
        c->canvasRenderThread()->setInterval(1.0 / fps);
    }
}

void LayerGroupController::showHandlesToggleUsed(QWidget* sender)
{
    (void)sender;
    if (deleted())
        return;
    const bool on = showHandlesToggle_ && showHandlesToggle_->intValue() == 1;
    bool changed;
    {
        std::lock_guard g(showHandlesLock_);
        changed = showHandles_ != on;
        showHandles_ = on;
    }
    if (changed)
        if (const auto m = canvasSpriteManager())
            m->setSpritesNeedUpdate(true);
}

bool LayerGroupController::showHandles() const
{
    std::lock_guard g(showHandlesLock_);
    return showHandles_;
}

std::shared_ptr<LayerGroupSpriteManager> LayerGroupController::canvasSpriteManager() const
{
    std::lock_guard g(managerLock_);
    return canvasSpriteManager_;
}

// ---- Titles and descriptions

void LayerGroupController::setControllerTabTitle(const QString& title)
{
    LayerWinUIController::setControllerTabTitle(title);
    if (inspected())
        if (const auto i = inspectorInstance())
            i->setNeedsRefresh(true);
}

void LayerGroupController::updateUIItemDescriptionsWithLayerName(const QString& name)
{
    const QString d = QStringLiteral("Layer '%1' Group Controls").arg(name);
    if (zoomInButton_)
        zoomInButton_->setUIItemDescription(d);
    if (zoomOutButton_)
        zoomOutButton_->setUIItemDescription(d);
    if (const auto r = tabSpriteReceiver())
        r->setReceiverDescription(QStringLiteral("%1 -> Window Tab").arg(d));
}

// ---- Snapshot

QVariantMap LayerGroupController::createSnapshot()
{
    if (deleted())
        return {};
    QVariantMap snap = LayerWinUIController::createSnapshot();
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
    if (inspected())
        uninspectThisObject(self_.lock());
    LayerWinUIController::loadSnapshot(snapshot);
    _applyRateFieldVisibility();
    if (!restoreContent())
        return;

    static constexpr const char* kMethod = "-[LayerGroupController loadSnapshot:]";
    for (const char* key : {"RndInt", "wide", "high"}) {
        const QVariant v = snapshot.value(QLatin1String(key));
        const bool nanSide = key[0] != 'R' && v.metaType().id() == QMetaType::Double && std::isnan(v.toDouble());
        if (snapshot.contains(QLatin1String(key)) && !nanSide && !PLSnapshotValue::number(v))
            logIgnoredSnapshotKey(kMethod, key, v);
    }
    double interval = 0.1;
    if (const auto v = PLSnapshotValue::number(snapshot.value(QStringLiteral("RndInt"))); v && *v > 0)
        interval = *v;
    const double max = maxTextureSide();
    const double w = snapshotSide(snapshot.value(QStringLiteral("wide")), max);
    const double h = snapshotSide(snapshot.value(QStringLiteral("high")), max);
    // A side of 0 or below (a snapshot without it) is no size: the current one stays.
    const bool sizeUsable = w > 0 && h > 0;
    if (!sizeUsable)
        PLLog("\t\terr: snapshot size %g x %g ignored - %s", w, h, kMethod);

    if (layer()) {
        if (sizeUsable)
            _applySize(QSizeF(w, h));
    } else if (Canvas* c = _canvas()) {
        if (c->canvasRenderThread() && !c->displayDrivenRenderer())
            c->canvasRenderThread()->setInterval(interval);
        if (sizeUsable)
            _applySize(QSizeF(w, h));
    }
    _setRenderSize(_currentSize());
    _setRenderInterval(interval);
    if (const auto m = canvasSpriteManager())
        m->_updateResizeRect();
}

// ---- Inspection

// ---- Widgets

PLNSTextField* LayerGroupController::widthField() const
{
    return widthField_.data();
}

PLNSTextField* LayerGroupController::heightField() const
{
    return heightField_.data();
}

PLNSTextField* LayerGroupController::fpsField() const
{
    return fpsField_.data();
}

QLabel* LayerGroupController::fpsLabel() const
{
    return fpsLabel_.data();
}

LayerGroupSpriteView* LayerGroupController::sublayerSpriteView() const
{
    return sublayerSpriteView_.data();
}

PLButton* LayerGroupController::zoomInButton() const
{
    return zoomInButton_.data();
}

PLButton* LayerGroupController::zoomOutButton() const
{
    return zoomOutButton_.data();
}

QLabel* LayerGroupController::showHandlesLabel() const
{
    return showHandlesLabel_.data();
}

PLButton* LayerGroupController::showHandlesToggle() const
{
    return showHandlesToggle_.data();
}
