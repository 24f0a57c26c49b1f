// The ISF holder on the GPU: items built from a shader's inputs, values pushed into the scene,
// the compile-error element, and the generator and effect entries read back as pixels.
#include "hosts/ISFHolder.h"

#include "app/canvas/PLFrame.h"
#include "hosts/tests/ISFHolderTestSupport.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/isf/ISFMSLScene.h"
#include "platform/testing/PLLogCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Kind = ISFPanelItem::Kind;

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

const char* kBroken = R"J(/*{ "INPUTS": [ {"NAME": "level", "TYPE": "float"} ] }*/
void main() { gl_FragColor = vec4(undefinedThing); }
)J";

class ISFHolderGLTest : public ISFShaderDirTest {
protected:
    std::shared_ptr<ISFHolder> holder(const char* name, const char* source)
    {
        auto h = ISFHolder::createWithFile(write(name, source), QSizeF(8, 8));
        EXPECT_NE(h, nullptr);
        return h;
    }
};

std::shared_ptr<PLFrame> solidFrame(QColor c, int w = 8, int h = 8)
{
    return PLFrame::createWithTexture(gputest::pool()->createFromNSBitmapImageRep(gputest::solid(w, h, c)));
}

QRgb pixel(const std::shared_ptr<PLFrame>& frame)
{
    if (!frame || !frame->texture())
        return 0;
    return CreateCGImageRefFromMTLTexture(frame->texture()->texture()).convertToFormat(QImage::Format_ARGB32).pixel(1, 1);
}

void applyAndWait(ISFHolder& h, const std::shared_ptr<PLFrame>& frame)
{
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    h.applyFilterToFrame(frame, cb);
    cb->commit();
    cb->waitUntilCompleted();
}

std::shared_ptr<PLFrame> generateAndWait(ISFHolder& h, QSizeF size = QSizeF(8, 8))
{
    auto cb = RenderProperties::global().renderQueue()->commandBuffer();
    auto f = h.allocAndRenderFrameSized(size, cb);
    cb->commit();
    cb->waitUntilCompleted();
    return f;
}

bool near(QRgb a, QRgb b, int tol = 2)
{
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol && std::abs(qAlpha(a) - qAlpha(b)) <= tol;
}

} // namespace

TEST_F(ISFHolderGLTest, ASizeBelowOneMakesNoHolder)
{
    PLLogCapture logs;
    EXPECT_EQ(ISFHolder::createWithFile(QString(), QSizeF(0, 240)), nullptr);
    EXPECT_TRUE(logs.hasLine("err: -[ISFHolder initWithFile:sized:] - BAIL"));
    auto empty = ISFHolder::createWithFile(QString(), QSizeF(320, 240));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->uiBuilder()->count(), 0);
    EXPECT_EQ(empty->allocAndRenderFrameSized(QSizeF(4, 4), nullptr) != nullptr, true);
}

