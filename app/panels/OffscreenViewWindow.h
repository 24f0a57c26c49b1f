#pragma once
// A borderless window that holds an interface view and turns what it shows into a texture image
// a renderer can use as a frame. How a frame is made (uploadMode): 1 the view is drawn into the
// bytes of a buffer-backed RGBA texture; 2 the view's display is grabbed into a bitmap and
// uploaded to one; 3 the window is captured from the window server, so it must stay mapped:
// without backingVisibility it only drops to the bottom level (-20) instead of hiding.
// The window is black, opaque and frameless; its content view fills it and is resized with it.
//
// Threads: made, shown, drawn and destroyed on the main thread. setSize and
// renderFrameAsynchronously from any thread: off the main thread setSize only records the size,
// and all requests made before the main thread gets to it end in one resize to the last size.
// lastRenderedFrame from any thread (a copy of the pointer under a leaf lock).
#include <QSize>
#include <QWidget>

#include <memory>
#include <mutex>

class PLMTLTextureImage;

class OffscreenViewWindow : public QWidget {
public:
    static constexpr int kNormalLevel = 0;
    static constexpr int kHiddenCaptureLevel = -20;

    // 1280 x 720, making frames by `uploadMode`.
    explicit OffscreenViewWindow(int uploadMode);
    // The standard window: frameless, upload mode 3.
    explicit OffscreenViewWindow(QWidget* parent = nullptr);
    ~OffscreenViewWindow() override;

    // The view drawn into frames; the window takes it as its child and lays it over its whole area.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return contentView_; }

    // The window's content size; refused (logged) when empty.
    void setSize(const QSize& size);
    int uploadMode() const { return uploadMode_; }
    void setUploadMode(int mode) { uploadMode_ = mode; }
    bool backingVisibility() const { return backingVisibility_; }
    void setBackingVisibility(bool visible) { backingVisibility_ = visible; }
    // kNormalLevel, or kHiddenCaptureLevel while mode 3 keeps the window on screen unseen.
    int level() const { return level_; }

    // Queues one frame to the main thread; the result lands in lastRenderedFrame.
    void renderFrameAsynchronously();
    // Makes one frame now (main thread). False, with a log line and the last frame kept, on failure.
    bool renderFrame();
    std::shared_ptr<PLMTLTextureImage> lastRenderedFrame() const;

private:
    void generalInit(int uploadMode);
    void applyVisibility();
    void setLevel(int level);
    std::shared_ptr<PLMTLTextureImage> drawIntoTexture();   // mode 1
    std::shared_ptr<PLMTLTextureImage> grabIntoTexture();   // mode 2
    std::shared_ptr<PLMTLTextureImage> captureWindow();     // mode 3

    int uploadMode_ = 3;
    bool backingVisibility_ = false;
    int level_ = kNormalLevel;
    QWidget* contentView_ = nullptr;   // a child: the window owns it

    mutable std::mutex resizeLock_;   // the pending resize (a leaf)
    bool pendingResizeFlag_ = false;
    QSize pendingResizeSize_;

    mutable std::mutex frameLock_;   // lastRenderedFrame_ (a leaf)
    std::shared_ptr<PLMTLTextureImage> lastRenderedFrame_;
};
