#pragma once
// One top-level window of any program as a live input. The window capture controller makes one
// for each suitable window it lists and keeps it in the registry's window table; while enabled it
// owns a tap named with its display name and, paced by its throttler, publishes an image of its
// window from the window-render thread. Padding and the size limit decide only whether a frame is
// published (and the size the inspector reports); the whole window image is what is published.
// Per-window settings are remembered across runs in the saved-settings file, keyed by display name.
// Description fields and settings change on the main thread; render runs on the window-render thread.
#include "control/routing/PLAssociatedAudioSource.h"
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MirxObject.h"
#include "platform/x11capture/PLX11Capture.h"

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

class PLFPSAdapt;
class PLTapSend;

class WindowInput : public MirxObject, public PLAssociatedAudioSource, public std::enable_shared_from_this<WindowInput> {
public:
    static std::shared_ptr<WindowInput> create(std::shared_ptr<PLX11Capture> capture = nullptr);
    explicit WindowInput(std::shared_ptr<PLX11Capture> capture);
    ~WindowInput() override;

    QString description() const override;   // "<GlWinDesc app/title, num, w x h>"
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // The canvas's nominal rate halved while above 30.
    static double defaultCaptureFPS(double nominalFPS);
    // Pixels left after padding and the limit, for an image of `image` pixels of a window `frameWidth`
    // points wide.
    static QSize usableSize(QSize image, double frameWidth, int l, int r, int t, int b, bool limitOn, QSizeF limit);

    // Saved settings, class-wide.
    static QString savedSettingsPath();   // <user folder>/SavedWindowServerPos
    static void loadFromAppSupport();
    static void saveToAppSupport();
    static bool isDefaultSnap(const QVariantMap& entry);
    // Above 500 entries: defaults go, then undated ones, then all but about the 399 newest.
    static void pruneSavedSettings(QVariantMap& table);
    static QVariantMap savedSettings();
    static void setSavedSettings(const QVariantMap& table);   // tests
    // The enabled inputs still alive, in the order they were enabled (the window-render upkeep).
    static QList<std::shared_ptr<WindowInput>> enabledWindowInputs();

    // Description from the window list (main thread).
    QString appName() const;
    void setAppName(const QString& s);
    QString winName() const;
    void setWinName(const QString& s);
    int ownerPID() const { return ownerPID_.load(); }
    void setOwnerPID(int pid) { ownerPID_ = pid; }
    int winNum() const { return winNum_.load(); }
    void setWinNum(int n) { winNum_ = n; }
    bool visible() const { return visible_.load(); }
    void setVisible(bool v) { visible_ = v; }
    QRectF frame() const;
    void setFrame(const QRectF& f);
    QString dictKey() const { return QString::number(winNum()); }
    QString MirxName() const;
    bool isThisAppsWindow() const;

    // The owner program's sound (a running program's capture device), by process ID, else by
    // its name; none once deleted. A layer gets none for this program's own windows, whose sound
    // it already plays.
    std::shared_ptr<PLAudioDevice> associatedAudioDevice() override;
    std::shared_ptr<PLAudioDevice> associatedAudioDeviceForLayer() override;
    std::shared_ptr<PLAudioDevice> associatedAudioDeviceForMonitor() override;

    // User settings.
    int lPad() const { return lPad_.load(); }
    int rPad() const { return rPad_.load(); }
    int tPad() const { return tPad_.load(); }
    int bPad() const { return bPad_.load(); }
    void setLPad(int v);
    void setRPad(int v);
    void setTPad(int v);
    void setBPad(int v);
    bool limitSizeFlag() const { return limitSizeFlag_.load(); }
    void setLimitSizeFlag(bool on);
    QSizeF limitSize() const;
    void setLimitSize(QSizeF s);
    double throttlerFPS() const;
    void setThrottlerFPS(double fps);
    QDateTime lastEnableDate() const;
    void setLastEnableDate(const QDateTime& d);
    QSizeF calcFrame() const;   // the size padding and limit leave, in points

    void enable();
    void disable();
    void setEnabled(bool on);
    bool enabled() const;
    bool forceEnabled() const { return forceEnabled_.load(); }
    void setForceEnabled(bool on);
    std::shared_ptr<PLTapSend> sTap() const;

    bool isEqualTo(const WindowInput& other) const;
    bool quickIsEqualTo(const WindowInput& other) const { return winNum() == other.winNum(); }
    void copySystemPropertiesFrom(const WindowInput& other);

    // Entering the window table: display name, then the saved settings under it.
    void loadController();
    bool hasController() const { return controllerLoaded_.load(); }

    // One paced capture (window-render thread).
    void render();
    // The publishing step of render for an image already grabbed (a null image clears the tap).
    void publishImage(const QImage& image);

    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

private:
    void calcMirxName();
    void dumpPaddingAndSizeToGlobal();

    const std::shared_ptr<PLX11Capture> capture_;
    std::atomic<bool> deleted_{false};
    std::atomic<bool> controllerLoaded_{false};
    mutable std::mutex nameLock_;   // appName_, winName_, name_, frame_, limitSize_, lastEnableDate_
    QString appName_;
    QString winName_;
    QString name_;
    QRectF frame_;
    QSizeF limitSize_{640, 480};
    QDateTime lastEnableDate_;
    std::atomic<int> ownerPID_{-1};
    std::atomic<int> winNum_{-1};
    std::atomic<bool> visible_{true};
    std::atomic<int> lPad_{0}, rPad_{0}, tPad_{0}, bPad_{0};
    std::atomic<bool> limitSizeFlag_{true};
    std::atomic<bool> forceEnabled_{false};
    mutable std::mutex tapLock_;   // tap_, throttler_ rate and due test, renames
    std::shared_ptr<PLTapSend> tap_;
    PLPublished<PLTapSend> liveTap_;   // tap_ as the render pass's previews read it
    std::shared_ptr<PLFPSAdapt> throttler_;
    std::atomic<bool> grabFailedLogged_{false};
};
