#pragma once
// Keeps one PLRunningAppAudioDevice per program playing now (this one left out), the
// "<All System Output>" and "<Other Apps>" devices, and registers them all with PLAudioManager.
// The list follows the capture service's changes; the same change (the server coming back among
// them) asks every device to retry.
// Threads: any; the list is a reader/writer-locked array; changes come on the service's notify
// thread.
#include "audio/PLRunningAppAudioDevice.h"

#include "platform/basics/MutLockArray.h"

class PLRunningAppsAudioCaptureManager {
public:
    // The program's one manager, on the shared capture service; made on first use.
    static PLRunningAppsAudioCaptureManager& defaultManager();
    explicit PLRunningAppsAudioCaptureManager(std::shared_ptr<PLAppAudioCaptureService> service);
    ~PLRunningAppsAudioCaptureManager();
    PLRunningAppsAudioCaptureManager(const PLRunningAppsAudioCaptureManager&) = delete;
    PLRunningAppsAudioCaptureManager& operator=(const PLRunningAppsAudioCaptureManager&) = delete;

    void refreshDeviceList();
    void captureMayBeAvailableAgain();

    // Per-program devices only; null for an empty argument (or -1).
    std::shared_ptr<PLRunningAppAudioDevice> deviceNamed(const QString& mirxName) const;
    std::shared_ptr<PLRunningAppAudioDevice> deviceWithUID(const QString& uid) const;
    std::shared_ptr<PLRunningAppAudioDevice> deviceWithProcessID(qint64 pid) const;
    std::shared_ptr<PLRunningAppAudioDevice> deviceForAppNamed(const QString& name) const;
    QList<std::shared_ptr<PLRunningAppAudioDevice>> runningAppAudioDevices() const;
    std::shared_ptr<PLRunningAppAudioDevice> allAppsDevice() const { return allApps_; }
    std::shared_ptr<PLRunningAppAudioDevice> otherAppsDevice() const { return otherApps_; }

private:
    std::shared_ptr<PLAppAudioCaptureService> service_;
    std::mutex refreshLock_;   // one refresh at a time
    MutLockArray<std::shared_ptr<PLRunningAppAudioDevice>> devices_;
    std::shared_ptr<PLRunningAppAudioDevice> allApps_, otherApps_;
    std::uint64_t token_ = 0;
};
