#include "app/outputs/CanvasWindowMTLView.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/CanvasController.h"
#include "app/outputs/CanvasDisplayPtr.h"
#include "app/outputs/CanvasOutputs.h"
#include "app/outputs/CanvasScreens.h"
#include "app/outputs/CanvasWindow.h"
#include "app/outputs/CanvasWindowCompositor.h"
#include "app/outputs/CanvasWindowPtr.h"
#include "app/outputs/OutputSeams.h"
#include "app/outputs/CanvasWindowQuad.h"
#include "control/routing/PLTapReceive.h"
#include "platform/basics/PLCursor.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLGLThreadContext.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/COM_PALUND_PLOPENSOURCE_PLSizingTool.h"
#include "platform/gpu/RenderProperties.h"

#include <QKeyEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString kMainOutput = QStringLiteral("Main Output");

// The sprite shaders read the strips (PLSpriteVertex, 48 bytes: std140's stride for this struct)
// from a uniform block by vertex id, so a draw needs no vertex array or buffer of its own.
#define SPRITE_INPUTS                                                                                    \
    "#version 450 core\n"                                                                               \
    "struct SpriteVertex { vec4 color; vec4 position; vec2 texCoord; uint texSwitch; };\n"             \
    "layout(std140, binding = 0) uniform CanvasWindowSprites { SpriteVertex vertices[8]; };\n"         \
    "layout(std140, binding = 1) uniform CanvasWindowMVP { mat4 mvp; };\n"

// The picture and the veil are drawn by programs of their own: a fragment of the picture only
// samples (its strip is white, so the colour would multiply by one), a fragment of the veil is
// only its colour. The picture is always the first draw over the opaque black clear, so it
// writes its colour times its alpha, opaque, with no blending: what blending over that black
// gives, without the software renderer reading the window back for every pixel. Texel
// coordinates are made texture coordinates once a vertex. The software renderer shades the
// window's every pixel a frame, so what a fragment does not need is left out.
const char* kPictureVertexShader = SPRITE_INPUTS R"(layout(binding = 0) uniform sampler2D tex;
layout(location = 0) out vec2 vTexCoord;
void main()
{
    SpriteVertex v = vertices[gl_VertexID];
    gl_Position = mvp * v.position;
    vTexCoord = v.texCoord / vec2(textureSize(tex, 0));
}
)";

const char* kPictureFragmentShader = R"(#version 450 core
layout(binding = 0) uniform sampler2D tex;
layout(location = 0) in vec2 vTexCoord;
layout(location = 0) out vec4 fragColor;
void main()
{
    vec4 c = texture(tex, vTexCoord);
    fragColor = vec4(c.rgb * c.a, 1.0);
}
)";

const char* kVeilVertexShader = SPRITE_INPUTS R"(layout(location = 0) out vec4 vColor;
void main()
{
    SpriteVertex v = vertices[gl_VertexID];
    gl_Position = mvp * v.position;
    vColor = v.color;
}
)";

const char* kVeilFragmentShader = R"(#version 450 core
layout(location = 0) in vec4 vColor;
layout(location = 0) out vec4 fragColor;
void main()
{
    fragColor = vColor;
}
)";
#undef SPRITE_INPUTS

static_assert(sizeof(CanvasWindowQuad::Strip) * 2 == 8 * 48, "the vertex shaders read eight 48-byte vertices");

enum class SpriteKind { Picture, Veil };

