#pragma once
// The devices of the audio system the program runs on (JACK clients, Pulse sinks and sources, the
// null device), one PLAudioHardwareDevice each, and the "<System Input>" pseudo device that
// stands for whatever input the system uses by default.
// PLAudioHardwareSystem: the backend seen as a list of devices with numeric IDs (one per backend
// UID, kept for the process's life, so a device that comes back has its old ID).
// PLAudioHardwareUnit: one stream of a device (the input or the output), made on the device's
// first start and kept until the device goes; starting opens its stream, stopping closes it. Its
// buffer is made with the unit, so the stream's callbacks only copy: they turn the backend's
// interleaved samples into that planar buffer (or copy its planes straight into a planar
// backend's), and call the block on the backend's real-time thread (no allocation, lock, log or
// wait there).
// PLAudioHardwareDevice: described from its system device (names, UID, formats, frame counts,
// thumbnail); its input pushes to the input delegates, its output pulls from the output
// delegates. Threads: any (the units under the device's unit lock); a device stops its units
// before it goes, so no callback reaches a released device.
#include "audio/PLAudioDevice.h"
#include "platform/audio/PLAudioBackend.h"

#include <QMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PLAudioPCMBuffer;
class PLAudioTime;

struct PLAudioSystemDevice {
    uint32_t deviceID = 0;
    PLAudioDeviceInfo info;
};

class PLAudioHardwareSystem {
public:
    static constexpr uint32_t kIOBufferFrames = 512;   // what a device's buffers are before it runs

    explicit PLAudioHardwareSystem(std::shared_ptr<PLAudioBackend> backend);
    const std::shared_ptr<PLAudioBackend>& backend() const { return backend_; }

    QList<PLAudioSystemDevice> allDevices();
    std::optional<PLAudioSystemDevice> defaultInputDevice();
    std::optional<PLAudioSystemDevice> defaultOutputDevice();
    // None when it is no longer there.
    std::optional<PLAudioSystemDevice> systemDeviceWithID(uint32_t deviceID);
    // The backend's UID of an ID; empty for one never seen.
    QString uidOfID(uint32_t deviceID) const;

private:
    uint32_t idOf(const QString& uid);
    std::optional<PLAudioSystemDevice> withUID(const QString& uid);

    std::shared_ptr<PLAudioBackend> backend_;
    mutable std::mutex lock_;   // the ID map
    QMap<QString, uint32_t> ids_;
    uint32_t nextID_ = 1;
};

class PLAudioHardwareUnit {
public:
    static constexpr uint32_t kMaxFrames = 16384;   // a longer callback is handed on in parts

    using InputBlock = std::function<void(const PLAudioPCMBuffer& buffer, const PLAudioTime& time)>;
    using OutputBlock = std::function<void(PLAudioPCMBuffer& buffer, const PLAudioTime& time)>;

    // backendUID empty: the system's default device, followed when it changes.
    PLAudioHardwareUnit(std::shared_ptr<PLAudioBackend> backend, QString backendUID, bool input, const PLAudioFormat& format);
    ~PLAudioHardwareUnit();
    PLAudioHardwareUnit(const PLAudioHardwareUnit&) = delete;
    PLAudioHardwareUnit& operator=(const PLAudioHardwareUnit&) = delete;

    // Whether the stream opened. The block is called until stop.
    bool startInput(InputBlock block);
    bool startOutput(OutputBlock block);
    void stop();
    bool isInput() const { return input_; }
    bool isRunning() const;
    // The largest frame count of one buffer the block gets: the stream's, else the unit's own.
    uint32_t maxFrames() const;

private:
    std::shared_ptr<PLAudioBackend> backend_;
    QString uid_;
    bool input_;
    std::shared_ptr<PLAudioPCMBuffer> buffer_;   // made with the unit; the callbacks only fill it
    double rate_;
    mutable std::mutex lock_;   // the stream and the blocks
    std::unique_ptr<PLAudioStream> stream_;
    InputBlock inputBlock_;
    OutputBlock outputBlock_;
};

class PLAudioHardwareDevice : public PLAudioDevice {
public:
    static constexpr uint32_t kNoDeviceID = 0xFFFFFFFF;

    static std::shared_ptr<PLAudioHardwareDevice> createWithAudioDeviceID(std::shared_ptr<PLAudioHardwareSystem> system,
                                                                          uint32_t deviceID);
    static std::shared_ptr<PLAudioHardwareDevice> createForDefaultInput(std::shared_ptr<PLAudioHardwareSystem> system);
    static std::shared_ptr<PLAudioHardwareDevice> createForDefaultOutput(std::shared_ptr<PLAudioHardwareSystem> system);

    // Use the create functions (the taps hold devices weakly).
    PLAudioHardwareDevice(std::shared_ptr<PLAudioHardwareSystem> system, uint32_t deviceID, bool defaultInput, bool defaultOutput);
    // Releases the input unit, stops and releases the output unit.
    ~PLAudioHardwareDevice() override;

    void refreshDescription() override;
    void startInput() override;
    void stopInput() override;
    void startOutput() override;
    void stopOutput() override;

    uint32_t deviceID() const { return deviceID_; }
    bool defaultInput() const { return defaultInput_; }
    bool defaultOutput() const { return defaultOutput_; }
    bool virtualDevice() const { return virtualDevice_.load(); }
    // The system device's sound card in sysfs; empty when the audio system doesn't tell it.
    QString sysfsPath() const;

    // "Defaults" for the pseudo devices, else "Virtual Devices" or "Audio Inputs".
    QString deviceTypeName() const override;
    qint64 deviceListingPriority() const override;
    QString deviceToolTip() const override;

    std::shared_ptr<PLAudioHardwareUnit> auInput() const;
    void setAuInput(std::shared_ptr<PLAudioHardwareUnit> unit);
    std::shared_ptr<PLAudioHardwareUnit> auOutput() const;
    void setAuOutput(std::shared_ptr<PLAudioHardwareUnit> unit);

    // The application image the thumbnail was made from ("waveform", "microphone", ...); empty
    // while there is none.
    QString thumbnailName() const;

private:
    std::shared_ptr<PLAudioHardwareSystem> system_;
    const uint32_t deviceID_;
    const bool defaultInput_;
    const bool defaultOutput_;
    std::atomic<bool> virtualDevice_{false};
    mutable std::mutex unitLock_;   // the units and the thumbnail name
    std::shared_ptr<PLAudioHardwareUnit> auInput_;
    QString sysfsPath_;   // under unitLock_
    std::shared_ptr<PLAudioHardwareUnit> auOutput_;
    QString thumbnailName_;
};
