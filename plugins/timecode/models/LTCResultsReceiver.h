#pragma once
// What a user of LTC holds (the timecode source): its chosen device and channel, attached as a
// delegate to the shared LTCReceiver of that pair, forwarding its results and persisting the
// choice in snapshots. Make it with create() (it attaches to the receiver of "<System Input>"/0).
// Threads: settings and snapshots on main; results from any thread; ltcResultsReceiverChanged
// reaches the delegate on the control tick.
#include "plugins/timecode/models/LTCReceiver.h"

#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class LTCResultsReceiver;

class LTCResultsReceiverDelegate {
public:
    virtual ~LTCResultsReceiverDelegate() = default;
    virtual void ltcResultsReceiverChanged(LTCResultsReceiver* receiver) = 0;
};

class LTCResultsReceiver : public LTCReceiverDelegateProtocol,
                           public MirxObject,
                           public std::enable_shared_from_this<LTCResultsReceiver> {
public:
    static std::shared_ptr<LTCResultsReceiver> create();
    ~LTCResultsReceiver() override;
    LTCResultsReceiver(const LTCResultsReceiver&) = delete;
    LTCResultsReceiver& operator=(const LTCResultsReceiver&) = delete;

    // Ignored for a null name, a channel below 0, or the pair already chosen.
    void setInputDeviceByName(const QString& name, int32_t channel);
    void setInputDeviceByName(const QString& name);
    void setTargetAudioChannel(int32_t channel);
    QString inputDeviceName() const;
    int32_t targetAudioChannel() const;   // the shared receiver's; 0 without one
    void setEnabled(bool enabled);
    bool enabled() const override;
    void setDelegate(const std::shared_ptr<LTCResultsReceiverDelegate>& delegate);
    std::shared_ptr<LTCResultsReceiverDelegate> delegate() const;
    std::shared_ptr<LTCReceiver> receiver() const;

    // The shared receiver's; without one 0, null, false, waiting, 24, 0, 0, 0.
    double currentTime() const;
    QString smpteString() const;
    bool signalDetected() const;
    LTCInputState inputState() const;
    double fps() const;
    double sampleRate() const;
    double signalLevel() const;
    int32_t numberOfAvailableInputChannels() const;

    void ltcReceiverChanged(LTCReceiver* receiver) override;
    QString description() const override;   // "<LTCResultsReceiver name/channel, 0x...>"

    // "enabled", "targetAudioChannel", "preferredAudioDeviceName" (only with a name).
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    LTCResultsReceiver() = default;
    void _attach(const QString& name, int32_t channel);

    std::atomic<bool> deleted_{false};
    mutable std::mutex propLock_;
    bool enabled_ = false;
    QString preferredAudioDeviceName_;
    int32_t targetAudioChannel_ = 0;
    std::weak_ptr<LTCResultsReceiverDelegate> delegate_;
    std::weak_ptr<LTCReceiver> receiverHolder_;
};
