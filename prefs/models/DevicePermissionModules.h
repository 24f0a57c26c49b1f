#pragma once
// The device and privacy rows, read as Linux has them: capture devices by opening their nodes,
// the screen by the X display, Bluetooth and notifications by their services on D-Bus, and the
// user's folders and other locations by listing them. A probe that can block (D-Bus, listing
// mounted volumes) runs on the module's own queue and comes back through updateStatus.
#include "prefs/models/PermissionModule.h"

#include "platform/foundation/SerialQueue.h"

#include <QStringList>

#include <atomic>

// The common form of the capture and Bluetooth rows: a system value 0..3 (not determined,
// restricted, denied, authorised), plus 4 for "no such device here".
class CaptureLikePermissionModule : public PermissionModule {
public:
    static constexpr qint64 kNoDevice = 4;
    qint64 currentStatus() const override;
    QString currentStatusString() const override;
    QString currentErrorString() const override;
    // "Needs Auth", "Restricted", "Denied", "Authorized"; "Unknown" for anything else.
    static QString humanReadableStringForAuthorization(qint64 value);
    virtual qint64 systemValue() const = 0;

protected:
    virtual QString allowTitle() const = 0;
    void updateButtonForCurrentStatus() override;
};

// Capture nodes under a folder: value 3 when one opens, 2 when all refuse for permission, 4 when
// there is none. Opened non-blocking and closed at once.
qint64 PLCaptureNodesValue(const QString& folder, const QString& namePattern, bool openForReading);

// A capture row read from device nodes (PLCaptureNodesValue); a node the user may not open is a
// group membership away.
class DeviceNodePermissionModule : public CaptureLikePermissionModule {
public:
    QString devicesFolder;
    // The value the last probe found; -1 (unknown) before the first one answers.
    qint64 systemValue() const override { return cachedValue_.load(); }
    bool statusCheckIsAsync() const override { return true; }
    QString remedyText() const override;
    // Opens the nodes on the module's queue (a driver may take its time), then refreshes.
    void updateStatus() override;
    void requestPermissionOrOpenSettings() override { updateStatus(); }

protected:
    DeviceNodePermissionModule(QString folder, QString namePattern, QString group, QString noDeviceRemedy)
        : devicesFolder(std::move(folder)), namePattern_(std::move(namePattern)), group_(std::move(group)),
          noDeviceRemedy_(std::move(noDeviceRemedy))
    {
    }

private:
    QString namePattern_, group_, noDeviceRemedy_;
    std::atomic<qint64> cachedValue_{-1};
    SerialQueue queue_{QStringLiteral("com.palund.capturedevices.check")};
};

class AudioCapturePermissionModule : public DeviceNodePermissionModule {
public:
    static std::shared_ptr<AudioCapturePermissionModule> create() { return std::shared_ptr<AudioCapturePermissionModule>(new AudioCapturePermissionModule); }
    QString className() const override { return QStringLiteral("AudioCapturePermissionModule"); }
    QString permissionUID() const override { return QStringLiteral("audio-capture"); }
    QString permissionName() const override { return QStringLiteral("Audio Capture"); }
    QString permissionDescription() const override
    {
        return QStringLiteral("Allows the app to capture sound from audio inputs for recording and analysis.");
    }

protected:
    AudioCapturePermissionModule()
        : DeviceNodePermissionModule(QStringLiteral("/dev/snd"), QStringLiteral("pcmC*D*c"), QStringLiteral("audio"),
                                     QStringLiteral("Connect an audio input, or start JACK with a capture device."))
    {
    }
    QString allowTitle() const override { return QStringLiteral("Allow Audio Capture"); }
};

