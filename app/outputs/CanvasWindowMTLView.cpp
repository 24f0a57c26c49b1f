#include "app/outputs/CanvasWindowMTLView.h"

#include "app/canvas/Canvas.h"
#include "app/outputs/CanvasWindow.h"
#include "app/outputs/CanvasWindowCompositor.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "app/outputs/CanvasWindowQuad.h"
#include "control/routing/PLTapReceive.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLThreadContext.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

const QString kMainOutput = QStringLiteral("Main Output");
const QByteArray kProgramKey = QByteArrayLiteral("CanvasWindowMTLView/sprite/1");

std::mutex factoryLock;
CanvasWindowMTLView::CompositorFactory compositorFactory;   // under factoryLock

const char* kVertexShader = R"(#version 450 core
layout(location = 0) in vec4 inColor;
layout(location = 1) in vec4 inPosition;
layout(location = 2) in vec2 inTexCoord;
layout(location = 3) in uint inTexSwitch;
uniform mat4 mvp;
out vec4 vColor;
out vec2 vTexCoord;
flat out uint vTexSwitch;
void main()
{
    gl_Position = mvp * inPosition;
    vColor = inColor;
    vTexCoord = inTexCoord;
    vTexSwitch = inTexSwitch;
}
)";

const char* kFragmentShader = R"(#version 450 core
in vec4 vColor;
in vec2 vTexCoord;
flat in uint vTexSwitch;
layout(binding = 0) uniform sampler2D tex;
out vec4 fragColor;
void main()
{
    if (vTexSwitch == 0u)
        fragColor = texture(tex, vTexCoord / vec2(textureSize(tex, 0))) * vColor;
    else
        fragColor = vColor;
}
)";

GLuint compileShader(QOpenGLFunctions_4_5_Core* f, GLenum type, const char* source)
{
    const GLuint s = f->glCreateShader(type);
    f->glShaderSource(s, 1, &source, nullptr);
    f->glCompileShader(s);
    GLint ok = 0;
    f->glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        f->glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
        PLLog("ERR: output window shader did not compile: %s", log);
        f->glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

struct CanvasWindowMTLView::TexSlot {
    mutable std::mutex lock;
    std::shared_ptr<PLMTLTextureImage> texture;

    std::shared_ptr<PLMTLTextureImage> get() const
    {
        std::lock_guard g(lock);
        return texture;
    }
    void set(std::shared_ptr<PLMTLTextureImage> t)
    {
        std::shared_ptr<PLMTLTextureImage> old;
        std::lock_guard g(lock);
        old.swap(texture);
        texture = std::move(t);
    }
};

struct CanvasWindowMTLView::GLState {
    QOpenGLContext* context = nullptr;   // owned; belongs to no thread between draws
    std::weak_ptr<PLMTLDevice> device;
    QOpenGLFunctions_4_5_Core* f = nullptr;   // valid while the context is current
    GLuint program = 0;                       // shared, kept by the device's program cache
    GLint mvpLocation = -1;
    GLuint vao = 0;       // this context's own
    GLuint vbo = 0;       // shared: freed through the device's deletion queue
    GLuint readFbo = 0;   // this context's own
    bool failed = false;  // logged once; the view then draws nothing
};

CanvasWindowMTLView::CanvasWindowMTLView(CanvasWindow* window)
    : window_(window),
      canvas_(Canvas::mainCanvas()),
      rTap_(PLTapReceive::create()),
      tmpDisplayTex_(std::make_shared<TexSlot>())
{
}

CanvasWindowMTLView::~CanvasWindowMTLView()
{
    prepareToBeDeleted();
}

void CanvasWindowMTLView::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    {
        std::lock_guard g(stateLock_);
        windowPtr_.reset();
    }
    rTap_->prepareToBeDeleted();
    std::lock_guard g(glLock_);
    if (comp_) {
        comp_->prepareToBeDeleted();
        comp_.reset();
    }
    releaseGL();
    tmpDisplayTex_->set(nullptr);
}

