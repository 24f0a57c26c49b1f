#pragma once
// The picker's kind for what other programs play: "All Apps" (everything the system plays, from
// its default output's monitor) and one entry per program playing now, captured through the
// Pulse server's per-program streams. A program is known by its name (its lasting UID) and its
// process id; a program that comes back under a new process id is captured again.
// Threads: as the base. Audio reaches the delegate on the capture thread, in one buffer made once
// per stream; list and status changes come on the capture service's notify thread.
#include "audio/picker/MultiAudioSourceGenericHandler.h"

class PLAppAudioCapture;
class PLAppAudioCaptureService;

class MultiAudioSourceAppHandler : public MultiAudioSourceGenericHandler {
public:
    // null: the shared service.
    static std::shared_ptr<MultiAudioSourceAppHandler> create(std::shared_ptr<PLAppAudioCaptureService> service = nullptr);
    ~MultiAudioSourceAppHandler() override;

    static MultiAudioSourceDescriptionPtr descriptionForAllApps();
    static MultiAudioSourceDescriptionPtr descriptionForApp(const QString& name, qint64 processID);

    QString sourceTypeName() const override { return QStringLiteral("Apps"); }
    QString sourceTypeUID() const override { return QStringLiteral("SCAppsUID"); }
    QImage sourceTypeThumbnail() const override;
    QList<MultiAudioSourceDescriptionPtr> sourceDescriptions() override;
    MultiAudioSourceDescriptionPtr beginStreamingFromSource(const MultiAudioSourceDescriptionPtr& partial) override;
    void stopStreaming() override;

    // The programs changed: tells the delegate, restarts a relaunched current program, marks a
    // current one that is gone as lost.
    void applicationsChanged();
    bool isCapturing() const;

    struct Impl;

private:
    explicit MultiAudioSourceAppHandler(std::shared_ptr<PLAppAudioCaptureService> service);
    bool refreshCaptureStreamAndStart(bool start);

    std::shared_ptr<PLAppAudioCaptureService> service_;
    std::uint64_t token_ = 0;
    std::unique_ptr<Impl> d_;
};