class VideoCapturePermissionModule : public DeviceNodePermissionModule {
public:
    static std::shared_ptr<VideoCapturePermissionModule> create() { return std::shared_ptr<VideoCapturePermissionModule>(new VideoCapturePermissionModule); }
    QString className() const override { return QStringLiteral("VideoCapturePermissionModule"); }
    QString permissionUID() const override { return QStringLiteral("video-capture"); }
    QString permissionName() const override { return QStringLiteral("Video Capture"); }
    QString permissionDescription() const override
    {
        return QStringLiteral("Allows the app to capture video from cameras for live input and recording.");
    }

protected:
    VideoCapturePermissionModule()
        : DeviceNodePermissionModule(QStringLiteral("/dev"), QStringLiteral("video*"), QStringLiteral("video"),
                                     QStringLiteral("Connect a camera or capture card."))
    {
    }
    QString allowTitle() const override { return QStringLiteral("Allow Video Capture"); }
};

class BluetoothPermissionModule : public CaptureLikePermissionModule {
public:
    static std::shared_ptr<BluetoothPermissionModule> create() { return std::shared_ptr<BluetoothPermissionModule>(new BluetoothPermissionModule); }
    QString className() const override { return QStringLiteral("BluetoothPermissionModule"); }
    QString permissionUID() const override { return QStringLiteral("bluetooth"); }
    QString permissionName() const override { return QStringLiteral("Bluetooth"); }
    QString permissionDescription() const override
    {
        return QStringLiteral("Allows the app to discover and communicate with Bluetooth Low Energy devices.");
    }
    bool statusCheckIsAsync() const override { return true; }
    // org.bluez on the system bus: 3 when it runs, 4 when it doesn't, -1 (unknown) without a bus.
    qint64 systemValue() const override { return cachedValue_.load(); }
    QString remedyText() const override;
    void updateStatus() override;   // asks the bus on its queue, then refreshes
    void requestPermissionOrOpenSettings() override { updateStatus(); }

protected:
    QString allowTitle() const override { return QStringLiteral("Allow Bluetooth"); }

private:
    std::atomic<qint64> cachedValue_{0};
    SerialQueue queue_{QStringLiteral("com.palund.bluetooth.check")};
};

class NotificationPermissionModule : public PermissionModule {
public:
    static std::shared_ptr<NotificationPermissionModule> create() { return std::shared_ptr<NotificationPermissionModule>(new NotificationPermissionModule); }
    QString className() const override { return QStringLiteral("NotificationPermissionModule"); }
    QString permissionUID() const override { return QStringLiteral("notifications"); }
    QString permissionName() const override { return QStringLiteral("Notifications"); }
    QString permissionDescription() const override
    {
        return QStringLiteral("Allows the app to display uninteruptive notification alerts for important events.");
    }
    bool statusCheckIsAsync() const override { return true; }
    // The notification values: 0 not asked, 1 denied, 2 authorised, 3 provisional. Here 2 when
    // org.freedesktop.Notifications has an owner on the session bus, 1 when not, -1 without a bus.
    qint64 cachedAuthorizationStatus() const { return cached_.load(); }
    static QString humanReadableStringForUNAuthorizationStatus(qint64 value);
    qint64 currentStatus() const override;
    QString currentStatusString() const override { return humanReadableStringForUNAuthorizationStatus(cached_.load()); }
    QString currentErrorString() const override;
    QString remedyText() const override;
    void updateStatus() override;
    void requestPermissionOrOpenSettings() override { updateStatus(); }

protected:
    void updateButtonForCurrentStatus() override;

private:
    std::atomic<qint64> cached_{0};
    SerialQueue queue_{QStringLiteral("com.palund.notifications.check")};
};

class ScreenCapturePermissionModule : public PermissionModule {
public:
    static std::shared_ptr<ScreenCapturePermissionModule> create() { return std::shared_ptr<ScreenCapturePermissionModule>(new ScreenCapturePermissionModule); }
    QString className() const override { return QStringLiteral("ScreenCapturePermissionModule"); }
    QString permissionUID() const override { return QStringLiteral("screen-capture"); }
    QString permissionName() const override { return QStringLiteral("Screen Capture"); }
    QString permissionDescription() const override
    {
        return QStringLiteral("Allows the app to capture system audio and the contents of the screen and other application windows.");
    }
    bool hasProbed() const { return hasProbed_; }
    // Screens are captured from an X display; a Wayland-only session has none to read.
    static bool xDisplayAvailable();
    qint64 currentStatus() const override;
    QString currentStatusString() const override;
    QString currentErrorString() const override;
    QString remedyText() const override;
    void requestPermissionOrOpenSettings() override;

protected:
    void updateButtonForCurrentStatus() override;

private:
    bool hasProbed_ = false;
};

