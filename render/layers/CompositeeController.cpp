#include "render/layers/CompositeeController.h"

#include "app/canvas/Canvas.h"
#include "app/services/ApplicationSeams.h"
#include "control/routing/BoolNodeReceiver.h"
#include "hosts/CIFilterHolder.h"
#include "hosts/QCCompHolder.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "platform/osc/OSCNode.h"
#include "render/layers/CompModeButtonController.h"
#include "render/layers/Compositee.h"
#include "render/layers/CompositeeQuadSpriteView.h"
#include "render/layers/Layer.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/slider/SliderUIObjectMark.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QFileInfo>

#include <cmath>

namespace {

// The width and height sliders' ranged values are the multipliers.
constexpr double kMultiplierMax = 4.0;
// A ranged width or height of exactly 0 becomes this, so a layer never collapses through them.
constexpr double kMinMultiplier = 0.0001;
const QString kDefaultCompModeTitle = QStringLiteral("Addition.metal");

} // namespace

// The delegate of the items, the crop element and the local presets. Held by the controller,
// weakly by them; forwards to the controller while it lives.
class CompositeeControllerLink : public PLSliderDelegateProtocol,
                                 public RectangleElementDelegate,
                                 public LocalPresetTargetProtocol {
public:
    explicit CompositeeControllerLink(const std::weak_ptr<CompositeeController>& c) : controller_(c) {}

    bool isReceiverPathSafe(PLNodeReceiver* receiver, const QString& path, SliderUIObjectProtocol* forSlider) override
    {
        (void)receiver;
        const auto c = controller_.lock();
        return c && c->isReceiverPathSafe(forSlider, path);
    }
    void rectangleElementUsed(RectangleElement* element) override
    {
        (void)element;
        if (auto c = controller_.lock())
            c->rectangleElementUsed();
    }
    QVariant createLocalPresetSnapshot() override
    {
        const auto c = controller_.lock();
        return c && !c->deleted() ? QVariant(c->createLocalPresetSnapshot()) : QVariant();
    }
    void loadLocalPresetSnapshot(const QVariant& snapshot) override
    {
        if (auto c = controller_.lock(); c && snapshot.typeId() == QMetaType::QVariantMap)
            c->loadLocalPresetSnapshot(snapshot.toMap());
    }

private:
    std::weak_ptr<CompositeeController> controller_;
};

namespace {

std::shared_ptr<CompositeeControllerLink> linkOf(const std::shared_ptr<void>& p)
{
    return std::static_pointer_cast<CompositeeControllerLink>(p);
}

// An item's action that calls one of the controller's actions.
template <class F>
PLUIAction controllerAction(F f)
{
    return [f](const std::shared_ptr<MirxObject>& target, const PLUISender&) {
        if (auto c = std::dynamic_pointer_cast<CompositeeController>(target))
            f(*c);
    };
}

} // namespace

// ---------------------------------------------------------------- class set-up, creation

void CompositeeController::initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        CompositeeQuad::initialize();
        ApplicationSeams::uninspectAll.set(QStringLiteral("CompositeeController"), [] { CompositeeController::uninspectAll(); });
    });
}

std::shared_ptr<CompositeeController> CompositeeController::createWithLayer(const std::shared_ptr<Layer>& layer)
{
    initialize();
    std::shared_ptr<CompositeeController> c(new CompositeeController(layer));
    c->_initController();
    return c;
}

CompositeeController::CompositeeController(const std::shared_ptr<Layer>& layer) : LayerTabController(layer) {}

CompositeeController::~CompositeeController()
{
    if (!deleted())
        prepareToBeDeleted();
}

QString CompositeeController::description() const
{
    return QStringLiteral("<CompositeeController %1>").arg(controllerTabTitle());
}

