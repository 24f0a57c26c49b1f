#pragma once
// An input device carrying what other programs play: one per program playing now (named "From
// '<name>'", its UID the program's name, so a choice survives a relaunch), "<All System Output>"
// (everything the default output plays, from its monitor) and "<Other Apps>" (every program but
// this one: what the canvas can mix into its own output without hearing itself; hidden as input).
// The capture runs while the device has input delegates. A capture that cannot open is retried
// after 0, 5, 10, 20, 30, 30... s (a capture that ran 5 s before failing starts again at 0); when
// the last delegate leaves, the capture is kept 5 s and closed unless a delegate comes back first.
// Retries and teardowns carry generation numbers: a later start, stop or retry makes them stale.
// Threads: any. Fields sit behind the device's monitor lock; the capture is opened and closed
// outside it. Buffers are pushed, with no time, on the capture thread.
#include "audio/PLAudioDevice.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class PLAppAudioCapture;
class PLAppAudioCaptureService;
class PLAudioPCMBuffer;

class PLRunningAppAudioDevice : public PLAudioDevice {
public:
    enum class Kind { Application, AllApps, OtherApps };
    // Runs `block` after `seconds` on some thread; replaced by tests to run the delays by hand.
    using Scheduler = std::function<void(double seconds, std::function<void()> block)>;

    static constexpr double kTeardownDelay = 5;

    static std::shared_ptr<PLRunningAppAudioDevice> createWithRunningApplication(const QString& name, qint64 processID,
                                                                                 std::shared_ptr<PLAppAudioCaptureService> service);
    static std::shared_ptr<PLRunningAppAudioDevice> createForAllAppAudio(std::shared_ptr<PLAppAudioCaptureService> service);
    static std::shared_ptr<PLRunningAppAudioDevice> createForOtherAppsAudio(std::shared_ptr<PLAppAudioCaptureService> service);
    // "From '%@'".
    static QString deviceNameForAppNamed(const QString& name);
    // 0, 5, 10, 20 s, then 30 s.
    static double retryDelayForAttempt(std::uint64_t attempt);

    PLRunningAppAudioDevice(Kind kind, const QString& name, const QString& uid, qint64 processID,
                            std::shared_ptr<PLAppAudioCaptureService> service);
    ~PLRunningAppAudioDevice() override;

    void startInput() override;
    void stopInput() override;
    void prepareToBeDeleted() override;

    QString deviceTypeName() const override;
    qint64 deviceListingPriority() const override;
    bool hiddenAsInput() const override { return kind_ == Kind::OtherApps; }
    QString deviceToolTip() const override;

    Kind kind() const { return kind_; }
    qint64 pid() const { return processID_; }
    // Opens the capture when there is none; false when it could not.
    bool refreshCaptureStreamAndStart(bool start);
    // Retries at once with the back-off reset (after the server came back); nothing while a
    // capture is open or nobody listens.
    void retryCaptureNow();
    bool hasCapture() const;
    bool retryScheduled() const;

    // Tests: the scheduler of the delays and the clock (seconds) the back-off reads.
    void setScheduler(Scheduler scheduler, std::function<double()> clock);

private:
    void captureFailed();
    void captureLost(std::uint64_t id);
    void scheduleRetry(double delay, std::uint64_t generation);
    void retryFired(std::uint64_t generation);
    void teardownFired(std::uint64_t generation);
    void schedule(double seconds, std::function<void()> block);
    // Only the current capture's blocks go out: one fills the buffer at a time.
    void deliver(std::uint64_t id, const float* interleaved, std::uint32_t frames);

    const Kind kind_;
    const qint64 processID_;
    const std::shared_ptr<PLAppAudioCaptureService> service_;
    std::shared_ptr<PLAudioPCMBuffer> buffer_;   // made once; filled on the capture thread
    std::atomic<std::uint64_t> captureSerial_{0};

    mutable std::mutex monitor_;   // every field below
    std::unique_ptr<PLAppAudioCapture> capture_;
    std::atomic<std::uint64_t> captureID_{0};   // of capture_: late blocks or a late loss of an earlier one are ignored
    bool settingsLoaded_ = false;
    std::uint64_t retryAttempt_ = 0;
    std::uint64_t retryGeneration_ = 0;
    bool retryScheduled_ = false;
    double lastStreamStart_ = 0;
    std::uint64_t teardownGeneration_ = 0;
    Scheduler scheduler_;
    std::function<double()> clock_;
};
