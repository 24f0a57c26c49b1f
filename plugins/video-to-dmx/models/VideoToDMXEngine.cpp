/*
 * Turns video frames into DMX channel data by way of a small GPU pass and an asynchronous
 * readback. Each tick() first writes the newest finished readback to the ports and then starts
 * converting the current frame, so pixels reach the outputs at a later tick than the one that drew
 * them. The two halves share a ring of pixel buffers, in which a slot with a fence is in flight
 * and a slot without one is free. tickLock_ covers the ring and the other GL objects, localLock_
 * covers the sizes, rectangles and callbacks, and the numeric settings are separate atomics.
 */
#include "plugins/video-to-dmx/models/VideoToDMXEngine.h"

#include "control/input/M5DMXManager.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLTextureInterop.h"

#include <QOpenGLFunctions_4_5_Core>

#include <array>
#include <cmath>

namespace {

// One pass: crop and scale by averaging a 4 x 4 grid of nearest texels inside each output pixel
// (no bleeding across cells), then the colour model. Output row 0 (the first row glReadPixels returns) is the picture's top row.
const char* const kVertex = R"(#version 450 core
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";

const char* const kFragment = R"(#version 450 core
layout(binding = 0) uniform sampler2D src;
uniform vec4 rect;      // the picture in normalized texture coordinates: x, y (row 0 side), w, h
uniform ivec2 flip;     // flipH, flipV
uniform vec2 outSize;
uniform int mode;       // 2 HSV, 3 CMY, 4 RGBW, else as read
uniform int rgbwMode;   // 0..3
out vec4 color;

vec3 hsv(vec3 c) {
    float mx = max(c.r, max(c.g, c.b)), mn = min(c.r, min(c.g, c.b)), d = mx - mn;
    float h = 0.0;
    if (d > 0.0) {
        if (mx == c.r) h = mod((c.g - c.b) / d, 6.0);
        else if (mx == c.g) h = (c.b - c.r) / d + 2.0;
        else h = (c.r - c.g) / d + 4.0;
        h /= 6.0;
    }
    return vec3(h, mx > 0.0 ? d / mx : 0.0, mx);
}

void main() {
    vec2 cell = floor(gl_FragCoord.xy);
    vec4 acc = vec4(0.0);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            vec2 f = (cell + (vec2(i, j) + 0.5) / 4.0) / outSize;
            if (flip.x == 1) f.x = 1.0 - f.x;
            if (flip.y == 1) f.y = 1.0 - f.y;
            acc += texture(src, rect.xy + f * rect.zw);
        }
    vec4 c = clamp(acc / 16.0, 0.0, 1.0);
    if (mode == 2) {
        color = vec4(hsv(c.rgb), c.a);
    } else if (mode == 3) {
        vec3 cmy = 1.0 - c.rgb;
        color = vec4(cmy, min(cmy.r, min(cmy.g, cmy.b)));
    } else if (mode == 4) {
        float w = min(c.r, min(c.g, c.b));
        if (rgbwMode == 0) color = vec4(c.rgb - w, w);
        else if (rgbwMode == 1) color = vec4(c.rgb, w);
        else if (rgbwMode == 2) color = vec4(c.rgb, 0.0);
        else color = c;
    } else {
        color = c;
    }
})";

// Upper limit of readbacks in flight. While all three wait for the GPU, new frames are skipped.
constexpr int kSlots = 3;

} // namespace

// GL objects of the share group (none per context: the framebuffer and vertex array of a pass
// are made and dropped within it, so any share-group context can release the rest).
struct VideoToDMXEngine::GL {
    // The size is stored with the readback because the copy size can change before the pixels are
    // written. The buffer outlives its readback and is used again.
    struct Slot {
        GLuint pbo = 0;
        qsizetype bytes = 0;
        int w = 0, h = 0;
        std::shared_ptr<PLGLFence> fence;   // set while a readback is in flight
        // Order of the conversions, which the slot's position in the ring does not tell.
        std::uint64_t serial = 0;
    };
    GLuint program = 0;
    // Remembers a failed build so that it is not tried and logged again at every tick; release()
    // clears it.
    bool programFailed = false;
    std::array<Slot, kSlots> ring;
    std::uint64_t serial = 0;