void CompositeeController::_initController()
{
    const auto self = std::static_pointer_cast<CompositeeController>(shared_from_this());
    const std::weak_ptr<CompositeeController> weakSelf = self;
    auto link = std::make_shared<CompositeeControllerLink>(weakSelf);
    link_ = link;

    // 1. No Quartz Composer runtime here, so no caution marks (warning type 0).
    ciqcWarningType_.store(0);

    // The items first: the model works without the panel.
    compModeItem_ = PopUpButtonUIObject::create();
    sizeModeItem_ = PopUpButtonUIObject::create();
    posModeItem_ = PopUpButtonUIObject::create();
    alphaItem_ = SliderUIObject::create();
    xPosItem_ = SliderUIObject::create();
    yPosItem_ = SliderUIObject::create();
    widthItem_ = SliderUIObject::create();
    heightItem_ = SliderUIObject::create();
    hideItem_ = ButtonUIObject::create();
    zoomInItem_ = ButtonUIObject::create();
    zoomOutItem_ = ButtonUIObject::create();
    zoomResetItem_ = ButtonUIObject::create();
    localPresetItem_ = LocalPresetUIObject::create();
    rectElement_ = RectangleElement::create();

    // 2. The mode pop-up's menu.
    compModeButtonController_ = CompModeButtonController::create();
    compModeButtonController_->setDisplayQuadDeform(true);
    compModeButtonController_->setPopUpButton(compModeItem_);

    // 3. A new compositee.
    compositee_ = Compositee::create();

    // 5. The crop element.
    rectElement_->setKey(QString());
    rectElement_->setTitle(QStringLiteral("Crop to Rect:"));
    rectElement_->setDelegate(link);
    rectElement_->setSize(Canvas::canvasDefaultSize());
    rectElement_->setRect(QRectF(0.0, 0.0, 1.0, 1.0));

    // 7. Opacity and show toggle.
    alphaItem_->setDelegate(link);
    alphaItem_->setMinRange(0.0);
    alphaItem_->setMaxRange(1.0);
    alphaItem_->setDefaultValue(1.0);
    alphaItem_->setDoubleValue(1.0, false);
    alphaItem_->setSliderName(QStringLiteral("Opacity"));
    hideItem_->setButtonType(1);
    hideItem_->setDefaultValue(true);
    hideItem_->setBoolValue(true, false);
    hideItem_->setTitle(QStringLiteral("Show"));
    hideItem_->setTitle2(QStringLiteral("Show"));

    // 8. Presets of this tab.
    localPresetItem_->addPresetTarget(link, QStringLiteral("compController"));
    localPresetItem_->setPresetTypeString(QStringLiteral("CC"));

    // 9. The two mode pop-ups and the slider marks.
    for (const QString& t : {QStringLiteral("Offscreen"), QStringLiteral("Center"), QStringLiteral("Onscreen")})
        posModeItem_->addItemWithTitle(t);
    for (const QString& t : {QStringLiteral("Fit"), QStringLiteral("Fill"), QStringLiteral("Stretch"), QStringLiteral("Copy")})
        sizeModeItem_->addItemWithTitle(t);
    for (const auto& p : {posModeItem_, sizeModeItem_})
        p->selectItemAtIndex(0, false);
    const struct {
        std::shared_ptr<SliderUIObjectProtocol> item;
        const char* name;
    } sizeSliders[] = {{xPosItem_, "X Position"}, {yPosItem_, "Y Position"}, {widthItem_, "Width"}, {heightItem_, "Height"}};
    for (const auto& s : sizeSliders) {
        s.item->setDelegate(link);
        s.item->setSliderName(QString::fromLatin1(s.name));
    }
    for (const auto& s : {xPosItem_, yPosItem_}) {
        s->setMinRange(0.0);
        s->setMaxRange(0.0);
        s->setDefaultValue(0.5);
        s->setDoubleValue(0.5, false);
    }
    for (const auto& s : {widthItem_, heightItem_}) {
        s->setMinRange(0.0);
        s->setMaxRange(kMultiplierMax);
        s->setDefaultValue(s->convertRangedToVal(1.0));
        s->setValueWithRangedValue(1.0, false);
    }
    _ensureSliderMarks();
    for (const auto& z : {zoomInItem_, zoomOutItem_, zoomResetItem_})
        z->setButtonType(0);

    // Actions: each item calls the controller, on the thread that changed it.
    const std::shared_ptr<MirxObject> target = self;
    const auto wire = [&](const std::shared_ptr<PLUIObjectProtocol>& item, PLUIAction action) {
        item->setTarget(target);
        item->setAction(std::move(action));
    };
    wire(compModeItem_, controllerAction([](CompositeeController& c) {
             c.compModeButtonUsed(c.compModeItem() ? c.compModeItem()->selectedItem() : nullptr);
         }));
    wire(alphaItem_, controllerAction([](CompositeeController& c) { c.alphaSliderUsed(); }));
    wire(hideItem_, controllerAction([](CompositeeController& c) { c.hideButtonUsed(); }));
    wire(xPosItem_, controllerAction([](CompositeeController& c) { c.sizeSliderUsed(0); }));
    wire(yPosItem_, controllerAction([](CompositeeController& c) { c.sizeSliderUsed(1); }));
    wire(widthItem_, controllerAction([](CompositeeController& c) { c.sizeSliderUsed(2); }));
    wire(heightItem_, controllerAction([](CompositeeController& c) { c.sizeSliderUsed(3); }));
    wire(sizeModeItem_, controllerAction([](CompositeeController& c) { c.sizePopUpButtonUsed(0); }));
    wire(posModeItem_, controllerAction([](CompositeeController& c) { c.sizePopUpButtonUsed(1); }));
    wire(zoomInItem_, controllerAction([](CompositeeController& c) {
             if (auto v = c.quadSpriteView())
                 v->zoomInUsed();
         }));
    wire(zoomOutItem_, controllerAction([](CompositeeController& c) {
             if (auto v = c.quadSpriteView())
                 v->zoomOutUsed();
         }));
    wire(zoomResetItem_, controllerAction([](CompositeeController& c) {
             if (auto v = c.quadSpriteView())
                 v->resetButtonUsed();
         }));

    // 10. The quads and the quad editor.
    quadSpriteView_ = std::make_shared<CompositeeQuadSpriteView>();
    const std::weak_ptr<CompositeeQuadDelegate> quadDelegate = std::static_pointer_cast<CompositeeQuadDelegate>(self);
    compQuadQuad_ = CompositeeQuad::create();
    compQuadQuad_->setDelegate(quadDelegate);
    quadSpriteView_->setCompQuad(compQuadQuad_);
    compositeeQuadUpdated(compQuadQuad_);
    compQuadRect_ = CompositeeQuad::create();
    compQuadRect_->setDelegate(quadDelegate);
    compQuadRect_->setRectMode(true);

    // 4. The widgets are the panel's, made by whoever shows the tab.

    // 11.
    calculateLayerRect();
    setLayerRectFromNonQuad(compositee_->layerRect());

    // 12. The compositee already holds mode 5 with "Addition".
    compModeItem_->selectItemWithTitle(kDefaultCompModeTitle, false);

    // 13.
    canvasSizeObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("CanvasSizeChangedNotification"), nullptr, [weakSelf](const PLNotification&) {
            if (auto c = weakSelf.lock())
                c->canvasSizeChangedNotification();
        }));
}

