// The controls of an effect's inputs: an ISF shader's and a Core Image filter's items shown as
// controls that write back through their models and follow them when they change.
#include "hosts/CIFilterHolder.h"
#include "hosts/ISFHolder.h"
#include "hosts/panels/tests/HolderPanelTestSupport.h"
#include "platform/coreimage/CIColor.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIFilterDescriptor.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/isf/ISFMSLScene.h"
#include "render/fx/CIFXObject.h"
#include "render/fx/ISFFXObject.h"
#include "render/fx/panels/VidFXObjectView.h"
#include "render/fx/panels/tests/FXPanelGLTestSupport.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/builder/ISFCompilerErrorElementView.h"
#include "ui/builder/models/UIBuilderControlItem.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QCoreApplication>
#include <QLabel>

#include <cmath>
#include <limits>

namespace {

using namespace fxtest;
using holderpanels::controlFor;
using holderpanels::shownKeys;

// Answers null when the view has no builder. The helpers below cast the result, and a cast of null
// stays null, so they need no test of their own for it.
std::shared_ptr<UIBuilderItem> itemOf(const UIBuilderView& view, const char* key)
{
    const auto builder = view.builder();
    return builder ? builder->elementForKey(QString::fromLatin1(key)) : nullptr;
}

// The slider controls of a key's widget, bound to the item's slider models in order (slider;
// x, y; r, g, b, a).
QList<PLSliderControl*> slidersFor(const UIBuilderView& view, const char* key)
{
    // The item's type decides which models are looked up. An item of none of these types leaves
    // the list empty, and value(0) on the empty result then gives a null pointer instead of
    // reading out of range.
    const auto item = itemOf(view, key);
    QList<std::shared_ptr<SliderUIObject>> models;
    if (const auto s = std::dynamic_pointer_cast<UIBuilderSliderItem>(item))
        models = {s->slider()};
    else if (const auto p = std::dynamic_pointer_cast<PositionElement>(item))
        models = {p->xSlider(), p->ySlider()};
    else if (const auto r = std::dynamic_pointer_cast<RectangleElement>(item))
        models = {r->leftSlider(), r->bottomSlider(), r->rightSlider(), r->topSlider()};
    else if (const auto c = std::dynamic_pointer_cast<ColorElement>(item))
        models = {c->sliderA(), c->sliderB(), c->sliderC(), c->sliderD()};
    QList<PLSliderControl*> out;
    // A model without a control is left out, which shortens the list and shifts the later ones.
    // Positions therefore match the models just when the sizes agree, so a test that reads by
    // index should check the size first.
    for (const auto& m : models)
        if (auto* control = controlFor<PLSliderControl>(view, QString::fromLatin1(key), m))
            out.append(control);
    return out;
}

// Null stands for a missing item, an item of another type or a missing control alike. Tests that
// check the pointer first report a failure there instead of crashing on the next call.
PLButton* buttonFor(const UIBuilderView& view, const char* key)
{
    const auto item = std::dynamic_pointer_cast<UIBuilderButtonItem>(itemOf(view, key));
    return item ? controlFor<PLButton>(view, QString::fromLatin1(key), item->button()) : nullptr;
}

PLPopUpButton* popUpFor(const UIBuilderView& view, const char* key)
{
    const auto item = std::dynamic_pointer_cast<ElementBoxWithPopUp>(itemOf(view, key));
    return item ? controlFor<PLPopUpButton>(view, QString::fromLatin1(key), item->popUpButton()) : nullptr;
}

// The error box is found by its reserved key like any other row, so a null answer means that the
// view shows no compile error.
ISFCompilerErrorElementView* errorViewOf(const UIBuilderView& view)
{
    return dynamic_cast<ISFCompilerErrorElementView*>(
        holderpanels::widgetForKey(view, QString::fromLatin1(UIBuilder::kISFCompilerErrorElementKey)));
}

// The values are chosen to tell mistakes apart. The mode values 3, 5 and 9 differ from their
// indexes 0, 1 and 2, the four tint components differ from each other, and the two axes of centre
// have different maxima, so a swapped axis shows.
const char* kInputs = R"J(/*{
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "amount", "TYPE": "float", "MIN": 0.0, "MAX": 2.0, "DEFAULT": 0.5},
        {"NAME": "invert", "TYPE": "bool", "DEFAULT": true},
        {"NAME": "mode", "TYPE": "long", "VALUES": [3, 5, 9], "LABELS": ["three", "five", "nine"], "DEFAULT": 5},
        {"NAME": "tint", "TYPE": "color", "DEFAULT": [0.25, 0.5, 0.75, 1.0]},
        {"NAME": "centre", "TYPE": "point2D", "MIN": [0.0, 0.0], "MAX": [2.0, 4.0], "DEFAULT": [1.0, 1.0]}
    ]
}*/
void main() { vec4 c = IMG_THIS_NORM_PIXEL(inputImage); gl_FragColor = invert ? vec4(1.0) - c * amount : c * tint; }
)J";

