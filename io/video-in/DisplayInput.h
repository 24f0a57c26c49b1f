#pragma once
// A whole screen as a live input: while it runs, the screen is grabbed at the display's rate on a
// thread of its own and each frame the throttler lets through (a quarter period early counts)
// becomes a texture handed to its tap; while nothing is drawn on the screen, the last texture is
// handed on again instead. The format pop-up's entries (size factor and rate) come
// from the screen's size and rate; a running input restarts around every choice.
// DisplayVidInputsCtrlr keeps the registry's display list in step with the screens: one input per
// screen, matched by position ("Display %d"). start, stop and the list belong to the main thread.
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MirxObject.h"
#include "platform/x11capture/PLX11Capture.h"

#include <QList>
#include <QSizeF>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <cstdint>
#include <vector>

class PLFPSAdapt;
class PLMTLTextureImage;
class PLTapSend;

inline const QString kDisplayInputRunningChangedNotification = QStringLiteral("kDisplayInputRunningChangedNotification");
inline const QString DisplayInputDevicesReloaded = QStringLiteral("DisplayInputDevicesReloaded");

struct DisplayFormatEntry {
    QString title;   // "%d x %d (%0.2f fps)"
    double r = 0;    // rate
    double s = 1;    // size factor
    bool operator==(const DisplayFormatEntry&) const = default;
};

class DisplayInput : public MirxObject, public std::enable_shared_from_this<DisplayInput> {
public:
    DisplayInput(int displayID, std::shared_ptr<PLX11Capture> capture);
    ~DisplayInput() override;
    static std::shared_ptr<DisplayInput> create(int displayID, std::shared_ptr<PLX11Capture> capture = nullptr);

    // Two entries (nearest common rate, then that of half of it) per size factor 1, 1/2, 1/4 ...,
    // floor(backingScale) factors; empty below scale 1. A rate of 0 takes the nominal rate, else 60.
    static QList<DisplayFormatEntry> formatEntries(double rate, QSizeF points, double backingScale, double nominalNonDropFPS);

    QString description() const override;   // "<DisplayInput name>"
    void start();
    void stop();
    bool isRunning() const;
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    int videoDisplayID() const { return displayID_.load(); }
    void setVideoDisplayID(int id) { displayID_ = id; }
    QString uniqueID() const;   // "Display %d" by the screen's position now; null when not listed
    QString deviceName() const { return deviceName_; }
    QString MirxName() const;
    void setMirxName(const QString& name);
    int MirxNameCompare(const DisplayInput* other) const;
    double videoDisplayRefreshRate() const;
    void setVideoDisplayRefreshRate(double rate);
    double videoDisplayScale() const;
    void setVideoDisplayScale(double scale);
    std::shared_ptr<PLTapSend> sTap() const;

    // The format pop-up: entries for the screen as it is, the chosen one, and choosing.
    QList<DisplayFormatEntry> formats() const;
    QString selectedFormatTitle() const;
    void selectFormat(const QString& title);   // unknown titles change nothing
    // After the screens changed: the same title again when it is still offered, else the first.
    void screensChanged();
    QVariantMap createControllerSnapshot() const;   // {"formatPUB": title}
    void loadControllerSnapshot(const QVariantMap& snapshot);
    int framesPublished() const { return published_.load(); }

private:
    bool frameWanted();
    void frameArrived(const PLX11Pixels& pixels);
    bool repeatLastFrame();   // false when there is no frame to repeat
    void publish(const std::shared_ptr<PLMTLTextureImage>& texture);
    std::shared_ptr<PLMTLTextureImage> uploadScreen(const PLX11Pixels& pixels);
    void postRunningChanged();

    const std::shared_ptr<PLX11Capture> capture_;
    std::atomic<bool> deleted_{false};
    std::atomic<int> displayID_{-1};
    QString deviceName_;
    mutable std::recursive_mutex controlLock_;   // name_, tap_, throttler_, rate_, scale_, format_, last_
    QString name_;
    double rate_ = 60.0;
    double scale_ = 1.0;
    QString format_;
    std::shared_ptr<PLTapSend> tap_;
    PLPublished<PLTapSend> liveTap_;   // tap_ as the render pass's previews read it
    std::shared_ptr<PLFPSAdapt> throttler_;
    std::shared_ptr<PLMTLTextureImage> last_;   // the frame last published, handed on again while nothing is drawn
    mutable std::mutex streamLock_;
    std::unique_ptr<PLX11ScreenStream> stream_;
    std::atomic<int> published_{0};
    // The grab thread's: a strip of the screen made RGBA on its way to the texture. GL has
    // read it when the upload returns, so it is reused at once.
    std::vector<uint8_t> strip_;
};

class DisplayVidInputsCtrlr {
public:
    explicit DisplayVidInputsCtrlr(std::shared_ptr<PLX11Capture> capture = nullptr);
    // Inputs made for new positions, dropped (and stopped) for gone ones; the list sorted by name.
    void reloadDisplayDevices();
    void newProject();   // stops every input
    std::shared_ptr<PLX11Capture> capture() const { return capture_; }

private:
    std::shared_ptr<PLX11Capture> capture_;
};
