/*
 * Renders an ISF shader on the GPU, reads the result back as a QImage and paints it beneath the
 * view's other sprites. A repaint enters at drawRect(), where performDrawPass() renders and stores
 * the frame that the bottom sprite's callback then draws. sceneLock_ guards the scene pointer;
 * stateLock_ guards the URL, input image and last frame. The two locks are never held together
 * here, which rules out a deadlock between them, so keep it that way.
 */
#include "ui/workspace/inspectors/ISFImageSpriteView.h"

#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/isf/ISFMSLScene.h"
#include "platform/isf/ISFMSLSceneVal.h"
#include "platform/sprites/PLSprite.h"
#include "platform/sprites/PLSpriteManager.h"
#include "platform/sprites/PLViewLocalCopies.h"

#include <QPainter>
#include <QResizeEvent>

ISFImageSpriteMTLView::ISFImageSpriteMTLView(QWidget* parent) : PLSpriteView(parent)
{
    if (const auto m = spriteManager()) {
        // The 1 x 1 rectangle holds the place until updateSprites() stretches the sprite over the
        // view.
        bgSprite_ = m->makeNewSpriteAtBottomForRect(QRectF(0, 0, 1, 1));
        // The shader's output lies under every other sprite: the bottom sprite draws it.
        bgSprite_->setDrawCallback([this](PLSprite& sprite, QPainter& painter) {
            const QImage frame = lastFrame();
            if (!frame.isNull())
                painter.drawImage(sprite.rect(), frame);
        });
        bgSprite_->setActionCallback([](PLSprite&) {});
    }
    setSpritesNeedUpdate(true);
}

ISFImageSpriteMTLView::~ISFImageSpriteMTLView()
{
    // Skipped if the owner has already torn the view down.
    if (!deleted())
        prepareToBeDeleted();
    {
        std::lock_guard<std::mutex> lock(sceneLock_);
        scene_.reset();
    }
    std::lock_guard<std::mutex> lock(stateLock_);
    buffer_.reset();
}

void ISFImageSpriteMTLView::prepareToBeDeleted()
{
    PLSpriteView::prepareToBeDeleted();
}

// One 100 x 100 transparent image, shared by the views and made when first needed. While there is
// no pool the result is null, and the next call tries again.
std::shared_ptr<PLMTLTextureImage> ISFImageSpriteMTLView::emptyImage()
{
    static std::mutex lock;
    static std::shared_ptr<PLMTLTextureImage> empty;
    std::lock_guard<std::mutex> guard(lock);
    if (!empty) {
        if (const auto pool = PLMTLPool::global()) {
            QImage clear(100, 100, QImage::Format_ARGB32_Premultiplied);
            clear.fill(Qt::transparent);
            empty = pool->createFromNSBitmapImageRep(clear);
        }
    }
    return empty;
}

QSize ISFImageSpriteMTLView::backingSize() const
{
    return localCopies()->localBackingBounds().size().toSize();
}

void ISFImageSpriteMTLView::setDevice(const std::shared_ptr<PLMTLDevice>& device)
{
    // The argument only has to be non-null; the scene itself is created on the global render
    // device.
    if (!device)
        return;
    const QString path = url();
    std::shared_ptr<ISFMSLScene> scene;
    {
        std::lock_guard<std::mutex> lock(sceneLock_);
        if (!scene_)
            if (const auto global = RenderProperties::global().device())
                scene_ = std::make_shared<ISFMSLScene>(global);
        // Catches up on a URL given to loadURL() before there was a scene.
        if (scene_ && !path.isEmpty())
            scene_->loadURL(path);
        scene = scene_;
    }
    if (scene)
        scene->setRenderSize(backingSize());
}

void ISFImageSpriteMTLView::loadURL(const QString& url)
{
    // Remembered even without a scene, so that setDevice() can load it later.
    setUrl(url);
    std::lock_guard<std::mutex> lock(sceneLock_);
    if (scene_)
        scene_->loadURL(url);
}

void ISFImageSpriteMTLView::loadURL(const QString& url, bool resetTimer)
{
    setUrl(url);
    std::lock_guard<std::mutex> lock(sceneLock_);
    if (scene_)
        scene_->loadURL(url, resetTimer);
}

