// The controls of an effect's inputs: an ISF shader's and a Core Image filter's items shown as
// controls that write back through their models and follow them when they change.
#include "hosts/CIFilterHolder.h"
#include "hosts/panels/CIFilterHolderView.h"
#include "hosts/ISFHolder.h"
#include "hosts/panels/ISFHolderPanelView.h"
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

#include <QCoreApplication>
#include <QLabel>

#include <cmath>
#include <limits>

namespace {

using namespace fxtest;
using Kind = ISFPanelItem::Kind;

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

const char* kOther = R"J(/*{
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "gain", "TYPE": "float", "DEFAULT": 0.25}
    ]
}*/
void main() { gl_FragColor = IMG_THIS_NORM_PIXEL(inputImage) * gain; }
)J";

const char* kBroken = R"J(/*{ "INPUTS": [ {"NAME": "amount", "TYPE": "float"} ] }*/
void main() { gl_FragColor = vec4(undefinedThing); }
)J";

template <class T> QList<T*> controlsIn(const QWidget* row)
{
    return row ? row->findChildren<T*>() : QList<T*>();
}

class EffectInputViewsGLTest : public FXPanelGLISFTest {
protected:
    std::unique_ptr<ISFHolderPanelView> isfView(const std::shared_ptr<ISFFXObject>& fx)
    {
        auto* w = fx ? VidFXObjectView::createContentView(*fx, nullptr) : nullptr;
        auto* v = dynamic_cast<ISFHolderPanelView*>(w);
        EXPECT_NE(v, nullptr);
        if (!v)
            delete w;
        return std::unique_ptr<ISFHolderPanelView>(v);
    }
};

TEST_F(EffectInputViewsGLTest, IsfViewShowsOneControlPerInputWithItsValue)
{
    const auto fx = ISFFXObject::createWithFile(write("Inputs.fs", kInputs), QSizeF(8, 8));
    ASSERT_NE(fx, nullptr);
    const auto view = isfView(fx);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->showsError());
    EXPECT_EQ(view->shownKeys(), (QStringList{"amount", "invert", "mode", "tint", "centre"}));

    const auto sliders = [&](const char* key) { return view->slidersForKey(QString::fromLatin1(key)); };
    struct Shown {
        const char* key;
        QList<double> values;   // the sliders' ranged values
    } rows[] = {{"amount", {0.5}}, {"tint", {0.25, 0.5, 0.75, 1.0}}, {"centre", {0.5, 0.25}}};
    for (const Shown& r : rows) {
        const auto s = sliders(r.key);
        ASSERT_EQ(s.size(), r.values.size()) << r.key;
        for (qsizetype i = 0; i < s.size(); ++i)
            EXPECT_NEAR(s[i]->rangedValue(), r.values[i], 1e-6) << r.key << " " << i;
    }
    const auto toggle = QList<PLButton*>{view->buttonForKey(QStringLiteral("invert"))};
    ASSERT_EQ(toggle.size(), 1);
    EXPECT_EQ(toggle[0]->buttonType(), 1);
    EXPECT_TRUE(toggle[0]->boolValue());
    const auto popUp = QList<PLPopUpButton*>{view->popUpForKey(QStringLiteral("mode"))};
    ASSERT_EQ(popUp.size(), 1);
    EXPECT_EQ(popUp[0]->numberOfItems(), 3);
    EXPECT_EQ(popUp[0]->titleOfSelectedItem(), QStringLiteral("five"));
    EXPECT_GT(view->sizeHint().height(), 5 * 18);   // laid out in rows, sized to them
}

TEST_F(EffectInputViewsGLTest, IsfControlsWriteThroughThePanelAndReachTheShaderAtTheNextRender)
{
    const auto fx = ISFFXObject::createWithFile(write("Inputs.fs", kInputs), QSizeF(8, 8));
    ASSERT_NE(fx, nullptr);
    const auto view = isfView(fx);
    ASSERT_NE(view, nullptr);
    const auto panel = fx->holder()->uiBuilder();
    panel->takeTriggeredItems();

    view->slidersForKey(QStringLiteral("amount"))[0]->setValueWithRangedValue(1.5, true);
    QList<PLButton*>{view->buttonForKey(QStringLiteral("invert"))}[0]->setBoolValue(false, true);
    QList<PLPopUpButton*>{view->popUpForKey(QStringLiteral("mode"))}[0]->selectItemAtIndex(2, true);
    view->slidersForKey(QStringLiteral("tint"))[0]->setValueWithRangedValue(1.0, true);
    view->slidersForKey(QStringLiteral("centre"))[1]->setValueWithRangedValue(1.0, true);
    // A NaN from a control never reaches the panel.
    view->slidersForKey(QStringLiteral("amount"))[0]->setValueWithRangedValue(
        std::numeric_limits<double>::quiet_NaN(), true);

    runPass(*fx, solidFrame(QColor(100, 100, 100), 8, 8));
    const auto scene = fx->holder()->scene();
    EXPECT_NEAR(scene->inputNamed(QStringLiteral("amount")).currentVal.doubleValue(), 1.5, 1e-6);
    EXPECT_FALSE(scene->inputNamed(QStringLiteral("invert")).currentVal.boolValue());
    EXPECT_EQ(scene->inputNamed(QStringLiteral("mode")).currentVal.longValue(), 9);
    EXPECT_NEAR(scene->inputNamed(QStringLiteral("tint")).currentVal.colorValuePointer()[0], 1.0, 1e-6);
    EXPECT_NEAR(scene->inputNamed(QStringLiteral("centre")).currentVal.point2DVal().y(), 4.0, 1e-6);
    EXPECT_TRUE(panel->takeTriggeredItems().isEmpty());   // pushed once, then drained

    // A value set elsewhere (a snapshot) shows in the control.
    panel->setSliderValue(QStringLiteral("amount"), 0.25);
    QCoreApplication::processEvents();
    EXPECT_NEAR(view->slidersForKey(QStringLiteral("amount"))[0]->rangedValue(), 0.25, 1e-6);
}

