// The ISF holder on the GPU: items built from a shader's inputs, values pushed into the scene,
// the compile-error element, and the generator and effect entries read back as pixels.
#include "hosts/ISFHolder.h"

#include "app/canvas/PLFrame.h"
#include "control/routing/PLTapReceive.h"
#include "control/routing/PLTapSend.h"
#include "control/routing/PLTapType.h"
#include "control/input/M5DMXManager.h"
#include "hosts/tests/ISFHolderTestSupport.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/isf/ISFMSLScene.h"
#include "platform/lighting/tests/ArtNetTestPeer.h"
#include "platform/testing/PLLogCapture.h"
#include "ui/builder/models/DMXReceiverElement.h"
#include "ui/builder/models/UIBuilderControlItem.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"
#include "ui/workspace/models/PLMenuItemRep.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What kind of builder item an input got, by its class.
std::string kindOf(const std::shared_ptr<UIBuilderItem>& item)
{
    // dynamic_cast of a null pointer gives null, so a missing item falls through all the casts and
    // ends as "none".
    UIBuilderItem* i = item.get();
    if (auto* b = dynamic_cast<UIBuilderButtonItem*>(i))
        return b->button()->buttonType() == 0 ? "momentary" : "toggle";
    if (dynamic_cast<UIBuilderSliderItem*>(i))
        return "slider";
    if (dynamic_cast<PopUpElement*>(i))
        return "popup";
    if (dynamic_cast<PositionElement*>(i))
        return "position";
    if (dynamic_cast<ColorElementRGB*>(i))
        return "colour";
    // Asked before AudioElement, so an item that is both reads as "fft".
    if (dynamic_cast<AudioFFTElement*>(i))
        return "fft";
    if (dynamic_cast<AudioElement*>(i))
        return "audio";
    if (dynamic_cast<TapElement*>(i))
        return "tap";
    return i ? "other" : "none";
}

// The title an item shows: the slider's name, the button's title, the box's title.
QString titleOf(const std::shared_ptr<UIBuilderItem>& item)
{
    // Sliders and buttons keep their title in the inner UI object, so they are asked first. A
    // missing item, or one of another class, gives an empty string.
    if (auto* s = dynamic_cast<UIBuilderSliderItem*>(item.get()))
        return s->slider()->sliderName();
    if (auto* b = dynamic_cast<UIBuilderButtonItem*>(item.get()))
        return b->button()->title();
    if (auto* e = dynamic_cast<ElementBox*>(item.get()))
        return e->title();
    return {};
}

// Gives null both for an unknown key and for an item of another class. The setters below use the
// result unchecked, so their key must name an item of the matching class.
template <class T>
std::shared_ptr<T> itemOf(ISFHolder& h, const char* key)
{
    return std::dynamic_pointer_cast<T>(h.uiBuilder()->elementForKey(QString::fromLatin1(key)));
}

// The user's moves, as the views make them: with output, so the builder records them.
void setSlider(ISFHolder& h, const char* key, double v)
{
    itemOf<UIBuilderSliderItem>(h, key)->slider()->setValueWithRangedValue(v, true);
}
void setButton(ISFHolder& h, const char* key, bool on)
{
    itemOf<UIBuilderButtonItem>(h, key)->button()->setBoolValue(on, true);
}
void setColour(ISFHolder& h, const char* key, const std::array<double, 4>& c)
{
    itemOf<ColorElementRGB>(h, key)->setRawRGBColor(c[0], c[1], c[2], c[3]);
}
void chooseTag(ISFHolder& h, const char* key, qint64 tag)
{
    // Selection goes by index, so the tag is first looked up in the menu. A tag that is not there
    // leaves the selection as it was.
    const auto popUp = itemOf<PopUpElement>(h, key)->popUpButton();
    for (qint64 i = 0; i < popUp->numberOfItems(); ++i)
        if (popUp->itemAtIndex(i)->tag() == tag)
            popUp->selectItemAtIndex(i, true);
}

