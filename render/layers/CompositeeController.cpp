/*
 * Turns the composition tab's controls into the state of one compositee and keeps those controls
 * in step with changes from elsewhere. Item actions store their value here or in the compositee,
 * and the geometry ones then run calculateLayerRect(), which gathers the inputs, asks
 * CompositeeLayerGeometry for a placement and hands the rectangle to the compositee. A dragged
 * rectangle runs the other way, through compositeeQuadUpdated() and setLayerRectFromQuad(). Slider
 * position and size multipliers share fieldLock_. The controller works only once createWithLayer()
 * has run _initController(), and prepareToBeDeleted() ends it.
 */
#include "render/layers/CompositeeController.h"

#include "app/canvas/Canvas.h"
#include "app/services/ApplicationSeams.h"
#include "control/routing/BoolNodeReceiver.h"
#include "hosts/QCCompHolder.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCNode.h"
#include "render/layers/CompModeButtonController.h"
#include "render/layers/Compositee.h"
#include "render/layers/CompositeeLayerGeometry.h"
#include "render/layers/CompositeeQuadSpriteView.h"
#include "render/layers/Layer.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/slider/SliderUIObjectMark.h"
#include "ui/workspace/models/PLMenuItemRep.h"


#include <cmath>

// calculateLayerRect() passes posMode() to the geometry as a plain number without mapping it, so
// the two sets of values have to stay equal.
static_assert(CompositeeController::Offscreen == CompositeeLayerGeometry::Offscreen
              && CompositeeController::Center == CompositeeLayerGeometry::Center
              && CompositeeController::Onscreen == CompositeeLayerGeometry::Onscreen);

namespace {

// A ranged width or height of exactly 0 becomes this, so a layer never collapses through them.
constexpr double kMinMultiplier = 0.0001;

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
        // The pointer from lock() keeps the controller alive for the length of the call. With the
        // controller gone, no path is accepted.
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
        // A controller that is gone or torn down gives an invalid QVariant, which a caller can
        // tell apart from an empty dictionary.
        const auto c = controller_.lock();
        return c && !c->deleted() ? QVariant(c->createLocalPresetSnapshot()) : QVariant();
    }
    void loadLocalPresetSnapshot(const QVariant& snapshot) override
    {
        // Anything but a dictionary is ignored, so a missing or damaged preset leaves the settings
        // as they are.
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

// Adds `other` into `dict`, merging dictionaries found under the same key.
void recursivelyAddThisDict(QVariantMap& dict, const QVariantMap& other)
{
    // On a clash that is not two dictionaries, `other` wins: {a: {x: 1}, b: 2} with {a: {y: 3}, b:
    // 4} added becomes {a: {x: 1, y: 3}, b: 4}.
    for (auto it = other.constBegin(); it != other.constEnd(); ++it) {
        if (it.value().typeId() == QMetaType::QVariantMap && dict.value(it.key()).typeId() == QMetaType::QVariantMap) {
            // value() returns a copy, so the merged inner dictionary has to be inserted again for
            // the change to reach `dict`.
            QVariantMap inner = dict.value(it.key()).toMap();
            recursivelyAddThisDict(inner, it.value().toMap());
            dict.insert(it.key(), inner);
        } else {
            dict.insert(it.key(), it.value());
        }
    }
}

// An item's action that calls one of the controller's actions.
template <class F>
PLUIAction controllerAction(F f)
{
    // The controller comes in as the item's target and is not captured, so the action itself does
    // not keep it alive. A null target, or one of another type, makes the action do nothing.
    return [f](const std::shared_ptr<MirxObject>& target, const PLUISender&) {
        if (auto c = std::dynamic_pointer_cast<CompositeeController>(target))
            f(*c);
    };
}

} // namespace

// ---------------------------------------------------------------- class set-up, creation

void CompositeeController::initialize()
{
    // createWithLayer() calls this for every new controller, possibly from several threads; the
    // once flag lets the set-up run a single time and makes the others wait for it.
    static std::once_flag once;
    std::call_once(once, [] {
        CompositeeQuad::initialize();
        ApplicationSeams::uninspectAll.set(QStringLiteral("CompositeeController"), [] { CompositeeController::uninspectAll(); });
    });
}

