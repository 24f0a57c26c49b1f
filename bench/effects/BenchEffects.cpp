// bench_effects: how long a video-effect chain takes per 1280 x 720 frame, against a bare GL 4.5
// program doing the same work in the same run. The chain is the real one (a VidFXChain of the
// main manager after VidFXSetUp::initialize) of up to three effects: the "Invert" ISF filter of
// resources/ISF, a gain/gamma ISF filter written here, and the LUT effect on a generated
// 33-point cube from a temporary LUT folder. The bare program compiles the same two shaders'
// translated GLSL (from the compiled-shader cache) with plain GL calls, draws them into FBOs, and
// applies the same table as a 3D texture in a compute shader. Chains of 0, 1, 2 and 3 effects
// give the cost of each effect. Every frame ends with glFinish on both sides; the two alternate
// frame by frame so that machine load hits both alike. Before timing, the outputs of both sides
// are compared pixel by pixel, so that both really do the same work.
//
// Printed: medians per chain length (ms), frames per second, the cost per effect, and last
// "ratio: X" = ours / bare frame time of the worst chain length with effects (1.00 = as fast as
// bare GL, above 1 = ours slower).
//
// Needs an X server with GL 4.5 core (Mesa llvmpipe is fine):
//     xvfb-run -a build/bench/effects/bench_effects [frames per chain length, default 200] [--baseline]
// --baseline runs the bare GL program alone (the command is printed first).
#include "app/canvas/CanvasRenderContext.h"
#include "app/canvas/PLFrame.h"
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchGL.h"
#include "bench/common/BenchTiming.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/gpu/GLScene.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/isf/ISFCompiledShader.h"
#include "platform/isf/ISFMSLCache.h"
#include "render/fx/ISFFXObject.h"
#include "render/fx/PLLUTVidFXObject.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXChainManager.h"
#include "render/fx/VidFXSetUp.h"
#include "render/fx/lut/M5CubeLUTLibrary.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/LayerFXController.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/UIItemsSetUp.h"
#include "ui/workspace/DragTabViewController.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kLUTPoints = 33;
constexpr int kMaxEffects = 3;

// Gain then gamma on each colour channel, alpha kept.
const char* kGainShader = R"J(/*{
    "DESCRIPTION": "Gain and gamma",
    "INPUTS": [
        {"NAME": "inputImage", "TYPE": "image"},
        {"NAME": "gain", "TYPE": "float", "MIN": 0.0, "MAX": 2.0, "DEFAULT": 0.9},
        {"NAME": "gamma", "TYPE": "float", "MIN": 0.1, "MAX": 4.0, "DEFAULT": 1.2}
    ]
}*/
void main()
{
    vec4 c = IMG_THIS_NORM_PIXEL(inputImage);
    gl_FragColor = vec4(pow(clamp(c.rgb * gain, 0.0, 1.0), vec3(gamma)), c.a);
}
)J";

// The table: a warm tone that bends each channel differently (so that it is not the identity).
std::array<float, 3> lutMap(double r, double g, double b)
{
    return {float(std::pow(r, 0.8)), float(0.1 + 0.85 * g), float(b * b)};
}

QByteArray cubeText()
{
    QByteArray out = "LUT_3D_SIZE " + QByteArray::number(kLUTPoints) + "\n";
    const double n1 = kLUTPoints - 1;
    for (int b = 0; b < kLUTPoints; ++b)
        for (int g = 0; g < kLUTPoints; ++g)
            for (int r = 0; r < kLUTPoints; ++r) {
                const auto v = lutMap(r / n1, g / n1, b / n1);
                out += QByteArray::number(v[0], 'f', 6) + ' ' + QByteArray::number(v[1], 'f', 6) + ' ' +
                       QByteArray::number(v[2], 'f', 6) + '\n';
            }
    return out;
}