TEST_F(ISFHolderGLTest, EveryInputTypeGetsItsItem)
{
    auto h = holder("All.fs", kAllInputs);
    ASSERT_FALSE(h->scene()->compilerError()) << h->scene()->compilerErrorLog().toStdString();
    EXPECT_EQ(h->fxInputImagePortName(), QStringLiteral("inputImage"));
    struct Row {
        const char* key;
        Kind kind;
        const char* title;
    };
    const Row rows[] = {{"overlay", Kind::Tap, "Overlay"},   {"go", Kind::MomentaryButton, "Go"},
                        {"on", Kind::ToggleButton, ""},       {"three", Kind::PopUp, ""},
                        {"uneven", Kind::PopUp, ""},          {"reversed", Kind::PopUp, ""},
                        {"bare", Kind::PopUp, ""},            {"level", Kind::Slider, "Level"},
                        {"ranged", Kind::Position, ""},       {"pixels", Kind::Position, ""},
                        {"tint", Kind::ColorRGB, ""},         {"sound", Kind::Audio, ""},
                        {"spectrum", Kind::AudioFFT, ""}};
    const auto items = h->uiBuilder()->items();
    ASSERT_EQ(items.size(), qsizetype(std::size(rows)));
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].key, QString::fromLatin1(rows[i].key));
        EXPECT_EQ(items[i].kind, rows[i].kind) << rows[i].key;
        EXPECT_EQ(items[i].title, QString::fromLatin1(rows[i].title)) << rows[i].key;
    }
    EXPECT_TRUE(items[2].boolValue);
    EXPECT_DOUBLE_EQ(items[7].maxRange, 4.0);
    EXPECT_DOUBLE_EQ(items[7].rangedValue, 1.0);
    EXPECT_EQ(items[10].rgba, (std::array<double, 4>{0.25, 0.5, 0.75, 1.0}));

    // Prohibited names get no item, whatever their type.
    h->prohibitedItemNames()->lockAddObject(QStringLiteral("tint"));
    h->prohibitedItemNames()->lockAddObject(QStringLiteral("overlay"));
    h->populateUIBuilder();
    EXPECT_FALSE(h->uiBuilder()->itemForKey("tint", nullptr));
    EXPECT_FALSE(h->uiBuilder()->itemForKey("overlay", nullptr));
    EXPECT_EQ(h->uiBuilder()->count(), 11);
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
    const Row rows[] = {
        {"three", {{"a", 10}, {"b", 20}, {"c", 30}}, true, 20},
        {"uneven", {{"0", 0}, {"1", 1}, {"2", 2}}, true, 1},
        {"reversed", {{"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}}, true, 5},
        {"bare", {{"0", 0}}, true, 0},
    };
    for (const auto& r : rows) {
        ISFPanelItem item;
        ASSERT_TRUE(h->uiBuilder()->itemForKey(r.key, &item)) << r.key;
        EXPECT_EQ(item.menu, r.menu) << r.key;
        EXPECT_EQ(item.hasSelection, r.selected) << r.key;
        if (r.selected) {
            EXPECT_EQ(item.selectedTag, r.tag) << r.key;
        }
    }
}

TEST_F(ISFHolderGLTest, ValuesReachTheSceneByItemKind)
{
    auto h = holder("Push.fs", kAllInputs);
    auto panel = h->uiBuilder();
    ISFPanelItem ranged, pixels;
    ASSERT_TRUE(panel->itemForKey("ranged", &ranged));
    EXPECT_EQ(ranged.point, QPointF(0.5, 0.25));
    ASSERT_TRUE(panel->itemForKey("pixels", &pixels));
    EXPECT_EQ(pixels.pointInPixels, QPointF(3, 5));
    EXPECT_EQ(pixels.size, QSizeF(h->scene()->renderSize()));

    panel->setPoint("ranged", {1, 1});
    panel->setPointInPixels("pixels", {7, 9});
    panel->setButtonState("on", false);
    panel->selectPopUpTag("three", 30);
    panel->setSliderValue("level", 3.0);
    panel->setColor("tint", {1, 0, 0, 0.5});
    panel->clickButton("go");
    h->popUIItemsToFilter();

    auto scene = h->scene();
    EXPECT_EQ(scene->inputNamed("ranged").currentVal.point2DVal(), QPointF(2, 4));
    EXPECT_EQ(scene->inputNamed("pixels").currentVal.point2DVal(), QPointF(7, 9));
    EXPECT_EQ(scene->inputNamed("on").currentVal.type(), ISFValType::Bool);
    EXPECT_FALSE(scene->inputNamed("on").currentVal.boolValue());
    EXPECT_EQ(scene->inputNamed("three").currentVal.longValue(), 30);
    EXPECT_DOUBLE_EQ(scene->inputNamed("level").currentVal.doubleValue(), 3.0);
    EXPECT_DOUBLE_EQ(scene->inputNamed("tint").currentVal.colorValuePointer()[3], 0.5);
    EXPECT_TRUE(scene->inputNamed("go").currentVal.boolValue());
}

TEST_F(ISFHolderGLTest, ABrokenShaderShowsOneErrorElement)
{
    PLLogCapture logs;
    const QString path = write("Broken.fs", kBroken);
    auto h = ISFHolder::createWithFile(path, QSizeF(8, 8));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->uiBuilder()->items().isEmpty());
    EXPECT_EQ(h->uiBuilder()->count(), 1);
    auto e = h->uiBuilder()->compilerErrorElement();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->title(), QStringLiteral("ISF Error"));
    EXPECT_EQ(e->failedAssetURL(), path);
    const QString log = e->logFileToReveal();
    EXPECT_EQ(QFileInfo(log).fileName(), QStringLiteral("Broken.txt"));
    EXPECT_TRUE(log.startsWith(dir.filePath(QStringLiteral("logs")))) << log.toStdString();
    EXPECT_TRUE(QFile::exists(log)) << log.toStdString();
    EXPECT_EQ(logs.count("Broken.fs"), 1);
    EXPECT_FALSE(e->errorMessage().isEmpty());

    // Rendering still runs: the frame is replaced, nothing crashes.
    auto frame = solidFrame(Qt::white);
    applyAndWait(*h, frame);
    EXPECT_NE(frame->texture(), nullptr);

    // A shader that compiles brings the items back.
    h->useFile(write("Fine.fs", kGenerator));
    EXPECT_EQ(h->uiBuilder()->compilerErrorElement(), nullptr);
    EXPECT_EQ(h->uiBuilder()->count(), 2);
}

