#pragma once
// Video that other programs share over PipeWire, received as taps. SyphonController (one per
// connection; mainController's is the process's) watches the daemon's video sources and keeps one
// SyphonReceiver per source, by the source's UUID; each receiver links a consumer stream to its
// source and publishes every frame on a tap of type 32 named "<program>-<source>" (made unique).
// Sources of this program itself ("Mirx6") are never received. While PipeWire is not available
// there are no sources, so no receivers; they come back with the daemon.
//
// Threads: the source list is handled on a queue of the controller's own, never on PipeWire's
// thread; frames arrive on PipeWire's thread and are uploaded there (one upload, no lock) before
// the tap's setBuffer. Lookups are any thread (the list is reader/writer-locked).
#include "platform/foundation/MirxObject.h"
#include "platform/pipewire/PLPipeWire.h"

#include <QImage>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

class PLTapSend;
class SerialQueue;

class SyphonReceiver : public MirxObject, public std::enable_shared_from_this<SyphonReceiver> {
    struct Key {
        explicit Key() = default;
    };

public:
    // Null for this program's own sources and when no tap can be made. The connection may be
    // null (nothing is received, the tap is still there).
    static std::shared_ptr<SyphonReceiver> create(const PLPWVideoSource& description, std::shared_ptr<PLPipeWire> connection);
    SyphonReceiver(Key, const PLPWVideoSource& description);
    ~SyphonReceiver() override;
    QString description() const override;

    // PipeWire shares no program icons: always null.
    static QImage iconForServerDescription(const PLPWVideoSource& description);
    static QString tapNameFor(const PLPWVideoSource& description);   // "<program>-<source>"

    QString uuidString() const;
    std::shared_ptr<PLTapSend> sTap() const { return tap_.load(); }
    int framesPublished() const { return published_.load(); }
    bool linked() const;
    // The tap loses its frame and goes; the stream closes. Once.
    void prepareToBeDeleted();
    // One frame from the consumer (PipeWire's thread).
    void frameArrived(const PLPWFrame& frame);

private:
    mutable std::mutex clientTapLock_;   // client_ and uuid_
    std::unique_ptr<PLPWVideoConsumer> client_;
    QString uuid_;
    std::atomic<std::shared_ptr<PLTapSend>> tap_;
    std::atomic<int> published_{0};
};

class SyphonController {
public:
    // The process's controller on the shared connection, made on the first call.
    static SyphonController* mainController();
    explicit SyphonController(std::shared_ptr<PLPipeWire> connection);
    ~SyphonController();
    SyphonController(const SyphonController&) = delete;
    SyphonController& operator=(const SyphonController&) = delete;

    std::shared_ptr<SyphonReceiver> findReceiverWithUUIDString(const QString& uuid) const;
    void deleteReceiverWithUUIDString(const QString& uuid);
    QList<std::shared_ptr<SyphonReceiver>> receivers() const;
    bool available() const;   // PipeWire is there

    // The sources now listed: new ones get receivers, gone ones lose theirs, renamed ones keep
    // theirs and rename its tap (unless the name is taken). On the caller's thread.
    void serversChanged(const QList<PLPWVideoSource>& servers);
    // Waits until the source lists handed over so far are handled (for tests).
    void sync();
    // At quit: stops watching and takes every receiver down, so no frame arrives during teardown.
    void shutDown();

private:
    std::shared_ptr<PLPipeWire> connection_;
    std::unique_ptr<SerialQueue> queue_;
    int observer_ = 0;   // 0 once shut down
    std::mutex changeLock_;   // one serversChanged at a time; known_
    QList<PLPWVideoSource> known_;
    mutable std::shared_mutex lock_;   // receivers_
    QList<std::shared_ptr<SyphonReceiver>> receivers_;
};