    // Needs a current context of the share group. The final assignment also drops the fences, the
    // serial and the failure mark, so a later tick starts from nothing and builds the objects
    // again.
    void release(QOpenGLFunctions_4_5_Core* gl)
    {
        if (program)
            gl->glDeleteProgram(program);
        for (Slot& s : ring)
            if (s.pbo)
                gl->glDeleteBuffers(1, &s.pbo);
        *this = GL();
    }
};

namespace {

// Returns 0 on failure, with the shader already deleted, so the caller has nothing to clean up.
GLuint compile(QOpenGLFunctions_4_5_Core* gl, GLenum type, const char* source)
{
    const GLuint s = gl->glCreateShader(type);
    gl->glShaderSource(s, 1, &source, nullptr);
    gl->glCompileShader(s);
    GLint ok = 0;
    gl->glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        // The buffer starts zeroed and its last byte is withheld, so the text is always
        // terminated.
        gl->glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        PLLog("ERR: video to DMX shader: %s", log);
        gl->glDeleteShader(s);
        return 0;
    }
    return s;
}

// Builds the program, or returns 0. Both shaders are compiled before either is tested, so errors
// in both get logged.
GLuint link(QOpenGLFunctions_4_5_Core* gl)
{
    const GLuint vs = compile(gl, GL_VERTEX_SHADER, kVertex);
    const GLuint fs = compile(gl, GL_FRAGMENT_SHADER, kFragment);
    GLuint program = 0;
    if (vs && fs) {
        program = gl->glCreateProgram();
        gl->glAttachShader(program, vs);
        gl->glAttachShader(program, fs);
        gl->glLinkProgram(program);
        GLint ok = 0;
        gl->glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            PLLog("ERR: video to DMX shader does not link");
            gl->glDeleteProgram(program);
            program = 0;
        }
    }
    // The shaders are no longer needed by name; GL keeps an attached shader until its program is
    // deleted.
    if (vs)
        gl->glDeleteShader(vs);
    if (fs)
        gl->glDeleteShader(fs);
    return program;
}

} // namespace

VideoToDMXEngine::VideoToDMXEngine(FrameSource frames, PortSource ports)
    : frames_(std::move(frames)), ports_(std::move(ports)), gl_(std::make_unique<GL>())
{
    if (!ports_)
        ports_ = [](qint64 position) {
            const auto& manager = M5DMXManager::mainManager();
            // A position outside the valid range gives an empty target instead of a lookup, as
            // does a position without an output.
            if (!manager || position < 0 || position > INT32_MAX)
                return DMXFixturePortTarget{};
            const auto port = manager->dedicatedOutputs().lockObjectAtIndex(qsizetype(position));
            if (!port)
                return DMXFixturePortTarget{};
            // The callback carries its own copy of port, so it can mark the output as changed
            // after this function has returned.
            return DMXFixturePortTarget{port->channels(), [port] { port->setChanged(true); }};
        };
}

VideoToDMXEngine::~VideoToDMXEngine()
{
    // The thread's function captures this, so it has to end before the members go.
    stop();
}

void VideoToDMXEngine::start()
{
    // The loop object is made once and kept through stop(), so a later start() uses it again.
    if (!thread_)
        thread_ = std::make_unique<PLThreadLoop>(tickInterval, [this] { tick(); });
    thread_->start();
}

void VideoToDMXEngine::stop()
{
    // Waits before taking tickLock_. A running tick needs that lock, so waiting while holding it
    // would deadlock.
    if (thread_)
        thread_->stopAndWaitUntilDone();
    std::lock_guard g(tickLock_);
    bool any = gl_->program != 0;
    for (const auto& s : gl_->ring)
        any = any || s.pbo;
    // With no program and no buffer there is nothing to delete, and no context has to be made
    // current.
    if (!any)
        return;
    PLGLContextGuard guard;
    if (guard)
        gl_->release(guard.gl());
    else
        *gl_ = GL();   // no context left: the share group goes with the device
}