void CompositeeController::_ensureSliderMarks()
{
    for (const auto& s : {xPosItem_, yPosItem_})
        if (s && s->markArray().isEmpty()) {
            s->createMarkWithRangedValue(s->convertValToRanged(0.5));
            posMarksNeedUpdating_.store(true);
        }
    for (const auto& s : {widthItem_, heightItem_})
        if (s && s->markArray().isEmpty()) {
            s->createMarkWithRangedValue(0.5);
            s->createMarkWithRangedValue(1.0);
        }
}

// ---------------------------------------------------------------- accessors

bool CompositeeController::_deletedOrGone() const
{
    return deleted() || !compositee_;
}

std::shared_ptr<Layer> CompositeeController::_layer() const
{
    return layer();
}

std::shared_ptr<Compositee> CompositeeController::compositee() const
{
    return compositee_;
}

std::shared_ptr<CompositeeControllerDelegate> CompositeeController::delegate() const
{
    std::lock_guard g(fieldLock_);
    return delegate_.lock();
}

void CompositeeController::setDelegate(const std::weak_ptr<CompositeeControllerDelegate>& delegate)
{
    if (deleted())
        return;
    std::lock_guard g(fieldLock_);
    delegate_ = delegate;
}

QSizeF CompositeeController::sizeMultiplier() const
{
    std::lock_guard g(fieldLock_);
    return sizeMultiplier_;
}

QPointF CompositeeController::position() const
{
    std::lock_guard g(fieldLock_);
    return position_;
}

std::shared_ptr<CompositeeQuad> CompositeeController::compQuadQuad() const
{
    return deleted() ? nullptr : compQuadQuad_;
}

std::shared_ptr<CompositeeQuad> CompositeeController::compQuadRect() const
{
    return deleted() ? nullptr : compQuadRect_;
}

std::shared_ptr<CompositeeQuadSpriteView> CompositeeController::quadSpriteView() const
{
    return quadSpriteView_;
}

std::shared_ptr<RectangleElement> CompositeeController::rectElement() const { return rectElement_; }
std::shared_ptr<LocalPresetUIObject> CompositeeController::localPresetItem() const { return localPresetItem_; }
std::shared_ptr<PopUpButtonUIObjectProtocol> CompositeeController::compModeItem() const { return compModeItem_; }
std::shared_ptr<SliderUIObjectProtocol> CompositeeController::alphaItem() const { return alphaItem_; }
std::shared_ptr<ButtonUIObjectProtocol> CompositeeController::hideItem() const { return hideItem_; }
std::shared_ptr<PopUpButtonUIObjectProtocol> CompositeeController::sizeModeItem() const { return sizeModeItem_; }
std::shared_ptr<PopUpButtonUIObjectProtocol> CompositeeController::posModeItem() const { return posModeItem_; }
std::shared_ptr<SliderUIObjectProtocol> CompositeeController::xPosItem() const { return xPosItem_; }
std::shared_ptr<SliderUIObjectProtocol> CompositeeController::yPosItem() const { return yPosItem_; }
std::shared_ptr<SliderUIObjectProtocol> CompositeeController::widthItem() const { return widthItem_; }
std::shared_ptr<SliderUIObjectProtocol> CompositeeController::heightItem() const { return heightItem_; }

// ---------------------------------------------------------------- geometry

