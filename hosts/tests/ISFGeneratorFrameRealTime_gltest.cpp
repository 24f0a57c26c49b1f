// A generator's frame as a real-time path: warmed, the scene's render locks and allocates no more
// than the draws it encodes do when made by hand (those are the GPU layer's and the driver's), and
// the holder adds nothing to its scene's render but the frame and the target it hands over; nor
// does it to an effect's, on a frame that comes in.
#include "hosts/ISFHolder.h"

#include "app/canvas/PLFrame.h"
#include "hosts/tests/ISFHolderTestSupport.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/isf/ISFMSLScene.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Built-ins, a value of each number kind, an event that fires, and a size the render gives.
const char* kInputs = R"J(/*{
    "INPUTS": [
        {"NAME": "level", "TYPE": "float", "DEFAULT": 0.5},
        {"NAME": "on", "TYPE": "bool", "DEFAULT": true},
        {"NAME": "pick", "TYPE": "long", "VALUES": [0, 1, 2], "DEFAULT": 1},
        {"NAME": "where", "TYPE": "point2D", "DEFAULT": [2, 3]},
        {"NAME": "tint", "TYPE": "color", "DEFAULT": [1, 0, 0, 1]},
        {"NAME": "hit", "TYPE": "event"}
    ]
}*/
void main()
{
    float f = level * float(pick) + (on ? 0.1 : 0.0) + (hit ? 0.2 : 0.0) + where.x / RENDERSIZE.x;
    gl_FragColor = vec4(tint.rgb * fract(f + TIME + TIMEDELTA + float(FRAMEINDEX) + DATE.w), 1.0);
}
)J";

// Two passes into buffers, one sized by an expression on an input, one persistent, read by the
// last pass.
const char* kPasses = R"J(/*{
    "INPUTS": [ {"NAME": "scale", "TYPE": "float", "DEFAULT": 2.0, "MIN": 1.0, "MAX": 4.0} ],
    "PASSES": [
        {"TARGET": "small", "WIDTH": "$WIDTH / $scale", "HEIGHT": "$HEIGHT / $scale"},
        {"TARGET": "trail", "PERSISTENT": true},
        {}
    ]
}*/
void main()
{
    if (PASSINDEX == 0)
        gl_FragColor = vec4(isf_FragNormCoord.x, 0.0, 0.0, 1.0);
    else if (PASSINDEX == 1)
        gl_FragColor = mix(IMG_NORM_PIXEL(trail, isf_FragNormCoord), IMG_NORM_PIXEL(small, isf_FragNormCoord), 0.5);
    else
        gl_FragColor = IMG_NORM_PIXEL(trail, isf_FragNormCoord);
}
)J";

// An effect: the incoming picture as its primary input, and a value.
const char* kEffect = R"J(/*{
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "level", "TYPE": "float", "DEFAULT": 0.5}
    ]
}*/
void main() { gl_FragColor = IMG_THIS_NORM_PIXEL(inputImage) * level; }
)J";

constexpr QSize kSize(32, 16);

class ISFGeneratorFrameRealTime : public ISFShaderDirTest {
protected:
    using Work = std::function<void(const std::shared_ptr<PLMTLCommandBuffer>&)>;
    struct Turn {
        dsptest::RealTimeCounts run, baseline;
    };
    // What our own code of `run` and `baseline` did (the GL driver's work inside their GL calls,
    // which varies from call to call, left out), in turns, after warming both; each in a command
    // buffer of its own, made and committed outside the count.
    static std::vector<Turn> alternate(const Work& run, const Work& baseline)
    {
        const auto queue = RenderProperties::global().renderQueue();
        const auto once = [&queue](const Work& fn) {
            const auto cb = queue->commandBuffer();
            const auto counts = dsptest::realTimeCountsOfOwnCodeDuring([&] { fn(cb); });
            cb->commit();
            cb->waitUntilCompleted();
            return counts;
        };
        for (int i = 0; i < 10; ++i) {
            once(run);
            once(baseline);
        }
        std::vector<Turn> turns;
        for (int i = 0; i < 5; ++i) {
            Turn t;
            t.run = once(run);
            t.baseline = once(baseline);
            turns.push_back(t);
        }
        return turns;
    }
    static void expectNoMore(const std::vector<Turn>& turns)
    {
        for (size_t i = 0; i < turns.size(); ++i) {
            EXPECT_LE(turns[i].run.locks, turns[i].baseline.locks) << "turn " << i;
            EXPECT_LE(turns[i].run.allocations, turns[i].baseline.allocations) << "turn " << i;
        }
    }
};

} // namespace

