/*
 * Creates the tab's controls and gives them their starting state, then offers operations that run
 * over the whole set. make() leaves both quads null for the owner to add, and gives the
 * composition mode pop-up no entries. Ranges are set before the values and marks that are
 * converted through them. The methods are const because they change the shared items, not the
 * pointers.
 */
#include "render/layers/CompositeeItems.h"

#include "app/canvas/Canvas.h"
#include "ui/builder/models/RectangleElement.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/items/slider/SliderUIObjectMark.h"

const QString CompositeeItems::kDefaultCompModeTitle = QStringLiteral("Addition.metal");

CompositeeItems CompositeeItems::make(const std::shared_ptr<PLSliderDelegateProtocol>& sliderDelegate,
                                      const std::shared_ptr<ElementBoxDelegate>& cropDelegate,
                                      const std::shared_ptr<LocalPresetTargetProtocol>& presetTarget)
{
    CompositeeItems i;
    i.compMode = PopUpButtonUIObject::create();
    i.sizeMode = PopUpButtonUIObject::create();
    i.posMode = PopUpButtonUIObject::create();
    i.alpha = SliderUIObject::create();
    i.xPos = SliderUIObject::create();
    i.yPos = SliderUIObject::create();
    i.width = SliderUIObject::create();
    i.height = SliderUIObject::create();
    i.hide = ButtonUIObject::create();
    i.zoomIn = ButtonUIObject::create();
    i.zoomOut = ButtonUIObject::create();
    i.zoomReset = ButtonUIObject::create();
    i.localPreset = LocalPresetUIObject::create();
    i.rectElement = RectangleElement::create();

    // The crop element.
    i.rectElement->setKey(QString());
    i.rectElement->setTitle(QStringLiteral("Crop to Rect:"));
    i.rectElement->setDelegate(cropDelegate);
    i.rectElement->setSize(Canvas::canvasDefaultSize());
    // A unit rect: taken as the crop in CompositeeLayerGeometry::place(), a width and height of
    // 1.0 keep the whole source.
    i.rectElement->setRect(QRectF(0.0, 0.0, 1.0, 1.0));

    // Opacity and show toggle.
    i.alpha->setDelegate(sliderDelegate);
    i.alpha->setMinRange(0.0);
    i.alpha->setMaxRange(1.0);
    i.alpha->setDefaultValue(1.0);
    i.alpha->setDoubleValue(1.0, false);
    i.alpha->setSliderName(QStringLiteral("Opacity"));
    i.hide->setButtonType(1);
    i.hide->setDefaultValue(true);
    // Default and current value are set separately and must agree, so that a new tab already shows
    // its defaults. The same holds for the sliders.
    i.hide->setBoolValue(true, false);
    i.hide->setTitle(QStringLiteral("Show"));
    i.hide->setTitle2(QStringLiteral("Show"));

    // Presets of this tab.
    i.localPreset->addPresetTarget(presetTarget, QStringLiteral("compController"));
    i.localPreset->setPresetTypeString(QStringLiteral("CC"));

    // The two mode pop-ups and the slider marks.
    for (const QString& t : {QStringLiteral("Offscreen"), QStringLiteral("Center"), QStringLiteral("Onscreen")})
        i.posMode->addItemWithTitle(t);
    // The order of the titles matters, because file attributes store the selected index: 0 is Fit,
    // 1 Fill, 2 Stretch and 3 Copy, and for the position mode 0 is Offscreen, 1 Center and 2
    // Onscreen. Reordering them would change what stored files mean.
    for (const QString& t : {QStringLiteral("Fit"), QStringLiteral("Fill"), QStringLiteral("Stretch"), QStringLiteral("Copy")})
        i.sizeMode->addItemWithTitle(t);
    // Runs after the titles are added, so that index 0 exists: Offscreen and Fit.
    for (const auto& p : {i.posMode, i.sizeMode})
        p->selectItemAtIndex(0, false);
    const struct {
        std::shared_ptr<SliderUIObjectProtocol> item;
        const char* name;
    } sizeSliders[] = {{i.xPos, "X Position"}, {i.yPos, "Y Position"}, {i.width, "Width"}, {i.height, "Height"}};
    for (const auto& s : sizeSliders) {
        s.item->setDelegate(sliderDelegate);
        s.item->setSliderName(QString::fromLatin1(s.name));
    }
    for (const auto& s : {i.xPos, i.yPos}) {
        // The range is still empty, 0 to 0, so the start is given as the plain value 0.5 and not
        // as a ranged value, as it is for width and height below.
        s->setMinRange(0.0);
        s->setMaxRange(0.0);
        s->setDefaultValue(0.5);
        s->setDoubleValue(0.5, false);
    }
    for (const auto& s : {i.width, i.height}) {
        s->setMinRange(0.0);
        s->setMaxRange(kMultiplierMax);
        // The default takes a plain value, so the multiplier 1.0 is converted first. That
        // conversion depends on the range, which must therefore be set before it.
        s->setDefaultValue(s->convertRangedToVal(1.0));
        s->setValueWithRangedValue(1.0, false);
    }
    // Has to follow the range setup, since the position marks are computed from the sliders'
    // ranges.
    i.ensureSliderMarks();
    for (const auto& z : {i.zoomIn, i.zoomOut, i.zoomReset})
        z->setButtonType(0);
    return i;
}