QSizeF CompositeeController::_surfaceSize() const
{
    if (const auto l = _layer()) {
        if (const auto parent = std::dynamic_pointer_cast<Layer>(l->parentLayer()))
            return parent->layerSize();
    }
    return Canvas::mainCanvasSize();
}

std::optional<QSizeF> CompositeeController::quadSurfaceSize() const
{
    if (!_layer())
        return std::nullopt;
    return _surfaceSize();
}

void CompositeeController::calculateLayerRect()
{
    if (_deletedOrGone())
        return;
    // 1. The surface.
    const QSizeF surface = _surfaceSize();
    const double W = surface.width(), H = surface.height();
    // 2. The source without its clean-aperture margins.
    const QSizeF size = compositee_->layerSize();
    const QRectF aperture = compositee_->cleanApertureSettings();
    double sw = size.width() - 2.0 * aperture.x();
    if (aperture.width() > 0.0)
        sw /= aperture.width();
    double sh = size.height() - 2.0 * aperture.y();
    if (aperture.height() > 0.0)
        sh /= aperture.height();
    // 3. Cropped.
    const QRectF crop = rectElement_ ? rectElement_->rect() : QRectF(0, 0, 1, 1);
    const QSizeF cropped(sw * crop.width(), sh * crop.height());
    // 4. Fitted into the surface by the sizing mode.
    const qint64 mode = compositee_->sizeMode();
    const QRectF fitted = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(QRectF(QPointF(0, 0), cropped),
                                                                                 QRectF(0, 0, W, H), int(mode));
    // 5. Display size.
    const QSizeF mult = sizeMultiplier();
    const double dw = mode == COM_PALUND_PLOPENSOURCE_PLSizingTool::Copy ? fitted.width() : fitted.width() * mult.width();
    const double dh = mode == COM_PALUND_PLOPENSOURCE_PLSizingTool::Copy ? fitted.height() : fitted.height() * mult.height();
    // 6. Position by the position mode.
    double minX = -dw, maxX = W, minY = -dh, maxY = H;
    switch (posMode()) {
    case Center:
        minX = -dw / 2.0, maxX = W - dw / 2.0, minY = -dh / 2.0, maxY = H - dh / 2.0;
        break;
    case Onscreen:
        minX = 0.0, maxX = W - dw, minY = 0.0, maxY = H - dh;
        break;
    default: break;
    }
    const QPointF p = position();
    const double x = minX + p.x() * (maxX - minX);
    const double y = minY + p.y() * (maxY - minY);
    // 7. The position sliders' ranges and centre marks.
    if (posMarksNeedUpdating_.exchange(false)) {
        const auto update = [](const std::shared_ptr<SliderUIObjectProtocol>& s, double lo, double hi) {
            if (!s || !std::isfinite(lo) || !std::isfinite(hi))
                return;
            auto mark = s->findMarkClosestToVal(0.5, 0.01);
            if (!mark && s->minRange() == s->maxRange())
                mark = s->findMarkClosestToRangedVal(0.0, 0.01);
            s->setMinRange(lo);
            s->setMaxRange(hi);
            if (mark)
                mark->setMarkValue(s->convertValToRanged(0.5));
        };
        update(xPosItem_, minX, maxX);
        update(yPosItem_, minY, maxY);
    }
    // 8. The compositee drops a rectangle that is not finite.
    compositee_->setLayerRect(QRectF(x, y, dw, dh));
    // 9.
    _notifyLayerOfSizePosChange();
}

void CompositeeController::_notifyLayerOfSizePosChange()
{
    if (const auto l = _layer())
        l->_notifyParentLayerOfSizePosChange();
}

void CompositeeController::setLayerRectFromNonQuad(const QRectF& rect)
{
    if (deleted() || !compQuadRect_)
        return;
    compQuadRect_->setRect(rect);
}

void CompositeeController::setLayerRectFromQuad(const QRectF& rect)
{
    if (_deletedOrGone() || !xPosItem_ || !yPosItem_ || !widthItem_ || !heightItem_)
        return;
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) || !std::isfinite(rect.height()))
        return;
    // 1., 2. The plain source fitted into the surface.
    const QSizeF surface = _surfaceSize();
    const QSizeF size = compositee_->layerSize();
    const QRectF fitted = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(
        QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), surface), int(compositee_->sizeMode()));
    // 3. The multipliers.
    const QSizeF mult(fitted.width() > 0.0 ? rect.width() / fitted.width() : 1.0,
                      fitted.height() > 0.0 ? rect.height() / fitted.height() : 1.0);
    {
        std::lock_guard g(fieldLock_);
        sizeMultiplier_ = mult;
    }
    widthItem_->setValueWithRangedValue(mult.width(), false);
    heightItem_->setValueWithRangedValue(mult.height(), false);
    // 4.
    posMarksNeedUpdating_.store(true);
    calculateLayerRect();
    // 5.
    xPosItem_->setValueWithRangedValue(rect.x(), false);
    yPosItem_->setValueWithRangedValue(rect.y(), false);
    {
        std::lock_guard g(fieldLock_);
        position_ = QPointF(xPosItem_->doubleValue(), yPosItem_->doubleValue());
    }
    // 6.
    calculateLayerRect();
}

