#pragma once
// One connection to the X server for capture: the listed top-level windows (the window manager's
// _NET_CLIENT_LIST, else the root's children), one window's image through its Composite pixmap,
// and a screen's image, both read with MIT-SHM; whether anything was drawn on a screen, from
// Damage. A window that is gone, unmapped or resized while it is grabbed gives a null image:
// every request is checked (the one unchecked, emptying a screen's damage, has any error drained
// with the damage notices), so no X error reaches anyone else. Any thread; grabs are serialised
// on the connection's shared segment.
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct xcb_connection_t;

struct PLX11WindowInfo {
    uint32_t window = 0;
    QString appName;   // WM_CLASS class (else instance)
    QString title;     // _NET_WM_NAME, else WM_NAME
    int pid = -1;      // _NET_WM_PID
    QRect bounds;      // in root coordinates
    bool onscreen = false;
    bool operator==(const PLX11WindowInfo&) const = default;
};

// A screen's pixels as the server wrote them into the connection's segment: B, G, R and a pad
// byte of no meaning a pixel, rows top down. Valid only inside the call that hands them out.
struct PLX11Pixels {
    const uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    qsizetype bytesPerRow = 0;
};

// Rows [firstRow, firstRow + rows) of `pixels` as packed R, G, B, A bytes with alpha 255 into
// `out` (rows * width * 4 bytes): the byte order an RGBA upload wants.
void PLX11PixelsToRGBA(const PLX11Pixels& pixels, int firstRow, int rows, uint8_t* out);

struct PLX11ScreenInfo {
    int number = 0;
    QSize size;                // pixels
    double refreshRate = 0;    // 0 when the server tells none
};

// A mode's rate in Hz from its RandR timing (dot clock in Hz, totals, RandR mode flags); 0 when
// the mode has no timing, as Xvfb's.
double PLX11ModeRate(uint32_t dotClock, uint32_t hTotal, uint32_t vTotal, uint32_t flags);

class PLX11Capture {
public:
    // Null when there is no display, or it lacks Composite or MIT-SHM (the reason in *why).
    static std::shared_ptr<PLX11Capture> open(const QString& display = {}, QString* why = nullptr);
    // The connection to $DISPLAY, opened once; null where there is none.
    static std::shared_ptr<PLX11Capture> shared();
    ~PLX11Capture();
    PLX11Capture(const PLX11Capture&) = delete;
    PLX11Capture& operator=(const PLX11Capture&) = delete;

    // Empty on a lost connection.
    QList<PLX11WindowInfo> windowList();
    QList<PLX11ScreenInfo> screens() const;
    // Opaque 32-bit images (QImage::Format_RGB32); null when the window or screen can't be read.
    QImage grabWindow(uint32_t window);
    QImage grabScreen(int number);
    // The screen read into the kept segment and handed to `use` in place, on this thread and
    // under the grab lock: no copy, no allocation. False (use not called) when it can't be read.
    template <typename F>
    bool readScreen(int number, F&& use)
    {
        std::lock_guard g(grabLock_);
        PLX11Pixels p;
        if (!readScreenLocked(number, &p))
            return false;
        use(static_cast<const PLX11Pixels&>(p));
        return true;
    }
    // Ends the redirection the window's grabs asked for (a window no longer captured).
    void releaseWindow(uint32_t window);
    // Damage kept on a screen's root: drawnOn answers whether anything was drawn on the screen
    // since its previous call (or since watchScreen), and starts over. 0 without the Damage
    // extension, where drawnOn always answers true.
    uint32_t watchScreen(int number);
    bool drawnOn(uint32_t watch);
    void unwatchScreen(uint32_t watch);
    bool connectionLost() const;

private:
    PLX11Capture() = default;
    bool ensureSegment(size_t bytes);
    QImage readDrawable(uint32_t drawable, int width, int height);
    bool readIntoSegment(uint32_t drawable, int width, int height);
    bool readScreenLocked(int number, PLX11Pixels* out);
    void releaseSegment();

    xcb_connection_t* c_ = nullptr;
    uint32_t atoms_[6] = {};
    std::mutex grabLock_;   // the segment
    uint32_t seg_ = 0;
    int shmId_ = -1;
    uint8_t* shmAddr_ = nullptr;
    size_t shmSize_ = 0;
    QList<uint32_t> redirected_;   // under grabLock_
    uint8_t damageEvent_ = 0;      // the Damage extension's first event; 0 without it
    QList<uint32_t> drawn_;        // watches notified since their last drawnOn, under grabLock_
};

// Grabs one screen on a thread of its own at a rate, handing each frame's pixels to the handler
// on that thread, in place. A tick that `wanted` (when given) declines grabs nothing. With a
// `repeat` handler, a tick on which nothing was drawn on the screen since the last grab calls it
// instead of grabbing: it hands on the last frame again, or answers false to have the screen
// grabbed after all. A slow handler or grab delays the next one; nothing queues behind it.
class PLX11ScreenStream {
public:
    using FrameHandler = std::function<void(const PLX11Pixels&)>;
    using WantedTest = std::function<bool()>;
    using RepeatHandler = std::function<bool()>;
    PLX11ScreenStream(std::shared_ptr<PLX11Capture> capture, int screen, double fps, FrameHandler handler,
                      WantedTest wanted = nullptr, RepeatHandler repeat = nullptr);
    ~PLX11ScreenStream();   // stops
    void stop();            // returns once the handler no longer runs
    int framesGrabbed() const { return grabbed_.load(); }

private:
    void run();
    std::shared_ptr<PLX11Capture> capture_;
    const int screen_;
    const double fps_;
    FrameHandler handler_;
    WantedTest wanted_;
    RepeatHandler repeat_;
    std::atomic<uint32_t> watch_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> grabbed_{0};
    std::mutex stopLock_;
    std::mutex waitLock_;   // stop_'s change, for wake_
    std::condition_variable wake_;
    std::thread thread_;
};
