// The ISF effect: made from a shader file, run on a chain's frames (warmed, with no lock and no
// allocation of our own), saved and copied with its shader's settings; whether a repeated
// picture needs it to run again.
#include "render/fx/ISFFXObject.h"

#include "hosts/ISFHolder.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/isf/ISFMSLCache.h"
#include "platform/isf/ISFMSLScene.h"
#include "platform/testing/PLLogCapture.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXChainManager.h"
#include "render/fx/tests/FXGLTestSupport.h"
#include "ui/builder/models/UIBuilderControlItem.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

namespace {

std::shared_ptr<SliderUIObject> amountSlider(ISFFXObject& fx)
{
    const auto item = std::dynamic_pointer_cast<UIBuilderSliderItem>(fx.holder()->uiBuilder()->elementForKey("amount"));
    EXPECT_NE(item, nullptr);
    return item ? item->slider() : nullptr;
}

// As the user moves it: with output, so the holder pushes it.
void setAmount(ISFFXObject& fx, double value)
{
    if (const auto s = amountSlider(fx))
        s->setValueWithRangedValue(value, true);
}

double amountOf(ISFFXObject& fx)
{
    const auto s = amountSlider(fx);
    return s ? s->rangedValue() : -1.0;
}

using namespace fxtest;

// Each colour channel scaled by the amount, alpha kept.
const char* kScale = R"J(/*{
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "amount", "TYPE": "float", "MIN": 0.0, "MAX": 1.0, "DEFAULT": 0.5}
    ]
}*/
void main() { vec4 c = IMG_THIS_NORM_PIXEL(inputImage); gl_FragColor = vec4(c.rgb * amount, c.a); }
)J";

class ISFFXObjectGLTest : public FXGLISFTest {
protected:
    void SetUp() override
    {
        FXGLISFTest::SetUp();
        if (HasFatalFailure())
            return;
        ISFFXObject::registerClass();
    }
};

} // namespace

TEST_F(ISFFXObjectGLTest, NoPathOrNoSizeMakesNoEffect)
{
    const QString path = write(QStringLiteral("Scale.fs"), kScale);
    struct Row {
        QString path;
        QSizeF size;
    };
    const Row rows[] = {{QString(), {80, 60}}, {path, {0, 60}}, {path, {80, 0.5}}};
    for (const auto& r : rows) {
        PLLogCapture logs;
        EXPECT_EQ(ISFFXObject::createWithFile(r.path, r.size), nullptr);
        EXPECT_TRUE(logs.hasLine("err: -[ISFFXObject initWithFile:sized:] - BAIL"));
        EXPECT_TRUE(logs.has("err file was"));
    }
}

TEST_F(ISFFXObjectGLTest, RunsTheShaderOnTheFrameAndFollowsItsSize)
{
    auto fx = ISFFXObject::createWithFile(write(QStringLiteral("Scale.fs"), kScale), QSizeF(80, 60));
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->name(), QStringLiteral("Scale"));
    EXPECT_EQ(fx->description(), QStringLiteral("<ISFFXObject %1>").arg(fx->resourcePath()));
    auto frame = solidFrame(QColor(200, 100, 0), 16, 8);
    runPass(*fx, frame);
    const QRgb got = centre(frame);
    EXPECT_NEAR(qRed(got), 100, 2);
    EXPECT_NEAR(qGreen(got), 50, 2);
    EXPECT_EQ(fx->size(), QSizeF(16, 8));
    EXPECT_EQ(fx->holder()->scene()->renderSize(), QSize(16, 8));

    // Dry: the shader does not run and nothing is logged.
    fx->wetDrySlider()->setDoubleValue(0.0, true);
    PLLogCapture logs;
    auto dry = solidFrame(QColor(200, 100, 0), 16, 8);
    const auto input = dry->texture();
    runPass(*fx, dry);
    EXPECT_EQ(dry->texture(), input);
    EXPECT_EQ(logs.total(), 0);
}

