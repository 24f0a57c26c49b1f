#pragma once
// A sprite view that shows one GPU image through an ISF shader: the shader at `url` renders with
// the image as its "inputImage", at the view's pixel size, and the sprites draw on top of its
// output (the background sprite at the bottom carries it). Callers set the shader with loadURL
// and hand each new frame with drawBuffer; a missing frame shows a shared transparent image.
//
// Threads: loadURL, drawBuffer and setDevice from any thread; the draw pass on the thread that
// draws the view (main here, the sprite draw thread in threaded kinds). sceneLock_ guards the
// scene; stateLock_ guards url_, buffer_ and the last rendered frame (both leaves; the scene is
// never run under stateLock_).
#include "platform/sprites/PLSpriteView.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class ISFMSLScene;
class PLMTLDevice;
class PLMTLTextureImage;
class PLSprite;

class ISFImageSpriteMTLView : public PLSpriteView {
public:
    explicit ISFImageSpriteMTLView(QWidget* parent = nullptr);
    ~ISFImageSpriteMTLView() override;

    // The shared 100 x 100 transparent image; made on first use (needs the render device).
    static std::shared_ptr<PLMTLTextureImage> emptyImage();

    // Makes the scene on the render device when there is none, loads the URL into it and sizes it.
    void setDevice(const std::shared_ptr<PLMTLDevice>& device);
    void loadURL(const QString& url);
    void loadURL(const QString& url, bool resetTimer);
    // Null shows the empty image.
    void drawBuffer(const std::shared_ptr<PLMTLTextureImage>& image);

    std::shared_ptr<ISFMSLScene> localISFScene() const;
    QString url() const;
    void setUrl(const QString& url);
    std::shared_ptr<PLMTLTextureImage> buffer() const;
    void setBuffer(const std::shared_ptr<PLMTLTextureImage>& image);

    // Gives the scene the view's pixel size (after a resize).
    bool reconfigureDrawable();
    // One pass: renders the scene into a new frame; false (nothing taken) while the view's window
    // is not visible or there is no scene or device.
    bool performDrawPass();
    quint64 renderedPasses() const { return renderedPasses_.load(); }
    QImage lastFrame() const;

    void prepareToBeDeleted() override;

protected:
    // Draw-pass hooks: the rendered target before it is read back (still on the GPU), and the
    // read-back frame before it is shown.
    virtual void didRenderTarget(const std::shared_ptr<PLMTLTextureImage>& target) { (void)target; }
    virtual void decorateFrame(QImage& frame) { (void)frame; }
    std::shared_ptr<PLSprite> bgSprite() const { return bgSprite_; }
    void updateSprites() override;
    void drawRect(QPainter& painter, const QRectF& dirty) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize backingSize() const;

    mutable std::mutex sceneLock_;
    std::shared_ptr<ISFMSLScene> scene_;
    mutable std::mutex stateLock_;
    QString url_;
    std::shared_ptr<PLMTLTextureImage> buffer_;
    QImage frame_;
    std::shared_ptr<PLSprite> bgSprite_;
    std::atomic<quint64> renderedPasses_{0};
};