// One pipeline of each kind for every view, linked on first use; made again for a new render device.
std::shared_ptr<PLMTLRenderPipelineState> spritePipeline(SpriteKind kind)
{
    struct Slot {
        std::weak_ptr<PLMTLDevice> madeFor;
        std::shared_ptr<PLMTLRenderPipelineState> pipeline;
        bool failed = false;
    };
    static std::mutex lock;
    static Slot pipelines[2];   // under lock
    auto device = RenderProperties::global().device();
    if (!device)
        return nullptr;
    std::lock_guard g(lock);
    Slot& slot = pipelines[kind == SpriteKind::Picture ? 0 : 1];
    if (slot.madeFor.lock() != device) {
        slot.madeFor = device;
        slot.pipeline.reset();
        slot.failed = false;
    }
    if (!slot.pipeline && !slot.failed) {
        const bool picture = kind == SpriteKind::Picture;
        PLMTLRenderPipelineDescriptor d;
        d.vertexFunction = std::make_shared<PLMTLFunction>(
            picture ? QStringLiteral("CanvasWindowMTLViewVertShader") : QStringLiteral("CanvasWindowMTLViewVeilVertShader"),
            PLMTLFunctionType::Vertex, QByteArray(picture ? kPictureVertexShader : kVeilVertexShader));
        d.fragmentFunction = std::make_shared<PLMTLFunction>(
            picture ? QStringLiteral("CanvasWindowMTLViewFragShader") : QStringLiteral("CanvasWindowMTLViewVeilFragShader"),
            PLMTLFunctionType::Fragment, QByteArray(picture ? kPictureFragmentShader : kVeilFragmentShader));
        d.label = picture ? QStringLiteral("CanvasWindowMTLView") : QStringLiteral("CanvasWindowMTLView veil");
        d.blendingEnabled = !picture;
        d.sourceRGBBlendFactor = PLMTLBlendFactor::SourceAlpha;
        d.destinationRGBBlendFactor = PLMTLBlendFactor::OneMinusSourceAlpha;
        d.sourceAlphaBlendFactor = PLMTLBlendFactor::One;
        d.destinationAlphaBlendFactor = PLMTLBlendFactor::OneMinusSourceAlpha;
        QString error;
        slot.pipeline = PLMTLRenderPipelineState::create(d, &error);
        if (!slot.pipeline) {
            slot.failed = true;   // the sources do not change, so neither would the outcome
            PLLog("ERR: unable to make PSO, %s", qPrintable(error));
        }
    }
    return slot.pipeline;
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

struct CanvasWindowMTLView::DrawPlan {
    QSize pixels;
    std::shared_ptr<PLMTLTextureImage> image;   // null: black
    SpriteDraw draw{};

    bool operator==(const DrawPlan& o) const
    {
        return pixels == o.pixels && image == o.image &&
               (image ? image->texture() : nullptr) == (o.image ? o.image->texture() : nullptr) &&
               std::memcmp(&draw, &o.draw, sizeof draw) == 0;
    }
};

struct CanvasWindowMTLView::GLState {
    QOpenGLContext* context = nullptr;   // owned; belongs to no thread between draws
    std::weak_ptr<PLMTLDevice> device;
    QOpenGLFunctions_4_5_Core* f = nullptr;   // valid while the context is current
    GLuint readFbo = 0;   // this context's own
    bool failed = false;  // logged once; the view then draws nothing
    // The frames the last tap-path draw read, held until the next draw (or the context's end)
    // lets them go with this context current: the pool then fences them behind those reads.
    std::vector<std::shared_ptr<PLMTLTextureImage>> drawn;
    std::optional<DrawPlan> lastDraw;   // what the window shows since the last tap-path draw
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
    trackingArea_.store(false);   // and never again
    rTap_->prepareToBeDeleted();
    std::lock_guard g(glLock_);
    if (comp_) {
        comp_->prepareToBeDeleted();
        comp_.reset();
    }
    releaseGL();
    pendingOldest_.reset();
    pendingLatest_.reset();
    tmpDisplayTex_->set(nullptr);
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

void CanvasWindowMTLView::canvasGLBGSpriteAction(int actionType, const QPointF& p,
                                                 const std::optional<QPointF>& screenLocation,
                                                 Qt::KeyboardModifiers modifiers)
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

    const auto wp = windowPtr();
    if (!wp || !window_)
        return;
    std::shared_ptr<LayerGroupSpriteManager> editor;
    if (handlesShown(&editor)) {
        resizing_.store(false);
        const auto transform = wp->displayToCanvasTransform();
        if (!transform || !editor || !std::isfinite(p.x()) || !std::isfinite(p.y()))
            return;
        const double m = window_->backingScale();
        const QPointF origin = wp->displayFrame().topLeft();   // x and the bottom edge, y up
        const QPointF canvasPoint = transform->map(QPointF(p.x() / m + origin.x(), p.y() / m + origin.y()));
        using M = OutputSeams::LayoutEditorMouse;
        const quint64 flags = quint64(modifiers.toInt());
        std::optional<bool> taken;
        switch (actionType) {
        case 2: OutputSeams::layoutEditorMouse(editor, M::Dragged, canvasPoint, 0); break;
        case 3: OutputSeams::layoutEditorMouse(editor, M::Up, canvasPoint, 0); break;
        case 6: OutputSeams::layoutEditorMouse(editor, M::RightUp, canvasPoint, 0); break;
        case 1:
        case 4: taken = OutputSeams::layoutEditorMouse(editor, M::Down, canvasPoint, flags); break;
        case 5: taken = OutputSeams::layoutEditorMouse(editor, M::RightDown, canvasPoint, flags); break;
        default: break;
        }
        if (taken && !*taken)
            OutputSeams::layoutEditorMouse(editor, M::BgSpriteAction, canvasPoint, 0);
        return;
    }
    if (!wp->userResizable() || fullscreen()) {
        resizing_.store(false);
        return;
    }
    const QPointF screen = screenLocation ? *screenLocation
                                          : CanvasScreens::pointForQtGlobalPosition(QPointF(QCursor::pos()));
    if (actionType == 1) {
        const int anchor = std::isfinite(p.x()) && std::isfinite(p.y()) ? rectAnchorForLocalPoint(p) : -1;
        resizeAnchor_.store(oppositeAnchor(anchor));
        setFrameOnResizeStart(window_->frame());
        setResizeStartLoc(screen);
        resizing_.store(true);
    } else if (actionType == 2 && resizing_.load()) {
        resizeWindowTo(screen);
    } else if (actionType == 3) {
        resizing_.store(false);
    }
}

void CanvasWindowMTLView::resizeWindowTo(const QPointF& screen)
{
    const auto wp = windowPtr();
    if (!wp || !window_ || !std::isfinite(screen.x()) || !std::isfinite(screen.y()))
        return;
    const QSizeF canvasSize = canvas_ ? canvas_->canvasSize() : Canvas::mainCanvasSize();
    const QRectF frame = resizedFrame(frameOnResizeStart(), int(resizeAnchor_.load()), screen - resizeStartLoc(),
                                      canvasSize, wp->keepCanvasAspectRatioOnResize());
    window_->setFrame(frame, true);
    wp->setDisplayFrame(window_->frame());
    NotificationCenter::defaultCenter().post(QStringLiteral("UserResizedCanvasWindowNotification"), wp.get());
    wp->setDisplayToCanvasTransform(COM_PALUND_PLOPENSOURCE_PLSizingTool::inverseTransformThatFitsRect(
        wp->sourceRect(), wp->displayFrame(), int(wp->canvasSizingMode())));
}

// ---- Hit areas and resizing

namespace {

constexpr double kMinWidth = 320;

// The point of `r` (y up) an anchor names.
QPointF anchorPoint(const QRectF& r, int anchor)
{
    const double l = r.x(), b = r.y(), rt = r.x() + r.width(), t = r.y() + r.height();
    const double cx = l + r.width() / 2, cy = b + r.height() / 2;
    switch (anchor) {
    case 1: return {l, t};
    case 2: return {rt, t};
    case 3: return {l, b};
    case 4: return {rt, b};
    case 5: return {cx, t};
    case 6: return {rt, cy};
    case 7: return {cx, b};
    case 8: return {l, cy};
    default: return {cx, cy};
    }
}

// A rectangle of `size` whose anchor lies on `point`.
QRectF placed(const QSizeF& size, int anchor, const QPointF& point)
{
    const QPointF offset = anchorPoint(QRectF(QPointF(0, 0), size), anchor);
    return QRectF(point - offset, size);
}

QRectF resizedKeeping(const QRectF& start, int anchor, double dw, double dh)
{
    return placed(QSizeF(start.width() + dw, start.height() + dh), anchor, anchorPoint(start, anchor));
}

} // namespace

QRectF CanvasWindowMTLView::mouseoverRectForAnchor(const QRectF& b, double m, int anchor, double d)
{
    const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
    QRectF r;
    switch (anchor) {
    case 0: r = QRectF(x + d, y + d, w - 2 * d, h - 2 * d); break;
    case 1: r = QRectF(x, y + h - d, d, d); break;
    case 2: r = QRectF(x + w - d, y + h - d, d, d); break;
    case 3: r = QRectF(x, y, d, d); break;
    case 4: r = QRectF(x + w - d, y, d, d); break;
    case 5: r = QRectF(x + d, y + h - d, w - 2 * d, d); break;
    case 6: r = QRectF(x + w - d, y + d, d, h - 2 * d); break;
    case 7: r = QRectF(x + d, y, w - 2 * d, d); break;
    case 8: r = QRectF(x, y + d, d, h - 2 * d); break;
    default: return QRectF();
    }
    return QRectF(r.x() * m, r.y() * m, r.width() * m, r.height() * m);
}

QRectF CanvasWindowMTLView::mouseoverRectForAnchor(int anchor, double width) const
{
    return mouseoverRectForAnchor(localBounds(), window_ ? window_->backingScale() : 1.0, anchor, width);
}

int CanvasWindowMTLView::rectAnchorForLocalPoint(const QRectF& bounds, double m, const QPointF& p)
{
    for (int anchor = 0; anchor <= 8; ++anchor) {
        const QRectF r = mouseoverRectForAnchor(bounds, m, anchor, kHandleWidth);
        // Half-open, so that neighbouring areas never both hold a point.
        if (p.x() >= r.left() && p.x() < r.x() + r.width() && p.y() >= r.top() && p.y() < r.y() + r.height())
            return anchor;
    }
    return -1;
}

int CanvasWindowMTLView::rectAnchorForLocalPoint(const QPointF& p) const
{
    return rectAnchorForLocalPoint(localBounds(), window_ ? window_->backingScale() : 1.0, p);
}

std::optional<QCursor> CanvasWindowMTLView::cursorForAnchor(int anchor, bool mouseIsDown)
{
    switch (anchor) {
    case 0: return QCursor(mouseIsDown ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    case 1:
    case 4: return QCursor(Qt::SizeFDiagCursor);   // top-left to bottom-right
    case 2:
    case 3: return QCursor(Qt::SizeBDiagCursor);   // bottom-left to top-right
    case 5:
    case 7: return QCursor(Qt::SizeVerCursor);
    case 6:
    case 8: return QCursor(Qt::SizeHorCursor);
    default: return std::nullopt;
    }
}

int CanvasWindowMTLView::oppositeAnchor(int anchor)
{
    static constexpr int opposite[9] = {0, 4, 3, 2, 1, 7, 8, 5, 6};
    return anchor >= 0 && anchor <= 8 ? opposite[anchor] : 0;
}

QRectF CanvasWindowMTLView::resizedFrame(const QRectF& s, int anchor, const QPointF& delta, const QSizeF& canvas,
                                         bool keepAspect)
{
    const double dx = delta.x(), dy = delta.y();
    if (anchor <= 0 || anchor > 8)
        return s.translated(dx, dy);
    double dw = 0, dh = 0;
    switch (anchor) {
    case 1: dw = dx; dh = -dy; break;
    case 2: dw = -dx; dh = -dy; break;
    case 3: dw = dx; dh = dy; break;
    case 4: dw = -dx; dh = dy; break;
    case 5: dh = -dy; break;
    case 6: dw = -dx; break;
    case 7: dh = dy; break;
    case 8: dw = dx; break;
    }
    const double cw = canvas.width(), ch = canvas.height();
    const bool canvasHasAspect = std::isfinite(cw) && std::isfinite(ch) && cw > 0 && ch > 0;
    const double minH = canvasHasAspect ? ch * kMinWidth / cw : 0;
    const QRectF r = resizedKeeping(s, anchor, dw, dh);
    double w = r.width(), h = r.height();
    if (!keepAspect || !canvasHasAspect) {
        w = std::max(w, kMinWidth);
        h = std::max(h, minH);
    } else {
        if (anchor <= 4) {
            const QSizeF fitted = COM_PALUND_PLOPENSOURCE_PLSizingTool::rectThatFitsRect(
                                      QRectF(0, 0, cw, ch), r, COM_PALUND_PLOPENSOURCE_PLSizingTool::Fit)
                                      .size();
            w = fitted.width();
            h = fitted.height();
        } else if (anchor == 5 || anchor == 7) {
            w = h * cw / ch;
        } else {
            h = w * ch / cw;
        }
        // A rectangle dragged through itself has no size to fit the canvas in: the smallest.
        if (!(w >= kMinWidth) || !(h >= minH) || r.width() <= 0 || r.height() <= 0) {
            w = kMinWidth;
            h = minH;
        }
    }
    return resizedKeeping(s, anchor, w - s.width(), h - s.height());
}

QRectF CanvasWindowMTLView::frameOnResizeStart() const
{
    std::lock_guard g(stateLock_);
    return frameOnResizeStart_;
}

void CanvasWindowMTLView::setFrameOnResizeStart(const QRectF& frame)
{
    std::lock_guard g(stateLock_);
    frameOnResizeStart_ = frame;
}

QPointF CanvasWindowMTLView::resizeStartLoc() const
{
    std::lock_guard g(stateLock_);
    return resizeStartLoc_;
}

void CanvasWindowMTLView::setResizeStartLoc(const QPointF& location)
{
    std::lock_guard g(stateLock_);
    resizeStartLoc_ = location;
}

// ---- The pointer over the view and keys (main thread)

QRectF CanvasWindowMTLView::localBounds() const
{
    return window_ ? QRectF(QPointF(0, 0), window_->pointSize()) : QRectF();
}

bool CanvasWindowMTLView::handlesShown(std::shared_ptr<LayerGroupSpriteManager>* editor) const
{
    const auto controller = canvas_ ? canvas_->groupController() : nullptr;
    if (!controller || !controller->showHandles())
        return false;
    if (editor)
        *editor = controller->canvasSpriteManager();
    return true;
}

bool CanvasWindowMTLView::fullscreen() const
{
    const auto wp = windowPtr();
    const auto display = wp ? wp->parentDisplay() : nullptr;
    return display && display->fullscreenFlag();
}

void CanvasWindowMTLView::pushResizeCursor(const QCursor& cursor)
{
    if (!window_)
        return;
    // The window's own cursor: it stands only while the pointer is over this window and leaves
    // the application's override stack (the hidden pointer's blank cursor) alone.
    window_->setCursor(cursor);
    cursorPushed_ = true;
}

void CanvasWindowMTLView::popResizeCursor()
{
    if (!cursorPushed_ || !window_)
        return;
    window_->unsetCursor();
    cursorPushed_ = false;
}

void CanvasWindowMTLView::mouseOver(const QPointF& point, Over how)
{
    if (deleted_.load() || !trackingArea_.load() || !window_)
        return;
    const auto wp = windowPtr();
    if (!wp)
        return;
    std::shared_ptr<LayerGroupSpriteManager> editor;
    const bool handles = handlesShown(&editor);
    const bool hidePointer = !handles && fullscreen() && !OutputSeams::canvasSettingsVisible().value_or(false);
    if ((handles || hidePointer || !wp->userResizable()) && cursorPushed_) {
        // The handles came up, the output went fullscreen or the window became fixed meanwhile.
        popResizeCursor();
        lastPushedResizeCursorAnchor_.store(-1);
    }
    if (handles) {
        const QPointF origin = wp->displayFrame().topLeft();
        const auto transform = wp->displayToCanvasTransform();
        const QPointF displayPoint = point + origin;
        if (editor)
            OutputSeams::layoutEditorMouse(editor, OutputSeams::LayoutEditorMouse::Over,
                                           transform ? transform->map(displayPoint) : displayPoint, 0);
        return;
    }
    if (hidePointer) {
        PLCursor::safeHide();
        return;
    }
    if (!wp->userResizable())
        return;
    const double m = window_->backingScale();
    const int anchor = rectAnchorForLocalPoint(QPointF(point.x() * m, point.y() * m));
    const qint64 last = lastPushedResizeCursorAnchor_.load();
    if (how == Over::Moved && anchor == last)
        return;
    if (last != -1 || cursorPushed_)
        popResizeCursor();
    if (const auto cursor = cursorForAnchor(anchor, false))
        pushResizeCursor(*cursor);
    lastPushedResizeCursorAnchor_.store(anchor);
}

void CanvasWindowMTLView::mouseEntered(const QPointF& localPoint)
{
    mouseOver(localPoint, Over::Entered);
}

void CanvasWindowMTLView::mouseMoved(const QPointF& localPoint)
{
    mouseOver(localPoint, Over::Moved);
}

void CanvasWindowMTLView::mouseExited()
{
    if (deleted_.load() || !trackingArea_.load() || !window_)
        return;
    const auto wp = windowPtr();
    if (!wp)
        return;
    std::shared_ptr<LayerGroupSpriteManager> editor;
    if (handlesShown(&editor)) {
        if (editor)
            OutputSeams::layoutEditorMouse(editor, OutputSeams::LayoutEditorMouse::Exit, QPointF(), 0);
        return;
    }
    if (fullscreen() && !OutputSeams::canvasSettingsVisible().value_or(false)) {
        PLCursor::safeUnhide();
        return;
    }
    if (!wp->userResizable())
        return;
    lastPushedResizeCursorAnchor_.store(-1);
    popResizeCursor();
}

void CanvasWindowMTLView::keyDown(QKeyEvent* event)
{
    if (!event)
        return;
    if (event->type() == QEvent::KeyPress && event->key() == Qt::Key_Escape) {
        // The first display on the main screen decides, as it is listed now.
        const auto displays = CanvasOutputs::mainOutputs().displayArray().lockCreateArrayCopy();
        const auto main = std::find_if(displays.cbegin(), displays.cend(),
                                       [](const auto& d) { return d && d->screenNumber() == 0; });
        if (main != displays.cend() && (*main)->fullscreenFlag())
            OutputSeams::fullscreenToggle();
    }
    OutputSeams::outputWindowKey(event);
}

void CanvasWindowMTLView::keyUp(QKeyEvent* event)
{
    if (event)
        OutputSeams::outputWindowKey(event);
}

void CanvasWindowMTLView::updateTrackingAreas()
{
    trackingArea_.store(!deleted_.load());
}

void CanvasWindowMTLView::setFrameSize(const QSizeF& size)
{
    (void)size;   // the window's surface metrics already hold it
    setSpritesNeedUpdate(true);
    setNeedsDisplay();
    if (!deleted_.load())
        updateTrackingAreas();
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
    comp_ = OutputSeams::makeWindowCompositor().value_or(nullptr);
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
    // The window keeps its picture while it shows the frame to show, placed as it would be now:
    // the canvas repeats the frames of slower sources, and a frame still being written waits.
    const bool mustDraw = needsDisplay_.load() || mouseDown_.load();
    if (!mustDraw && buffer == tmpDisplayTex_->get() && !pendingOldest_ && gl_ && gl_->context &&
        window_->isVisibleOnScreen() && lastDrawStillShown(buffer))
        return true;   // no GL at all
    if (!beginGL())
        return false;
    showWhenWritten(buffer);
    const auto shown = tmpDisplayTex_->get();
    if (window_->isVisibleOnScreen() && (mustDraw || !lastDrawStillShown(shown)))
        performDrawing(shown);
    endGL();
    return true;
}

namespace {
bool written(const std::shared_ptr<PLMTLTextureImage>& image)
{
    const auto texture = image ? image->texture() : nullptr;
    const auto fence = texture ? texture->writeFence() : nullptr;
    return !fence || fence->isSignaled();
}
} // namespace

void CanvasWindowMTLView::showWhenWritten(const std::shared_ptr<PLMTLTextureImage>& buffer)
{
    // A new frame is shown once the render work that wrote it has finished; the one shown stays
    // until then, so the display never waits on the GPU. Polled each tick, without a fence of
    // the view's own. The oldest frame waiting is kept until it is written, so that a GPU that is
    // always a tick behind still moves the picture on.
    if (buffer == tmpDisplayTex_->get()) {
        pendingOldest_.reset();
        pendingLatest_.reset();
        return;
    }
    if (!pendingOldest_)
        pendingOldest_ = buffer;
    else if (buffer != *pendingOldest_)
        pendingLatest_ = buffer;
    if (pendingLatest_ && written(*pendingLatest_)) {
        tmpDisplayTex_->set(*pendingLatest_);
        pendingOldest_.reset();
        pendingLatest_.reset();
    } else if (written(*pendingOldest_)) {
        tmpDisplayTex_->set(*pendingOldest_);
        pendingOldest_ = std::move(pendingLatest_);
        pendingLatest_.reset();
    }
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
    present(drawable, px, cb);
    endGL();
    return true;
}

std::optional<CanvasWindowMTLView::DrawPlan> CanvasWindowMTLView::planDrawing(const std::shared_ptr<PLMTLTextureImage>& texture)
{
    const QSize px = window_->pixelSize();
    if (px.isEmpty())
        return std::nullopt;

    const auto wp = windowPtr();
    DrawPlan plan;
    plan.pixels = px;
    SpriteDraw& draw = plan.draw;
    {
        std::lock_guard g(stateLock_);
        if (!mvp_)
            mvp_ = CanvasWindowQuad::projection(px, wp && wp->flipH(), wp && wp->flipV());
        draw.mvp = *mvp_;
    }
    // The picture (drawBgSprite): nothing without a canvas or a frame.
    const bool drawable = canvas_ && texture && texture->texture() &&
                          texture->texture()->type() == PLMTLTexture::Type::Texture2D;
    if (drawable) {
        const QRectF src = CanvasWindowQuad::textureSourceRect(wp ? wp->sourceRect() : QRectF(),
                                                              canvas_->canvasSize().height(), texture->flipV());
        const QRectF dst = CanvasWindowQuad::destinationRect(src, window_->pointSize(),
                                                             wp ? wp->canvasSizingMode() : 0,
                                                             wp ? wp->windowDstRect() : QRectF());
        draw.picture = CanvasWindowQuad::pictureStrip(dst, window_->backingScale(), src, texture->flipH(),
                                                      texture->flipV());
        draw.veil = CanvasWindowQuad::opacityStrip(QSizeF(px), canvas_->masterOpacity());
        plan.image = texture;
    }
    return plan;
}

bool CanvasWindowMTLView::lastDrawStillShown(const std::shared_ptr<PLMTLTextureImage>& texture)
{
    if (!gl_ || !gl_->lastDraw)
        return false;
    const auto plan = planDrawing(texture);
    return plan && *plan == *gl_->lastDraw;
}

void CanvasWindowMTLView::performDrawing(const std::shared_ptr<PLMTLTextureImage>& texture)
{
    auto queue = RenderProperties::global().displayCmdQueue();
    if (!queue)
        return;
    needsDisplay_.store(false);   // before the plan: a change meanwhile makes the next tick draw
    gl_->lastDraw.reset();
    const std::optional<DrawPlan> plan = planDrawing(texture);
    if (!plan)
        return;
    const QSize px = plan->pixels;
    const bool drawable = plan->image != nullptr;
    auto cb = queue->commandBuffer();
    // Drawn straight into the window: no frame texture to clear, blit and give back each tick.
    if (!encodeSpritesInFramebuffer(cb.get(), gl_->context->defaultFramebufferObject(), px,
                                    drawable ? texture->texture() : nullptr, plan->draw))
        return;
    // Nothing waits for this draw: it writes no texture, and the frame it reads is held until the
    // next draw instead of by a fence and a completion of its own each tick.
    if (mouseDown_.load())
        sampleClickedColor(px);
    gl_->drawn.clear();
    if (drawable)
        gl_->drawn.push_back(texture);
    gl_->context->swapBuffers(window_);
    gl_->lastDraw = plan;
    ++tapFramesDrawn_;
}

namespace {

bool encodeSpritesWith(PLMTLRenderCommandEncoder* encoder, const std::shared_ptr<PLMTLTexture>& texture,
                       const CanvasWindowMTLView::SpriteDraw& draw)
{
    if (!encoder)
        return false;
    if (texture) {
        const CanvasWindowQuad::Strip strips[2] = {draw.picture, draw.veil};
        encoder->setRenderPipelineState(spritePipeline(SpriteKind::Picture));
        encoder->setVertexBytes(&strips, sizeof strips, 0);
        encoder->setVertexBytes(draw.mvp.data(), sizeof draw.mvp, 1);
        encoder->setFragmentTexture(texture, 0);
        encoder->drawPrimitives(PLMTLPrimitiveType::TriangleStrip, 0, 4);
        encoder->setFragmentTexture(nullptr, 0);
        // A veil of no darkness blends to what is there: not drawn (a full-window pass saved).
        if (std::any_of(draw.veil.begin(), draw.veil.end(), [](const PLSpriteVertex& v) { return v.color[3] > 0; })) {
            encoder->setRenderPipelineState(spritePipeline(SpriteKind::Veil));
            encoder->drawPrimitives(PLMTLPrimitiveType::TriangleStrip, 4, 4);
        }
    }
    encoder->endEncoding();
    return true;
}

PLMTLRenderPassColorAttachment opaqueBlackClear()
{
    PLMTLRenderPassColorAttachment a;
    a.loadAction = PLMTLLoadAction::Clear;
    a.clearColor = {0, 0, 0, 1};
    return a;
}

} // namespace

bool CanvasWindowMTLView::encodeSprites(PLMTLCommandBuffer* commandBuffer, const std::shared_ptr<PLMTLTexture>& target,
                                        const std::shared_ptr<PLMTLTexture>& texture, const SpriteDraw& draw)
{
    if (!commandBuffer || !target || !spritePipeline(SpriteKind::Picture) || !spritePipeline(SpriteKind::Veil))
        return false;
    PLMTLRenderPassDescriptor pass;
    pass.colorAttachment = opaqueBlackClear();
    pass.colorAttachment.texture = target;
    auto encoder = commandBuffer->renderCommandEncoder(pass);
    return encodeSpritesWith(encoder.get(), texture, draw);
}

bool CanvasWindowMTLView::encodeSpritesInFramebuffer(PLMTLCommandBuffer* commandBuffer, GLuint framebuffer,
                                                     const QSize& size, const std::shared_ptr<PLMTLTexture>& texture,
                                                     const SpriteDraw& draw)
{
    if (!commandBuffer || size.isEmpty() || !spritePipeline(SpriteKind::Picture) || !spritePipeline(SpriteKind::Veil))
        return false;
    // A picture over the whole window writes every pixel, opaque and unblended: the clear under
    // it would be a second pass over the window for nothing.
    PLMTLRenderPassColorAttachment load = opaqueBlackClear();
    if (texture && CanvasWindowQuad::coversViewport(draw.picture, draw.mvp, size))
        load.loadAction = PLMTLLoadAction::DontCare;
    auto encoder = commandBuffer->renderCommandEncoderInFramebuffer(framebuffer, size, load);
    return encodeSpritesWith(encoder.get(), texture, draw);
}

void CanvasWindowMTLView::present(const std::shared_ptr<PLMTLTextureImage>& frame, const QSize& px,
                                  const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    QOpenGLFunctions_4_5_Core* f = gl_->f;
    const GLuint target = gl_->context->defaultFramebufferObject();
    frame->texture()->waitForWrites();
    if (!gl_->readFbo)
        f->glCreateFramebuffers(1, &gl_->readFbo);
    f->glNamedFramebufferTexture(gl_->readFbo, GL_COLOR_ATTACHMENT0, frame->texture()->name(), 0);
    f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    f->glDisable(GL_SCISSOR_TEST);
    f->glViewport(0, 0, px.width(), px.height());
    // Texture rows run from the top of the picture; the window's rows from the bottom.
    f->glBlitNamedFramebuffer(gl_->readFbo, target, 0, 0, px.width(), px.height(), 0, px.height(), px.width(), 0,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
    f->glNamedFramebufferTexture(gl_->readFbo, GL_COLOR_ATTACHMENT0, 0, 0);
    finishFrame(px, {frame}, commandBuffer);
}

void CanvasWindowMTLView::finishFrame(const QSize& px, std::vector<std::shared_ptr<PLMTLTextureImage>> keep,
                                      std::shared_ptr<PLMTLCommandBuffer> commandBuffer)
{
    if (mouseDown_.load())
        sampleClickedColor(px);
    // Keep the frames until the GPU has read them: one commit after the last command that reads them.
    if (!commandBuffer)
        if (auto display = RenderProperties::global().displayCmdQueue())
            commandBuffer = display->commandBuffer();
    if (commandBuffer) {
        commandBuffer->addCompletedHandler([keep = std::move(keep)] {});
        commandBuffer->commit();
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
    if (!gl_->f) {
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

void CanvasWindowMTLView::releaseGL()
{
    if (!gl_)
        return;
    if (gl_->context) {
        // Between draws the context belongs to no thread, so this thread may take it to delete it.
        if (gl_->context->thread() != QThread::currentThread())
            gl_->context->moveToThread(QThread::currentThread());
        // The read framebuffer belongs to the context and goes with it.
        PLGLThreadContext::destroyContext(gl_->context);
    }
    // The frames the last draw read go after their context: its end waits for its work.
    gl_.reset();
}
