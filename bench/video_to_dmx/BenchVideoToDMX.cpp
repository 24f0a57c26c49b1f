// bench_video_to_dmx: one video-to-DMX tick (write the finished readback into a port, then crop,
// scale and convert a 1920 x 1080 frame to 8 x 6 RGB and start its readback) against a bare GL
// tick doing the same work the plainest way (glBlitFramebuffer to 8 x 6, glReadPixels into a
// pixel buffer behind a fence, the previous buffer mapped and copied into 144 bytes). Both run
// 440 ticks (10 s at 44 Hz, back to back here), alternating tick by tick in one context so that
// load hits both alike. Prints CPU milliseconds per tick (median) and the latency in ticks from
// the first tick to the first bytes, then "ratio: ours/bare".
//     xvfb-run -a build/bench/video_to_dmx/bench_video_to_dmx [ticks, default 440]
#include "bench/common/BenchTiming.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "plugins/video-to-dmx/models/VideoToDMXEngine.h"

#include <QGuiApplication>
#include <QImage>
#include <QOpenGLFunctions_4_5_Core>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 8, kH = 6;

struct Bare {
    QOpenGLFunctions_4_5_Core* gl = nullptr;
    GLuint readFbo = 0, drawFbo = 0, small = 0;
    std::array<GLuint, 3> pbo{};
    std::array<std::shared_ptr<PLGLFence>, 3> fence{};
    int next = 0;
    std::array<unsigned char, 512> port{};
    bool written = false;

    void setUp(QOpenGLFunctions_4_5_Core* g, GLuint source)
    {
        gl = g;
        gl->glCreateFramebuffers(1, &readFbo);
        gl->glNamedFramebufferTexture(readFbo, GL_COLOR_ATTACHMENT0, source, 0);
        gl->glCreateTextures(GL_TEXTURE_2D, 1, &small);
        gl->glTextureStorage2D(small, 1, GL_RGBA8, kW, kH);
        gl->glCreateFramebuffers(1, &drawFbo);
        gl->glNamedFramebufferTexture(drawFbo, GL_COLOR_ATTACHMENT0, small, 0);
        gl->glCreateBuffers(3, pbo.data());
        for (GLuint b : pbo)
            gl->glNamedBufferData(b, kW * kH * 4, nullptr, GL_STREAM_READ);
    }
    void tick()
    {
        for (int i = 0; i < 3; ++i)
            if (fence[i] && fence[i]->isSignaled()) {
                if (const void* m = gl->glMapNamedBufferRange(pbo[i], 0, kW * kH * 4, GL_MAP_READ_BIT)) {
                    const auto* px = static_cast<const unsigned char*>(m);
                    for (int p = 0; p < kW * kH; ++p)
                        std::memcpy(port.data() + p * 3, px + p * 4, 3);
                    gl->glUnmapNamedBuffer(pbo[i]);
                    written = true;
                }
                fence[i].reset();
            }
        if (fence[next])
            return;
        gl->glBlitNamedFramebuffer(readFbo, drawFbo, 0, 0, 1920, 1080, 0, 0, kW, kH, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo);
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo[next]);
        gl->glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        fence[next] = PLGLFence::create();
        next = (next + 1) % 3;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const int ticks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 440;
    const auto device = PLMTLDevice::createSystemDefaultDevice();
    if (!device) {
        std::fprintf(stderr, "no GL 4.5 device\n");
        return 1;
    }
    RenderProperties::global().configureWithDevice(device);
    PLMTLPool::setGlobal(std::make_shared<PLMTLPool>(device));
    QImage red(1920, 1080, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const auto frame = PLMTLPool::global()->createFromNSBitmapImageRep(red);
    if (!frame) {
        std::fprintf(stderr, "no frame\n");
        return 1;
    }
    PLGLContextGuard guard(true);
    if (!guard)
        return 1;
    std::array<std::atomic<std::uint8_t>, 512> port{};
    int changes = 0;
    VideoToDMXEngine engine([frame] { return frame; },
                            [&](qint64 i) { return i == 0 ? DMXFixturePortTarget{port.data(), [&changes] { ++changes; }}
                                                          : DMXFixturePortTarget{}; });
    Bare bare;
    bare.setUp(guard.gl(), frame->texture()->name());

    std::vector<double> ours, theirs;
    int oursLatency = -1, bareLatency = -1;
    for (int t = 0; t < ticks; ++t) {
        auto t0 = Clock::now();
        engine.tick();
        ours.push_back(benchMsSince(t0));
        if (oursLatency < 0 && changes > 0)
            oursLatency = t;
        t0 = Clock::now();
        bare.tick();
        theirs.push_back(benchMsSince(t0));
        if (bareLatency < 0 && bare.written)
            bareLatency = t;
    }
    const bool red255 = port[0].load() == 255 && port[1].load() == 0 && bare.port[0] == 255;
    const double o = benchMedian(ours), b = benchMedian(theirs);
    std::printf("ticks: %d, bytes red: %s\n", ticks, red255 ? "yes" : "no");
    std::printf("ours: %.3f ms a tick, latency %d ticks\n", o, oursLatency);
    std::printf("bare: %.3f ms a tick, latency %d ticks\n", b, bareLatency);
    engine.stop();
    std::printf("ratio: %.2f\n", b > 0 ? o / b : 0.0);
    return red255 ? 0 : 1;
}