// Each value is loaded by itself, so a snapshot taken during several setter calls can hold some
// new and some old values. Black-out, the default RGBW variant, the copy size and the crop are not
// part of it.
VideoToDMXSettings VideoToDMXEngine::settings() const
{
    VideoToDMXSettings s;
    s.portIndex = portIndex_.load();
    s.startChannel = startChannel_.load();
    s.pixelsPerUniverse = pixelsPerUniverse_.load();
    s.readStartCorner = readStartCorner_.load();
    s.readDirection = readDirection_.load();
    s.readWrapMode = readWrapMode_.load();
    s.colorMode = colorMode_.load();
    s.colorRGBWMode = colorRGBWMode_.load();
    s.pixelPadding = pixelPadding_.load();
    return s;
}

QSizeF VideoToDMXEngine::copySize() const
{
    // A size is two doubles and cannot be read atomically as a plain member, hence the lock here
    // and in the other accessors below.
    std::lock_guard g(localLock_);
    return copySize_;
}

void VideoToDMXEngine::setPublish(std::function<void(const std::shared_ptr<PLMTLTextureImage>&)> publish)
{
    std::lock_guard g(localLock_);
    publish_ = std::move(publish);
}

void VideoToDMXEngine::setCropSource(std::function<QRectF(const QSizeF& frameSize)> source)
{
    std::lock_guard g(localLock_);
    cropSource_ = std::move(source);
}

void VideoToDMXEngine::setCopySize(const QSizeF& size)
{
    std::lock_guard g(localLock_);
    copySize_ = size;
}

QRectF VideoToDMXEngine::crop() const
{
    std::lock_guard g(localLock_);
    return crop_;
}

void VideoToDMXEngine::setCrop(const QRectF& crop)
{
    std::lock_guard g(localLock_);
    crop_ = crop;
}

// For example, (0, 3) follows the default and gives 2, (4, 3) gives 3, and (1, 3) or (7, 3) gives
// 0.
int VideoToDMXEngine::rgbwConversionMode(qint64 variant, qint64 defaultVariant)
{
    const qint64 v = variant == 0 ? defaultVariant : variant;
    return v >= 2 && v <= 4 ? int(v - 1) : 0;
}

QSize VideoToDMXEngine::usedCopySize(const QSizeF& size)
{
    const auto side = [](double v) {
        // Written as a negated comparison because any comparison with NaN is false.
        if (!(v >= 1))
            return 1;   // also NaN
        // Limited while still a double, so a huge or infinite value becomes 256 before the cast to
        // int. 8.5 rounds to 9.
        return int(std::min<double>(std::round(v), maxCopySide));
    };
    return {side(size.width()), side(size.height())};
}

// Without a context the tick does nothing. Writing comes first because it frees slots that the
// conversion can then take in the same tick.
void VideoToDMXEngine::tick()
{
    std::lock_guard g(tickLock_);
    PLGLContextGuard guard;
    if (!guard)
        return;
    _writeFinished(guard.gl());
    _startConversion(guard.gl());
}

