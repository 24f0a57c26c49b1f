#pragma once
// The registry of audio devices: every device and the input devices, each list sorted by name.
// A change posts "PLAudioDevicesChangedNotification" (no object): at once, or coalesced into one
// post on the main thread.
// Any thread: the lists sit behind one lock, released before anything is posted.
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

class PLAudioDevice;

inline const QString PLAudioDevicesChangedNotification = QStringLiteral("PLAudioDevicesChangedNotification");

class PLAudioManager {
public:
    static PLAudioManager& defaultManager();

    // Lists an input device unless it is already listed or its uid is ignored; null is ignored.
    void addInputDevice(const std::shared_ptr<PLAudioDevice>& device, bool coalescingListChange);
    void removeDevice(const std::shared_ptr<PLAudioDevice>& device, bool coalescingListChange);
    // Renames a listed device and re-sorts the lists.
    void renameDevice(const std::shared_ptr<PLAudioDevice>& device, const QString& name,
                      bool coalescingListChange);

    QList<std::shared_ptr<PLAudioDevice>> devices() const;
    QList<std::shared_ptr<PLAudioDevice>> inputDevices() const;
    std::shared_ptr<PLAudioDevice> deviceWithName(const QString& name) const;
    void setIgnoredUIDs(const QStringList& uids);

private:
    PLAudioManager() = default;
    void sortLocked();
    void listChanged(bool coalesce);

    mutable std::mutex lock_;   // the lists and the ignore list
    QList<std::shared_ptr<PLAudioDevice>> devices_;
    QList<std::shared_ptr<PLAudioDevice>> inputDevices_;
    QStringList ignoredUIDs_;
    std::atomic<bool> coalescedPostPending_{false};
};