void CompositeeController::setLayerSize(const QSizeF& size)
{
    if (_deletedOrGone())
        return;
    rectElement_->setSize(size);
    compositee_->setLayerSize(size);
    posMarksNeedUpdating_.store(true);
    calculateLayerRect();
}

void CompositeeController::setCleanApertureSettings(const QRectF& rect)
{
    if (_deletedOrGone())
        return;
    const QRectF old = compositee_->cleanApertureSettings();
    compositee_->setCleanApertureSettings(rect);
    if (compositee_->cleanApertureSettings() != old) {
        posMarksNeedUpdating_.store(true);
        calculateLayerRect();
    }
}

void CompositeeController::setLastCanvasSize(const QSizeF& size)
{
    if (!deleted() && quadSpriteView_)
        quadSpriteView_->setLastCanvasSize(size);
}

void CompositeeController::parentLayerChanged()
{
    if (_deletedOrGone())
        return;
    posMarksNeedUpdating_.store(true);
    calculateLayerRect();
    setLayerRectFromNonQuad(compositee_->layerRect());
    if (const auto qc = compositee_->qcCompHolder())
        qc->useFile(qc->filePath());
}

void CompositeeController::canvasSizeChangedNotification()
{
    if (_deletedOrGone())
        return;
    posMarksNeedUpdating_.store(true);
    calculateLayerRect();
    setLayerRectFromNonQuad(compositee_->layerRect());
}

qint64 CompositeeController::sizeAndPosStyle() const
{
    return sizeQuadTabIndex_.load();
}

void CompositeeController::setSizeAndPosStyle(const QVariant& style)
{
    if (deleted() || !style.isValid())
        return;
    bool ok = false;
    const double d = style.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < 0.0 || d > 1000.0)
        return;
    const int index = int(d);
    const std::weak_ptr<CompositeeController> weak = std::static_pointer_cast<CompositeeController>(shared_from_this());
    runOnMain([weak, index] {
        auto c = weak.lock();
        if (!c || c->deleted())
            return;
        // The tab is a number here; a panel selects its tab view too.
        c->sizeQuadTabSelected(index);
        c->_onCompPanel([index](CompositeePanelDelegate& p) { p.selectSizeQuadTab(index); });
    }, true);
}

void CompositeeController::sizeQuadTabSelected(int index)
{
    sizeQuadTabIndex_.store(index);
    tabViewElementChanged();
}

void CompositeeController::_onCompPanel(std::function<void(CompositeePanelDelegate&)> f)
{
    runOnMain([weak = std::weak_ptr<LayerTabController>(weak_from_this()), f = std::move(f)] {
        const auto c = weak.lock();
        if (!c || c->deleted())
            return;
        if (const auto p = std::dynamic_pointer_cast<CompositeePanelDelegate>(c->panel()))
            f(*p);
    }, true);
}

bool CompositeeController::_inspectStateOfQuadSpriteAtIndex(qint64 index) const
{
    if (_deletedOrGone())
        return false;
    const auto quad = compositee_->glQuadFlag() ? compQuadQuad_ : compQuadRect_;
    if (!quad)
        return false;
    std::shared_ptr<CompositeeQuadVertex> v;
    switch (index) {
    case 1: v = quad->allocSafelyGetBotLeft(); break;
    case 2: v = quad->allocSafelyGetBotRight(); break;
    case 3: v = quad->allocSafelyGetTopRight(); break;
    case 4: v = quad->allocSafelyGetTopLeft(); break;
    default: return false;
    }
    return v && v->inspected();
}

// ---------------------------------------------------------------- actions

void CompositeeController::alphaSliderUsed()
{
    if (_deletedOrGone())
        return;
    const double v = alphaItem_->doubleValue();
    compositee_->setOpacity(v);
    if (auto d = delegate())
        d->opacityChanged(hideItem_->boolValue() ? compositee_->opacity() : 0.0);
}

void CompositeeController::hideButtonUsed()
{
    if (_deletedOrGone())
        return;
    const bool shown = hideItem_->boolValue();
    compositee_->setVisible(shown);
    if (auto d = delegate())
        d->opacityChanged(shown ? compositee_->opacity() : 0.0);
}