class DiskAccessPermissionModule : public PermissionModule {
public:
    static std::shared_ptr<DiskAccessPermissionModule> create() { return std::shared_ptr<DiskAccessPermissionModule>(new DiskAccessPermissionModule); }
    QString className() const override { return QStringLiteral("DiskAccessPermissionModule"); }
    QString permissionUID() const override { return QStringLiteral("disk-access"); }
    QString permissionName() const override { return QStringLiteral("User Directory Access"); }
    QString permissionDescription() const override
    {
        return QStringLiteral("Allows the app to read and write files such as media and project data in common user directories.");
    }
    // The XDG documents, download, desktop, pictures, music and videos folders.
    static QStringList defaultDirectories();
    QStringList directories() const { return directories_; }
    void setDirectories(const QStringList& paths) { directories_ = paths; }
    bool hasProbed() const { return hasProbed_; }
    void probeDirectories();
    // Readable folders and folders that exist; a folder that isn't there is not counted at all.
    void accessibleAndTotalCounts(qulonglong* readable, qulonglong* total) const;
    qint64 currentStatus() const override;
    QString currentStatusString() const override;
    QString currentErrorString() const override;
    QString remedyText() const override;
    void requestPermissionOrOpenSettings() override;

protected:
    void updateButtonForCurrentStatus() override;

private:
    QStringList directories_ = defaultDirectories();
    bool hasProbed_ = false;
};

class FullDiskAccessPermissionModule : public PermissionModule {
public:
    static std::shared_ptr<FullDiskAccessPermissionModule> create() { return std::shared_ptr<FullDiskAccessPermissionModule>(new FullDiskAccessPermissionModule); }
    QString className() const override { return QStringLiteral("FullDiskAccessPermissionModule"); }
    QString permissionUID() const override { return QStringLiteral("full-disk-access"); }
    QString permissionName() const override { return QStringLiteral("Full Disk Access"); }
    QString permissionDescription() const override
    {
        return QStringLiteral("Allows the app to read and write files such as media and project data from any directory.");
    }
    // The videos folder and the places removable and network volumes are mounted.
    static QStringList defaultProtectedPaths();
    QStringList protectedPaths() const { return protectedPaths_; }
    void setProtectedPaths(const QStringList& paths) { protectedPaths_ = paths; }
    void setProbesVolumes(bool on) { probesVolumes_ = on; }
    bool hasProbed() const { return hasProbed_.load(); }
    bool probing() const { return probing_.load(); }
    qulonglong totalAccessible() const { return protectedAccessible_ + volumeAccessible_; }
    qulonglong totalChecked() const { return protectedTotal_ + volumeTotal_; }
    qint64 currentStatus() const override;
    QString currentStatusString() const override;
    QString currentErrorString() const override;
    QString remedyText() const override;
    bool statusCheckIsAsync() const override { return true; }
    // First press: probes on the module's queue (a stuck network mount blocks only that queue).
    void requestPermissionOrOpenSettings() override;

protected:
    void updateButtonForCurrentStatus() override;

private:
    QStringList protectedPaths_ = defaultProtectedPaths();
    bool probesVolumes_ = true;
    std::atomic<bool> hasProbed_{false};
    std::atomic<bool> probing_{false};
    // Written on the queue before hasProbed_ is set, read on the main thread after.
    qulonglong volumeAccessible_ = 0, volumeTotal_ = 0, protectedAccessible_ = 0, protectedTotal_ = 0;
    bool anyPermissionError_ = false;
    SerialQueue queue_{QStringLiteral("com.palund.fulldiskaccess.check")};
};
