/*
 * Turns a widget tree hosted in a frameless window into textures. renderFrame() first settles the
 * window's visibility and level, then takes one of three routes chosen by uploadMode_: painting
 * straight into a texture's buffer, grabbing a pixmap and copying it, or capturing the window from
 * the screen. A successful result replaces lastRenderedFrame_ under frameLock_, so other threads
 * can fetch it. Resizes from other threads and asynchronous renders are queued to the window's own
 * thread, because Qt widgets may be touched only there.
 */
#include "app/panels/OffscreenViewWindow.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include <cstring>

namespace {
constexpr const char* kRenderName = "-[OffscreenViewWindow _renderFrame]";
}

OffscreenViewWindow::OffscreenViewWindow(int uploadMode)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    generalInit(uploadMode);
    resize(1280, 720);
}

// Starts in mode 3, screen capture, and sets no initial size, unlike the other constructor.
OffscreenViewWindow::OffscreenViewWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    generalInit(3);
}

OffscreenViewWindow::~OffscreenViewWindow() = default;

void OffscreenViewWindow::generalInit(int uploadMode)
{
    uploadMode_ = uploadMode;
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// The window owns its content: the previous view is deleted, so pointers to it dangle afterwards.
// Without the early return, setting the same view again would delete it and then add it back.
void OffscreenViewWindow::setContentView(QWidget* view)
{
    if (view == contentView_)
        return;
    if (contentView_) {
        layout()->removeWidget(contentView_);
        delete contentView_;
    }
    contentView_ = view;
    if (view)
        layout()->addWidget(view);
}

// Requests from other threads are merged: 640 x 360 followed by 1920 x 1080 before the event loop
// runs gives one resize, to 1920 x 1080.
void OffscreenViewWindow::setSize(const QSize& s)
{
    if (!s.isValid() || s.isEmpty()) {
        PLLog("\t\terr: %s - BAIL (size %d x %d)", "-[OffscreenViewWindow setSize:]", s.width(), s.height());
        return;
    }
    if (isMainThread()) {
        if (s != size())
            resize(s);   // the top-left corner stays
        return;
    }
    {
        std::lock_guard g(resizeLock_);
        pendingResizeSize_ = s;
        if (pendingResizeFlag_)
            return;   // the queued resize takes the size it finds
        pendingResizeFlag_ = true;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            QSize latest;
            {
                // The size is read and the flag cleared under one lock, so a request arriving
                // later queues its own resize and is not lost.
                std::lock_guard g(resizeLock_);
                latest = pendingResizeSize_;
                pendingResizeFlag_ = false;
            }
            setSize(latest);
        },
        Qt::QueuedConnection);
}

void OffscreenViewWindow::renderFrameAsynchronously()
{
    // The window is the call's context object, so Qt drops a pending call if the window is
    // destroyed first.
    QMetaObject::invokeMethod(this, [this] { renderFrame(); }, Qt::QueuedConnection);
}

std::shared_ptr<PLMTLTextureImage> OffscreenViewWindow::lastRenderedFrame() const
{
    std::lock_guard g(frameLock_);
    return lastRenderedFrame_;
}

void OffscreenViewWindow::setLevel(int level)
{
    level_ = level;
    const bool bottom = level < kNormalLevel;
    // applyVisibility() comes through here for each frame; without this check the window would be
    // hidden and shown again every time.
    if (windowFlags().testFlag(Qt::WindowStaysOnBottomHint) == bottom)
        return;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnBottomHint, bottom);   // hides a shown window
    if (wasVisible)
        show();
}

void OffscreenViewWindow::applyVisibility()
{
    if (uploadMode_ == 3) {
        // The window server composites only windows on screen: an unseen one goes to the bottom.
        setLevel(backingVisibility_ ? kNormalLevel : kHiddenCaptureLevel);
        if (!isVisible())
            show();
        return;
    }
    // Painting and grabbing also work on a hidden window, so here visibility simply follows the
    // request.
    setLevel(kNormalLevel);
    setVisible(backingVisibility_);
}

bool OffscreenViewWindow::renderFrame()
{
    applyVisibility();
    std::shared_ptr<PLMTLTextureImage> frame;
    switch (uploadMode_) {
    case 1: frame = drawIntoTexture(); break;
    case 2: frame = grabIntoTexture(); break;
    case 3: frame = captureWindow(); break;
    default: PLLog("\t\terr: %s - BAIL (upload mode %d)", kRenderName, uploadMode_); break;
    }
    // A failed render leaves the previous frame in place for lastRenderedFrame().
    if (!frame)
        return false;
    std::lock_guard g(frameLock_);
    lastRenderedFrame_ = std::move(frame);
    return true;
}

