#pragma once
// One output display: a screen that shows output windows. It owns the windows placed on it and
// a display link that ticks at the screen's refresh rate. Every tick lets the windows draw; the
// one display that drives the canvas (display-driven mode) also runs the canvas pass before the
// draws and the render upkeep after them, inside the process-wide canvas render mutex, which it
// only ever try-locks. Each link thread keeps a delete array, found through
// currentThreadDeleteArray() ("deleteArray"), whose objects are released at the end of the tick.
// Output modes build displays and hand copies to the canvas outputs (CanvasOutputs).
//
// Threads: built, copied, opened, closed and linked on the main thread; the tick runs on the
// link's own thread. stopDisplayLink never waits: the link is stopped on a background queue that
// keeps the display alive until then and hands the display back to the main thread to be
// released there. Accessors: any thread. The window array is read-locked by
// ticks and by walks, write-locked while windows close; nothing else is called under it.
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"

#include <QMetaObject>
#include <QRectF>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CanvasDisplayLink;
class CanvasWindowPtr;
struct PLDisplayLinkTimeStamp;

using PLDeleteArray = MutLockArray<std::shared_ptr<void>>;
using CanvasWindowArray = MutLockArray<std::shared_ptr<CanvasWindowPtr>>;

inline const QString RTDeleteArrayDestroyNotification = QStringLiteral("RTDeleteArrayDestroyNotification");

class CanvasDisplayPtr : public MirxObject, public std::enable_shared_from_this<CanvasDisplayPtr> {
    struct Key {
        explicit Key() = default;
    };

public:
    static std::shared_ptr<CanvasDisplayPtr> create();
    explicit CanvasDisplayPtr(Key);
    ~CanvasDisplayPtr() override;
    CanvasDisplayPtr(const CanvasDisplayPtr&) = delete;
    CanvasDisplayPtr& operator=(const CanvasDisplayPtr&) = delete;

    // Same frame, flags, numbers and uuid, with a copy of every window; no link, no delete
    // array, no open window.
    std::shared_ptr<CanvasDisplayPtr> copy() const;
    QString description() const override;   // "<Display n>"
    // Ascending screen numbers: -1 when the other's is greater, 1 when smaller or no other.
    int screenNumberCompare(const CanvasDisplayPtr* other) const;

    // ---- Display link
    // A display with no window that does not drive the canvas gets no link.
    void startDisplayLink();
    void stopDisplayLink();
    bool displayLinkIsRunning() const;
    // Hands the link over unstopped (null without one): the caller stops it. Quit only.
    std::shared_ptr<CanvasDisplayLink> takeDisplayLink();
    // Returns once every link stopDisplayLink handed to the background has stopped. Never from
    // the main thread: a stop there may wait for a tick that waits on the main thread.
    static void waitForLinksStoppingInBackground();
    // The link's nominal rate over the rate tables; 30 without a link (logged) or for an
    // indefinite refresh period.
    double nominalRenderingFPS() const;
    qint64 nominalNonDropRenderingFPS() const;

    // ---- Windows (main thread)
    void openWindows();
    void closeWindows();       // closes, tears down and removes every window
    void justCloseWindows();   // closes them; they stay
    void addWindow(const std::shared_ptr<CanvasWindowPtr>& window);   // null is ignored
    void removeAllWindows();
    void logWindowDims() const;
    CanvasWindowArray& windowArray() const { return *windowArray_; }

    // ---- Properties
    QRectF displayFrame() const;
    void setDisplayFrame(const QRectF& frame);
    bool fullscreenFlag() const { return fullscreenFlag_.load(); }
    void setFullscreenFlag(bool flag) { fullscreenFlag_.store(flag); }
    bool coverMenuFlag() const { return coverMenuFlag_.load(); }
    void setCoverMenuFlag(bool flag) { coverMenuFlag_.store(flag); }
    qint32 screenNumber() const { return screenNumber_.load(); }
    void setScreenNumber(qint32 number) { screenNumber_.store(number); }
    qint32 directDisplayID() const { return directDisplayID_.load(); }
    void setDirectDisplayID(qint32 id) { directDisplayID_.store(id); }
    bool drivesCanvasRender() const { return drivesCanvasRender_.load(); }
    void setDrivesCanvasRender(bool flag) { drivesCanvasRender_.store(flag); }
    QUuid uuid() const;
    void setUuid(const QUuid& uuid);

    // ---- Delete arrays
    std::shared_ptr<PLDeleteArray> deleteArray() const;
    void _createDeleteArray();
    // The delete array of the display whose link ticks on this thread; null on other threads.
    static std::shared_ptr<PLDeleteArray> currentThreadDeleteArray();

    // ---- What the ticks run for the canvas: the main canvas's pass and upkeep unless a test or
    // tool sets its own (null restores the main canvas). Read by every tick without waiting.
    struct CanvasRender {
        std::function<void()> renderCallback;
        std::function<void()> renderUpkeep;
    };
    static void setCanvasRender(std::shared_ptr<const CanvasRender> render);

    // ---- The link's output callback: one tick, on the link thread.
    void canvasDisplayLinkOutputCallback(const PLDisplayLinkTimeStamp& outputTime);

    // ---- Application notifications
    // Stops the link and waits for the tick in flight: the windows are about to go (the quit
    // calls it for every live display). On the main thread its events run meanwhile, for a
    // bounded time.
    void applicationWillTerminateNotification();
    void applicationWillBecomeActive();
    void applicationWillResignActive() {}

private:
    void observeApplication();
    void raiseWindowLevels();

    std::shared_ptr<CanvasWindowArray> windowArray_;
    std::atomic<bool> fullscreenFlag_{false};
    std::atomic<bool> coverMenuFlag_{false};
    std::atomic<qint32> screenNumber_{-1};
    std::atomic<qint32> directDisplayID_{-1};
    std::atomic<bool> drivesCanvasRender_{false};

    mutable std::mutex propLock_;   // displayFrame_, uuid_, deleteArray_
    QRectF displayFrame_;
    QUuid uuid_;
    std::shared_ptr<PLDeleteArray> deleteArray_;

    mutable std::mutex linkLock_;   // link_
    std::shared_ptr<CanvasDisplayLink> link_;

    QMetaObject::Connection activeConnection_;
};
