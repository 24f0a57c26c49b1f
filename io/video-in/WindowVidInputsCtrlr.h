#pragma once
// Window capture as a whole: while running, the window list is read off the main thread once a
// second (at most one read in flight; a slow read skips ticks) and merged into the registry's
// window table on the main thread, and every enabled window input captures on the window-render
// thread, woken once per canvas pass: at most one wake-up waits, so a slow capture never piles up
// work, and the canvas's side neither locks nor allocates.
// start, stop and the merge belong to the main thread; the render upkeep to the render thread.
#include "platform/x11capture/PLX11Capture.h"

#include <QList>
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QTimer;
class WindowInput;

inline const QString WinVidInputListChangedNotification = QStringLiteral("WinVidInputListChangedNotification");
inline const QString WinVidInputPropertyChangedNotification = QStringLiteral("WinVidInputPropertyChangedNotification");
inline const QString WinVidInputNameChangedNotification = QStringLiteral("WinVidInputNameChangedNotification");

class WindowVidInputsCtrlr : public std::enable_shared_from_this<WindowVidInputsCtrlr> {
public:
    explicit WindowVidInputsCtrlr(std::shared_ptr<PLX11Capture> capture = nullptr);
    ~WindowVidInputsCtrlr();
    // The most recently made controller.
    static std::shared_ptr<WindowVidInputsCtrlr> mainInstance();
    static void setMainInstance(const std::shared_ptr<WindowVidInputsCtrlr>& c);

    void start();
    void stop();
    bool isRunning() const;
    void newProject() { stop(); }
    void prepareToBeDeleted();

    // Which windows the list takes: on screen, titled, more than 1 x 1.
    static bool isListable(const PLX11WindowInfo& w);
    void mergeWindowList(const QList<PLX11WindowInfo>& list);
    // Waits for the list read in flight, if any (tests).
    bool reloadPending() const { return pending_.load(); }
    void reloadTimerCallback();

    // The canvas's render upkeep: wakes the window-render thread unless a wake-up still waits.
    static void performEnabledWindowRenderUpkeepOnDedicatedThread();
    static void performEnabledWindowRenderUpkeep();   // on the window-render thread
    std::shared_ptr<PLX11Capture> capture() const { return capture_; }

private:
    const std::shared_ptr<PLX11Capture> capture_;
    mutable std::recursive_mutex lock_;
    std::atomic<bool> deleted_{false};
    std::atomic<bool> pending_{false};
    std::atomic<quint64> generation_{0};   // a stop or restart discards a late list
    QPointer<QTimer> timer_;
    void stopRenderThread();
    std::thread renderThread_;
    std::atomic<bool> renderStop_{false};
};