void ISFImageSpriteMTLView::drawBuffer(const std::shared_ptr<PLMTLTextureImage>& image)
{
    // A null image becomes the transparent one, so the shader still has an input to sample if the
    // pool exists.
    setBuffer(image ? image : emptyImage());
}

std::shared_ptr<ISFMSLScene> ISFImageSpriteMTLView::localISFScene() const
{
    std::lock_guard<std::mutex> lock(sceneLock_);
    // The caller gets a share of its own, which keeps the scene alive after the lock is released.
    return scene_;
}

QString ISFImageSpriteMTLView::url() const
{
    std::lock_guard<std::mutex> lock(stateLock_);
    return url_;
}

void ISFImageSpriteMTLView::setUrl(const QString& url)
{
    std::lock_guard<std::mutex> lock(stateLock_);
    url_ = url;
}

std::shared_ptr<PLMTLTextureImage> ISFImageSpriteMTLView::buffer() const
{
    std::lock_guard<std::mutex> lock(stateLock_);
    return buffer_;
}

void ISFImageSpriteMTLView::setBuffer(const std::shared_ptr<PLMTLTextureImage>& image)
{
    std::lock_guard<std::mutex> lock(stateLock_);
    buffer_ = image;
}

QImage ISFImageSpriteMTLView::lastFrame() const
{
    std::lock_guard<std::mutex> lock(stateLock_);
    return frame_;
}

bool ISFImageSpriteMTLView::reconfigureDrawable()
{
    if (const auto scene = localISFScene())
        scene->setRenderSize(backingSize());
    return true;
}

void ISFImageSpriteMTLView::resizeEvent(QResizeEvent* event)
{
    PLSpriteView::resizeEvent(event);
    // Comes before reconfigureDrawable(), which takes the scene's render size from these copies.
    refreshLocalCopies();
    reconfigureDrawable();
    setSpritesNeedUpdate(true);
}

void ISFImageSpriteMTLView::updateSprites()
{
    if (bgSprite_)
        bgSprite_->setRect(localCopies()->localBounds());
}

// Answers false when nothing was rendered, and the previous frame then stays in place.
bool ISFImageSpriteMTLView::performDrawPass()
{
    const auto scene = localISFScene();
    const auto queue = RenderProperties::global().renderQueue();
    const auto pool = PLMTLPool::global();
    const auto shown = localCopies()->values();
    if (deleted() || !scene || !queue || !pool || !localCopies()->hasVisibleView() || shown.hidden || !shown.windowExposed)
        return false;
    const QSize size = backingSize();
    // An empty view has no texture to ask for and ends the pass like a failed allocation.
    auto target = size.isEmpty() ? nullptr : pool->bgra8TexSized(size);
    if (!target)
        return false;
    auto commandBuffer = queue->commandBuffer();
    if (!commandBuffer)
        return false;
    const auto image = buffer();
    scene->setValue(image ? ISFMSLSceneVal::createWithTextureImage(image) : ISFMSLSceneVal(), QStringLiteral("inputImage"));
    scene->renderToTexture(target, commandBuffer.get());
    commandBuffer->commit();
    // The texture is read back on the CPU below, so the GPU must have finished. The calling thread
    // is blocked until then.
    commandBuffer->waitUntilCompleted();
    didRenderTarget(target);
    QImage frame = CreateCGImageRefFromMTLTexture(target->texture());
    decorateFrame(frame);
    {
        // Only the swap is locked; the slow readback and decorating are done on a local image
        // beforehand.
        std::lock_guard<std::mutex> lock(stateLock_);
        frame_ = std::move(frame);
    }
    // Counts completed passes, not attempts.
    renderedPasses_.fetch_add(1);
    return true;
}

void ISFImageSpriteMTLView::drawRect(QPainter& painter, const QRectF& dirty)
{
    // Runs first so that the sprites drawn next show the new frame. Its result is ignored: after a
    // failed pass the last frame is painted again, or none if there has been none.
    performDrawPass();
    PLSpriteView::drawRect(painter, dirty);
}
