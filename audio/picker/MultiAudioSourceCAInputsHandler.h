#pragma once
// The picker's kind for audio input devices of one audio system: "System Default" (following
// the system's default input) and one entry per input device. Each device gets a run-time id when
// it appears, so a device that goes and comes back under the same UID has a new id and is picked
// up again. The list follows "PLAudioDevicesChangedNotification".
// Threads: as the base. Audio reaches the delegate on the backend's real-time thread, in one
// buffer made when the input opens; list changes come on the thread that posts.
#include "audio/picker/MultiAudioSourceGenericHandler.h"

#include "platform/foundation/PLObserverToken.h"

#include <map>

class PLAudioBackend;
class PLAudioStream;

class MultiAudioSourceCAInputsHandler : public MultiAudioSourceGenericHandler {
public:
    static std::shared_ptr<MultiAudioSourceCAInputsHandler> create(std::shared_ptr<PLAudioBackend> backend);
    ~MultiAudioSourceCAInputsHandler() override;

    static MultiAudioSourceDescriptionPtr descriptionForDefaultCAAudioDevice();

    QString sourceTypeName() const override { return QStringLiteral("Audio Inputs"); }
    QString sourceTypeUID() const override { return QStringLiteral("CAInputsUID"); }
    QImage sourceTypeThumbnail() const override;
    QList<MultiAudioSourceDescriptionPtr> sourceDescriptions() override;
    MultiAudioSourceDescriptionPtr beginStreamingFromSource(const MultiAudioSourceDescriptionPtr& partial) override;
    void stopStreaming() override;

    // The device list changed: tells the delegate, marks a current device that went as lost and
    // restarts one that came back under a new id.
    void systemDevicesChanged();
    // The device now captured from ("" while following the default), or none when not streaming.
    std::optional<QString> inputDeviceUID() const;

    struct Input;

private:
    explicit MultiAudioSourceCAInputsHandler(std::shared_ptr<PLAudioBackend> backend);
    std::unique_ptr<Input> open(const struct PLAudioStreamRequest& request);

    std::shared_ptr<PLAudioBackend> backend_;
    PLObserverToken devicesChanged_;
    std::mutex idsLock_;   // ids_, nextID_
    std::map<QString, qint64> ids_;   // devices present at the last listing
    qint64 nextID_ = 1;
    std::unique_ptr<Input> input_;   // under monitor_
    std::optional<QString> inputUID_;
};