// The scene's render against the same draws encoded by hand: into the same kind of textures, with
// as many images bound and the same block, so that both sides ask the GPU layer for the same.
TEST_F(ISFGeneratorFrameRealTime, AScenesWarmedRenderLocksAndAllocatesNoMoreThanItsDraws)
{
#if !DSP_COUNTS_REAL_TIME
    GTEST_SKIP() << "the sanitizers own malloc and the locks";
#endif
    struct Row {
        const char* name;
        const char* source;
        bool movesScale;   // the sized buffer's input changes each frame, and with it the buffer's size
    };
    const Row rows[] = {{"one pass, every kind of value", kInputs, false},
                        {"buffers, a sized one and a persistent one", kPasses, false},
                        {"a buffer resized by its input each frame", kPasses, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = write("Frame.fs", r.source);
        const auto shader = ISFMSLCache::compileSource(r.source, path);
        ASSERT_TRUE(shader && shader->compiled()) << (shader ? shader->errorLog.toStdString() : "");
        ISFMSLScene scene(gputest::device());
        scene.loadShader(shader, path);
        const auto pool = PLMTLPool::global();
        const auto target = pool->bgra8TexSized(kSize);
        const auto blank = pool->bgra8TexSized(QSize(1, 1));
        const QList<ISFPass>& passes = shader->doc->passes();
        const std::vector<char> block(size_t(std::max(shader->program.blockSize, 16)), '\0');
        std::shared_ptr<PLMTLTextureImage> trail;
        int frame = 0;
        const auto scaleNow = [&] { return r.movesScale && frame % 2 == 0 ? 4 : 2; };
        const auto byHand = [&](const std::shared_ptr<PLMTLCommandBuffer>& cb) {
            const auto draw = [&](const std::shared_ptr<PLMTLTexture>& into) {
                PLMTLRenderPassDescriptor pass;
                pass.colorAttachment.texture = into;
                pass.colorAttachment.loadAction = PLMTLLoadAction::DontCare;
                auto enc = cb->renderCommandEncoder(pass);
                enc->setRenderPipelineState(shader->pipeline);
                for (const ISFImageSlot& s : shader->program.images) {
                    enc->setFragmentTexture(blank->texture(), s.unit, true);
                    cb->noteWritten(blank->texture());
                }
                enc->setFragmentBytes(block.data(), block.size(), 0);
                enc->drawPrimitives(PLMTLPrimitiveType::TriangleStrip, 0, 4);
                enc->endEncoding();
            };
            std::shared_ptr<PLMTLTextureImage> small;
            for (qsizetype i = 0; i < passes.size(); ++i) {
                if (passes.at(i).target.isEmpty()) {
                    draw(target->texture());
                    continue;
                }
                auto fresh = pool->bgra8TexSized(i == 0 ? kSize / scaleNow() : kSize);
                draw(fresh->texture());
                (passes.at(i).persistent ? trail : small) = std::move(fresh);
            }
        };
        // A value set and an event fired each frame, as a performer's controls do.
        const auto render = [&](const std::shared_ptr<PLMTLCommandBuffer>& cb) {
            scene.setValue(ISFMSLSceneVal::createWithFloat((++frame % 2) ? 0.25 : 0.75), QStringLiteral("level"));
            scene.setValue(ISFMSLSceneVal::createWithEvent(), QStringLiteral("hit"));
            if (r.movesScale)
                scene.setValue(ISFMSLSceneVal::createWithFloat(scaleNow()), QStringLiteral("scale"));
            EXPECT_TRUE(scene.renderToTexture(target, cb.get()));
        };
        expectNoMore(alternate(render, byHand));
        EXPECT_EQ(scene.inputNamed(QStringLiteral("hit")).currentVal.boolValue(), false) << "an event fires for one frame";
    }
}

// The holder's frame against its scene's render done by hand, with the frame and the pool's
// target it hands over: the holder's own part (the render flag, the dedicated inputs, the values
// to pop) takes no lock and allocates nothing.
TEST_F(ISFGeneratorFrameRealTime, AGeneratorsWarmedFrameAddsNothingToItsScenesRender)
{
#if !DSP_COUNTS_REAL_TIME
    GTEST_SKIP() << "the sanitizers own malloc and the locks";
#endif
    const auto h = ISFHolder::createWithFile(write("Gen.fs", kInputs), QSizeF(kSize));
    ASSERT_NE(h, nullptr);
    ASSERT_FALSE(h->scene()->compilerError()) << h->scene()->compilerErrorLog().toStdString();
    const auto scene = h->scene();
    std::shared_ptr<PLFrame> kept;   // the last frame, let go outside the count
    const auto frame = [&](const std::shared_ptr<PLMTLCommandBuffer>& cb) {
        kept = h->allocAndRenderFrameSized(QSizeF(kSize), cb);
        EXPECT_NE(kept, nullptr);
    };
    const auto byHand = [&](const std::shared_ptr<PLMTLCommandBuffer>& cb) {
        auto made = PLFrame::createWithTexture(nullptr);
        auto tex = PLMTLPool::global()->bgra8TexSized(QSizeF(kSize));
        scene->renderToTexture(tex, cb.get());
        made->setTexture(tex);
        kept = std::move(made);
    };
    expectNoMore(alternate(frame, byHand));
}

// The holder's effect entry against its scene's render done by hand with the incoming picture set
// as the primary input: the holder's own part takes no lock and allocates nothing, and the frame
// leaves with the new picture.
TEST_F(ISFGeneratorFrameRealTime, AnEffectsWarmedFrameAddsNothingToItsScenesRender)
{
#if !DSP_COUNTS_REAL_TIME
    GTEST_SKIP() << "the sanitizers own malloc and the locks";
#endif
    const auto h = ISFHolder::createWithFile(write("Effect.fs", kEffect), QSizeF(kSize));
    ASSERT_NE(h, nullptr);
    ASSERT_FALSE(h->scene()->compilerError()) << h->scene()->compilerErrorLog().toStdString();
    ASSERT_EQ(h->fxInputImagePortName(), QStringLiteral("inputImage"));
    const auto scene = h->scene();
    const auto input = PLMTLPool::global()->bgra8TexSized(QSizeF(kSize));
    ASSERT_NE(input, nullptr);
    // Each side keeps its frame, so that both let go of their last picture the same way.
    const auto filtered = PLFrame::createWithTexture(input);
    const auto byHandFrame = PLFrame::createWithTexture(input);
    bool replaced = true;
    const auto effect = [&](const std::shared_ptr<PLMTLCommandBuffer>& cb) {
        filtered->setTexture(input);
        h->applyFilterToFrame(filtered, cb);
        replaced = replaced && filtered->texture() && filtered->texture() != input;
    };
    const auto byHand = [&](const std::shared_ptr<PLMTLCommandBuffer>& cb) {
        byHandFrame->setTexture(input);
        scene->setValue(ISFMSLSceneVal::createWithTextureImage(input), QStringLiteral("inputImage"));
        auto tex = PLMTLPool::global()->bgra8TexSized(QSizeF(kSize));
        scene->renderToTexture(tex, cb.get());
        byHandFrame->setTexture(std::move(tex));
    };
    expectNoMore(alternate(effect, byHand));
    EXPECT_TRUE(replaced) << "the effect left a frame without its picture";
}