void CompositeeController::sizeSliderUsed(int which)
{
    if (_deletedOrGone())
        return;
    {
        std::lock_guard g(fieldLock_);
        switch (which) {
        case 0: position_.setX(xPosItem_->doubleValue()); break;
        case 1: position_.setY(yPosItem_->doubleValue()); break;
        case 2:
        case 3: {
            double r = (which == 2 ? widthItem_ : heightItem_)->rangedValue();
            if (!std::isfinite(r))
                return;
            if (r == 0.0)
                r = kMinMultiplier;
            if (which == 2)
                sizeMultiplier_.setWidth(r);
            else
                sizeMultiplier_.setHeight(r);
            posMarksNeedUpdating_.store(true);
            break;
        }
        default: return;
        }
    }
    calculateLayerRect();
    setLayerRectFromNonQuad(compositee_->layerRect());
}

void CompositeeController::sizePopUpButtonUsed(int which)
{
    if (_deletedOrGone())
        return;
    const auto item = which == 0 ? sizeModeItem_ : which == 1 ? posModeItem_ : nullptr;
    if (!item)
        return;
    const qint64 i = item->indexOfSelectedItem();
    if (i < 0) {
        // A reset leaves nothing selected: the mode returns to its first entry.
        item->selectItemAtIndex(0, true);
        return;
    }
    if (which == 0)
        compositee_->setSizeMode(i);
    else if (i <= Onscreen)
        posMode_.store(i);
    posMarksNeedUpdating_.store(true);
    calculateLayerRect();
    setLayerRectFromNonQuad(compositee_->layerRect());
}

void CompositeeController::rectangleElementUsed()
{
    if (_deletedOrGone())
        return;
    compositee_->setCropRect(rectElement_->rect());
    posMarksNeedUpdating_.store(true);
    calculateLayerRect();
}

void CompositeeController::tabViewElementChanged()
{
    if (_deletedOrGone())
        return;
    if (sizeQuadTabIndex_.load() != 0) {
        compositee_->setGlQuadFlag(true);
        for (const auto& p : {sizeModeItem_, posModeItem_})
            PopUpButtonUIObject::uninspectThisObject(p);
        for (const auto& s : {xPosItem_, yPosItem_, widthItem_, heightItem_})
            SliderUIObject::uninspectThisObject(s);
        if (compQuadRect_ && compQuadRect_->inspectedVerticesCount() > 0)
            compQuadRect_->inspectVertexAtIndex(0);
    } else {
        compositee_->setGlQuadFlag(false);
        if (quadSpriteView_)
            quadSpriteView_->uninspectVertices();
        if (compQuadQuad_ && compQuadQuad_->inspectedVerticesCount() > 0)
            compQuadQuad_->inspectVertexAtIndex(0);
    }
    // The panel keeps the tab views' snapshots and redraws.
    tabContentChanged();
    _notifyLayerOfSizePosChange();
}

void CompositeeController::compModeButtonUsed(const std::shared_ptr<PLMenuItemRep>& selectedItem)
{
    if (_deletedOrGone())
        return;
    // 1.
    if (!selectedItem || selectedItem->isSeparatorItem() || selectedItem->isSearchItem())
        return;
    // 2.
    const auto ref = CompModeButtonController::assetRefFromRepresentedObject(selectedItem->representedObject());
    if (!ref) {
        PLLog("ERR: asset ref nil in %s", "-[CompositeeController compModeButtonUsed:]");
    } else {
        // 3.
        switch (ref->type) {
        case 11:
            _onCompPanel([](CompositeePanelDelegate& p) { p.compModeArrowCleared(); });
            compositee_->setCompMode(CompModeKind::blendRecipe);
            if (!ref->resourceName.isEmpty())
                compositee_->setGLSLCompName(ref->resourceName);
            _clearSettingsPanel();
            break;
        case 2:
            compositee_->setCompMode(CompModeKind::quartzComposer);
            if (const auto qc = compositee_->qcCompHolder()) {
                qc->useFile(ref->resourceName);
                if (!qc->hasUIBuilder()) {
                    PLLog("\t\tERR: couldn't find UIBuilder %s", "-[CompositeeController compModeButtonUsed:]");
                    _clearSettingsPanel();
                }
            }
            break;
        case 1:
            compositee_->setCompMode(CompModeKind::coreImage);
            if (const auto ci = compositee_->ciCompHolder()) {
                ci->setFilter(CIFilter::filterWithName(ref->resourceName));
                _installSettingsPanel(ref->assetSnapDict);
            }
            break;
        default: break;
        }
    }
    // 5. The other layers at this level show their own modes again.
    if (behaveAsLayer()) {
        if (const auto l = _layer()) {
            std::shared_ptr<CanvasLayerArray> siblings;
            if (const auto parent = l->parentLayer())
                siblings = parent->layerArray();
            else if (Canvas* canvas = Canvas::mainCanvas())
                siblings = canvas->layerArray();
            if (siblings)
                for (const auto& s : siblings->lockCreateArrayCopy())
                    if (s)
                        s->updateCompModeButton();
        }
    }
    // 6.
    if (auto d = delegate())
        d->compModeChanged();
}