// It shares no control key with kInputs, so a row left over from the earlier shader would show up
// in the key list.
const char* kOther = R"J(/*{
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "gain", "TYPE": "float", "DEFAULT": 0.25}
    ]
}*/
void main() { gl_FragColor = IMG_THIS_NORM_PIXEL(inputImage) * gain; }
)J";

// The header is valid and declares an input, but the body uses an undeclared name. The failure
// thus comes from compiling, and the amount input must not appear beside the error.
const char* kBroken = R"J(/*{ "INPUTS": [ {"NAME": "amount", "TYPE": "float"} ] }*/
void main() { gl_FragColor = vec4(undefinedThing); }
)J";

// A null row gives an empty list, so a caller can chain value(0) and check one pointer.
template <class T> QList<T*> controlsIn(const QWidget* row)
{
    return row ? row->findChildren<T*>() : QList<T*>();
}

class EffectInputViewsGLTest : public FXPanelGLISFTest {
protected:
    // The view is made without a parent, so the caller owns it through the returned pointer. A
    // widget of another type is deleted here, since the failed cast would otherwise lose it. The
    // tests declare the view after the effect, so it is destroyed before their reference to the
    // effect goes.
    std::unique_ptr<UIBuilderView> isfView(const std::shared_ptr<ISFFXObject>& fx)
    {
        auto* w = fx ? VidFXObjectView::createContentView(*fx, nullptr) : nullptr;
        auto* v = dynamic_cast<UIBuilderView*>(w);
        EXPECT_NE(v, nullptr);
        if (!v)
            delete w;
        return std::unique_ptr<UIBuilderView>(v);
    }
};

TEST_F(EffectInputViewsGLTest, IsfViewShowsOneControlPerInputWithItsValue)
{
    const auto fx = ISFFXObject::createWithFile(write("Inputs.fs", kInputs), QSizeF(8, 8));
    ASSERT_NE(fx, nullptr);
    const auto view = isfView(fx);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(errorViewOf(*view), nullptr);
    // The image input is missing from the list: it has no row among the controls.
    EXPECT_EQ(shownKeys(*view), (QStringList{"amount", "invert", "mode", "tint", "centre"}));

    const auto sliders = [&](const char* key) { return slidersFor(*view, key); };
    struct Shown {
        const char* key;
        QList<double> values;   // the sliders' ranged values
    } rows[] = {{"amount", {0.5}},
                {"tint", {0.25, 0.5, 0.75, 1.0}},
                {"centre", {0.5 * 320, 0.25 * 240}}};   // a ranged point, in the element's own 320 x 240
    // The expected centre follows from its default (1, 1): x is 1 / 2 of its range and y is 1 / 4,
    // which gives 160 of 320 and 60 of 240. The size is asserted before the loop, so a missing
    // control fails by key and no index runs past the end.
    for (const Shown& r : rows) {
        const auto s = sliders(r.key);
        ASSERT_EQ(s.size(), r.values.size()) << r.key;
        for (qsizetype i = 0; i < s.size(); ++i)
            EXPECT_NEAR(s[i]->rangedValue(), r.values[i], 1e-6) << r.key << " " << i;
    }
    auto* toggle = buttonFor(*view, "invert");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->buttonType(), 1);
    EXPECT_TRUE(toggle->boolValue());
    auto* popUp = popUpFor(*view, "mode");
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->numberOfItems(), 3);
    // The default 5 is a value and not an index: it stands second in VALUES and so selects the
    // second label.
    EXPECT_EQ(popUp->titleOfSelectedItem(), QStringLiteral("five"));
    // Stacked in the builder's order, one below the other.
    QCoreApplication::processEvents();
    // Starting at -1 lets the first row lie at 0; after that each top must be greater than the one
    // before, so two rows at the same height fail.
    int lastTop = -1;
    for (const QString& key : shownKeys(*view)) {
        const QWidget* w = holderpanels::widgetForKey(*view, key);
        EXPECT_GT(w->geometry().top(), lastTop) << key.toStdString();
        lastTop = w->geometry().top();
    }
}