// Beside one input of each type, this holds the awkward cases: three labels against two values, a
// minimum above its maximum, a long with no details, and a point with a range beside one without.
// The fourteen inputs give thirteen items, because inputImage is filled by the incoming frame.
const char* kAllInputs = R"J(/*{
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "overlay", "TYPE": "image", "LABEL": "Overlay"},
        {"NAME": "go", "TYPE": "event", "LABEL": "Go"},
        {"NAME": "on", "TYPE": "bool", "DEFAULT": true},
        {"NAME": "three", "TYPE": "long", "LABELS": ["a", "b", "c"], "VALUES": [10, 20, 30], "DEFAULT": 20},
        {"NAME": "uneven", "TYPE": "long", "LABELS": ["a", "b", "c"], "VALUES": [1, 2], "MIN": 0, "MAX": 2},
        {"NAME": "reversed", "TYPE": "long", "MIN": 5, "MAX": 2},
        {"NAME": "bare", "TYPE": "long"},
        {"NAME": "level", "TYPE": "float", "MIN": 0.0, "MAX": 4.0, "DEFAULT": 1.0, "LABEL": "Level"},
        {"NAME": "ranged", "TYPE": "point2D", "MIN": [0, 0], "MAX": [2, 4], "DEFAULT": [1, 1]},
        {"NAME": "pixels", "TYPE": "point2D", "DEFAULT": [3, 5]},
        {"NAME": "tint", "TYPE": "color", "DEFAULT": [0.25, 0.5, 0.75, 1.0]},
        {"NAME": "sound", "TYPE": "audio"},
        {"NAME": "spectrum", "TYPE": "audioFFT"}
    ]
}*/
void main() { gl_FragColor = IMG_THIS_NORM_PIXEL(inputImage) * level; }
)J";

// Output: the colour input scaled by the level (a generator).
const char* kGenerator = R"J(/*{
    "INPUTS": [
        {"NAME": "level", "TYPE": "float", "MIN": 0.0, "MAX": 1.0, "DEFAULT": 1.0},
        {"NAME": "tint", "TYPE": "color", "DEFAULT": [1.0, 0.0, 0.0, 1.0]}
    ]
}*/
void main() { gl_FragColor = vec4(tint.rgb * level, tint.a); }
)J";

// Output: channels 1, 2 and 3 of the chosen universe as red, green and blue.
const char* kDMXIn = R"J(/*{
    "INPUTS": [
        {"NAME": "universe_DMX", "TYPE": "image"},
        {"NAME": "plain", "TYPE": "image"}
    ]
}*/
void main()
{
    gl_FragColor = vec4(IMG_PIXEL(universe_DMX, vec2(0.5, 0.5)).r, IMG_PIXEL(universe_DMX, vec2(1.5, 0.5)).r,
                        IMG_PIXEL(universe_DMX, vec2(2.5, 0.5)).r, 1.0);
}
)J";

// Output: the overlay where the switch is on, else the inverted input (an effect).
const char* kEffect = R"J(/*{
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "overlay", "TYPE": "image"},
        {"NAME": "useOverlay", "TYPE": "bool", "DEFAULT": false}
    ]
}*/
void main()
{
    vec4 c = IMG_THIS_NORM_PIXEL(inputImage);
    gl_FragColor = useOverlay ? IMG_THIS_NORM_PIXEL(overlay) : vec4(1.0 - c.rgb, c.a);
}
)J";

// The JSON header is well formed and declares an input; only the shader body fails, on an
// undeclared name. The error therefore comes from compiling, not from reading the header.
const char* kBroken = R"J(/*{ "INPUTS": [ {"NAME": "level", "TYPE": "float"} ] }*/
void main() { gl_FragColor = vec4(undefinedThing); }
)J";

class ISFHolderGLTest : public ISFShaderDirTest {
protected:
    std::shared_ptr<ISFHolder> holder(const char* name, const char* source)
    {
        // The size of 8 by 8 is the starting render size that later tests compare against or
        // change.
        auto h = ISFHolder::createWithFile(write(name, source), QSizeF(8, 8));
        EXPECT_NE(h, nullptr);
        return h;
    }
};

std::shared_ptr<PLFrame> solidFrame(QColor c, int w = 8, int h = 8)
{
    return PLFrame::createWithTexture(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(w, h, c)));
}

// Reads one pixel back to the CPU, so the command buffer that drew it must have completed. The
// point (1, 1) needs a picture of at least 2 by 2. A missing frame or texture gives 0, whose zero
// alpha cannot match the opaque colours expected here.
QRgb pixel(const std::shared_ptr<PLFrame>& frame)
{
    if (!frame || !frame->texture())
        return 0;
    return CreateCGImageRefFromMTLTexture(frame->texture()->texture()).convertToFormat(QImage::Format_ARGB32).pixel(1, 1);
}

void applyAndWait(ISFHolder& h, const std::shared_ptr<PLFrame>& frame)
{
    // The holder only encodes into the buffer; the drawing happens after the commit, and the wait
    // makes the pixels ready to read.
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    h.applyFilterToFrame(frame, cb);
    cb->commit();
    cb->waitUntilCompleted();
}

// Returns the holder's frame as it is, null included, so that callers can check it.
std::shared_ptr<PLFrame> generateAndWait(ISFHolder& h, QSizeF size = QSizeF(8, 8))
{
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    auto f = h.allocAndRenderFrameSized(size, cb);
    cb->commit();
    cb->waitUntilCompleted();
    return f;
}