void CanvasWindowMTLView::setCompositorFactory(CompositorFactory factory)
{
    std::lock_guard g(factoryLock);
    compositorFactory = std::move(factory);
}

std::shared_ptr<CanvasWindowPtr> CanvasWindowMTLView::windowPtr() const
{
    std::lock_guard g(stateLock_);
    return windowPtr_.lock();
}

void CanvasWindowMTLView::setWindowPtr(const std::weak_ptr<CanvasWindowPtr>& windowPtr)
{
    std::lock_guard g(stateLock_);
    windowPtr_ = windowPtr;
}

std::shared_ptr<PLMTLTextureImage> CanvasWindowMTLView::tmpDisplayTex() const
{
    return tmpDisplayTex_->get();
}

void CanvasWindowMTLView::setTmpDisplayTex(const std::shared_ptr<PLMTLTextureImage>& texture)
{
    tmpDisplayTex_->set(texture);
}

std::optional<std::array<float, 16>> CanvasWindowMTLView::mvpBuffer() const
{
    std::lock_guard g(stateLock_);
    return mvp_;
}

void CanvasWindowMTLView::setMvpBuffer(const std::optional<std::array<float, 16>>& matrix)
{
    std::lock_guard g(stateLock_);
    mvp_ = matrix;
}

// ---- Mouse and sprites

void CanvasWindowMTLView::canvasGLBGSpriteAction(int actionType, const QPointF& p)
{
    if (deleted_.load())
        return;
    QRectF r = bgSpriteRect();
    if (r.isEmpty() && window_)
        r = QRectF(QPointF(0, 0), QSizeF(window_->pixelSize()));
    const double x = std::isfinite(p.x()) ? std::clamp(p.x(), 0.0, std::max(0.0, r.width())) : 0.0;
    const double y = std::isfinite(p.y()) ? std::clamp(p.y(), 0.0, std::max(0.0, r.height())) : 0.0;
    {
        std::lock_guard g(stateLock_);
        clickedColorPoint_ = QPointF(x, y);
    }
    if (actionType == 1 || actionType == 4)
        mouseDown_.store(true);
    else if (actionType == 3)
        mouseDown_.store(false);
}

QPointF CanvasWindowMTLView::clickedColorPoint() const
{
    std::lock_guard g(stateLock_);
    return clickedColorPoint_;
}

void CanvasWindowMTLView::updateSprites()
{
    if (deleted_.load())
        return;
    spritesNeedUpdate_.store(false);
    const QSize px = window_ ? window_->pixelSize() : QSize();
    std::lock_guard g(stateLock_);
    bgSpriteRect_ = QRectF(QPointF(0, 0), QSizeF(px));
}

QRectF CanvasWindowMTLView::bgSpriteRect() const
{
    std::lock_guard g(stateLock_);
    return bgSpriteRect_;
}

// ---- Drawing (display-link thread)

void CanvasWindowMTLView::prepForDrawing()
{
    if (deleted_.load())
        return;
    const auto wp = windowPtr();
    if (!wp || comp_ || !canvas_ || !Canvas::skipCanvasRenderFlag())
        return;
    const QString src = wp->source();
    if (!src.isNull() && src != kMainOutput)
        return;
    CompositorFactory factory;
    {
        std::lock_guard g(factoryLock);
        factory = compositorFactory;
    }
    if (!factory)
        return;
    comp_ = factory();
    if (comp_) {
        comp_->setTopLevelAndSkippingCanvas(true);
        direct_.store(true);
    }
}

bool CanvasWindowMTLView::draw()
{
    if (deleted_.load() || !window_)
        return false;
    std::unique_lock g(glLock_, std::try_to_lock);
    if (!g.owns_lock() || deleted_.load())
        return false;
    if (spritesNeedUpdate())
        updateSprites();
    prepForDrawing();
    return comp_ ? drawDirectPath() : drawTapPath();
}