TEST_F(EffectInputViewsGLTest, IsfControlsWriteThroughThePanelAndReachTheShaderAtTheNextRender)
{
    const auto fx = ISFFXObject::createWithFile(write("Inputs.fs", kInputs), QSizeF(8, 8));
    ASSERT_NE(fx, nullptr);
    const auto view = isfView(fx);
    ASSERT_NE(view, nullptr);
    const auto panel = fx->holder()->uiBuilder();
    // Empties the list of triggered items first, so that the check after the render starts from a
    // known state.
    panel->takeTriggeredItems();

    // These calls change the controls and not the models, so the values read from the scene later
    // must have passed through the whole path from control to shader input.
    slidersFor(*view, "amount").value(0)->setValueWithRangedValue(1.5, true);
    buttonFor(*view, "invert")->setBoolValue(false, true);
    // Index 2 is the third entry, whose value is 9; the scene must receive that value and not the
    // index.
    popUpFor(*view, "mode")->selectItemAtIndex(2, true);
    slidersFor(*view, "tint").value(0)->setValueWithRangedValue(1.0, true);
    // The y slider shows pixels of the element's size; its top is the range's top.
    const auto centre = slidersFor(*view, "centre");
    ASSERT_EQ(centre.size(), 2);
    // The full height stands for the top of the y range, so the shader must get 4.0, its maximum,
    // and not a number of pixels.
    centre[1]->setValueWithRangedValue(std::dynamic_pointer_cast<PositionElement>(itemOf(*view, "centre"))->size().height(), true);
    // A NaN from a control never reaches the item.
    slidersFor(*view, "amount").value(0)->setValueWithRangedValue(std::numeric_limits<double>::quiet_NaN(), true);

    // The scene's inputs are read after a pass because the render hands them over. The amount must
    // still be 1.5 there, although the NaN was the last value written to its control.
    runPass(*fx, solidFrame(QColor(100, 100, 100), 8, 8));
    const auto scene = fx->holder()->scene();
    EXPECT_NEAR(scene->inputNamed(QStringLiteral("amount")).currentVal.doubleValue(), 1.5, 1e-6);
    EXPECT_FALSE(scene->inputNamed(QStringLiteral("invert")).currentVal.boolValue());
    EXPECT_EQ(scene->inputNamed(QStringLiteral("mode")).currentVal.longValue(), 9);
    EXPECT_NEAR(scene->inputNamed(QStringLiteral("tint")).currentVal.colorValuePointer()[0], 1.0, 1e-6);
    EXPECT_NEAR(scene->inputNamed(QStringLiteral("centre")).currentVal.point2DVal().y(), 4.0, 1e-6);
    EXPECT_TRUE(panel->takeTriggeredItems().isEmpty());   // pushed once, then drained

    // A value set elsewhere (a snapshot) shows in the control.
    std::dynamic_pointer_cast<UIBuilderSliderItem>(itemOf(*view, "amount"))->slider()->setValueWithRangedValue(0.25, false);
    // The control is read after the pending events have run, so the test holds whether it follows
    // its model at once or through the event loop.
    QCoreApplication::processEvents();
    EXPECT_NEAR(slidersFor(*view, "amount").value(0)->rangedValue(), 0.25, 1e-6);
}