// The effect in a chain with another after it, as a layer's pass runs them: once warmed, what our
// own code does takes no lock and allocates nothing (the driver's work inside GL is its own), and
// the frame leaves with the shader's picture.
TEST_F(ISFFXObjectGLTest, AWarmedEffectInAChainTakesNoLockAndAllocatesNothing)
{
    auto fx = ISFFXObject::createWithFile(write(QStringLiteral("Scale.fs"), kScale), QSizeF(80, 60));
    ASSERT_NE(fx, nullptr);
    auto after = ISFFXObject::createWithFile(write(QStringLiteral("After.fs"), kScale), QSizeF(80, 60));
    ASSERT_NE(after, nullptr);
    const auto chain = VidFXChainManager::mainManager()->createChain();
    ASSERT_NE(chain, nullptr);
    chain->addObject(fx);
    chain->addObject(after);
    const auto frame = solidFrame(QColor(200, 100, 0), 16, 8);
    const auto input = frame->texture();
    runOnRenderThread([&] {
        // One command buffer for the chain, made and committed outside the count, as a layer's
        // pass hands it. Each waits for its GPU work as a frame's interval does: back to back, a
        // pass would find the last one's textures still held by the GPU and the pool would make
        // one more.
        const auto pass = [&] {
            frame->setTexture(input);
            const auto cb = RenderProperties::global().renderQueue()->commandBuffer();
            VidFXChainMsgPtr message(frame, cb);
            const auto counts = dsptest::realTimeCountsOfOwnCodeDuring([&] { chain->passPtrThruChain(&message); });
            cb->commit();
            cb->waitUntilCompleted();
            return counts;
        };
        for (int i = 0; i < 10; ++i)
            pass();
        for (int i = 0; i < 5; ++i) {
            const auto counts = pass();
            EXPECT_EQ(counts.locks, 0) << "pass " << i;
            EXPECT_EQ(counts.allocations, 0) << "pass " << i;
        }
    });
    const QRgb got = centre(frame);
    EXPECT_NEAR(qRed(got), 50, 2) << "scaled by both effects";
    EXPECT_NEAR(qGreen(got), 25, 2);
    chain->prepareToBeDeleted();
}

TEST_F(ISFFXObjectGLTest, SnapshotCarriesTheShadersSettings)
{
    const QString path = write(QStringLiteral("Scale.fs"), kScale);
    auto a = ISFFXObject::createWithFile(path, QSizeF(80, 60));
    setAmount(*a, 0.25);
    const QVariantMap snap = a->createSnapshot();
    EXPECT_EQ(snap.value("className").toString(), QStringLiteral("ISFFXObject"));
    EXPECT_EQ(snap.value("resourcePath").toString(), path);
    EXPECT_EQ(snap.value("uiBuilder").toMap().value("amount").typeId(), QMetaType::QVariantMap);

    auto b = ISFFXObject::createWithFile(path, QSizeF(80, 60));
    b->loadSnapshot(snap);
    EXPECT_DOUBLE_EQ(amountOf(*b), 0.25);
    EXPECT_EQ(b->createSnapshot().value("uiBuilder"), snap.value("uiBuilder"));

    // An effect stored before the builder kept its shader's values plain.
    QVariantMap older = snap;
    older.insert("uiBuilder", QVariantMap{{"amount", 0.75}});
    auto c = ISFFXObject::createWithFile(path, QSizeF(80, 60));
    c->loadSnapshot(older);
    EXPECT_DOUBLE_EQ(amountOf(*c), 0.75);

    PLLogCapture logs;
    QVariantMap bare = snap;
    bare.remove("uiBuilder");
    b->loadSnapshot(bare);
    EXPECT_TRUE(logs.hasLine("err, uiBuilderSnap nil -[ISFFXObject loadSnapshot:]"));

    // The manager makes it back from the snapshot through the registered class.
    auto made = std::dynamic_pointer_cast<ISFFXObject>(VidFXChainManager::mainManager()->allocObjectFromSnap(snap));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->createSnapshot().value("uiBuilder"), snap.value("uiBuilder"));
}

