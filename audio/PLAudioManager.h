#pragma once
// The one registry of audio devices: three lists (every device, the inputs, the outputs), each
// sorted by listing priority, then type name, then MirxName; the naming rule that keeps MirxName
// unique; lookups of remembered choices by UID and name ("<Default>" and "<Default Output>" name
// the system's defaults); renames; an ignore list of UIDs; the system's default input and output.
// Posts "PLAudioDevicesChangedNotification" (no object) after a list change, at once on the
// caller's thread or coalesced into one post on the main thread; and
// "PLAudioDeviceRenamedNotification" (object: the PLAudioDevice*; "oldName", "newName", "oldUID",
// "newUID" when present) on the renaming thread, before the coalesced list change.
// It never deletes a device: owners add, remove and delete their own.
// Any thread: each list has its own reader/writer lock, held only while walking or changing it;
// nothing is called on a device while a list is locked but the sort keys and names read.
#include "platform/basics/MutLockArray.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class PLAudioDevice;

inline const QString PLAudioDevicesChangedNotification = QStringLiteral("PLAudioDevicesChangedNotification");
inline const QString PLAudioDeviceRenamedNotification = QStringLiteral("PLAudioDeviceRenamedNotification");
// Posted by the built-in devices controller.
inline const QString PLAudioDefaultOutputDeviceChangedNotification =
    QStringLiteral("PLAudioDefaultOutputDeviceChangedNotification");
// Posted by the built-in devices controller when the system default input changes.
inline const QString kCAAudioDeviceDefaultInputChangedNotification =
    QStringLiteral("kCAAudioDeviceDefaultInputChangedNotification");

using PLAudioDeviceArray = MutLockArray<std::shared_ptr<PLAudioDevice>>;

class PLAudioManager {
public:
    static PLAudioManager& defaultManager();

    // Files the device by its formats (inputs with an input format, outputs with an output
    // format) and posts at once; a new input with channels gets its taps.
    void addDevice(const std::shared_ptr<PLAudioDevice>& device);
    // Files it as input whatever its formats; a new input gets its taps.
    void addInputDevice(const std::shared_ptr<PLAudioDevice>& device, bool coalescingListChange = false);
    // Files it as output whatever its formats; no taps; posts at once.
    void addOutputDevice(const std::shared_ptr<PLAudioDevice>& device);
    // Out of all three lists; posts also when it was not registered.
    void removeDevice(const std::shared_ptr<PLAudioDevice>& device, bool coalescingListChange = false);
    void _postDevicesChangedCoalesced();

    // A unique form of the name, and the UID, for the device; refreshes its taps and posts.
    // Nothing without a device or a name, or when neither the name nor the UID changes.
    void renameDevice(const std::shared_ptr<PLAudioDevice>& device, const QString& toName, const QString& UID);

    std::shared_ptr<PLAudioDevice> deviceNamed(const QString& name) const;
    std::shared_ptr<PLAudioDevice> deviceWithUID(const QString& UID) const;
    // The input (else output) device for a remembered choice; never a deleted one.
    std::shared_ptr<PLAudioDevice> deviceWithUID(const QString& UID, const QString& andName) const;
    // The output device: a UID match anywhere beats a name match; never a deleted one.
    std::shared_ptr<PLAudioDevice> outputDeviceWithUID(const QString& UID, const QString& andName) const;
    std::shared_ptr<PLAudioDevice> defaultInputDevice() const;
    std::shared_ptr<PLAudioDevice> defaultOutputDevice() const;

    // A registered device with that UID is removed (posting at once) and loses its taps.
    void ignoreDeviceWithUID(const QString& UID);
    void stopIgnoringDeviceWithUID(const QString& UID);
    bool isIgnoringDeviceWithUID(const QString& UID) const;

    // The name itself when no registered device (but the ignored one) has it as MirxName, else
    // "<name> 2", "<name> 3", ... the first that none has.
    QString uniqueNameForDeviceNamed(const QString& name, const std::shared_ptr<PLAudioDevice>& ignoringDevice = nullptr) const;
    bool isThisDeviceNameUnique(const QString& name, const std::shared_ptr<PLAudioDevice>& ignoringDevice = nullptr) const;

    void sortDeviceLists();
    // The live lists: take their read lock while walking them.
    const PLAudioDeviceArray& allDevices() const { return allDevices_; }
    const PLAudioDeviceArray& inputs() const { return inputs_; }
    const PLAudioDeviceArray& outputs() const { return outputs_; }
    // A copy of the inputs without those hidden as input.
    QList<std::shared_ptr<PLAudioDevice>> visibleInputs() const;

    // Set by the built-in devices controller only.
    QString defaultInputDeviceName() const;
    void setDefaultInputDeviceName(const QString& name);
    QString defaultOutputDeviceName() const;
    void setDefaultOutputDeviceName(const QString& name);
    QString defaultInputDeviceUID() const;
    void setDefaultInputDeviceUID(const QString& uid);
    QString defaultOutputDeviceUID() const;
    void setDefaultOutputDeviceUID(const QString& uid);

private:
    PLAudioManager();
    void fileDevice(const std::shared_ptr<PLAudioDevice>& device, int how, bool coalesce);
    void listChanged(bool coalesce);

    PLAudioDeviceArray allDevices_;
    PLAudioDeviceArray inputs_;
    PLAudioDeviceArray outputs_;
    mutable std::mutex defaultsLock_;   // the four defaults
    QString defaultInputDeviceName_;
    QString defaultOutputDeviceName_;
    QString defaultInputDeviceUID_;
    QString defaultOutputDeviceUID_;
    MutLockArray<QString> ignoreDevicesWithUIDs_;
    std::mutex coalesceLock_;
    bool coalescedPostPending_ = false;
};
