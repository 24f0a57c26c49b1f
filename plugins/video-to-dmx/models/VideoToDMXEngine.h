#pragma once
// The working part of video to DMX. Each tick (44 a second on its own thread) it writes the
// newest finished readback into the DMX outputs and starts the next one: the tap's frame is
// cropped, scaled to the copy size and converted to the colour model in one shader pass into a
// small pooled texture (also handed to setPublish), whose pixels glReadPixels moves into a pixel
// buffer behind a fence. The fence is polled at later ticks; a tick never waits for the GPU.
//
// Settings are plain atomics read afresh at every tick and stored as given; the copy size is
// clamped to 1..maxCopySide where it is used, the rest by videoToDMXWrite.
//
// Threads: setters from any thread; tick on the engine's thread (or a test's, with a share-group
// context to make current). GL objects are made by the ticking thread and released by stop().
#include "control/input/VideoToDMXWalk.h"

#include <QRectF>
#include <QSizeF>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class PLMTLTextureImage;
class PLThreadLoop;
class QOpenGLFunctions_4_5_Core;

class VideoToDMXEngine {
public:
    using FrameSource = std::function<std::shared_ptr<PLMTLTextureImage>()>;
    using PortSource = std::function<DMXFixturePortTarget(qint64 position)>;
    static constexpr int maxCopySide = 256;
    static constexpr double tickInterval = 1.0 / 44.0;

    // Without ports, the main DMX manager's dedicated outputs.
    explicit VideoToDMXEngine(FrameSource frames, PortSource ports = {});
    ~VideoToDMXEngine();
    VideoToDMXEngine(const VideoToDMXEngine&) = delete;
    VideoToDMXEngine& operator=(const VideoToDMXEngine&) = delete;

    void start();
    // Stops the thread, waits for its tick and releases the GL objects.
    void stop();
    // One tick: write the newest finished readback, then start converting the current frame.
    void tick();

    VideoToDMXSettings settings() const;
    void setPortIndex(qint32 v) { portIndex_.store(v); }
    void setStartChannel(qint32 v) { startChannel_.store(v); }
    void setPixelsPerUniverse(qint32 v) { pixelsPerUniverse_.store(v); }
    void setReadStartCorner(qint32 v) { readStartCorner_.store(v); }
    void setReadDirection(qint32 v) { readDirection_.store(v); }
    void setReadWrapMode(qint32 v) { readWrapMode_.store(v); }
    void setColorMode(qint64 v) { colorMode_.store(v); }
    void setColorRGBWMode(qint64 v) { colorRGBWMode_.store(v); }
    void setPixelPadding(qint32 v) { pixelPadding_.store(v); }
    void setBlackOut(bool on) { blackOut_.store(on); }
    bool blackOut() const { return blackOut_.load(); }
    // The application's RGBW variant (user default "rgbwMode"), used while colorRGBWMode is 0.
    void setDefaultRGBWMode(qint64 v) { defaultRGBWMode_.store(v); }

    // Called on the ticking thread with every converted image (fenced), for the plugin's own tap.
    void setPublish(std::function<void(const std::shared_ptr<PLMTLTextureImage>&)> publish);

    QSizeF copySize() const;
    void setCopySize(const QSizeF& size);
    // Normalized, y up (ApplyNormalizedCropToImage); the unit rectangle is the whole frame.
    QRectF crop() const;
    void setCrop(const QRectF& crop);
    // When set, asked at every tick with the frame's size for the crop (the panel's crop element
    // follows the source's size through it); else crop() is used.
    void setCropSource(std::function<QRectF(const QSizeF& frameSize)> source);

    // RGBW variant 2..4 -> 1..3, anything else 0; a variant of 0 follows the default.
    static int rgbwConversionMode(qint64 variant, qint64 defaultVariant);
    // Copy size as used: rounded, 1..maxCopySide a side (0, negative, NaN give 1).
    static QSize usedCopySize(const QSizeF& size);

private:
    struct GL;
    void _writeFinished(QOpenGLFunctions_4_5_Core* gl);
    void _startConversion(QOpenGLFunctions_4_5_Core* gl);

    FrameSource frames_;
    PortSource ports_;
    std::unique_ptr<PLThreadLoop> thread_;
    std::unique_ptr<GL> gl_;
    std::mutex tickLock_;   // one tick at a time, and stop() against a tick

    std::atomic<qint32> portIndex_{0}, startChannel_{1}, pixelsPerUniverse_{48};
    std::atomic<qint32> readStartCorner_{0}, readDirection_{0}, readWrapMode_{0}, pixelPadding_{0};
    std::atomic<qint64> colorMode_{1}, colorRGBWMode_{0}, defaultRGBWMode_{1};
    std::atomic<bool> blackOut_{false};

    mutable std::mutex localLock_;
    QSizeF copySize_{8, 6};
    QRectF crop_{0, 0, 1, 1};
    std::function<void(const std::shared_ptr<PLMTLTextureImage>&)> publish_;
    std::function<QRectF(const QSizeF&)> cropSource_;
};