TEST_F(ISFFXObjectGLTest, SameFileNameElsewhereIsVerySimilarButDoesNotMatch)
{
    auto fx = ISFFXObject::createWithFile(write(QStringLiteral("a/Blur.fs"), kScale), QSizeF(80, 60));
    EXPECT_EQ(fx->name(), QStringLiteral("Blur"));
    QVariantMap other = fx->createSnapshot();
    other.insert("resourcePath", dir.filePath(QStringLiteral("b/Blur.fs")));
    EXPECT_TRUE(fx->matchesSnap(fx->createSnapshot()));
    EXPECT_FALSE(fx->matchesSnap(other));
    EXPECT_TRUE(fx->verySimilarToSnap(other));
}

TEST_F(ISFFXObjectGLTest, ACopyStartsAtOneByOneAndTakesTheFramesSize)
{
    auto fx = ISFFXObject::createWithFile(write(QStringLiteral("Scale.fs"), kScale), QSizeF(80, 60));
    setAmount(*fx, 1.0);
    fx->setName(QStringLiteral("Mine"));
    auto copy = std::dynamic_pointer_cast<ISFFXObject>(fx->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->holder(), fx->holder());
    EXPECT_EQ(copy->size(), QSizeF(1, 1));
    EXPECT_EQ(copy->name(), QStringLiteral("Mine"));
    auto frame = solidFrame(QColor(200, 100, 0), 24, 12);
    runPass(*copy, frame);
    EXPECT_EQ(copy->size(), QSizeF(24, 12));
    EXPECT_NEAR(qRed(centre(frame)), 200, 2);

    fx->prepareToBeDeleted();
    EXPECT_EQ(fx->copy(), nullptr);
}

TEST_F(ISFFXObjectGLTest, ABrokenShaderStillMakesAnEffect)
{
    // A refused header and a body that does not compile: the frames pass through unchanged.
    const struct {
        const char* file;
        const char* source;
    } rows[] = {
        {"Broken.fs", "/*{ \"INPUTS\": [ }*/ void main() {}"},
        {"NoCompile.fs", "/*{ \"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"}] }*/ void main() { nonsense; }"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        auto fx = ISFFXObject::createWithFile(write(QString::fromLatin1(r.file), r.source), QSizeF(80, 60));
        ASSERT_NE(fx, nullptr);
        EXPECT_NE(std::dynamic_pointer_cast<ISFCompilerErrorElement>(fx->holder()->uiBuilder()->elementForKey(
                      QString::fromLatin1(UIBuilder::kISFCompilerErrorElementKey))),
                  nullptr);
        auto frame = solidFrame(Qt::red, 16, 8);
        const auto input = frame->texture();
        runPass(*fx, frame);
        EXPECT_EQ(frame->texture(), input);
        EXPECT_EQ(centre(frame), qRgba(255, 0, 0, 255));
    }
}

TEST_F(ISFFXObjectGLTest, AValueOfTheWrongTypeLoadsWithItsFallbackAndSaysSo)
{
    const QByteArray typed = QByteArray(kScale).replace("\"DEFAULT\": 0.5", "\"DEFAULT\": \"half\"");
    auto fx = ISFFXObject::createWithFile(write(QStringLiteral("Typed.fs"), typed.constData()), QSizeF(80, 60));
    ASSERT_NE(fx, nullptr);
    const auto scene = fx->holder()->scene();
    EXPECT_FALSE(scene->compilerError());
    EXPECT_EQ(scene->compilerErrorLog(), QStringLiteral("input \"amount\": DEFAULT is not a number and is ignored"));
    EXPECT_EQ(scene->inputNamed(QStringLiteral("amount")).currentVal.doubleValue(), 0.0);   // MIN
    auto frame = solidFrame(QColor(200, 100, 0), 16, 8);
    runPass(*fx, frame);
    EXPECT_EQ(qRed(centre(frame)), 0);
}