std::shared_ptr<CompositeeController> CompositeeController::createWithLayer(const std::shared_ptr<Layer>& layer)
{
    // Construction has two steps because shared_from_this() works only once a shared_ptr owns the
    // object, and _initController() needs it for the link, the item targets and the quad
    // delegates.
    initialize();
    std::shared_ptr<CompositeeController> c(new CompositeeController(layer));
    c->_initController();
    return c;
}

CompositeeController::CompositeeController(const std::shared_ptr<Layer>& layer)
    : LayerTabController(layer), compMode_(static_cast<CompositeeCompModeHost&>(*this)),
      attributes_(static_cast<CompositeeTabModel&>(*this)), presets_(static_cast<CompositeeTabModel&>(*this))
{
}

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
    // The items know the link only weakly, so link_ has to hold it; without that it would be gone
    // when this method returns.
    auto link = std::make_shared<CompositeeControllerLink>(weakSelf);
    link_ = link;

    // 1. No Quartz Composer runtime here, so no caution marks (warning type 0).
    ciqcWarningType_.store(0);

    // The items first: the model works without the panel.
    items_ = CompositeeItems::make(link, link, link);

    // 2. The mode pop-up's menu.
    compModeButtonController_ = CompModeButtonController::create();
    compModeButtonController_->setDisplayQuadDeform(true);
    compModeButtonController_->setPopUpButton(items_.compMode);

    // 3. A new compositee.
    compositee_ = Compositee::create();

    // Actions: each item calls the controller, on the thread that changed it.
    const std::shared_ptr<MirxObject> target = self;
    // Every wired item gets the controller as its target, which controllerAction() casts back. An
    // item wired without it would never reach the controller.
    const auto wire = [&](const std::shared_ptr<PLUIObjectProtocol>& item, PLUIAction action) {
        item->setTarget(target);
        item->setAction(std::move(action));
    };
    wire(items_.compMode, controllerAction([](CompositeeController& c) {
             c.compModeButtonUsed(c.compModeItem() ? c.compModeItem()->selectedItem() : nullptr);
         }));
    wire(items_.alpha, controllerAction([](CompositeeController& c) { c.alphaSliderUsed(); }));
    wire(items_.hide, controllerAction([](CompositeeController& c) { c.hideButtonUsed(); }));
    wire(items_.xPos, controllerAction([](CompositeeController& c) { c.sizeSliderUsed(0); }));
    wire(items_.yPos, controllerAction([](CompositeeController& c) { c.sizeSliderUsed(1); }));
    wire(items_.width, controllerAction([](CompositeeController& c) { c.sizeSliderUsed(2); }));
    wire(items_.height, controllerAction([](CompositeeController& c) { c.sizeSliderUsed(3); }));
    wire(items_.sizeMode, controllerAction([](CompositeeController& c) { c.sizePopUpButtonUsed(0); }));
    wire(items_.posMode, controllerAction([](CompositeeController& c) { c.sizePopUpButtonUsed(1); }));
    wire(items_.zoomIn, controllerAction([](CompositeeController& c) {
             if (auto v = c.quadSpriteView())
                 v->zoomInUsed();
         }));
    wire(items_.zoomOut, controllerAction([](CompositeeController& c) {
             if (auto v = c.quadSpriteView())
                 v->zoomOutUsed();
         }));
    wire(items_.zoomReset, controllerAction([](CompositeeController& c) {
             if (auto v = c.quadSpriteView())
                 v->resetButtonUsed();
         }));

    // 10. The quads and the quad editor.
    quadSpriteView_ = CompositeeQuadSpriteView::create();
    // One delegate serves both quads, and compositeeQuadUpdated() tells them apart by pointer.
    // items_.quad is therefore assigned before its delegate is set.
    const std::weak_ptr<CompositeeQuadDelegate> quadDelegate = std::static_pointer_cast<CompositeeQuadDelegate>(self);
    items_.quad = CompositeeQuad::create();
    items_.quad->setDelegate(quadDelegate);
    quadSpriteView_->setCompQuad(items_.quad);
    // Called by hand to copy the new quad's corners into the compositee. The compositee has to
    // exist by now, or _deletedOrGone() would turn the call away.
    compositeeQuadUpdated(items_.quad);
    items_.quadRect = CompositeeQuad::create();
    items_.quadRect->setDelegate(quadDelegate);
    items_.quadRect->setRectMode(true);

    // 4. The widgets are the panel's, made by whoever shows the tab.

    // 11.
    calculateLayerRect();
    // The rectangle quad is filled from the rectangle just calculated; in the opposite order it
    // would start from the compositee's built-in 640 by 480.
    setLayerRectFromNonQuad(compositee_->layerRect());

    // 12. The compositee already holds mode 5 with "Addition".
    items_.compMode->selectItemWithTitle(CompositeeItems::kDefaultCompModeTitle, false);

    // 13.
    canvasSizeObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("CanvasSizeChangedNotification"), nullptr, [weakSelf](const PLNotification&) {
            if (auto c = weakSelf.lock())
                c->canvasSizeChangedNotification();
        }));
}