TEST_F(EffectInputViewsGLTest, FailedShaderShowsTheErrorAndReloadingRebuildsTheControls)
{
    const auto fx = ISFFXObject::createWithFile(write("Broken.fs", kBroken), QSizeF(8, 8));
    // A shader that fails to compile still gives an effect; the failure appears as a row in the
    // view and not as a null pointer.
    ASSERT_NE(fx, nullptr);
    const auto view = isfView(fx);
    ASSERT_NE(view, nullptr);
    const auto* error = errorViewOf(*view);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(shownKeys(*view), QStringList{QString::fromLatin1(UIBuilder::kISFCompilerErrorElementKey)});
    EXPECT_EQ(std::dynamic_pointer_cast<ElementBox>(error->box())->title(), QStringLiteral("ISF Error"));
    EXPECT_FALSE(error->shownMessage().isEmpty());

    struct Reload {
        const char* file;
        const char* source;
        QStringList keys;
        bool error;
    } steps[] = {{"Inputs.fs", kInputs, {"amount", "invert", "mode", "tint", "centre"}, false},
                 {"Other.fs", kOther, {"gain"}, false},
                 {"Broken.fs", kBroken, {QString::fromLatin1(UIBuilder::kISFCompilerErrorElementKey)}, true}};
    for (const Reload& r : steps) {
        fx->holder()->useFile(write(r.file, r.source));
        QCoreApplication::processEvents();
        EXPECT_EQ(shownKeys(*view), r.keys) << r.file;
        // The error view is looked up again after each reload; the pointer found earlier belongs
        // to rows that may have been replaced.
        EXPECT_EQ(errorViewOf(*view) != nullptr, r.error) << r.file;
    }
}

// A filter with a slider, a colour, a toggle, a position and a string.
const CIFilterDescriptor& inputsFilter()
{
    // The filter is made from a pointer to this descriptor, so it is static: its address stays
    // valid for as long as the tests run.
    static const CIFilterDescriptor d = [] {
        CIFilterDescriptor d;
        d.name = QStringLiteral("TestViewInputs");
        d.displayName = QStringLiteral("View Inputs");
        auto input = [](const char* key, const char* cls, const char* type, QVariant def) {
            CIFilterInput i;
            i.key = QLatin1String(key);
            i.attributeClass = QLatin1String(cls);
            i.attributeType = QLatin1String(type);
            // Skips the five letters of "input", so "inputRadius" is shown as "Radius". Keys
            // passed to this helper must be at least five characters long.
            i.displayName = QLatin1String(key + 5);
            i.defaultValue = std::move(def);
            return i;
        };
        CIFilterInput radius = input("inputRadius", "NSNumber", kCIAttributeTypeScalar, 10.0);
        radius.minimum = 0.0;
        radius.maximum = 50.0;
        d.inputs = {input("inputImage", "CIImage", kCIAttributeTypeImage, {}),
                    radius,
                    input("inputColor", "CIColor", "", QVariant::fromValue(CIColor(0.2, 0.4, 0.6, 1.0))),
                    input("inputFlag", "NSNumber", kCIAttributeTypeBoolean, 0.0),
                    input("inputCenter", "CIVector", kCIAttributeTypePosition, QVariant::fromValue(CIVector(3, 4))),
                    input("inputText", "NSString", "", QStringLiteral("hi"))};
        // Hands the input image on unchanged; the test that uses this filter looks at its values
        // and renders nothing.
        d.apply = [](const QVariantMap& v) { return v.value(QStringLiteral("inputImage")).value<std::shared_ptr<CIImage>>(); };
        return d;
    }();
    return d;
}