// A layer showing the same picture again asks its chain whether the effects would draw another
// one: only a change of what they read (a value, the amount, the switch, the chain) or a shader
// that moves by itself (the clock, a persistent buffer) says yes, and one run on it answers it.
TEST_F(ISFFXObjectGLTest, ARepeatedPictureIsDrawnAgainOnlyWhenSomethingTheEffectReadsChanged)
{
    const char* clock = R"J(/*{ "INPUTS": [ {"NAME": "inputImage", "TYPE": "image"} ] }*/
void main() { gl_FragColor = IMG_THIS_NORM_PIXEL(inputImage) * fract(TIME); }
)J";
    const char* trail = R"J(/*{
    "INPUTS": [ {"NAME": "inputImage", "TYPE": "image"} ],
    "PASSES": [ {"TARGET": "trail", "PERSISTENT": true}, {} ]
}*/
void main() { gl_FragColor = mix(IMG_THIS_NORM_PIXEL(trail), IMG_THIS_NORM_PIXEL(inputImage), 0.5); }
)J";
    // Names that only start like the clock's.
    const char* lookalike = R"J(/*{ "INPUTS": [ {"NAME": "inputImage", "TYPE": "image"} ] }*/
const float TIMES = 1.0; const float MY_DATE = 1.0;
void main() { gl_FragColor = IMG_THIS_NORM_PIXEL(inputImage) * TIMES * MY_DATE; }
)J";
    using Change = std::function<void(ISFFXObject&, VidFXChain&)>;
    const auto second = [this] { return ISFFXObject::createWithFile(write(QStringLiteral("Second.fs"), kScale), QSizeF(80, 60)); };
    const struct Row {
        const char* what;
        const char* shader;
        Change change;      // none: nothing changes
        bool movesByItself;
    } rows[] = {
        {"nothing changed", kScale, nullptr, false},
        {"a value moved", kScale, [](ISFFXObject& fx, VidFXChain&) { setAmount(fx, 0.9); }, false},
        {"wet/dry moved", kScale, [](ISFFXObject& fx, VidFXChain&) { fx.wetDrySlider()->setDoubleValue(0.5, true); }, false},
        {"switched off", kScale, [](ISFFXObject& fx, VidFXChain&) { fx.enableButton()->setBoolValue(false, true); }, false},
        {"an effect added", kScale, [&](ISFFXObject&, VidFXChain& chain) { chain.addObject(second()); }, false},
        {"names like the clock's", lookalike, nullptr, false},
        {"the clock read", clock, nullptr, true},
        {"a persistent buffer", trail, nullptr, true},
    };
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto fx = ISFFXObject::createWithFile(write(QStringLiteral("Row%1.fs").arg(n++), r.shader), QSizeF(80, 60));
        ASSERT_NE(fx, nullptr);
        ASSERT_FALSE(fx->holder()->scene()->compilerError()) << qPrintable(fx->holder()->scene()->compilerErrorLog());
        const auto chain = VidFXChainManager::mainManager()->createChain();
        ASSERT_NE(chain, nullptr);
        chain->addObject(fx);
        // The same source frame every pass, as a still or a paused movie hands it.
        const auto input = solidFrame(QColor(200, 100, 0), 16, 8)->texture();
        input->setTime(12.5);
        const auto pass = [&] {
            runOnRenderThread([&] {
                const auto frame = PLFrame::createWithTexture(input->copy());
                VidFXChainMsgPtr message(frame, nullptr);
                chain->passPtrThruChain(&message);
            });
        };
        EXPECT_TRUE(chain->wouldRedrawSameInput()) << "never run";
        pass();
        pass();
        EXPECT_EQ(chain->wouldRedrawSameInput(), r.movesByItself) << "settled";
        if (r.change) {
            r.change(*fx, *chain);
            EXPECT_TRUE(chain->wouldRedrawSameInput()) << "changed";
            pass();
            EXPECT_EQ(chain->wouldRedrawSameInput(), r.movesByItself) << "drawn once after the change";
        }
        chain->prepareToBeDeleted();
    }
}