TEST_F(EffectInputViewsGLTest, FailedShaderShowsTheErrorAndReloadingRebuildsTheControls)
{
    const auto fx = ISFFXObject::createWithFile(write("Broken.fs", kBroken), QSizeF(8, 8));
    ASSERT_NE(fx, nullptr);
    const auto view = isfView(fx);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->showsError());
    EXPECT_TRUE(view->shownKeys().isEmpty());
    EXPECT_TRUE(view->shownErrorText().startsWith(QStringLiteral("ISF Error\n"))) << view->shownErrorText().toStdString();
    EXPECT_GT(view->shownErrorText().size(), QStringLiteral("ISF Error\n").size());

    struct Reload {
        const char* file;
        const char* source;
        QStringList keys;
        bool error;
    } steps[] = {{"Inputs.fs", kInputs, {"amount", "invert", "mode", "tint", "centre"}, false},
                 {"Other.fs", kOther, {"gain"}, false},
                 {"Broken.fs", kBroken, {}, true}};
    for (const Reload& r : steps) {
        fx->holder()->useFile(write(r.file, r.source));
        QCoreApplication::processEvents();
        EXPECT_EQ(view->shownKeys(), r.keys) << r.file;
        EXPECT_EQ(view->showsError(), r.error) << r.file;
    }
}

// A filter with a slider, a colour, a toggle, a position and a string.
const CIFilterDescriptor& inputsFilter()
{
    static const CIFilterDescriptor d = [] {
        CIFilterDescriptor d;
        d.name = QStringLiteral("TestViewInputs");
        d.displayName = QStringLiteral("View Inputs");
        auto input = [](const char* key, const char* cls, const char* type, QVariant def) {
            CIFilterInput i;
            i.key = QLatin1String(key);
            i.attributeClass = QLatin1String(cls);
            i.attributeType = QLatin1String(type);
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
        d.apply = [](const QVariantMap& v) { return v.value(QStringLiteral("inputImage")).value<std::shared_ptr<CIImage>>(); };
        return d;
    }();
    return d;
}

TEST_F(EffectInputViewsGLTest, CoreImageViewWritesValuesBackAndNoNaNReachesTheHolder)
{
    const auto fx = CIFXObject::createWithCIFilter(std::make_shared<CIFilter>(&inputsFilter()), QSizeF(8, 6));
    ASSERT_NE(fx, nullptr);
    std::unique_ptr<QWidget> widget(VidFXObjectView::createContentView(*fx, nullptr));
    auto* view = dynamic_cast<CIFilterHolderView*>(widget.get());
    ASSERT_NE(view, nullptr);
    const auto h = fx->filterHolder();
    EXPECT_EQ(view->shownKeys(), (QStringList{"inputCenter", "inputColor", "inputFlag", "inputRadius", "inputText"}));

    const auto slider = [&](const char* key, int at) {
        return view->slidersForKey(QString::fromLatin1(key)).value(at);
    };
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
    for (const Move& m : moves) {
        slider(m.key, m.slider)->setValueWithRangedValue(m.to, true);
        EXPECT_EQ(h->uiItemValue(QString::fromLatin1(m.key)), m.expected) << m.key << " " << m.to;
    }
    view->buttonForKey(QStringLiteral("inputFlag"))->setBoolValue(true, true);
    EXPECT_EQ(h->uiItemValue(QStringLiteral("inputFlag")), QVariant(true));
    auto* field = controlsIn<PLNSTextField>(view->rowForKey(QStringLiteral("inputText"))).value(0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->stringValue(), QStringLiteral("hi"));

    h->popUIItemsToFilter();
    EXPECT_DOUBLE_EQ(h->filter()->valueForKey(QStringLiteral("inputRadius")).toDouble(), 25.0);

    // A value set elsewhere shows; a replaced filter rebuilds the rows.
    h->setUIItemValue(QStringLiteral("inputRadius"), 40.0);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(slider("inputRadius", 0)->rangedValue(), 40.0);
    h->setFilter(CIFilter::filterWithName(QStringLiteral("PLFilterAlpha")));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->shownKeys(), h->allUIItemKeys());
    EXPECT_EQ(view->rowForKey(QStringLiteral("inputRadius")), nullptr);
}

} // namespace