// Picks the signaled slot with the highest serial. If 5 and 6 are finished and 7 is not, 6 is
// written, 5 is dropped and 7 stays in flight for a later tick.
void VideoToDMXEngine::_writeFinished(QOpenGLFunctions_4_5_Core* gl)
{
    GL& g = *gl_;
    GL::Slot* newest = nullptr;
    for (GL::Slot& s : g.ring)
        if (s.fence && s.fence->isSignaled() && (!newest || s.serial > newest->serial))
            newest = &s;
    if (!newest)
        return;
    // Older readbacks, finished or not, would only write stale pixels after the newest.
    for (GL::Slot& s : g.ring)
        if (s.fence && s.serial < newest->serial)
            s.fence.reset();
    // Cleared before mapping, so the slot becomes free again even if the mapping fails.
    newest->fence.reset();
    // The fence has signaled, so the GPU has finished with this buffer and mapping it need not
    // wait.
    const void* mapped = gl->glMapNamedBufferRange(newest->pbo, 0, newest->bytes, GL_MAP_READ_BIT);
    if (!mapped) {
        PLGL::checkErrors(gl, "VideoToDMXEngine map");
        return;
    }
    // Size and row stride come from the slot, but the settings are read now, so a new start
    // channel or port already applies to pixels converted earlier.
    videoToDMXWrite(static_cast<const std::uint8_t*>(mapped), newest->w, newest->h, qsizetype(newest->w) * 4,
                    settings(), blackOut_.load(), ports_);
    gl->glUnmapNamedBuffer(newest->pbo);
}