void CompositeeController::_installSettingsPanel(const std::optional<QVariantMap>& assetSnapDict)
{
    const auto ci = compositee_ ? compositee_->ciCompHolder() : nullptr;
    if (!ci)
        return;
    // The mode's stored settings go into the holder at once; the panel shows them.
    if (assetSnapDict)
        ci->loadUISnapshot(*assetSnapDict);
    const std::weak_ptr<CompositeeController> weak = std::static_pointer_cast<CompositeeController>(shared_from_this());
    runOnMain([weak] {
        auto c = weak.lock();
        if (!c || c->deleted())
            return;
        const auto holder = c->compositee_->ciCompHolder();
        if (!holder)
            return;
        c->panelItems_.clear();
        const auto filter = holder->filter();
        const QVariantMap attrs = filter ? filter->attributes() : QVariantMap();
        for (const QString& key : holder->uiItemKeys()) {
            const QVariantMap a = attrs.value(key).toMap();
            auto item = SliderUIObject::create();
            const QVariant lo = a.value(QString::fromLatin1(kCIAttributeSliderMin), a.value(QString::fromLatin1(kCIAttributeMin)));
            const QVariant hi = a.value(QString::fromLatin1(kCIAttributeSliderMax), a.value(QString::fromLatin1(kCIAttributeMax)));
            item->setMinRange(lo.isValid() ? lo.toDouble() : 0.0);
            item->setMaxRange(hi.isValid() ? hi.toDouble() : 1.0);
            item->setSliderName(a.value(QString::fromLatin1(kCIAttributeDisplayName), key).toString());
            item->setValueWithRangedValue(holder->uiItemValue(key).toDouble(), false);
            const std::weak_ptr<CIFilterHolder> weakHolder = holder;
            item->setTarget(item);
            item->setAction([weakHolder, key](const std::shared_ptr<MirxObject>& target, const PLUISender&) {
                const auto h = weakHolder.lock();
                const auto s = std::dynamic_pointer_cast<SliderUIObject>(target);
                if (h && s)
                    h->setUIItemValue(key, s->rangedValue());
            });
            c->panelItems_.append(item);
        }
        c->_onCompPanel([](CompositeePanelDelegate& p) { p.settingsItemsChanged(); });
    }, true);
}

void CompositeeController::_clearSettingsPanel()
{
    const std::weak_ptr<CompositeeController> weak = std::static_pointer_cast<CompositeeController>(shared_from_this());
    runOnMain([weak] {
        auto c = weak.lock();
        if (!c || c->deleted())
            return;
        // The panel drops its settings view first, then the items go.
        const auto items = std::move(c->panelItems_);
        c->panelItems_.clear();
        c->_onCompPanel([](CompositeePanelDelegate& p) { p.settingsItemsChanged(); });
        for (const auto& item : items)
            item->prepareToBeDeleted();
    }, true);
}

void CompositeeController::updateCompModeButton()
{
    if (_deletedOrGone() || !compModeItem_)
        return;
    switch (compositee_->compMode()) {
    case CompModeKind::coreImage:
        if (const auto f = compositee_->allocSafelyGetCICompositionFilterAndPopUIItems())
            compModeItem_->selectItemWithTitle(f->attributes().value(QString::fromLatin1(kCIAttributeFilterDisplayName)).toString(), false);
        break;
    case CompModeKind::quartzComposer:
        if (const auto qc = compositee_->qcCompHolder(); qc && !qc->filePath().isEmpty())
            compModeItem_->selectItemWithTitle(QFileInfo(qc->filePath()).fileName(), false);
        break;
    case CompModeKind::blendRecipe:
        if (const QString name = compositee_->glslCompName(); !name.isEmpty())
            compModeItem_->selectItemWithTitle(QStringLiteral("%1.metal").arg(name), false);
        break;
    default: break;
    }
}

void CompositeeController::resetToDefault()
{
    if (_deletedOrGone())
        return;
    // 1.
    compQuadQuad_->setVertices({{QStringLiteral("tl"), QStringLiteral("{50, 480}")},
                                {QStringLiteral("tr"), QStringLiteral("{640, 430}")},
                                {QStringLiteral("bl"), QStringLiteral("{0, 50}")},
                                {QStringLiteral("br"), QStringLiteral("{590, 0}")}});
    compQuadQuad_->resetToDefault();
    // 2. Without output.
    for (const auto& p : {posModeItem_, sizeModeItem_, compModeItem_})
        p->resetToDefault(false);
    for (const auto& s : {xPosItem_, yPosItem_, alphaItem_, widthItem_, heightItem_})
        s->resetToDefault(false);
    rectElement_->resetToDefault(false);
    _ensureSliderMarks();
    // 3. With output.
    posModeItem_->selectItemAtIndex(0, true);
    sizeModeItem_->selectItemAtIndex(0, true);
    compModeItem_->selectItemWithTitle(kDefaultCompModeTitle, true);
    xPosItem_->setDoubleValue(0.5, true);
    yPosItem_->setDoubleValue(0.5, true);
    alphaItem_->setDoubleValue(1.0, true);
    widthItem_->setValueWithRangedValue(1.0, true);
    heightItem_->setValueWithRangedValue(1.0, true);
    // The crop was reset without output: apply it.
    rectangleElementUsed();
}