// Constant down each column, so that the comparison does not depend on which way up each side
// keeps its rows.
QImage picture()
{
    QImage img(kWidth, kHeight, QImage::Format_ARGB32);
    for (int x = 0; x < kWidth; ++x) {
        const QRgb c = qRgb(x * 255 / (kWidth - 1), (x * 7) & 255, 255 - ((x * 3) & 255));
        for (int y = 0; y < kHeight; ++y)
            img.setPixel(x, y, c);
    }
    return img;
}

// Same kernel shape as the LUT scene's: one texel per invocation, trilinear table lookup with
// the grid ends at 0 and 1, alpha kept.
const char* kBareLUTKernel = R"(#version 450 core
layout(local_size_x = 16, local_size_y = 16) in;
layout(binding = 0) uniform sampler3D lutTex;
layout(binding = 1) uniform sampler2D inputTex;
layout(binding = 2, rgba8) uniform writeonly image2D target;
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(target))))
        return;
    vec4 c = texelFetch(inputTex, p, 0);
    vec3 n = vec3(textureSize(lutTex, 0));
    vec3 uvw = clamp(c.rgb, 0.0, 1.0) * ((n - 1.0) / n) + 0.5 / n;
    imageStore(target, p, vec4(texture(lutTex, uvw).rgb, c.a));
}
)";

