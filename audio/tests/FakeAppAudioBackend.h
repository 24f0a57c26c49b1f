/*
 * Simulates audio capture without hardware. Both ways of opening a capture go through make, which
 * files the new stream in `open` under an id; play then looks streams up by that id and calls
 * their callbacks directly on the calling thread. A stream takes itself out of the list when it is
 * destroyed. The list is shared state, guarded by `lock`.
 */
#pragma once
// An audio system of the tests' own: the programs that play, a default output with a monitor,
// and streams whose callbacks the test drives by hand.
#include "platform/audio/PLAudioBackend.h"

#include <mutex>
#include <vector>

class FakeAppAudioBackend : public PLAudioBackend {
public:
    // Holds a plain pointer to the backend and uses it on destruction, so the backend must outlive
    // its streams.
    struct Stream : PLAudioStream {
        Stream(FakeAppAudioBackend* b, QString id, PLAudioCaptureCallback cb) : backend(b), id(std::move(id)), capture(std::move(cb)) {}
        ~Stream() override
        {
            std::lock_guard g(backend->lock);
            std::erase(backend->open, this);
        }
        PLAudioStreamFormat format() const override { return {48000, 2, 1024}; }
        QString currentDeviceUID() const override { return id; }
        bool isRunning() const override { return true; }
        FakeAppAudioBackend* backend;
        QString id;
        PLAudioCaptureCallback capture;
    };

    QString apiName() const override { return QStringLiteral("Fake"); }
    bool isAvailable() const override { return available; }
    QList<PLAudioDeviceInfo> devices() override { return deviceList; }
    QString defaultInputUID() override { return QStringLiteral("fake:mic"); }
    QString defaultOutputUID() override { return QStringLiteral("fake:sink"); }
    void setDevicesChangedHandler(std::function<void()> h) override { handler = std::move(h); }
    // Output is not simulated: a request gets no stream and its render callback is dropped.
    std::unique_ptr<PLAudioStream> openOutput(const PLAudioStreamRequest&, PLAudioRenderCallback) override { return nullptr; }
    std::unique_ptr<PLAudioStream> openInput(const PLAudioStreamRequest& r, PLAudioCaptureCallback cb) override
    {
        // A request without a device UID is filed as "default", not under defaultInputUID, so a
        // test reaches it with play("default", ...).
        return make(r.deviceUID.isEmpty() ? QStringLiteral("default") : r.deviceUID, std::move(cb));
    }
    QList<PLAudioApplicationInfo> applications() override { return apps; }
    std::unique_ptr<PLAudioStream> openApplicationCapture(const QString& id, const PLAudioStreamRequest&, PLAudioCaptureCallback cb) override
    {
        // Application ids share one list with device UIDs; play and openCount do not tell the two
        // kinds apart.
        return make(id, std::move(cb));
    }

    // Every open stream with that id gets `frames` frames of the value.
    void play(const QString& id, float value, std::uint32_t frames)
    {
        // Two samples per frame, matching the 2 in format(): 512 frames need 1024 floats.
        std::vector<float> samples(frames * 2, value);
        std::vector<Stream*> targets;
        {
            // The targets are copied under the lock and called after its release. The mutex is not
            // recursive, so a callback that opened or closed a stream would otherwise deadlock.
            std::lock_guard g(lock);
            for (Stream* s : open)
                if (s->id == id)
                    targets.push_back(s);
        }
        for (Stream* s : targets)
            s->capture(samples.data(), frames, 0);
    }
    int openCount(const QString& id)
    {
        std::lock_guard g(lock);
        return int(std::count_if(open.begin(), open.end(), [&](Stream* s) { return s->id == id; }));
    }
    // Changing the lists notifies nobody; a test edits them first and then calls this.
    void change()
    {
        if (handler)
            handler();
    }

    bool available = true;
    // While set, make returns null and files nothing, so openCount stays as it was.
    bool refuseOpens = false;
    QList<PLAudioApplicationInfo> apps;
    // The first entry's UID is defaultOutputUID plus ".monitor".
    QList<PLAudioDeviceInfo> deviceList{{QStringLiteral("fake:sink.monitor"), QStringLiteral("Monitor of Sink"), 2, 0, {48000}, true},
                                        {QStringLiteral("fake:mic"), QStringLiteral("Mic"), 2, 0, {48000}, false}};
    std::function<void()> handler;
    std::mutex lock;
    // Not owned: the caller of an open method holds the stream.
    std::vector<Stream*> open;

private:
    std::unique_ptr<PLAudioStream> make(const QString& id, PLAudioCaptureCallback cb)
    {
        if (refuseOpens)
            return nullptr;
        auto s = std::make_unique<Stream>(this, id, std::move(cb));
        std::lock_guard g(lock);
        open.push_back(s.get());
        return s;
    }
};