TEST_F(ISFHolderGLTest, GeneratorFollowsItsFloatAndColourItems)
{
    auto h = holder("Gen.fs", kGenerator);
    struct Row {
        double level;
        std::array<double, 4> tint;
        QRgb expected;
    };
    const Row rows[] = {{1.0, {1, 0, 0, 1}, qRgb(255, 0, 0)}, {0.5, {0, 1, 0, 1}, qRgb(0, 128, 0)}, {0.0, {0, 0, 1, 1}, qRgb(0, 0, 0)}};
    for (const auto& r : rows) {
        h->uiBuilder()->setSliderValue("level", r.level);
        h->uiBuilder()->setColor("tint", r.tint);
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
    EXPECT_FALSE(h->uiBuilder()->itemForKey("inputImage", nullptr));
    auto frame = solidFrame(QColor(255, 0, 64), 12, 6);
    applyAndWait(*h, frame);
    EXPECT_TRUE(near(pixel(frame), qRgb(0, 255, 191)));
    // The frame's size became the render size, and every value item was pushed again.
    EXPECT_EQ(h->scene()->renderSize(), QSize(12, 6));
    EXPECT_EQ(frame->texture()->size(), QSizeF(12, 6));
}

TEST_F(ISFHolderGLTest, ATapWithoutAFrameGetsTheIncomingFrameAsAnEffectOnly)
{
    auto h = holder("Tap.fs", kEffect);
    auto panel = h->uiBuilder();
    auto green = gputest::pool()->createFromNSBitmapImageRep(gputest::solid(8, 8, Qt::green));
    std::shared_ptr<PLMTLTextureImage> tapFrame = green;
    ASSERT_TRUE(panel->setReceiver("overlay", [&] { return tapFrame; }));
    panel->setButtonState("useOverlay", true);

    auto frame = solidFrame(Qt::red);
    applyAndWait(*h, frame);
    EXPECT_TRUE(near(pixel(frame), qRgb(0, 255, 0)));   // the tap's frame

    tapFrame = nullptr;
    frame = solidFrame(Qt::blue);
    applyAndWait(*h, frame);
    EXPECT_TRUE(near(pixel(frame), qRgb(0, 0, 255)));   // no tap frame: the incoming one

    // As a generator the input keeps its last texture.
    h->setSize(QSizeF(8, 8));
    auto gen = generateAndWait(*h);
    EXPECT_TRUE(near(pixel(gen), qRgb(0, 0, 255)));
}

TEST_F(ISFHolderGLTest, GeneratorYieldsNothingWhileTheHolderIsBusy)
{
    auto h = holder("Busy.fs", kEffect);
    std::shared_ptr<PLFrame> during;
    bool asked = false;
    // The receiver runs inside the effect render, which holds the render lock.
    h->uiBuilder()->setReceiver("overlay", [&]() -> std::shared_ptr<PLMTLTextureImage> {
        asked = true;
        during = h->allocAndRenderFrameSized(QSizeF(4, 4), nullptr);
        return nullptr;
    });
    applyAndWait(*h, solidFrame(Qt::red));
    EXPECT_TRUE(asked);
    EXPECT_EQ(during, nullptr);
}

TEST_F(ISFHolderGLTest, RetiredHolderRendersNothing)
{
    auto h = holder("Retired.fs", kEffect);
    h->prepareToBeDeleted();
    PLLogCapture logs;
    auto frame = solidFrame(Qt::red);
    const auto before = frame->texture();
    h->applyFilterToFrame(frame, nullptr);
    EXPECT_EQ(frame->texture(), before);
    EXPECT_TRUE(logs.hasLine("err: bailing, -[ISFHolder applyFilterToFrame:inCommandBuffer:]"));
    EXPECT_EQ(h->allocAndRenderFrameSized(QSizeF(4, 4), nullptr), nullptr);
}