// Adds marks just to sliders that have none, so calling it again creates no duplicates. Null
// sliders are skipped.
bool CompositeeItems::ensureSliderMarks() const
{
    bool posMarksMade = false;
    for (const auto& s : {xPos, yPos})
        if (s && s->markArray().isEmpty()) {
            // The mark is fixed at the ranged value that 0.5 has at this moment. It depends on the
            // current range, which is why the caller is told when such marks were made.
            s->createMarkWithRangedValue(s->convertValToRanged(0.5));
            posMarksMade = true;
        }
    for (const auto& s : {width, height})
        if (s && s->markArray().isEmpty()) {
            // These are multipliers within the fixed range of 0 to 4, half and full fitted size,
            // so they need no conversion and don't affect the result.
            s->createMarkWithRangedValue(0.5);
            s->createMarkWithRangedValue(1.0);
        }
    return posMarksMade;
}

// Call it after the owner has added both quads: the pointers are used without a null test, and
// make() leaves the quads empty.
void CompositeeItems::setUIItemDescriptions(const QString& d) const
{
    localPreset->setUIItemDescription(d);
    for (const auto& i : std::initializer_list<std::shared_ptr<PLUIObjectProtocol>>{
             alpha, hide, xPos, yPos, width, height, zoomIn, zoomOut, zoomReset})
        i->setUIItemDescription(d);
    quad->setUIItemDescription(d);
    quadRect->setUIItemDescription(d);
    compMode->setUIItemDescription(QStringLiteral("%1, Comp Mode").arg(d));
    rectElement->setUIItemDescription(QStringLiteral("%1, Crop").arg(d));
    posMode->setUIItemDescription(QStringLiteral("%1, Pos Mode").arg(d));
    sizeMode->setUIItemDescription(QStringLiteral("%1, Size Mode").arg(d));
}

// Each pointer is tested, so this also works on a set whose quads were never added. The pointers
// aren't reset; the items live on until their last owner lets go.
void CompositeeItems::prepareToBeDeleted() const
{
    if (localPreset)
        localPreset->prepareToBeDeleted();
    for (const auto& i : std::initializer_list<std::shared_ptr<PLUIObjectProtocol>>{
             compMode, sizeMode, posMode, alpha, xPos, yPos, width, height, hide, zoomIn, zoomOut, zoomReset})
        if (i)
            i->prepareToBeDeleted();
    if (rectElement)
        rectElement->prepareToBeDeleted();
    if (quad)
        quad->prepareToBeDeleted();
    if (quadRect)
        quadRect->prepareToBeDeleted();
}