// Each early return before the fence is set leaves the chosen slot free, so an abandoned
// conversion costs only that frame.
void VideoToDMXEngine::_startConversion(QOpenGLFunctions_4_5_Core* gl)
{
    GL& g = *gl_;
    const auto frame = frames_ ? frames_() : nullptr;
    if (!frame || !frame->texture())
        return;
    GL::Slot* slot = nullptr;
    for (GL::Slot& s : g.ring)
        if (!s.fence) {
            slot = &s;
            break;
        }
    if (!slot)
        return;   // the GPU is behind: this frame is skipped, never waited for
    // The crop is applied to a copy, leaving the image handed out by the frame source with its own
    // rectangle.
    const auto image = frame->copy();
    std::function<QRectF(const QSizeF&)> cropSource;
    {
        // The callback is copied under the lock and called outside it. localLock_ is not
        // recursive, so a callback that used crop() or setCopySize() would otherwise deadlock, as
        // would the crop() call below.
        std::lock_guard lg(localLock_);
        cropSource = cropSource_;
    }
    ApplyNormalizedCropToImage(image, cropSource ? cropSource(frame->srcRect().size()) : crop());
    const auto texture = image->texture();
    // The shader reads a sampler2D with normalized coordinates, so other texture targets cannot be
    // used.
    if (!texture || texture->target() != GL_TEXTURE_2D || texture->width() <= 0 || texture->height() <= 0)
        return;
    const QRectF src = image->srcRect();
    // An empty crop has nothing to sample; the negated form also turns away NaN.
    if (!(src.width() > 0 && src.height() > 0))
        return;
    // Built on the first usable frame, when a context is sure to be current.
    if (!g.program && !g.programFailed) {
        g.program = link(gl);
        g.programFailed = !g.program;
    }
    if (!g.program)
        return;
    const QSize size = usedCopySize(copySize());
    const int w = size.width(), h = size.height();
    const auto pool = PLMTLPool::global();
    const auto out = pool ? pool->rgba8TexSized(QSizeF(w, h)) : nullptr;
    if (!out || !out->texture())
        return;
    out->setSrcRect(QRectF(0, 0, w, h));   // a pooled texture may be larger
    // Leaves only errors of this pass for the check at its end.
    PLGL::clearErrors(gl);
    texture->waitForWrites();

    GLuint fbo = 0, vao = 0, sampler = 0;
    gl->glCreateFramebuffers(1, &fbo);
    gl->glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, out->texture()->name(), 0);
    gl->glCreateVertexArrays(1, &vao);
    gl->glCreateSamplers(1, &sampler);
    // Nearest filtering makes each of the sixteen samples read a single texel, and clamping stops
    // coordinates from wrapping to the opposite edge. A sampler object overrides the texture's own
    // parameters, so the source texture is not modified.
    gl->glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const bool complete = gl->glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        const double texW = texture->width(), texH = texture->height();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        // Covers the picture only, not the whole of a larger pooled texture.
        gl->glViewport(0, 0, w, h);
        // The alpha channel carries data here, such as white in RGBW, so blending would corrupt
        // the result. Scissor and depth tests could discard pixels.
        gl->glDisable(GL_BLEND);
        gl->glDisable(GL_SCISSOR_TEST);
        gl->glDisable(GL_DEPTH_TEST);
        gl->glUseProgram(g.program);
        gl->glBindVertexArray(vao);
        gl->glBindTextureUnit(0, texture->name());
        gl->glBindSampler(0, sampler);
        // A source rectangle of (480, 0, 960, 1080) in a 1920 x 1080 texture becomes (0.25, 0,
        // 0.5, 1).
        gl->glUniform4f(gl->glGetUniformLocation(g.program, "rect"), float(src.x() / texW), float(src.y() / texH),
                        float(src.width() / texW), float(src.height() / texH));
        gl->glUniform2i(gl->glGetUniformLocation(g.program, "flip"), image->flipH() ? 1 : 0, image->flipV() ? 1 : 0);
        gl->glUniform2f(gl->glGetUniformLocation(g.program, "outSize"), float(w), float(h));
        const qint64 mode = colorMode_.load();
        // Modes outside 2..4, including Grey at 0, are sent as 1, for which the shader passes the
        // averaged colour through.
        gl->glUniform1i(gl->glGetUniformLocation(g.program, "mode"), mode >= 2 && mode <= 4 ? int(mode) : 1);
        gl->glUniform1i(gl->glGetUniformLocation(g.program, "rgbwMode"),
                        rgbwConversionMode(colorRGBWMode_.load(), defaultRGBWMode_.load()));
        // Vertices 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3), one triangle that covers the
        // whole viewport without any vertex buffer.
        gl->glDrawArrays(GL_TRIANGLES, 0, 3);

        const qsizetype bytes = qsizetype(w) * h * 4;
        // Storage is renewed only when the byte count changes. 8 x 6 and 6 x 8 both need 192 bytes
        // and share it, which is why width and height are recorded separately.
        if (!slot->pbo || slot->bytes != bytes) {
            if (!slot->pbo)
                gl->glCreateBuffers(1, &slot->pbo);
            gl->glNamedBufferData(slot->pbo, bytes, nullptr, GL_STREAM_READ);
            slot->bytes = bytes;
        }
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, slot->pbo);
        // RGBA rows are a multiple of 4 bytes, so this adds no padding and the rows match the
        // stride of width * 4 used when writing.
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // With a pixel pack buffer bound, the null pointer means offset 0 in that buffer, and the
        // call can return before the copy is done.
        gl->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // If it stayed bound, a later glReadPixels in this context would take its pointer as an
        // offset into this buffer.
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        gl->glBindSampler(0, 0);
        gl->glBindTextureUnit(0, 0);
        gl->glBindVertexArray(0);
        gl->glUseProgram(0);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    gl->glDeleteSamplers(1, &sampler);
    gl->glDeleteVertexArrays(1, &vao);
    gl->glDeleteFramebuffers(1, &fbo);
    // The error check stands first so that it also runs when the framebuffer is incomplete.
    // Leaving here keeps the slot without a fence and therefore free.
    if (!PLGL::checkErrors(gl, "VideoToDMXEngine pass") || !complete)
        return;
    slot->w = w;
    slot->h = h;
    slot->serial = ++g.serial;
    // Created after the draw and the readback, so its signal covers both. Setting it is what marks
    // the slot as in flight.
    slot->fence = PLGLFence::create();
    if (!slot->fence)
        return;
    // The same fence goes with the output texture, so its users can tell when the drawing is
    // complete.
    out->texture()->setWriteFence(slot->fence);
    std::function<void(const std::shared_ptr<PLMTLTextureImage>&)> publish;
    {
        std::lock_guard lg(localLock_);
        publish = publish_;
    }
    // Runs outside localLock_, so the callback may use the setters. tickLock_ is still held by
    // tick(), so it must not call tick() or stop() on this engine.
    if (publish)
        publish(out);
}