TEST_F(EffectInputViewsGLTest, CoreImageViewWritesValuesBackAndNoNaNReachesTheHolder)
{
    const auto fx = CIFXObject::createWithCIFilter(std::make_shared<CIFilter>(&inputsFilter()), QSizeF(8, 6));
    ASSERT_NE(fx, nullptr);
    // There is no parent to delete the panel, so this pointer owns it; view below merely borrows
    // it.
    std::unique_ptr<QWidget> widget(VidFXObjectView::createContentView(*fx, nullptr));
    auto* view = dynamic_cast<UIBuilderView*>(widget.get());
    ASSERT_NE(view, nullptr);
    const auto h = fx->filterHolder();
    // The keys are expected in alphabetical order and not in the order of the descriptor, which
    // puts the radius before the colour. The image input has no row.
    EXPECT_EQ(shownKeys(*view), (QStringList{"inputCenter", "inputColor", "inputFlag", "inputRadius", "inputText"}));

    // Finds the control anew on every call, so no pointer is kept across a rebuild of the rows.
    const auto slider = [&](const char* key, int at) { return slidersFor(*view, key).value(at); };
    ASSERT_NE(slider("inputRadius", 0), nullptr);
    EXPECT_DOUBLE_EQ(slider("inputRadius", 0)->rangedValue(), 10.0);
    EXPECT_DOUBLE_EQ(slider("inputColor", 2)->rangedValue(), 0.6);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Move {
        const char* key;
        int slider;
        double to;
        QVariant expected;
    } moves[] = {
        {"inputRadius", 0, 25.0, 25.0},
        {"inputRadius", 0, nan, 25.0},
        {"inputColor", 0, 1.0, QVariant::fromValue(CIColor(1.0, 0.4, 0.6, 1.0))},
        {"inputColor", 3, nan, QVariant::fromValue(CIColor(1.0, 0.4, 0.6, 1.0))},
        {"inputCenter", 1, 5.0, QPointF(3, 5)},
    };
    // The rows build on each other. The first NaN must leave the radius at the 25 set just before,
    // and the second must leave alpha at 1 and keep the red of 1 from the row above it. Moving y
    // to 5 must keep the x of 3 from the default.
    for (const Move& m : moves) {
        slider(m.key, m.slider)->setValueWithRangedValue(m.to, true);
        EXPECT_EQ(h->uiItemValue(QString::fromLatin1(m.key)), m.expected) << m.key << " " << m.to;
    }
    buttonFor(*view, "inputFlag")->setBoolValue(true, true);
    EXPECT_EQ(h->uiItemValue(QStringLiteral("inputFlag")), QVariant(true));
    // Null when the row or its text field is missing, which the next check reports.
    auto* field = controlsIn<PLNSTextField>(holderpanels::widgetForKey(*view, QStringLiteral("inputText"))).value(0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->stringValue(), QStringLiteral("hi"));

    // Passes the items' values to the filter, so the filter is read after this call; until here
    // the test has looked at the holder's items alone.
    h->popUIItemsToFilter();
    EXPECT_DOUBLE_EQ(h->filter()->valueForKey(QStringLiteral("inputRadius")).toDouble(), 25.0);

    // A value set elsewhere shows; a replaced filter rebuilds the rows.
    h->setUIItemValue(QStringLiteral("inputRadius"), 40.0);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(slider("inputRadius", 0)->rangedValue(), 40.0);
    // The same view must follow the new filter. Its keys are compared with the holder's own list,
    // so the test does not depend on which inputs this filter has, and the old radius row must be
    // gone.
    h->setFilter(CIFilter::filterWithName(QStringLiteral("PLFilterAlpha")));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownKeys(*view), h->allUIItemKeys());
    EXPECT_EQ(holderpanels::widgetForKey(*view, QStringLiteral("inputRadius")), nullptr);
}

} // namespace
