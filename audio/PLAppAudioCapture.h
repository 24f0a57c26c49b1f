#pragma once
// Capture of what other programs play, through an audio system's per-program streams
// (PLAudioBackend::applications / openApplicationCapture) and its default output's monitor: one
// program (every stream of its process), everything the system plays, or everything but this
// program. A capture follows its program's streams as they start and stop; several streams are
// summed into blocks of kFrames frames of kChannels at kSampleRate.
// Threads: both classes are used from any thread (each behind its own lock; the backend
// serialises itself). The block callback runs on the backend's capture thread and must neither
// allocate, lock nor block. Change handlers run on the backend's notify thread.
#include "platform/audio/PLAudioBackend.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

struct PLRunningApplication {
    QString name;
    qint64 processID = 0;
    QStringList streamIDs;   // the backend's ids of the streams it plays now
    bool operator==(const PLRunningApplication&) const = default;
};

using PLAppAudioBlockCallback = std::function<void(const float* interleaved, std::uint32_t frames)>;

class PLAppAudioCaptureService;

class PLAppAudioCapture {
public:
    enum class Kind { Application, SystemOutput, OtherApplications };

    ~PLAppAudioCapture();   // the callback is not called once this returns
    PLAppAudioCapture(const PLAppAudioCapture&) = delete;
    PLAppAudioCapture& operator=(const PLAppAudioCapture&) = delete;

    Kind kind() const;
    qint64 processID() const;
    int streamCount() const;
    // Opens the streams that play now and closes those that ended; false when one that should be
    // captured could not be opened, there is no server, no monitor, or the program plays nothing.
    // Also run on every change of the backend's list.
    bool refresh();

    struct Core;

private:
    friend class PLAppAudioCaptureService;
    explicit PLAppAudioCapture(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core_;
};

class PLAppAudioCaptureService : public std::enable_shared_from_this<PLAppAudioCaptureService> {
public:
    static constexpr double kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr std::uint32_t kFrames = 960;

    // Takes the backend's change handler for itself.
    static std::shared_ptr<PLAppAudioCaptureService> create(std::shared_ptr<PLAudioBackend> backend);
    // On a Pulse connection of its own; what the running-application devices and the picker use.
    static std::shared_ptr<PLAppAudioCaptureService> shared();
    ~PLAppAudioCaptureService();

    bool isAvailable() const;
    // Grouped by process, in the order of each one's first stream; this program is never listed.
    QList<PLRunningApplication> applications() const;

    using Token = std::uint64_t;
    Token addChangeHandler(std::function<void()> handler);
    // Once it returns the handler is not running and is not called again (from within a handler
    // it returns at once).
    void removeChangeHandler(Token token);

    // A capture that may have no stream yet (refresh() says whether it opened what it should).
    // `refreshed` gets the result of every refresh a change brings, on the notify thread, with no
    // lock of the capture held (it may destroy the capture).
    std::unique_ptr<PLAppAudioCapture> open(PLAppAudioCapture::Kind kind, qint64 processID, PLAppAudioBlockCallback block,
                                            std::function<void(bool ok)> refreshed = nullptr);

    // The id of the input device that hears the default output; empty when there is none.
    QString systemOutputMonitorUID() const;

    std::shared_ptr<PLAudioBackend> backend() const { return backend_; }

private:
    explicit PLAppAudioCaptureService(std::shared_ptr<PLAudioBackend> backend);
    void changed();

    std::shared_ptr<PLAudioBackend> backend_;
    mutable std::mutex lock_;   // handlers_
    std::recursive_mutex calling_;   // held while the handlers run
    std::map<Token, std::function<void()>> handlers_;
    Token nextToken_ = 1;
};
