#pragma once
// Binds one consumer to one audio input device and keeps the binding across device changes. The
// consumer asks by mode: no device, the default input, a device chosen by UID and name (which may
// be remembered as missing and is bound again when it comes back), or a source-audio device set
// from outside. The receiver is the bound device's input delegate and forwards every buffer to its
// own delegate, and tells it whenever the bound device changes.
// Threads: any thread for the operations (one re-entrant lock). Buffers arrive on the device's
// input thread and reach the delegate there through a plain pointer, neither locked nor counted:
// the audio thread must never be the one to release a delegate. So a delegate clears itself
// (setDelegate(nullptr), which waits out a buffer under way) before it goes. Device-change calls to the delegate
// are made while the lock is held: a delegate must not wait there for a thread that needs this
// receiver. List, rename and default-input notifications are handled on the posting thread.
#include "audio/PLAudioDeviceDelegate.h"
#include "audio/PLAudioManager.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

struct PLNotification;
class PLAudioDevice;
class PLAudioPCMBuffer;
class PLAudioSourceReceiver;
class PLAudioTime;

class PLAudioSourceReceiverDelegate {
public:
    virtual ~PLAudioSourceReceiverDelegate() = default;
    // On the device's input thread; `time` may be null.
    virtual void audioReceiver(PLAudioSourceReceiver* receiver, const PLAudioPCMBuffer& buffer, const PLAudioTime* time) = 0;
    virtual void audioReceiverDeviceChanged(PLAudioSourceReceiver* receiver) = 0;
};

// A view showing the receiver (a device pop-up).
class PLAudioSourceReceiverController {
public:
    virtual ~PLAudioSourceReceiverController() = default;
    virtual void audioReceiverStatusChanged(PLAudioSourceReceiver* receiver) { (void)receiver; }
    virtual void audioDeviceListChanged(PLAudioSourceReceiver* receiver) { (void)receiver; }
};

class PLAudioSourceReceiver : public MirxObject,
                              public PLAudioInputDeviceDelegate,
                              public std::enable_shared_from_this<PLAudioSourceReceiver> {
public:
    enum DeviceMode : qint64 { NoDevice = 0, DefaultInput = 1, ChosenDevice = 2, SourceAudio = 100 };

    // Mode 0, every flag off, observing the device list, renames and the default input.
    static std::shared_ptr<PLAudioSourceReceiver> create();
    ~PLAudioSourceReceiver() override;
    PLAudioSourceReceiver(const PLAudioSourceReceiver&) = delete;
    PLAudioSourceReceiver& operator=(const PLAudioSourceReceiver&) = delete;

    // Stops observing; does not unbind (owners switch to mode 0 first).
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // {"devMode"} and, in mode 2, "devUID" and "devName" when present.
    QVariantMap createSnapshot() const;
    // Anything but a map does nothing.
    void loadSnapshot(const QVariant& snapshot);

    void switchToDeviceMode(qint64 mode);
    void switchToDeviceNamed(const QString& name);
    void switchToDeviceWithUID(const QString& uid);
    void switchToDeviceWithUID(const QString& uid, const QString& deviceName);
    // Binds the device the mode asks for: the default input (1), the source device (100), else
    // `device`.
    void useAudioDevice(const std::shared_ptr<PLAudioDevice>& device = nullptr);
    void setSourceAudioDevice(const std::shared_ptr<PLAudioDevice>& device);
    std::shared_ptr<PLAudioDevice> sourceAudioDevice() const;

    void notifyDelegateDeviceDidChange();
    void notifyControllerDeviceDidChange();

    qint64 deviceMode() const;
    std::shared_ptr<PLAudioDevice> audioDevice() const;
    // Audio threads: the bound device, or null when the lock is busy (never waits).
    std::shared_ptr<PLAudioDevice> audioDeviceIfUnlocked() const;
    // Audio threads: which device is bound, as an identity only (never dereferenced).
    const void* boundDeviceIdentity() const { return boundDevice_.load(std::memory_order_acquire); }
    QString deviceName() const;
    void setDeviceName(const QString& name);
    QString deviceUID() const;
    void setDeviceUID(const QString& uid);
    bool deviceIsMissing() const;
    void setDeviceIsMissing(bool missing);
    bool keepsMissingDevice() const { return keepsMissingDevice_.load(); }
    void setKeepsMissingDevice(bool keeps) { keepsMissingDevice_.store(keeps); }
    bool wantsEveryBuffer() const { return wantsEveryBuffer_.load(); }
    void setWantsEveryBuffer(bool wants) { wantsEveryBuffer_.store(wants); }
    std::shared_ptr<PLAudioSourceReceiverDelegate> delegate() const;
    // Not from a buffer's delivery: once it returns no buffer reaches the old delegate.
    void setDelegate(const std::shared_ptr<PLAudioSourceReceiverDelegate>& delegate);
    std::shared_ptr<PLAudioSourceReceiverController> controller() const { return controller_.load().lock(); }
    void setController(const std::shared_ptr<PLAudioSourceReceiverController>& controller) { controller_.store(controller); }

    // As the bound device's input delegate.
    void audioDeviceDidReceiveAudioBuffer(PLAudioDevice* device, const PLAudioPCMBuffer& buffer, const PLAudioTime* atTime) override;
    void audioDeviceStartOfStream(PLAudioDevice* device, const PLAudioTime* atTime) override;
    void audioDeviceDescriptionDidChange(PLAudioDevice* device) override;
    void audioDeviceWasRemoved(PLAudioDevice* device) override;

    QString description() const override;

private:
    PLAudioSourceReceiver();
    void startObserving();
    void devicesChanged();
    void defaultInputChanged();
    void deviceRenamed(const PLNotification& note);

    std::atomic<bool> deleted_{false};
    std::atomic<bool> keepsMissingDevice_{false};
    std::atomic<bool> wantsEveryBuffer_{false};
    // Buffers reach delegateRaw_; device-change calls the weak one (not real time).
    std::atomic<PLAudioSourceReceiverDelegate*> delegateRaw_{nullptr};
    std::atomic<int> deliveries_{0};
    mutable std::mutex delegateLock_;   // delegate_ and a change of delegateRaw_
    std::weak_ptr<PLAudioSourceReceiverDelegate> delegate_;
    std::atomic<std::weak_ptr<PLAudioSourceReceiverController>> controller_;
    // The bound device's identity, compared on the input thread without the lock.
    std::atomic<const PLAudioDevice*> boundDevice_{nullptr};

    mutable std::recursive_mutex lock_;   // everything below
    qint64 deviceMode_ = NoDevice;
    std::weak_ptr<PLAudioDevice> audioDevice_;
    std::weak_ptr<PLAudioDevice> sourceAudioDevice_;
    const PLAudioDevice* sourceDeviceRaw_ = nullptr;   // identity, also once the device is going
    QString deviceName_;
    QString deviceUID_;
    bool deviceIsMissing_ = false;

    PLObserverToken listObserver_, renameObserver_, defaultInputObserver_;
};