bool CanvasWindowMTLView::drawTapPath()
{
    const std::shared_ptr<PLMTLTextureImage> buffer = rTap_->allocAndSafelyGetBuffer();
    if (!beginGL())
        return false;
    // The frame is shown once the render work queued before it has finished; the previous one
    // stays until then, so the display never waits on the GPU.
    auto queue = RenderProperties::global().renderQueue();
    if (queue) {
        auto cb = queue->commandBuffer();
        cb->addCompletedHandler([slot = tmpDisplayTex_, buffer] { slot->set(buffer); });
        cb->commit();
    } else {
        tmpDisplayTex_->set(buffer);
    }
    if (window_->isVisibleOnScreen())
        performDrawing(tmpDisplayTex_->get());
    endGL();
    return true;
}

bool CanvasWindowMTLView::drawDirectPath()
{
    if (!window_->isVisibleOnScreen())
        return false;
    const QSize px = window_->pixelSize();
    auto pool = PLMTLPool::global();
    if (px.isEmpty() || !pool || !canvas_)
        return false;
    if (!beginGL())
        return false;
    auto drawable = pool->bgra8TexSized(QSizeF(px));
    if (!drawable) {
        endGL();
        return false;
    }
    const auto wp = windowPtr();
    QRectF canvasRect;
    if (wp) {
        if (const auto t = wp->displayToCanvasTransform())
            canvasRect = t->mapRect(wp->displayFrame());
    }
    auto queue = RenderProperties::global().renderQueue();
    auto cb = queue ? queue->commandBuffer() : nullptr;
    comp_->renderCompositeeProtocolArray(canvas_->layerArray(), canvasRect, drawable, nullptr, cb);
    if (cb)
        cb->commit();

    QOpenGLFunctions_4_5_Core* f = gl_->f;
    const GLuint target = gl_->context->defaultFramebufferObject();
    drawable->texture()->waitForWrites();
    if (!gl_->readFbo)
        f->glCreateFramebuffers(1, &gl_->readFbo);
    f->glNamedFramebufferTexture(gl_->readFbo, GL_COLOR_ATTACHMENT0, drawable->texture()->name(), 0);
    f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    f->glDisable(GL_SCISSOR_TEST);
    f->glViewport(0, 0, px.width(), px.height());
    // Texture rows run from the top of the picture; the window's rows from the bottom.
    f->glBlitNamedFramebuffer(gl_->readFbo, target, 0, 0, px.width(), px.height(), 0, px.height(), px.width(), 0,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
    f->glNamedFramebufferTexture(gl_->readFbo, GL_COLOR_ATTACHMENT0, 0, 0);
    if (mouseDown_.load())
        sampleClickedColor(px);
    if (auto display = RenderProperties::global().displayCmdQueue()) {
        auto hold = display->commandBuffer();
        hold->addCompletedHandler([drawable] {});
        hold->commit();
    }
    gl_->context->swapBuffers(window_);
    endGL();
    return true;
}

void CanvasWindowMTLView::performDrawing(const std::shared_ptr<PLMTLTextureImage>& texture)
{
    const QSize px = window_->pixelSize();
    if (px.isEmpty())
        return;
    QOpenGLFunctions_4_5_Core* f = gl_->f;
    f->glBindFramebuffer(GL_FRAMEBUFFER, gl_->context->defaultFramebufferObject());
    f->glViewport(0, 0, px.width(), px.height());
    f->glDisable(GL_SCISSOR_TEST);
    f->glDisable(GL_DEPTH_TEST);
    f->glClearColor(0, 0, 0, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);

    const auto wp = windowPtr();
    std::array<float, 16> mvp;
    {
        std::lock_guard g(stateLock_);
        if (!mvp_)
            mvp_ = CanvasWindowQuad::projection(px, wp && wp->flipH(), wp && wp->flipV());
        mvp = *mvp_;
    }

    // The picture (drawBgSprite): nothing without a canvas or a frame.
    const bool drawable = canvas_ && texture && texture->texture() &&
                          texture->texture()->type() == PLMTLTexture::Type::Texture2D;
    if (drawable) {
        f->glUseProgram(gl_->program);
        f->glUniformMatrix4fv(gl_->mvpLocation, 1, GL_FALSE, mvp.data());
        f->glEnable(GL_BLEND);
        f->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        const QRectF src = CanvasWindowQuad::textureSourceRect(wp ? wp->sourceRect() : QRectF(),
                                                              canvas_->canvasSize().height(), texture->flipV());
        const QRectF dst = CanvasWindowQuad::destinationRect(src, window_->pointSize(),
                                                             wp ? wp->canvasSizingMode() : 0,
                                                             wp ? wp->windowDstRect() : QRectF());
        const auto picture = CanvasWindowQuad::pictureStrip(dst, window_->backingScale(), src, texture->flipH(),
                                                            texture->flipV());
        const auto veil = CanvasWindowQuad::opacityStrip(QSizeF(px), canvas_->masterOpacity());
        texture->texture()->waitForWrites();
        f->glBindTextureUnit(0, texture->texture()->name());
        if (auto device = gl_->device.lock())
            f->glBindSampler(0, device->linearSampler());
        f->glNamedBufferSubData(gl_->vbo, 0, sizeof(picture), picture.data());
        f->glNamedBufferSubData(gl_->vbo, sizeof(picture), sizeof(veil), veil.data());
        f->glBindVertexArray(gl_->vao);
        f->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        f->glDrawArrays(GL_TRIANGLE_STRIP, 4, 4);
        f->glBindVertexArray(0);
        f->glBindSampler(0, 0);
        f->glBindTextureUnit(0, 0);
        f->glDisable(GL_BLEND);
        f->glUseProgram(0);
    }
    if (mouseDown_.load())
        sampleClickedColor(px);
    // Keep the frame until the GPU has read it.
    if (drawable) {
        if (auto display = RenderProperties::global().displayCmdQueue()) {
            auto hold = display->commandBuffer();
            hold->addCompletedHandler([texture] {});
            hold->commit();
        }
    }
    gl_->context->swapBuffers(window_);
}

void CanvasWindowMTLView::sampleClickedColor(const QSize& px)
{
    const QPointF p = clickedColorPoint();
    const int w = px.width(), h = px.height();
    const int x = std::clamp(int(std::floor(p.x())), 0, w - 1);
    const int rowFromTop = std::clamp(int(std::floor(h - p.y())), 0, h - 1);
    const int y = h - 1 - rowFromTop;   // the window's rows count from the bottom
    unsigned char rgba[4] = {0, 0, 0, 0};
    QOpenGLFunctions_4_5_Core* f = gl_->f;
    f->glBindFramebuffer(GL_READ_FRAMEBUFFER, gl_->context->defaultFramebufferObject());
    f->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    f->glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const QColor color = QColor::fromRgbF(rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, 1.0f);
    NotificationCenter::defaultCenter().post(QStringLiteral("PLPrevWinClickColorNotification"), &color);
}

// ---- GL context of the view

bool CanvasWindowMTLView::beginGL()
{
    auto device = RenderProperties::global().device();
    if (!device || !device->shareContext())
        return false;
    if (!gl_)
        gl_ = std::make_unique<GLState>();
    if (gl_->failed)
        return false;
    if (gl_->context && gl_->device.lock() != device) {
        gl_->failed = true;   // the render device was replaced: this view's objects are gone
        return false;
    }
    if (!gl_->context) {
        auto* ctx = new QOpenGLContext;   // made on this thread; handed to no thread after the draw
        ctx->setFormat(window_->format());
        ctx->setShareContext(device->shareContext());
        if (!PLGLThreadContext::createContext(ctx) || !ctx->shareContext()) {
            PLLog("ERR: unable to create the GL context of an output window");
            PLGLThreadContext::destroyContext(ctx);
            gl_->failed = true;
            return false;
        }
        gl_->context = ctx;
        gl_->device = device;
    } else if (gl_->context->thread() != QThread::currentThread()) {
        gl_->context->moveToThread(QThread::currentThread());
    }
    if (!gl_->context->makeCurrent(window_)) {
        endGL();
        return false;
    }
    gl_->f = PLGL::functions();
    if (!gl_->f || !ensureProgram()) {
        endGL();
        return false;
    }
    return true;
}

void CanvasWindowMTLView::endGL()
{
    if (!gl_ || !gl_->context)
        return;
    if (QOpenGLContext::currentContext() == gl_->context)
        gl_->context->doneCurrent();
    gl_->f = nullptr;
    gl_->context->moveToThread(nullptr);
}

bool CanvasWindowMTLView::ensureProgram()
{
    QOpenGLFunctions_4_5_Core* f = gl_->f;
    auto device = gl_->device.lock();
    if (!device)
        return false;
    if (!gl_->program) {
        GLuint program = device->cachedProgram(kProgramKey);
        if (!program) {
            const GLuint vs = compileShader(f, GL_VERTEX_SHADER, kVertexShader);
            const GLuint fs = compileShader(f, GL_FRAGMENT_SHADER, kFragmentShader);
            if (vs && fs) {
                program = f->glCreateProgram();
                f->glAttachShader(program, vs);
                f->glAttachShader(program, fs);
                f->glLinkProgram(program);
                GLint ok = 0;
                f->glGetProgramiv(program, GL_LINK_STATUS, &ok);
                if (!ok) {
                    PLLog("ERR: output window shader did not link");
                    f->glDeleteProgram(program);
                    program = 0;
                }
            }
            if (vs)
                f->glDeleteShader(vs);
            if (fs)
                f->glDeleteShader(fs);
            if (!program) {
                gl_->failed = true;
                return false;
            }
            // Another window may have linked one meanwhile: keep the cached one.
            if (const GLuint cached = device->cachedProgram(kProgramKey)) {
                f->glDeleteProgram(program);
                program = cached;
            } else {
                device->cacheProgram(kProgramKey, program);
            }
        }
        gl_->program = program;
        gl_->mvpLocation = f->glGetUniformLocation(program, "mvp");
    }
    if (!gl_->vao) {
        f->glCreateBuffers(1, &gl_->vbo);
        f->glNamedBufferData(gl_->vbo, 8 * sizeof(PLSpriteVertex), nullptr, GL_DYNAMIC_DRAW);
        f->glCreateVertexArrays(1, &gl_->vao);
        f->glVertexArrayVertexBuffer(gl_->vao, 0, gl_->vbo, 0, sizeof(PLSpriteVertex));
        f->glVertexArrayAttribFormat(gl_->vao, 0, 4, GL_FLOAT, GL_FALSE, offsetof(PLSpriteVertex, color));
        f->glVertexArrayAttribFormat(gl_->vao, 1, 4, GL_FLOAT, GL_FALSE, offsetof(PLSpriteVertex, position));
        f->glVertexArrayAttribFormat(gl_->vao, 2, 2, GL_FLOAT, GL_FALSE, offsetof(PLSpriteVertex, texCoord));
        f->glVertexArrayAttribIFormat(gl_->vao, 3, 1, GL_UNSIGNED_BYTE, offsetof(PLSpriteVertex, texSwitch));
        for (GLuint a = 0; a < 4; ++a) {
            f->glEnableVertexArrayAttrib(gl_->vao, a);
            f->glVertexArrayAttribBinding(gl_->vao, a, 0);
        }
    }
    return PLGL::checkErrors(f, "CanvasWindowMTLView set-up");
}

void CanvasWindowMTLView::releaseGL()
{
    if (!gl_)
        return;
    if (gl_->context) {
        // Between draws the context belongs to no thread, so this thread may take it to delete it.
        if (gl_->context->thread() != QThread::currentThread())
            gl_->context->moveToThread(QThread::currentThread());
        if (auto device = gl_->device.lock()) {
            if (gl_->vbo)
                device->deletionQueue().deleteBuffer(gl_->vbo);
        }
        // The vertex array and framebuffer belong to the context and go with it.
        PLGLThreadContext::destroyContext(gl_->context);
    }
    gl_.reset();
}