// Compares channel by channel, alpha too. The tolerance takes up rounding: half of 255 is 127.5,
// which may be stored as 127 or 128.
bool near(QRgb a, QRgb b, int tol = 2)
{
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol && std::abs(qAlpha(a) - qAlpha(b)) <= tol;
}

} // namespace

// Tells two cases apart: an unusable size gives no holder and a log line, while an empty path with
// a usable size gives a working holder without items.
TEST_F(ISFHolderGLTest, ASizeBelowOneMakesNoHolder)
{
    PLLogCapture logs;
    EXPECT_EQ(ISFHolder::createWithFile(QString(), QSizeF(0, 240)), nullptr);
    EXPECT_TRUE(logs.hasLine("err: -[ISFHolder initWithFile:sized:] - BAIL"));
    auto empty = ISFHolder::createWithFile(QString(), QSizeF(320, 240));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->uiBuilder()->itemCount(), 0);
    // With no shader loaded and no command buffer passed, the holder still returns a frame.
    EXPECT_EQ(empty->allocAndRenderFrameSized(QSizeF(4, 4), nullptr) != nullptr, true);
}

TEST_F(ISFHolderGLTest, EveryInputTypeGetsItsItem)
{
    auto h = holder("All.fs", kAllInputs);
    ASSERT_FALSE(h->scene()->compilerError()) << h->scene()->compilerErrorLog().toStdString();
    EXPECT_EQ(h->fxInputImagePortName(), QStringLiteral("inputImage"));
    struct Row {
        const char* key;
        const char* kind;
        const char* title;   // the label, else the key
    };
    const Row rows[] = {{"overlay", "tap", "Overlay"},  {"go", "momentary", "Go"},  {"on", "toggle", "on"},
                        {"three", "popup", "three"},    {"uneven", "popup", "uneven"}, {"reversed", "popup", "reversed"},
                        {"bare", "popup", "bare"},      {"level", "slider", "Level"}, {"ranged", "position", "ranged"},
                        {"pixels", "position", "pixels"}, {"tint", "colour", "tint"}, {"sound", "audio", "sound"},
                        {"spectrum", "fft", "spectrum"}};
    // Items stand in the order of the shader's inputs, so the rows can be compared by position.
    const auto items = h->uiBuilder()->itemArray();
    // This must stop the test on a mismatch, since the loop below indexes the rows by the number
    // of items.
    ASSERT_EQ(items.size(), qsizetype(std::size(rows)));
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->key(), QString::fromLatin1(rows[i].key));
        EXPECT_EQ(kindOf(items[i]), rows[i].kind) << rows[i].key;
        EXPECT_EQ(titleOf(items[i]), QString::fromLatin1(rows[i].title)) << rows[i].key;
    }
    EXPECT_TRUE(itemOf<UIBuilderButtonItem>(*h, "on")->button()->boolValue());
    EXPECT_DOUBLE_EQ(itemOf<UIBuilderSliderItem>(*h, "level")->slider()->maxRange(), 4.0);
    // The ranged value is in the input's own units: the default 1.0 within 0 to 4 reads as 1.0,
    // not as the fraction 0.25.
    EXPECT_DOUBLE_EQ(itemOf<UIBuilderSliderItem>(*h, "level")->slider()->rangedValue(), 1.0);
    EXPECT_EQ(itemOf<ColorElementRGB>(*h, "tint")->rgbaColor(), (std::array<double, 4>{0.25, 0.5, 0.75, 1.0}));
    // The video tap is the builder's tap input, the audio ones its audio inputs.
    EXPECT_EQ(h->uiBuilder()->dedTapInputs().size(), 1);
    // The sound and the spectrum both count as audio inputs, although their items have different
    // classes.
    EXPECT_EQ(h->uiBuilder()->dedAudioTapInputs().size(), 2);

    // Prohibited names get no item, whatever their type.
    h->prohibitedItemNames()->lockAddObject(QStringLiteral("tint"));
    h->prohibitedItemNames()->lockAddObject(QStringLiteral("overlay"));
    // The names take effect only when the items are built, so the builder has to be populated
    // again.
    h->populateUIBuilder();
    EXPECT_EQ(h->uiBuilder()->elementForKey("tint"), nullptr);
    EXPECT_EQ(h->uiBuilder()->elementForKey("overlay"), nullptr);
    // Thirteen items less the two prohibited ones.
    EXPECT_EQ(h->uiBuilder()->itemCount(), 11);
}