std::shared_ptr<PLMTLTextureImage> OffscreenViewWindow::drawIntoTexture()
{
    // size() is in device-independent pixels, so the texture has one texel for each of them
    // whatever the screen's scale.
    const QSize s = size();
    auto pool = PLMTLPool::global();
    auto image = pool ? pool->bufferBackedTexSized(QSizeF(s), PLMTLPixelFormat::RGBA8Unorm, 0) : nullptr;
    const auto buffer = image && image->texture() ? image->texture()->backingBuffer() : nullptr;
    if (!buffer) {
        PLLog("ERR: unable to allocate buffer-backed tex in %s", kRenderName);
        return nullptr;
    }
    // Buffer rows may be longer than width * 4, so the bitmap must use the texture's stride.
    // QImage wraps the memory without owning it; `image` has to outlive the bitmap.
    const qsizetype bytesPerRow = image->texture()->bytesPerRow();
    // RGB with the alpha byte skipped, straight over the texture's bytes.
    QImage bitmap(static_cast<uchar*>(buffer->contents()), s.width(), s.height(), bytesPerRow,
                  QImage::Format_RGBX8888);
    if (bitmap.isNull()) {
        PLLog("ERR: unable to allocate CGBitmapContext in %s", kRenderName);
        return nullptr;
    }
    {
        // The painter's scope closes before the range is marked as modified, so all drawing has
        // ended by then.
        QPainter painter(&bitmap);
        if (!painter.isActive()) {
            PLLog("ERR: unable to allocate NSGraphicsContext in %s", kRenderName);
            return nullptr;
        }
        if (layout())
            layout()->activate();   // a window never shown has not laid its view out yet
        render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    buffer->didModifyRange(0, size_t(s.height()) * size_t(bytesPerRow));
    return image;
}

std::shared_ptr<PLMTLTextureImage> OffscreenViewWindow::grabIntoTexture()
{
    if (layout())
        layout()->activate();
    QPixmap shot = grab();
    if (shot.isNull()) {
        PLLog("ERR: rep nil in %s", kRenderName);
        return nullptr;
    }
    const QImage rep = shot.toImage().convertToFormat(QImage::Format_RGBX8888);
    // The grab is in device pixels: a 1280 x 720 window at scale 2 yields 2560 x 1440. The texture
    // therefore takes its size from the picture and not from size().
    auto pool = PLMTLPool::global();
    auto image = pool ? pool->bufferBackedTexSized(QSizeF(rep.size()), PLMTLPixelFormat::RGBA8Unorm, 0) : nullptr;
    const auto buffer = image && image->texture() ? image->texture()->backingBuffer() : nullptr;
    if (!buffer) {
        PLLog("ERR: unable to allocate buffer-backed tex in %s", kRenderName);
        return nullptr;
    }
    // GL cannot alias the bitmap's memory, so its rows are copied into the texture's bytes once.
    const qsizetype bytesPerRow = image->texture()->bytesPerRow();
    // Four bytes a pixel after the conversion. Source and texture strides can differ, hence the
    // copy row by row.
    const qsizetype rowBytes = qsizetype(rep.width()) * 4;
    auto* out = static_cast<uchar*>(buffer->contents());
    for (int y = 0; y < rep.height(); ++y)
        std::memcpy(out + y * bytesPerRow, rep.constScanLine(y), size_t(rowBytes));
    buffer->didModifyRange(0, size_t(rep.height()) * size_t(bytesPerRow));
    return image;
}

std::shared_ptr<PLMTLTextureImage> OffscreenViewWindow::captureWindow()
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // windowHandle() is null until a native window exists, and winId() would create one, so the
    // handle is tested first.
    const QPixmap shot = s && windowHandle() ? s->grabWindow(winId()) : QPixmap();
    if (shot.isNull()) {
        PLLog("ERR: img NULL in %s", kRenderName);
        return nullptr;
    }
    auto pool = PLMTLPool::global();
    auto image = pool ? pool->createFromNSBitmapImageRep(shot.toImage()) : nullptr;
    if (!image)
        PLLog("ERR: unable to allocate buffer-backed tex in %s", kRenderName);
    return image;
}