// The same work in plain GL: the two translated ISF programs drawn into FBOs, then the table in
// a compute shader, ping-ponging between two targets.
class BareGL {
public:
    bool init(const QImage& pic, const std::array<ISFGLSLProgram, 2>& programs)
    {
        gl_ = benchMakeBareContext(surface_, ctx_);
        if (!gl_)
            return false;
        const QImage rgba = pic.convertToFormat(QImage::Format_RGBA8888);
        source_ = texture2D();
        gl_->glTextureSubImage2D(source_, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.constBits());
        for (int i = 0; i < 2; ++i) {
            targets_[i] = texture2D();
            gl_->glCreateFramebuffers(1, &fbos_[i]);
            gl_->glNamedFramebufferTexture(fbos_[i], GL_COLOR_ATTACHMENT0, targets_[i], 0);
        }
        gl_->glCreateVertexArrays(1, &vao_);
        for (int i = 0; i < 2; ++i) {
            const ISFGLSLProgram& p = programs[i];
            progs_[i] = link({{GL_VERTEX_SHADER, p.vertexSource}, {GL_FRAGMENT_SHADER, p.fragmentSource}});
            if (!progs_[i] || p.images.isEmpty())
                return false;
            units_[i] = p.images.front().unit;
            gl_->glCreateBuffers(1, &ubos_[i]);
            blocks_[i].assign(size_t(std::max(p.blockSize, 16)), 0);
            blockPrograms_[i] = p;
        }
        lutProg_ = link({{GL_COMPUTE_SHADER, QByteArray(kBareLUTKernel)}});
        if (!lutProg_)
            return false;
        std::vector<float> table;
        table.reserve(size_t(kLUTPoints) * kLUTPoints * kLUTPoints * 4);
        const double n1 = kLUTPoints - 1;
        for (int b = 0; b < kLUTPoints; ++b)
            for (int g = 0; g < kLUTPoints; ++g)
                for (int r = 0; r < kLUTPoints; ++r) {
                    // Through the same six decimals as the .cube file.
                    for (float v : lutMap(r / n1, g / n1, b / n1))
                        table.push_back(QByteArray::number(v, 'f', 6).toFloat());
                    table.push_back(1.0f);
                }
        gl_->glCreateTextures(GL_TEXTURE_3D, 1, &lut_);
        gl_->glTextureStorage3D(lut_, 1, GL_RGBA32F, kLUTPoints, kLUTPoints, kLUTPoints);
        gl_->glTextureSubImage3D(lut_, 0, 0, 0, 0, kLUTPoints, kLUTPoints, kLUTPoints, GL_RGBA, GL_FLOAT, table.data());
        for (GLenum p : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
            gl_->glTextureParameteri(lut_, p, GL_LINEAR);
        for (GLenum p : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            gl_->glTextureParameteri(lut_, p, GL_CLAMP_TO_EDGE);
        return true;
    }

    // Sets a float input of ISF program i; false when the program has no such value.
    bool setFloat(int i, const QString& name, float v)
    {
        const auto it = blockPrograms_[i].uniforms.constFind(name);
        if (it == blockPrograms_[i].uniforms.constEnd())
            return false;
        put(i, it->offset, {v});
        return true;
    }

    // One frame through the first n stages; answers the time (ms) including glFinish.
    double frame(int n, int frameIndex)
    {
        ctx_.makeCurrent(&surface_);
        const auto t0 = Clock::now();
        GLuint in = source_;
        int out = 0;
        for (int stage = 0; stage < n; ++stage, out ^= 1) {
            if (stage < 2)
                drawISF(stage, in, out, frameIndex);
            else
                applyLUT(in, out);
            in = targets_[out];
        }
        gl_->glFinish();
        last_ = in;
        return benchMsSince(t0);
    }

    // The last frame's output as RGBA8 bytes, rows as stored.
    std::vector<unsigned char> lastPixels()
    {
        ctx_.makeCurrent(&surface_);
        return benchTexturePixels(gl_, last_, kWidth, kHeight);
    }

private:
    GLuint texture2D()
    {
        GLuint t = 0;
        gl_->glCreateTextures(GL_TEXTURE_2D, 1, &t);
        gl_->glTextureStorage2D(t, 1, GL_RGBA8, kWidth, kHeight);
        for (GLenum p : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
            gl_->glTextureParameteri(t, p, GL_LINEAR);
        for (GLenum p : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
            gl_->glTextureParameteri(t, p, GL_CLAMP_TO_EDGE);
        return t;
    }

    GLuint link(std::initializer_list<std::pair<GLenum, QByteArray>> stages)
    {
        const GLuint prog = gl_->glCreateProgram();
        for (const auto& [type, src] : stages) {
            const GLuint s = gl_->glCreateShader(type);
            const char* text = src.constData();
            gl_->glShaderSource(s, 1, &text, nullptr);
            gl_->glCompileShader(s);
            GLint ok = 0;
            gl_->glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
            if (!ok) {
                char log[2048] = {};
                gl_->glGetShaderInfoLog(s, sizeof log, nullptr, log);
                std::fprintf(stderr, "bench_effects: bare shader: %s\n", log);
            }
            gl_->glAttachShader(prog, s);
            gl_->glDeleteShader(s);
        }
        gl_->glLinkProgram(prog);
        GLint linked = 0;
        gl_->glGetProgramiv(prog, GL_LINK_STATUS, &linked);
        return linked ? prog : 0;
    }

    void put(int i, int offset, std::initializer_list<float> v)
    {
        std::vector<unsigned char>& b = blocks_[i];
        if (offset >= 0 && size_t(offset) + v.size() * sizeof(float) <= b.size())
            std::memcpy(b.data() + offset, std::data(v), v.size() * sizeof(float));
    }

    void drawISF(int i, GLuint in, int out, int frameIndex)
    {
        const ISFGLSLProgram& p = blockPrograms_[i];
        const auto slot = [&](const char* name) { return p.uniforms.value(QLatin1String(name), {ISFUniformSlot::Float, -1}); };
        put(i, slot("RENDERSIZE").offset, {float(kWidth), float(kHeight)});
        const int fi = frameIndex;
        if (const auto s = slot("FRAMEINDEX"); s.offset >= 0)
            std::memcpy(blocks_[i].data() + s.offset, &fi, sizeof fi);
        // As the scene records an unflipped picture: rows from the top, ISF's y up.
        const ISFImageSlot& img = p.images.front();
        put(i, img.rectOffset, {0.0f, 1.0f, 1.0f, -1.0f});
        put(i, img.sizeOffset, {float(kWidth), float(kHeight)});
        gl_->glNamedBufferData(ubos_[i], GLsizeiptr(blocks_[i].size()), blocks_[i].data(), GL_DYNAMIC_DRAW);
        gl_->glBindFramebuffer(GL_FRAMEBUFFER, fbos_[out]);
        gl_->glViewport(0, 0, kWidth, kHeight);
        gl_->glDisable(GL_BLEND);
        gl_->glUseProgram(progs_[i]);
        gl_->glBindBufferBase(GL_UNIFORM_BUFFER, ISFGLSLTranslator::uniformBinding, ubos_[i]);
        gl_->glBindTextureUnit(GLuint(units_[i]), in);
        gl_->glBindVertexArray(vao_);
        gl_->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    void applyLUT(GLuint in, int out)
    {
        gl_->glUseProgram(lutProg_);
        gl_->glBindTextureUnit(0, lut_);
        gl_->glBindTextureUnit(1, in);
        gl_->glBindImageTexture(2, targets_[out], 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
        gl_->glDispatchCompute((kWidth + 15) / 16, (kHeight + 15) / 16, 1);
        gl_->glMemoryBarrier(GL_ALL_BARRIER_BITS);
    }

    QOffscreenSurface surface_;
    QOpenGLContext ctx_;
    QOpenGLFunctions_4_5_Core* gl_ = nullptr;
    GLuint source_ = 0, vao_ = 0, lut_ = 0, lutProg_ = 0, last_ = 0;
    std::array<GLuint, 2> targets_{}, fbos_{}, progs_{}, ubos_{};
    std::array<int, 2> units_{};
    std::array<std::vector<unsigned char>, 2> blocks_;
    std::array<ISFGLSLProgram, 2> blockPrograms_;
};
} // namespace

int main(int argc, char** argv)
{
    const BenchArgs args = benchArgs(argc, argv);
    const bool baselineOnly = args.baselineOnly;   // the bare program alone, as run by hand
    const int frames = std::clamp(int(args.number(0, 200)), 10, 100000);
    GLScene::installDefaultPixelFormat();
    QApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes

    CanvasRenderContext::setUp(QSizeF(kWidth, kHeight));
    if (!CanvasRenderContext::isSetUp() || !CanvasRenderContext::sharedDevice()) {
        std::fprintf(stderr, "bench_effects: no GL 4.5 core context (needs an X server)\n");
        return 2;
    }
    DragTabViewController::classSetUp();
    UIItemsSetUp::classSetUp();
    // A cache of our own before the effect kinds set up, so that the bench leaves the user's alone.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    ISFMSLCache::setPrimary(std::make_shared<ISFMSLCache>(dir.filePath(QStringLiteral("logs"))));
    VidFXSetUp::initialize();
    const QString invertPath = QStringLiteral(MIRX_ISF_DIR "/Invert.fs");
    const QString gainPath = dir.filePath(QStringLiteral("Gain.fs"));
    const QString lutFolder = dir.filePath(QStringLiteral("LUTs"));
    {
        QFile f(gainPath);
        QDir().mkpath(lutFolder);
        QFile cube(lutFolder + QStringLiteral("/Bench Warm.cube"));
        if (!f.open(QIODevice::WriteOnly) || f.write(kGainShader) < 0 || !cube.open(QIODevice::WriteOnly) ||
            cube.write(cubeText()) < 0) {
            std::fprintf(stderr, "bench_effects: cannot write the temporary shader or table\n");
            return 2;
        }
    }
    const auto library = M5CubeLUTLibrary::create({lutFolder});
    library->_loadLUTsFromDisk();

    // Chain n holds the first n effects (each chain its own effects).
    const auto manager = VidFXChainManager::mainManager();
    std::array<VidFXChain::Ptr, kMaxEffects + 1> chains;
    for (int n = 0; n <= kMaxEffects; ++n) {
        chains[n] = manager->createChain();
        for (int e = 0; e < n; ++e) {
            VidFXObject::Ptr fx;
            if (e < 2) {
                fx = ISFFXObject::createWithFile(e == 0 ? invertPath : gainPath, QSizeF(kWidth, kHeight));
            } else {
                const auto lut = PLLUTVidFXObject::createWithSharedContext(nullptr, QSizeF(), library);
                const auto popUp = lut->lutPopUp(0);
                if (!lut->hasScene() || popUp->indexOfItemWithTitle(QStringLiteral("Bench Warm")) < 0) {
                    std::fprintf(stderr, "bench_effects: the LUT effect has no scene or no table\n");
                    return 2;
                }
                popUp->selectItemWithTitle(QStringLiteral("Bench Warm"), true);
                fx = lut;
            }
            if (!fx) {
                std::fprintf(stderr, "bench_effects: effect %d was not made\n", e);
                return 2;
            }
            chains[n]->addObject(fx);
        }
    }

    std::array<ISFGLSLProgram, 2> programs;
    for (int i = 0; i < 2; ++i) {
        const auto shader = ISFMSLCache::primary()->getCachedISFAtURL(i == 0 ? invertPath : gainPath);
        if (!shader) {
            std::fprintf(stderr, "bench_effects: shader %d did not compile\n", i);
            return 2;
        }
        programs[i] = shader->program;
    }
    BareGL bare;
    if (!bare.init(picture(), programs) || !bare.setFloat(0, QStringLiteral("amount"), 1.0f) ||
        !bare.setFloat(1, QStringLiteral("gain"), 0.9f) || !bare.setFloat(1, QStringLiteral("gamma"), 1.2f)) {
        std::fprintf(stderr, "bench_effects: the bare GL program did not build\n");
        return 2;
    }

    const auto input = PLMTLPool::global()->createFromNSBitmapImageRep(picture());
    if (!input) {
        std::fprintf(stderr, "bench_effects: no input texture\n");
        return 2;
    }
    // The chain runs on a rendering thread of its own, as a layer's pass does.
    PLThreadLoop renderLoop(0);
    renderLoop.start();
    std::shared_ptr<PLMTLTextureImage> lastOut;
    int unrendered = 0;   // timed frames of a chain with effects that gave back the input
    auto ours = [&](int n) {
        std::promise<double> done;
        renderLoop.runLoop()->performBlock([&] {
            const auto t0 = Clock::now();
            const auto frame = PLFrame::createWithTexture(input);
            // One command buffer for the chain, committed after it, as the layer's pass does.
            const auto queue = RenderProperties::global().renderQueue();
            const auto commandBuffer = queue ? queue->commandBuffer() : nullptr;
            VidFXChainMsgPtr message(frame, commandBuffer);
            chains[n]->passPtrThruChain(&message);
            if (commandBuffer && commandBuffer->hasWork())
                commandBuffer->commit();
            if (QOpenGLFunctions_4_5_Core* gl = PLGL::functions())
                gl->glFinish();
            const double ms = benchMsSince(t0);
            lastOut = frame->texture();
            if (n > 0 && lastOut == input)
                ++unrendered;
            done.set_value(ms);
        });
        return done.get_future().get();
    };
    // Both sides' last outputs, channel by channel; 256 when a side has none or sizes differ.
    auto worstDifference = [&]() {
        std::promise<QImage> got;
        renderLoop.runLoop()->performBlock([&] {
            got.set_value(lastOut ? CreateCGImageRefFromPLMTLTextureImage(lastOut).convertToFormat(QImage::Format_ARGB32)
                                  : QImage());
        });
        const QImage o = got.get_future().get();
        const std::vector<unsigned char> b = bare.lastPixels();
        if (o.width() != kWidth || o.height() != kHeight)
            return 256;
        int worst = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const QRgb c = o.pixel(x, y);
                const unsigned char* p = &b[(size_t(y) * kWidth + x) * 4];
                worst = std::max({worst, std::abs(qRed(c) - p[0]), std::abs(qGreen(c) - p[1]),
                                  std::abs(qBlue(c) - p[2]), std::abs(qAlpha(c) - p[3])});
            }
        return worst;
    };

    std::printf("effect chain vs bare GL, %d x %d frames, %d frames per chain length, medians (ms)\n", kWidth,
                kHeight, frames);
    std::printf("baseline by hand (the bare GL program alone): xvfb-run -a %s --baseline %d\n", argv[0], frames);
    std::fflush(stdout);
    if (baselineOnly) {
        renderLoop.stopAndWaitUntilDone();
        for (int n = 0; n <= kMaxEffects; ++n) {
            for (int i = 0; i < 20; ++i)
                bare.frame(n, i);
            std::vector<double> b;
            for (int i = 0; i < frames; ++i)
                b.push_back(bare.frame(n, i));
            std::printf("effects=%d  bare %.3f\n", n, benchMedian(b));
            std::fflush(stdout);
        }
        return 0;
    }
    std::array<double, kMaxEffects + 1> mo{}, mb{};
    double worst = 0.0;
    bool same = true;
    for (int n = 0; n <= kMaxEffects; ++n) {
        for (int i = 0; i < 20; ++i) {   // compiles, pools, pipelines
            ours(n);
            bare.frame(n, i);
        }
        if (n > 0 && lastOut == input) {
            std::fprintf(stderr, "bench_effects: the chain of %d effects did not render\n", n);
            same = false;
        }
        const int diff = worstDifference();
        if (diff > 3) {
            std::fprintf(stderr, "bench_effects: chain of %d: outputs differ by up to %d/255\n", n, diff);
            same = false;
        }
        std::vector<double> o, b;
        unrendered = 0;
        for (int i = 0; i < frames; ++i) {
            o.push_back(ours(n));
            b.push_back(bare.frame(n, i));
        }
        if (unrendered > 0) {
            std::fprintf(stderr, "bench_effects: the chain of %d effects did not render %d of %d frames\n", n,
                         unrendered, frames);
            same = false;
        }
        mo[n] = benchMedian(o);
        mb[n] = benchMedian(b);
        const double ratio = mb[n] > 0 ? mo[n] / mb[n] : 0.0;
        if (n > 0)
            worst = std::max(worst, ratio);
        if (n == 0) {
            std::printf("effects=0  ours %.3f  bare %.3f  (empty chain: the pass and glFinish alone)\n", mo[0], mb[0]);
            std::fflush(stdout);
            continue;
        }
        std::printf("effects=%d  ours %.3f (%.1f fps)  bare %.3f (%.1f fps)  ours/bare %.2f  max diff %d/255\n", n,
                    mo[n], mo[n] > 0 ? 1000.0 / mo[n] : 0.0, mb[n], mb[n] > 0 ? 1000.0 / mb[n] : 0.0, ratio, diff);
        std::fflush(stdout);
    }
    const char* names[kMaxEffects] = {"Invert (ISF)", "Gain (ISF)", "LUT 33"};
    for (int e = 0; e < kMaxEffects; ++e)
        std::printf("per effect %-13s ours %.3f  bare %.3f  ms/frame\n", names[e], mo[e + 1] - mo[e],
                    mb[e + 1] - mb[e]);
    std::printf("per effect, mean of 3      ours %.3f  bare %.3f  ms/frame\n", (mo[3] - mo[0]) / 3.0,
                (mb[3] - mb[0]) / 3.0);

    renderLoop.stopAndWaitUntilDone();
    for (const auto& c : chains) {
        c->prepAndRemoveAllObjects();
        c->prepareToBeDeleted();
    }
    ISFMSLCache::setPrimary(nullptr);
    benchPrintRatio(worst, "ours / bare frame time, worst chain length; below 1.15 meets the aim");
    return same ? 0 : 1;
}