TEST_F(ISFHolderGLTest, LongMenusFollowLabelsValuesOrRange)
{
    auto h = holder("Menus.fs", kAllInputs);
    using Menu = QList<std::pair<QString, qint64>>;
    struct Row {
        const char* key;
        Menu menu;
        bool selected;
        qint64 tag;
    };
    // Labels and values pair up only when there are equally many. In "uneven" three labels meet
    // two values, so both are dropped and the range 0 to 2 supplies titles and tags. "reversed"
    // has its bounds 5 and 2 put in order and runs from 2 to 5. "bare" has neither a list nor a
    // range and gets the single entry 0.
    const Row rows[] = {
        {"three", {{"a", 10}, {"b", 20}, {"c", 30}}, true, 20},
        {"uneven", {{"0", 0}, {"1", 1}, {"2", 2}}, true, 1},
        {"reversed", {{"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}}, true, 5},
        {"bare", {{"0", 0}}, true, 0},
    };
    for (const auto& r : rows) {
        const auto e = itemOf<PopUpElement>(*h, r.key);
        ASSERT_NE(e, nullptr) << r.key;
        const auto popUp = e->popUpButton();
        Menu menu;
        for (qint64 i = 0; i < popUp->numberOfItems(); ++i)
            menu.append({popUp->itemAtIndex(i)->title(), popUp->itemAtIndex(i)->tag()});
        EXPECT_EQ(menu, r.menu) << r.key;
        const auto chosen = popUp->selectedItem();
        EXPECT_EQ(chosen != nullptr, r.selected) << r.key;
        // The expectation above does not stop the test, so the pointer is checked again before
        // use.
        if (r.selected && chosen) {
            EXPECT_EQ(chosen->tag(), r.tag) << r.key;
        }
    }
}

TEST_F(ISFHolderGLTest, ValuesReachTheSceneByItemKind)
{
    auto h = holder("Push.fs", kAllInputs);
    const auto ranged = itemOf<PositionElement>(*h, "ranged"), pixels = itemOf<PositionElement>(*h, "pixels");
    ASSERT_NE(ranged, nullptr);
    ASSERT_NE(pixels, nullptr);
    // A point with a range is held as a fraction of it: the default (1, 1) in a range of 2 by 4
    // gives (0.5, 0.25).
    EXPECT_EQ(ranged->point(), QPointF(0.5, 0.25));
    // Without a range the point stays in pixels, and the item takes the render size as its area.
    EXPECT_EQ(pixels->pointInPixels(), QPointF(3, 5));
    EXPECT_EQ(pixels->size(), QSizeF(h->scene()->renderSize()));

    // The two points are set in different units, a fraction and pixels, and each is then banged so
    // that the push below picks it up.
    ranged->setPoint({1, 1});
    ranged->bang();
    pixels->setPointInPixels({7, 9});
    pixels->bang();
    setButton(*h, "on", false);
    chooseTag(*h, "three", 30);
    setSlider(*h, "level", 3.0);
    setColour(*h, "tint", {1, 0, 0, 0.5});
    itemOf<UIBuilderButtonItem>(*h, "go")->button()->setBoolValue(true, true);
    // Moves the waiting values into the scene and empties the triggered table.
    h->popUIItemsToFilter();
    EXPECT_FALSE(h->uiBuilder()->hasTriggeredItems());

    auto scene = h->scene();
    // The fraction is scaled back to the range on the way out: (1, 1) times (2, 4) gives (2, 4).
    // The pixel point passes unchanged.
    EXPECT_EQ(scene->inputNamed("ranged").currentVal.point2DVal(), QPointF(2, 4));
    EXPECT_EQ(scene->inputNamed("pixels").currentVal.point2DVal(), QPointF(7, 9));
    // The type is checked as well as the value, since the switch must arrive as a bool and not as
    // a number.
    EXPECT_EQ(scene->inputNamed("on").currentVal.type(), ISFValType::Bool);
    EXPECT_FALSE(scene->inputNamed("on").currentVal.boolValue());
    // The scene gets the tag 30, not the menu index 2.
    EXPECT_EQ(scene->inputNamed("three").currentVal.longValue(), 30);
    EXPECT_DOUBLE_EQ(scene->inputNamed("level").currentVal.doubleValue(), 3.0);
    // Index 3 is alpha, so the colour's fourth number has to survive the push too.
    EXPECT_DOUBLE_EQ(scene->inputNamed("tint").currentVal.colorValuePointer()[3], 0.5);
    EXPECT_TRUE(scene->inputNamed("go").currentVal.boolValue());
}

TEST_F(ISFHolderGLTest, ANewSizeSendsEveryValueAgainButFiresNoEvent)
{
    auto h = holder("Bang.fs", kAllInputs);
    // Building the items may leave them waiting in the table. Emptying it first means that what is
    // found later comes from setSize() alone.
    h->popUIItemsToFilter();
    ASSERT_FALSE(h->uiBuilder()->hasTriggeredItems());
    h->setSize(QSizeF(16, 12));
    // A pixel point depends on the picture's size, so its area has to follow the new one.
    EXPECT_EQ(itemOf<PositionElement>(*h, "pixels")->size(), QSizeF(16, 12));
    QStringList keys = h->uiBuilder()->takeTriggeredItems().keys();
    // Sorted so that the comparison does not rest on the table's own order.
    keys.sort();
    // The nine items that hold a value. The event "go" is missing because sending it again would
    // fire it, and the tap and audio inputs hold no value to send.
    EXPECT_EQ(keys, (QStringList{"bare", "level", "on", "pixels", "ranged", "reversed", "three", "tint", "uneven"}));
    h->setSize(QSizeF(16, 12));   // the same size: nothing
    EXPECT_FALSE(h->uiBuilder()->hasTriggeredItems());
}

TEST_F(ISFHolderGLTest, SnapshotsOfTheBuilderAndOfTheOlderPlainFormLoad)
{
    auto a = holder("SnapA.fs", kAllInputs);
    setButton(*a, "on", false);
    chooseTag(*a, "three", 30);
    setSlider(*a, "level", 2.5);
    itemOf<PositionElement>(*a, "ranged")->setPoint({0.25, 0.75});
    setColour(*a, "tint", {0.1, 0.2, 0.3, 0.4});
    const QVariantMap snap = a->createUISnapshot();
    // In the builder's form each item saves a dictionary, and this is what tells it from the older
    // form loaded further down.
    for (const char* key : {"on", "three", "level", "ranged", "tint"})
        EXPECT_EQ(snap.value(QString::fromLatin1(key)).typeId(), QMetaType::QVariantMap) << key;

    auto b = holder("SnapB.fs", kAllInputs);
    b->loadUISnapshot(snap);
    // Comparing the whole map catches a field that is saved but not restored.
    EXPECT_EQ(b->createUISnapshot(), snap);

    // A stored snapshot of the form kept before the builder: key -> plain value.
    auto c = holder("SnapC.fs", kAllInputs);
    PLLogCapture logs;
    // An old point is a list of four numbers: the fraction first, then the pixels. "ranged" takes
    // the first pair, (1.0, 0.5), and "pixels" the last, (6, 2).
    c->loadUISnapshot({{"on", false},
                       {"three", qint64(10)},
                       {"level", 3.5},
                       {"ranged", QVariantList{1.0, 0.5, 0.0, 0.0}},
                       {"pixels", QVariantList{0.0, 0.0, 6.0, 2.0}},
                       {"tint", QVariantList{0.0, 1.0, 0.0, 1.0}},
                       // values that do not fit their items, and a key without one
                       {"uneven", 1.5},
                       {"reversed", qint64(9)},
                       {"bare", QStringLiteral("0")},
                       {"go", true},
                       {"ghost", 1.0}});
    EXPECT_FALSE(itemOf<UIBuilderButtonItem>(*c, "on")->button()->boolValue());
    EXPECT_EQ(itemOf<PopUpElement>(*c, "three")->popUpButton()->selectedItem()->tag(), 10);
    EXPECT_DOUBLE_EQ(itemOf<UIBuilderSliderItem>(*c, "level")->slider()->rangedValue(), 3.5);
    EXPECT_EQ(itemOf<PositionElement>(*c, "ranged")->point(), QPointF(1.0, 0.5));
    EXPECT_EQ(itemOf<PositionElement>(*c, "pixels")->pointInPixels(), QPointF(6, 2));
    EXPECT_EQ(itemOf<ColorElementRGB>(*c, "tint")->rgbaColor(), (std::array<double, 4>{0, 1, 0, 1}));
    // Tag 9 is not in the menu of 2 to 5, so the earlier choice of 5 stands.
    EXPECT_EQ(itemOf<PopUpElement>(*c, "reversed")->popUpButton()->selectedItem()->tag(), 5);
    // Each misfit has its own reason: 1.5 is not whole, 9 is no tag of the menu, "0" is a string,
    // and an event keeps no value. Each is logged once by key and the rest still loads.
    for (const char* key : {"uneven", "reversed", "bare", "go"})
        EXPECT_EQ(logs.count(qPrintable(QStringLiteral("\"%1\" does not fit").arg(QLatin1String(key)))), 1) << key;
    // A key without an item is passed over silently, so a snapshot from a shader with other inputs
    // does not fill the log.
    EXPECT_EQ(logs.count("ghost"), 0);
    // What loaded reaches the scene with the next push.
    c->popUIItemsToFilter();
    const auto scene = c->scene();
    // The fraction (1.0, 0.5) in the range 2 by 4 becomes (2, 2) in the scene.
    EXPECT_EQ(scene->inputNamed("ranged").currentVal.point2DVal(), QPointF(2, 2));
    EXPECT_EQ(scene->inputNamed("pixels").currentVal.point2DVal(), QPointF(6, 2));
    EXPECT_EQ(scene->inputNamed("three").currentVal.longValue(), 10);
    EXPECT_DOUBLE_EQ(scene->inputNamed("level").currentVal.doubleValue(), 3.5);
    // Its form converts into the builder's: saving it again gives dictionaries.
    EXPECT_EQ(c->createUISnapshot().value("level").typeId(), QMetaType::QVariantMap);
}

TEST_F(ISFHolderGLTest, ABrokenShaderShowsOneErrorElement)
{
    // The capture starts before the holder is made, because the failure is logged during creation.
    PLLogCapture logs;
    const QString path = write("Broken.fs", kBroken);
    auto h = ISFHolder::createWithFile(path, QSizeF(8, 8));
    ASSERT_NE(h, nullptr);
    // The one item is the error element: the declared input "level" gets no slider while the
    // shader does not compile.
    EXPECT_EQ(h->uiBuilder()->itemCount(), 1);
    auto e = std::dynamic_pointer_cast<ISFCompilerErrorElement>(
        h->uiBuilder()->elementForKey(QString::fromLatin1(UIBuilder::kISFCompilerErrorElementKey)));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->title(), QStringLiteral("ISF Error"));
    EXPECT_EQ(e->failedAssetURL(), path);
    const QString log = e->logFileToReveal();
    // The log takes the shader's base name with another extension and lies in the folder the
    // fixture gave its shader cache.
    EXPECT_EQ(QFileInfo(log).fileName(), QStringLiteral("Broken.txt"));
    EXPECT_TRUE(log.startsWith(dir.filePath(QStringLiteral("logs")))) << log.toStdString();
    EXPECT_TRUE(QFile::exists(log)) << log.toStdString();
    // The failure must be reported once, not once for each step that meets it.
    EXPECT_EQ(logs.count("Broken.fs"), 1);
    EXPECT_FALSE(e->errorMessage().isEmpty());

    // Rendering still runs: the frame is replaced, nothing crashes.
    auto frame = solidFrame(Qt::white);
    applyAndWait(*h, frame);
    EXPECT_NE(frame->texture(), nullptr);

    // A shader that compiles brings the items back.
    h->useFile(write("Fine.fs", kGenerator));
    // The test still holds the old element, so it can see that the builder retired it and did not
    // merely drop it from its list.
    EXPECT_TRUE(e->deleted());
    EXPECT_EQ(h->uiBuilder()->elementForKey(QString::fromLatin1(UIBuilder::kISFCompilerErrorElementKey)), nullptr);
    // The slider and the colour of the new shader.
    EXPECT_EQ(h->uiBuilder()->itemCount(), 2);
}

TEST_F(ISFHolderGLTest, GeneratorFollowsItsFloatAndColourItems)
{
    auto h = holder("Gen.fs", kGenerator);
    struct Row {
        double level;
        std::array<double, 4> tint;
        QRgb expected;
    };
    // The shader multiplies the colour by the level and leaves alpha alone: green at 0.5 gives
    // about 128, and blue at 0 gives opaque black.
    const Row rows[] = {{1.0, {1, 0, 0, 1}, qRgb(255, 0, 0)}, {0.5, {0, 1, 0, 1}, qRgb(0, 128, 0)}, {0.0, {0, 0, 1, 1}, qRgb(0, 0, 0)}};
    for (const auto& r : rows) {
        setSlider(*h, "level", r.level);
        setColour(*h, "tint", r.tint);
        // No explicit push comes before this, so rendering a frame has to take the waiting items
        // into the scene itself. The size differs from the holder's 8 by 8 to show that the
        // requested one is used.
        auto frame = generateAndWait(*h, QSizeF(6, 4));
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(frame->texture(), nullptr);
        EXPECT_EQ(frame->texture()->size(), QSizeF(6, 4));
        EXPECT_TRUE(near(pixel(frame), r.expected)) << r.level;
    }
}

TEST_F(ISFHolderGLTest, EffectRendersOnTheIncomingFrame)
{
    auto h = holder("Invert.fs", kEffect);
    // The frame itself fills this input, so the user gets no item for it.
    EXPECT_EQ(h->uiBuilder()->elementForKey("inputImage"), nullptr);
    // Neither side is 8, so a render left at the holder's first size would be noticed.
    auto frame = solidFrame(QColor(255, 0, 64), 12, 6);
    applyAndWait(*h, frame);
    // Inverting (255, 0, 64) gives 255 - 255 = 0, 255 - 0 = 255 and 255 - 64 = 191.
    EXPECT_TRUE(near(pixel(frame), qRgb(0, 255, 191)));
    // The frame's size became the render size, and every value item was pushed again.
    EXPECT_EQ(h->scene()->renderSize(), QSize(12, 6));
    EXPECT_EQ(frame->texture()->size(), QSizeF(12, 6));
}

// Every frame goes into a texture of its own that the holder never draws into again, and says so:
// a composite may then show the picture itself instead of copying it.
TEST_F(ISFHolderGLTest, EachFrameIsANewTextureTheHolderSaysItDrawsOnce)
{
    auto gen = holder("Gen.fs", kGenerator);
    const auto first = generateAndWait(*gen, QSizeF(6, 4));
    // The first frame is still held here, so its texture cannot have gone back to the pool and
    // been handed out again; two different textures are a real result.
    const auto second = generateAndWait(*gen, QSizeF(6, 4));
    ASSERT_TRUE(first && first->texture() && second && second->texture());
    EXPECT_NE(first->texture()->texture(), second->texture()->texture());
    EXPECT_TRUE(first->texture()->drawnOnce());
    EXPECT_TRUE(second->texture()->drawnOnce());
    EXPECT_TRUE(first->texture()->copy()->drawnOnce()) << "a copy carries the word";

    auto fx = holder("Invert.fs", kEffect);
    auto frame = solidFrame(QColor(255, 0, 64), 12, 6);
    // Kept because the effect replaces the frame's texture, and the old one is needed for the
    // comparison.
    const auto input = frame->texture();
    // A texture straight from the pool does not carry the mark, so the mark found after the effect
    // belongs to the holder's output.
    EXPECT_FALSE(input->drawnOnce());
    applyAndWait(*fx, frame);
    ASSERT_NE(frame->texture(), nullptr);
    EXPECT_NE(frame->texture()->texture(), input->texture());
    EXPECT_TRUE(frame->texture()->drawnOnce());
}

TEST_F(ISFHolderGLTest, ATapWithoutAFrameGetsTheIncomingFrameAsAnEffectOnly)
{
    auto h = holder("Tap.fs", kEffect);
    const auto tapElement = itemOf<TapElement>(*h, "overlay");
    ASSERT_NE(tapElement, nullptr);
    // The sender and the item's receiver meet by name, so both must use the same string.
    auto tap = PLTapSend::create(QStringLiteral("ISF Test Overlay"), PLTapType::Plugin);
    tap->setBuffer(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(8, 8, Qt::green)));
    tapElement->receiver()->setName(QStringLiteral("ISF Test Overlay"));
    // With the switch on, the shader shows the overlay unchanged, so the pixel tells which texture
    // that input was given.
    setButton(*h, "useOverlay", true);

    auto frame = solidFrame(Qt::red);
    applyAndWait(*h, frame);
    EXPECT_TRUE(near(pixel(frame), qRgb(0, 255, 0)));   // the tap's frame

    // The sender is retired and its last reference dropped, so the receiver has no frame to give.
    tap->prepareToBeDeleted();
    tap.reset();
    // Blue is a new colour here, so it can come neither from the tap's green nor from the red
    // frame before it.
    frame = solidFrame(Qt::blue);
    applyAndWait(*h, frame);
    EXPECT_TRUE(near(pixel(frame), qRgb(0, 0, 255)));   // no tap frame: the incoming one

    // As a generator the input keeps its last texture.
    h->setSize(QSizeF(8, 8));
    // A generator has no incoming frame to fall back on, so the blue of the last effect pass is
    // still bound to the overlay.
    auto gen = generateAndWait(*h);
    EXPECT_TRUE(near(pixel(gen), qRgb(0, 0, 255)));
}

// Renders from inside a rebuild: the builder shows each new item to its view on main at once,
// while the holder holds its render lock.
class RenderingBuilderView : public UIBuilderViewProtocol {
public:
    // Keeps a plain reference, so the holder must outlive the view.
    explicit RenderingBuilderView(ISFHolder& holder) : holder_(holder) {}
    void builderItemAdded(UIBuilder*, const std::shared_ptr<UIBuilderItem>&) override
    {
        ++asked;
        // This runs on the thread that is already rebuilding, so the call must return null at
        // once; waiting for the lock would never end. Each new item overwrites the result, and the
        // last one is what the test sees.
        during = holder_.allocAndRenderFrameSized(QSizeF(4, 4), nullptr);
    }
    void builderItemRemoved(UIBuilder*, const std::shared_ptr<UIBuilderItem>&) override {}
    void builderNeedsLayout(UIBuilder*) override {}
    void builderNeedsDisplay(UIBuilder*) override {}
    void builderGridChanged(UIBuilder*) override {}

    int asked = 0;
    // Starts out null, so a null result means something only together with a nonzero count of
    // calls.
    std::shared_ptr<PLFrame> during;

private:
    ISFHolder& holder_;
};

TEST_F(ISFHolderGLTest, GeneratorYieldsNothingWhileTheHolderIsBusy)
{
    auto h = holder("Busy.fs", kEffect);
    const auto view = std::make_shared<RenderingBuilderView>(*h);
    h->uiBuilder()->setView(view);
    // Rebuilding adds the items anew, and each addition calls the view from inside the rebuild.
    h->populateUIBuilder();
    EXPECT_GT(view->asked, 0);
    EXPECT_EQ(view->during, nullptr);
    h->uiBuilder()->setView({});
    // The same call succeeds once the rebuild is over, so the refusal was for that moment only.
    EXPECT_NE(h->allocAndRenderFrameSized(QSizeF(4, 4), nullptr), nullptr);
}

TEST_F(ISFHolderGLTest, RetiredHolderRendersNothing)
{
    auto h = holder("Retired.fs", kEffect);
    h->prepareToBeDeleted();
    PLLogCapture logs;
    auto frame = solidFrame(Qt::red);
    // Identity is compared rather than colour, so even a redraw that gave the same picture would
    // be caught.
    const auto before = frame->texture();
    // A retired holder gives up with a log line and leaves the frame as it was.
    h->applyFilterToFrame(frame, nullptr);
    EXPECT_EQ(frame->texture(), before);
    EXPECT_TRUE(logs.hasLine("err: bailing, -[ISFHolder applyFilterToFrame:inCommandBuffer:]"));
    // The generator entry answers retirement with null, where the effect entry hands its input
    // back untouched.
    EXPECT_EQ(h->allocAndRenderFrameSized(QSizeF(4, 4), nullptr), nullptr);
}

TEST_F(ISFHolderGLTest, AnImageNamedAsADMXUniverseShowsTheChosenUniversesChannels)
{
    const auto manager = M5DMXManager::create(PLLightingSettings{0, 0});
    // Set before the holder is made, because the universe chooser is created along with the
    // holder's items.
    DMXReceiverElement::setManagerForTests(manager);
    // Adds the input port that is chosen by title below.
    manager->createNewDedicatedInput();
    auto h = holder("DMXIn.fs", kDMXIn);
    ASSERT_FALSE(h->scene()->compilerError()) << h->scene()->compilerErrorLog().toStdString();
    // Both inputs are declared as plain images; the name alone brings the chooser instead of a
    // tap.
    const auto e = std::dynamic_pointer_cast<DMXReceiverElement>(h->uiBuilder()->elementForKey("universe_DMX"));
    ASSERT_TRUE(e) << "the DMX input gets the universe chooser";
    EXPECT_EQ(kindOf(h->uiBuilder()->elementForKey("plain")), "tap") << "other images stay taps";
    // Only "plain" counts as a tap input; the universe chooser is not one.
    EXPECT_EQ(h->uiBuilder()->dedTapInputs().size(), 1);

    auto receive = [&](const QByteArray& bytes) {
        // The packet is kept in a named variable because the manager is given a raw pointer into
        // it.
        const QByteArray p = ArtNetTestPeer::dmxPacket(0, 0, bytes);
        manager->_handleDatagram(reinterpret_cast<const std::uint8_t*>(p.constData()), p.size(), 0x7f000001, 6454);
    };
    // Off: the input reads black, whatever arrives.
    receive(QByteArray("\xff\xff\xff\x00", 4));
    // The packet has already arrived with three full channels, so black shows that nothing is
    // passed on until a universe is chosen.
    EXPECT_TRUE(near(pixel(generateAndWait(*h)), qRgb(0, 0, 0)));

    e->popUpButton()->selectItemWithTitle(QStringLiteral("Input Port 1 - Universe: 0:0"), true);
    struct Row { QByteArray bytes; QRgb expected; };
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    // In the second row 0x80 is 128 and 0x33 is 51, read as green and blue.
    const Row rows[] = {{QByteArray("\xff\x00\x00\x00", 4), qRgb(255, 0, 0)},
                        {QByteArray("\x00\x80\x33\x00", 4), qRgb(0, 128, 51)}};
    for (const auto& r : rows) {
        // The chooser stays as it was set; each round only sends new channel values, and the next
        // frame has to show them.
        receive(r.bytes);
        EXPECT_TRUE(near(pixel(generateAndWait(*h)), r.expected)) << std::hex << r.expected;
    }
    // The manager is set for the class as a whole, so it is taken out again before other tests
    // build their own items.
    DMXReceiverElement::setManagerForTests(nullptr);
}