void CompositeeController::ensureSliderMarks()
{
    // New marks do not sit at the centre of the current range yet; the flag makes the next
    // calculateLayerRect() move them there.
    if (items_.ensureSliderMarks())
        posMarksNeedUpdating_.store(true);
}

// ---------------------------------------------------------------- accessors

bool CompositeeController::_deletedOrGone() const
{
    // The second test also covers the time before _initController() has made the compositee, when
    // callbacks may already arrive.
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
    // The weak pointer is turned into a strong one under the lock, and the caller then talks to
    // the delegate with the lock released.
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
    // Width and height are read under one lock, so a caller never sees a new width beside an old
    // height. position() does the same for x and y.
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
    return deleted() ? nullptr : items_.quad;
}

std::shared_ptr<CompositeeQuad> CompositeeController::compQuadRect() const
{
    return deleted() ? nullptr : items_.quadRect;
}

std::shared_ptr<CompositeeQuadSpriteView> CompositeeController::quadSpriteView() const
{
    return quadSpriteView_;
}

std::shared_ptr<RectangleElement> CompositeeController::rectElement() const { return items_.rectElement; }
std::shared_ptr<LocalPresetUIObject> CompositeeController::localPresetItem() const { return items_.localPreset; }
std::shared_ptr<PopUpButtonUIObjectProtocol> CompositeeController::compModeItem() const { return items_.compMode; }
std::shared_ptr<SliderUIObjectProtocol> CompositeeController::alphaItem() const { return items_.alpha; }
std::shared_ptr<ButtonUIObjectProtocol> CompositeeController::hideItem() const { return items_.hide; }
std::shared_ptr<PopUpButtonUIObjectProtocol> CompositeeController::sizeModeItem() const { return items_.sizeMode; }
std::shared_ptr<PopUpButtonUIObjectProtocol> CompositeeController::posModeItem() const { return items_.posMode; }
std::shared_ptr<SliderUIObjectProtocol> CompositeeController::xPosItem() const { return items_.xPos; }
std::shared_ptr<SliderUIObjectProtocol> CompositeeController::yPosItem() const { return items_.yPos; }
std::shared_ptr<SliderUIObjectProtocol> CompositeeController::widthItem() const { return items_.width; }
std::shared_ptr<SliderUIObjectProtocol> CompositeeController::heightItem() const { return items_.height; }

// ---------------------------------------------------------------- geometry

QSizeF CompositeeController::_surfaceSize() const
{
    // A layer inside another layer is measured against that parent's size. With no layer, or a
    // parent that is not a Layer, the main canvas is the surface.
    if (const auto l = _layer()) {
        if (const auto parent = std::dynamic_pointer_cast<Layer>(l->parentLayer()))
            return parent->layerSize();
    }
    return Canvas::mainCanvasSize();
}

std::optional<QSizeF> CompositeeController::quadSurfaceSize() const
{
    // Without a layer there is no size to give, whereas _surfaceSize() would answer the canvas
    // size.
    if (!_layer())
        return std::nullopt;
    return _surfaceSize();
}