void CompositeeController::updateUIItemDescriptionsWithLayerName(const QString& name)
{
    if (deleted())
        return;
    const QString d = QStringLiteral("Layer '%1' Comp. Controls").arg(name);
    localPresetItem_->setUIItemDescription(d);
    for (const auto& i : std::initializer_list<std::shared_ptr<PLUIObjectProtocol>>{
             alphaItem_, hideItem_, xPosItem_, yPosItem_, widthItem_, heightItem_, zoomInItem_, zoomOutItem_, zoomResetItem_})
        i->setUIItemDescription(d);
    compQuadQuad_->setUIItemDescription(d);
    compQuadRect_->setUIItemDescription(d);
    compModeItem_->setUIItemDescription(QStringLiteral("%1, Comp Mode").arg(d));
    rectElement_->setUIItemDescription(QStringLiteral("%1, Crop").arg(d));
    posModeItem_->setUIItemDescription(QStringLiteral("%1, Pos Mode").arg(d));
    sizeModeItem_->setUIItemDescription(QStringLiteral("%1, Size Mode").arg(d));
    {
        std::lock_guard g(tabSnapLock_);
        tabViewDescription_ = QStringLiteral("%1, Tab View").arg(d);
    }
    setTabReceiverDescription(d);
    tabContentChanged();
}

void CompositeeController::setControllerTabTitle(const QString& title)
{
    LayerTabController::setControllerTabTitle(title);
    if (inspected())
        if (const auto i = inspectorInstance())
            i->setNeedsRefresh(true);
}

// ---------------------------------------------------------------- quads

void CompositeeController::compositeeQuadUpdated(const std::shared_ptr<CompositeeQuad>& quad)
{
    if (!quad || _deletedOrGone())
        return;
    _notifyLayerOfSizePosChange();
    float v[8];
    quad->copyVerticesToArray(v);
    if (quad == compQuadQuad_) {
        compositee_->setQuadVerticesFromArray(v);
        if (quadSpriteView_) {
            quadSpriteView_->setSpritesNeedUpdate(true);
            quadSpriteView_->setNeedsRender();
        }
    } else if (quad == compQuadRect_) {
        const QRectF r = quad->calculateBoundingRect();
        setLayerRectFromQuad(QRectF(r.x(), r.y(), r.width() - 1.0, r.height() - 1.0));
    }
}

void CompositeeController::compositeeQuadNeedsRedraw(const std::shared_ptr<CompositeeQuad>& quad)
{
    if (!quad || _deletedOrGone())
        return;
    _notifyLayerOfSizePosChange();
    if (quad == compQuadQuad_ && quadSpriteView_) {
        quadSpriteView_->setSpritesNeedUpdate(true);
        quadSpriteView_->setNeedsRender();
    }
}

bool CompositeeController::isReceiverPathSafe(const SliderUIObjectProtocol* slider, const QString& path) const
{
    if (deleted())
        return false;
    if (slider && alphaItem_ && slider == alphaItem_.get()) {
        if (const auto l = _layer())
            if (const auto node = l->opacityNode(); node && node->fullName() == path)
                return false;
    }
    return true;
}

// ---------------------------------------------------------------- teardown

void CompositeeController::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (inspected())
        uninspectThisObject(std::static_pointer_cast<CompositeeController>(shared_from_this()));
    canvasSizeObserver_.reset();
    if (compositee_)
        compositee_->prepareToBeDeleted();
    if (compModeButtonController_)
        compModeButtonController_->prepareToBeDeleted();
    if (localPresetItem_)
        localPresetItem_->prepareToBeDeleted();
    for (const auto& i : std::initializer_list<std::shared_ptr<PLUIObjectProtocol>>{
             compModeItem_, sizeModeItem_, posModeItem_, alphaItem_, xPosItem_, yPosItem_, widthItem_, heightItem_,
             hideItem_, zoomInItem_, zoomOutItem_, zoomResetItem_})
        if (i)
            i->prepareToBeDeleted();
    if (rectElement_)
        rectElement_->prepareToBeDeleted();
    if (compQuadQuad_)
        compQuadQuad_->prepareToBeDeleted();
    if (compQuadRect_)
        compQuadRect_->prepareToBeDeleted();
    if (quadSpriteView_)
        quadSpriteView_->prepareToBeDeleted();
    if (isMainThread()) {
        for (const auto& item : std::as_const(panelItems_))
            item->prepareToBeDeleted();
        panelItems_.clear();
    }
    LayerTabController::prepareToBeDeleted();
    // Queued panel work finds the controller deleted and does nothing.
}