void CompositeeController::calculateLayerRect()
{
    if (_deletedOrGone())
        return;
    CompositeeLayerGeometry::Inputs in;
    in.surface = _surfaceSize();
    in.sourceSize = compositee_->layerSize();
    in.cleanAperture = compositee_->cleanApertureSettings();
    // The crop comes from the crop element, not from the compositee, and counts as the whole frame
    // when there is no element.
    in.crop = items_.rectElement ? items_.rectElement->rect() : QRectF(0, 0, 1, 1);
    in.sizeMode = compositee_->sizeMode();
    in.multiplier = sizeMultiplier();
    in.posMode = posMode();
    in.position = position();
    const CompositeeLayerGeometry::Placement p = CompositeeLayerGeometry::place(in);
    // The position sliders' ranges and centre marks.
    if (posMarksNeedUpdating_.exchange(false)) {
        // The exchange above takes the request, so the ranges are rewritten once per request and a
        // request raised meanwhile is kept for the next pass. The placement is worked out in every
        // pass.
        const auto update = [](const std::shared_ptr<SliderUIObjectProtocol>& s, double lo, double hi) {
            if (!s || !std::isfinite(lo) || !std::isfinite(hi))
                return;
            // The centre mark has to be found while the old range still holds, because the new
            // limits would move its place on the slider. If the slider's range is still a single
            // point, a position along it means nothing, so the mark is looked for near the value 0
            // instead.
            auto mark = s->findMarkClosestToVal(0.5, 0.01);
            if (!mark && s->minRange() == s->maxRange())
                mark = s->findMarkClosestToRangedVal(0.0, 0.01);
            s->setMinRange(lo);
            s->setMaxRange(hi);
            // Puts the mark at the middle of the new range: with linear limits of -200 and 600 it
            // lands on 200.
            if (mark)
                mark->setMarkValue(s->convertValToRanged(0.5));
        };
        update(items_.xPos, p.minX, p.maxX);
        update(items_.yPos, p.minY, p.maxY);
    }
    // The compositee drops a rectangle that is not finite.
    compositee_->setLayerRect(p.rect);
    _notifyLayerOfSizePosChange();
}

void CompositeeController::_notifyLayerOfSizePosChange()
{
    if (const auto l = _layer())
        l->_notifyParentLayerOfSizePosChange();
}

void CompositeeController::setLayerRectFromNonQuad(const QRectF& rect)
{
    if (deleted() || !items_.quadRect)
        return;
    // When the quad reports this change through compositeeQuadUpdated(), the path ends in
    // setLayerRectFromQuad(), which never calls back here. Keep it that way, or the two would call
    // each other without end.
    items_.quadRect->setRect(rect);
}

void CompositeeController::setLayerRectFromQuad(const QRectF& rect)
{
    if (_deletedOrGone() || !items_.xPos || !items_.yPos || !items_.width || !items_.height)
        return;
    // Tested before anything is stored, so a bad rectangle leaves multipliers, sliders and
    // position untouched together.
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) || !std::isfinite(rect.height()))
        return;
    // 1.-3. The multipliers of the plain source fitted into the surface.
    const QSizeF mult = CompositeeLayerGeometry::multipliersForRect(rect, _surfaceSize(), compositee_->layerSize(),
                                                                    compositee_->sizeMode());
    {
        std::lock_guard g(fieldLock_);
        sizeMultiplier_ = mult;
    }
    // The sliders follow without output. With output their actions would run sizeSliderUsed(),
    // which writes the rectangle quad again while it is being handled.
    items_.width->setValueWithRangedValue(mult.width(), false);
    items_.height->setValueWithRangedValue(mult.height(), false);
    // 4.
    posMarksNeedUpdating_.store(true);
    // This first pass exists for the ranges: the position limits depend on the new size, and x and
    // y below are converted against them.
    calculateLayerRect();
    // 5.
    items_.xPos->setValueWithRangedValue(rect.x(), false);
    items_.yPos->setValueWithRangedValue(rect.y(), false);
    {
        // position_ holds places along the sliders, not coordinates, so it is read back after the
        // conversion. With linear limits of -200 and 600, an x of 200 is stored as 0.5. The second
        // pass then places the layer with it.
        std::lock_guard g(fieldLock_);
        position_ = QPointF(items_.xPos->doubleValue(), items_.yPos->doubleValue());
    }
    // 6.
    calculateLayerRect();
}

void CompositeeController::setLayerSize(const QSizeF& size)
{
    if (_deletedOrGone())
        return;
    items_.rectElement->setSize(size);
    // The compositee must have the new size before calculateLayerRect(), which reads it from
    // there. A size the compositee refuses leaves the old one in the calculation.
    compositee_->setLayerSize(size);
    posMarksNeedUpdating_.store(true);
    calculateLayerRect();
}

void CompositeeController::setCleanApertureSettings(const QRectF& rect)
{
    if (_deletedOrGone())
        return;
    // The value is read back after the set because the compositee may refuse it. A refused or
    // unchanged aperture compares equal to the old one and costs no new layout.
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
    // Another parent can mean another surface size, which changes the slider limits as well as the
    // rectangle, so the flag goes up before the calculation.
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
    // The steps run in this order because the quad is filled from the rectangle which
    // calculateLayerRect() has just stored.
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
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined. The fraction is cut off, so 1.9 selects tab 1, while -0.5 is refused.
    bool ok = false;
    const double d = style.toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < 0.0 || d > 1000.0)
        return;
    const int index = int(d);
    const std::weak_ptr<CompositeeController> weak = std::static_pointer_cast<CompositeeController>(shared_from_this());
    runOnMain([weak, index] {
        // The controller may have gone or been torn down between the call and its turn on main, so
        // both are tested here again.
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
    // Stored first, because tabViewElementChanged() reads the index to decide which tab's state
    // applies.
    sizeQuadTabIndex_.store(index);
    tabViewElementChanged();
}

void CompositeeController::_onCompPanel(std::function<void(CompositeePanelDelegate&)> f)
{
    // The panel is looked up when the work runs, not when it is queued, so a panel attached in
    // between is served. With no panel, or one of another type, f is dropped.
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
    // The quad that counts is the one now in force: the free quad when the quad flag is set, the
    // rectangle quad otherwise.
    const auto quad = compositee_->glQuadFlag() ? items_.quad : items_.quadRect;
    if (!quad)
        return false;
    std::shared_ptr<CompositeeQuadVertex> v;
    // Corners are numbered from 1, starting at the bottom left and going by the bottom right and
    // top right to the top left. Index 0 is no corner.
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
    const double v = items_.alpha->doubleValue();
    compositee_->setOpacity(v);
    // A true hide item means shown. The delegate hears the opacity in effect, read back after
    // clamping: with the slider at 0.4 it gets 0.4 when shown and 0 when hidden.
    if (auto d = delegate())
        d->opacityChanged(items_.hide->boolValue() ? compositee_->opacity() : 0.0);
}

void CompositeeController::hideButtonUsed()
{
    if (_deletedOrGone())
        return;
    const bool shown = items_.hide->boolValue();
    // Hiding leaves the stored opacity alone, so showing the layer again reports the value the
    // alpha slider last set.
    compositee_->setVisible(shown);
    if (auto d = delegate())
        d->opacityChanged(shown ? compositee_->opacity() : 0.0);
}

void CompositeeController::sizeSliderUsed(int which)
{
    if (_deletedOrGone())
        return;
    {
        // The block ends before calculateLayerRect(), which takes fieldLock_ again through
        // sizeMultiplier() and position().
        std::lock_guard g(fieldLock_);
        switch (which) {
        // Positions are kept as places along the slider, while the sizes below are kept as ranged
        // multipliers. A position move needs no new limits, so it does not raise the flag.
        case 0: position_.setX(items_.xPos->doubleValue()); break;
        case 1: position_.setY(items_.yPos->doubleValue()); break;
        case 2:
        case 3: {
            double r = (which == 2 ? items_.width : items_.height)->rangedValue();
            if (!std::isfinite(r))
                return;
            // With the replacement, a plain width of 1920 shrinks to 0.192 and not to 0. Negative
            // multipliers pass through as they are.
            if (r == 0.0)
                r = kMinMultiplier;
            if (which == 2)
                sizeMultiplier_.setWidth(r);
            else
                sizeMultiplier_.setHeight(r);
            // Unlike a move, a new size shifts the limits between which the layer can travel.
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
    const auto item = which == 0 ? items_.sizeMode : which == 1 ? items_.posMode : nullptr;
    if (!item)
        return;
    // A negative index means that nothing is selected. Choosing entry 0 with output hands the work
    // to that change, so this call stops without a layout of its own.
    const qint64 i = item->indexOfSelectedItem();
    if (i < 0) {
        // A reset leaves nothing selected: the mode returns to its first entry.
        item->selectItemAtIndex(0, true);
        return;
    }
    // The compositee itself refuses a size mode outside 0...3; the position mode is checked here,
    // as it is stored in the controller.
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
    // The compositee gets the crop for blending, clamped into the unit square, while
    // calculateLayerRect() takes it from the element again for the layout.
    compositee_->setCropRect(items_.rectElement->rect());
    posMarksNeedUpdating_.store(true);
    calculateLayerRect();
}

void CompositeeController::tabViewElementChanged()
{
    if (_deletedOrGone())
        return;
    // Tab 0 holds the position and size controls, and any other index means the free quad.
    // Controls and corners of the tab being left are uninspected, so the inspector does not go on
    // showing something that no longer has an effect.
    if (sizeQuadTabIndex_.load() != 0) {
        compositee_->setGlQuadFlag(true);
        for (const auto& p : {items_.sizeMode, items_.posMode})
            PopUpButtonUIObject::uninspectThisObject(p);
        for (const auto& s : {items_.xPos, items_.yPos, items_.width, items_.height})
            SliderUIObject::uninspectThisObject(s);
        // Asked only when a corner is inspected. Index 0 names no corner, as the corners are
        // numbered 1...4.
        if (items_.quadRect && items_.quadRect->inspectedVerticesCount() > 0)
            items_.quadRect->inspectVertexAtIndex(0);
    } else {
        compositee_->setGlQuadFlag(false);
        if (quadSpriteView_)
            quadSpriteView_->uninspectVertices();
        if (items_.quad && items_.quad->inspectedVerticesCount() > 0)
            items_.quad->inspectVertexAtIndex(0);
    }
    // The panel keeps the tab views' snapshots and redraws.
    tabContentChanged();
    _notifyLayerOfSizePosChange();
}

void CompositeeController::compModeButtonUsed(const std::shared_ptr<PLMenuItemRep>& selectedItem)
{
    // choose() answers false for no entry, a separator or the search entry, and then neither the
    // other layers nor the delegate hear of it.
    if (_deletedOrGone() || !compMode_.choose(selectedItem))
        return;
    // 5. The other layers at this level show their own modes again.
    if (behaveAsLayer()) {
        if (const auto l = _layer()) {
            // The level is the parent's layer array, or the main canvas's when there is no parent.
            // If neither exists, no button is refreshed.
            std::shared_ptr<CanvasLayerArray> siblings;
            if (const auto parent = l->parentLayer())
                siblings = parent->layerArray();
            else if (Canvas* canvas = Canvas::mainCanvas())
                siblings = canvas->layerArray();
            // The loop walks a copy, so layers added or removed meanwhile do not disturb it; an
            // empty slot is skipped.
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


void CompositeeController::onMainWhileLive(std::function<void()> f)
{
    // The strong pointer taken inside keeps the controller, and the compMode_ member it owns,
    // alive while f runs. CompositeeCompMode relies on this when it captures a bare this.
    const std::weak_ptr<CompositeeController> weak = std::static_pointer_cast<CompositeeController>(shared_from_this());
    runOnMain([weak, f = std::move(f)] {
        auto c = weak.lock();
        if (!c || c->deleted())
            return;
        f();
    }, true);
}

void CompositeeController::onPanel(std::function<void(CompositeePanelDelegate&)> f)
{
    _onCompPanel(std::move(f));
}

void CompositeeController::updateCompModeButton()
{
    if (_deletedOrGone() || !items_.compMode)
        return;
    // The selection is shown without output, so refreshing the sibling layers does not set off
    // their compModeButtonUsed() in turn.
    compMode_.showModeIn(*items_.compMode);
}

void CompositeeController::resetToDefault()
{
    if (_deletedOrGone())
        return;
    // 1.
    items_.quad->setVertices({{QStringLiteral("tl"), QStringLiteral("{50, 480}")},
                                {QStringLiteral("tr"), QStringLiteral("{640, 430}")},
                                {QStringLiteral("bl"), QStringLiteral("{0, 50}")},
                                {QStringLiteral("br"), QStringLiteral("{590, 0}")}});
    items_.quad->resetToDefault();
    // 2. Without output.
    for (const auto& p : {items_.posMode, items_.sizeMode, items_.compMode})
        p->resetToDefault(false);
    // This pass is silent, so the compositee does not pass through a string of half-reset layouts;
    // the calls with output further down apply the values.
    for (const auto& s : {items_.xPos, items_.yPos, items_.alpha, items_.width, items_.height})
        s->resetToDefault(false);
    items_.rectElement->resetToDefault(false);
    ensureSliderMarks();
    // 3. With output.
    items_.posMode->selectItemAtIndex(0, true);
    // The modes go before the sliders, since they decide the limits against which the positions
    // are then laid out.
    items_.sizeMode->selectItemAtIndex(0, true);
    items_.compMode->selectItemWithTitle(CompositeeItems::kDefaultCompModeTitle, true);
    // The two positions and the opacity are given as places along their sliders, where 0.5 is the
    // middle whatever the limits are. Width and height are given in ranged units, where 1 is the
    // unscaled size.
    items_.xPos->setDoubleValue(0.5, true);
    items_.yPos->setDoubleValue(0.5, true);
    items_.alpha->setDoubleValue(1.0, true);
    items_.width->setValueWithRangedValue(1.0, true);
    items_.height->setValueWithRangedValue(1.0, true);
    // The crop was reset without output: apply it.
    rectangleElementUsed();
}

void CompositeeController::updateUIItemDescriptionsWithLayerName(const QString& name)
{
    if (deleted())
        return;
    // A layer named Clip gives "Layer 'Clip' Comp. Controls" for the items and the same text with
    // ", Tab View" after it for the tab view.
    const QString d = QStringLiteral("Layer '%1' Comp. Controls").arg(name);
    items_.setUIItemDescriptions(d);
    presets_.setTabViewDescription(QStringLiteral("%1, Tab View").arg(d));
    setTabReceiverDescription(d);
    tabContentChanged();
}

void CompositeeController::setControllerTabTitle(const QString& title)
{
    LayerTabController::setControllerTabTitle(title);
    // The inspector is asked to redraw only when it is showing this controller, as nothing else
    // there depends on the title.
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
    if (quad == items_.quad) {
        // The free quad's corners go to the compositee as they stand, whichever tab is chosen; the
        // quad flag alone decides whether they are used.
        compositee_->setQuadVerticesFromArray(v);
        if (quadSpriteView_) {
            quadSpriteView_->setSpritesNeedUpdate(true);
            quadSpriteView_->setNeedsRender();
        }
    } else if (quad == items_.quadRect) {
        const QRectF r = quad->calculateBoundingRect();
        // One unit comes off each side before the rectangle becomes multipliers: a bounding
        // rectangle 641 by 481 sets a layer of 640 by 480.
        setLayerRectFromQuad(QRectF(r.x(), r.y(), r.width() - 1.0, r.height() - 1.0));
    }
}

void CompositeeController::compositeeQuadNeedsRedraw(const std::shared_ptr<CompositeeQuad>& quad)
{
    if (!quad || _deletedOrGone())
        return;
    _notifyLayerOfSizePosChange();
    // Only the free quad redraws the editor here. No corner is copied to the compositee, because a
    // redraw request does not mean that the shape changed.
    if (quad == items_.quad && quadSpriteView_) {
        quadSpriteView_->setSpritesNeedUpdate(true);
        quadSpriteView_->setNeedsRender();
    }
}

bool CompositeeController::isReceiverPathSafe(const SliderUIObjectProtocol* slider, const QString& path) const
{
    if (deleted())
        return false;
    // The one refusal is the alpha slider listening to its own layer's opacity node, which would
    // let the opacity drive the slider that sets it. Other sliders, other paths and a controller
    // without a layer are accepted.
    if (slider && items_.alpha && slider == items_.alpha.get()) {
        if (const auto l = _layer())
            if (const auto node = l->opacityNode(); node && node->fullName() == path)
                return false;
    }
    return true;
}

// ---------------------------------------------------------------- presets, snapshots, file attributes

const CompositeeItems& CompositeeController::tabItems() const
{
    return items_;
}

std::pair<QVariantMap, QVariantMap> CompositeeController::tabViewSnapshots() const
{
    return presets_.tabViewSnapshots();
}

void CompositeeController::setTabViewSnapshots(const QVariantMap& outer, const QVariantMap& inner)
{
    presets_.setTabViewSnapshots(outer, inner);
}

QString CompositeeController::tabViewDescription() const
{
    return presets_.tabViewDescription();
}

void CompositeeController::showTabViewSnapshots(const QVariant& outer, const QVariant& inner)
{
    const std::weak_ptr<CompositeeController> weak = std::static_pointer_cast<CompositeeController>(shared_from_this());
    runOnMain([weak, outer, inner] {
        auto c = weak.lock();
        if (!c || c->deleted())
            return;
        // A panel takes both snapshots and decides by itself. Without one, an inner snapshot that
        // is not a dictionary brings the tab back to 0, and a dictionary changes nothing here.
        if (const auto p = std::dynamic_pointer_cast<CompositeePanelDelegate>(c->panel()))
            p->loadTabViewSnapshots(outer, inner);
        else if (inner.typeId() != QMetaType::QVariantMap)
            c->setSizeAndPosStyle(0);
    }, true);
}

QVariantMap CompositeeController::createLocalPresetSnapshot() const
{
    if (_deletedOrGone())
        return {};
    return presets_.createSnapshot();
}

void CompositeeController::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    // restoreContent() is asked here as well as in loadSnapshot(), because a local preset reaches
    // this method through the link without passing there.
    if (_deletedOrGone() || !restoreContent())
        return;
    presets_.loadSnapshot(snapshot);
}

QVariantMap CompositeeController::createSnapshot()
{
    if (deleted())
        return {};
    QVariantMap snap = createLocalPresetSnapshot();
    // The base class's entries are merged over the local ones: dictionaries under a shared key are
    // joined, and for any other clash the base value stays.
    recursivelyAddThisDict(snap, LayerTabController::createSnapshot());
    // The stored presets have a key of their own and go in last, so the merge cannot alter them.
    if (items_.localPreset)
        snap.insert(QStringLiteral("localPresetItem"), items_.localPreset->createSnapshot());
    return snap;
}

void CompositeeController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    if (inspected())
        uninspectThisObject(std::static_pointer_cast<CompositeeController>(shared_from_this()));
    // The base class loads its part even when restoreContent() is false; the compositing settings
    // and stored presets are then left alone.
    LayerTabController::loadSnapshot(snapshot);
    if (!restoreContent())
        return;
    loadLocalPresetSnapshot(snapshot);
    const QVariant presets = snapshot.value(QStringLiteral("localPresetItem"));
    // Loaded after the tab's own settings and only from a dictionary, so a snapshot without
    // presets keeps those the item has.
    if (items_.localPreset && presets.typeId() == QMetaType::QVariantMap)
        items_.localPreset->loadSnapshot(presets.toMap(), true);
}

FileAttributeDescriptorList CompositeeController::fileAttributes() const
{
    return attributes_.fileAttributes();
}

QVariant CompositeeController::valueForAttributeKey(const QString& key) const
{
    if (deleted())
        return QVariant();
    return attributes_.valueForAttributeKey(key);
}

void CompositeeController::setValue(const QVariant& value, const QString& forAttributeKey)
{
    if (deleted())
        return;
    attributes_.setValue(value, forAttributeKey);
}

void CompositeeController::loadAttributesFromDictionary(const QVariantMap& dict)
{
    // The entries are applied in the sorted order of their keys, as QVariantMap iterates, and an
    // invalid value is skipped so that it does not overwrite a setting.
    for (auto it = dict.constBegin(); it != dict.constEnd(); ++it)
        if (it.value().isValid())
            setValue(it.value(), it.key());
}

// ---------------------------------------------------------------- teardown

void CompositeeController::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (inspected())
        uninspectThisObject(std::static_pointer_cast<CompositeeController>(shared_from_this()));
    // The observer goes first, so that no canvas change starts a new layout while the parts below
    // are being torn down.
    canvasSizeObserver_.reset();
    if (compositee_)
        compositee_->prepareToBeDeleted();
    if (compModeButtonController_)
        compModeButtonController_->prepareToBeDeleted();
    items_.prepareToBeDeleted();
    if (quadSpriteView_)
        quadSpriteView_->prepareToBeDeleted();
    // The settings items are made and dropped on main only, so a teardown on another thread leaves
    // their list untouched.
    if (isMainThread())
        compMode_.prepareToBeDeleted();
    LayerTabController::prepareToBeDeleted();
    // Queued panel work finds the controller deleted and does nothing.
}
