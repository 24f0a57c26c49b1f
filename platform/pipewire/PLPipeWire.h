#pragma once
// Video shared between programs over PipeWire. One connection (a thread loop of its own) watches
// the daemon's video sources and, while the daemon is away, reports "not available" and tries
// again every second; a consumer stream links itself to one source (no session manager is needed:
// it asks the daemon's link factory for the link, again a few times when it is refused, and anew
// when a link that carried frames goes) and hands each frame's bytes to a handler on the loop's
// thread.
//
// Threads: the observers and frame handlers run on the loop's thread and must not wait on anyone
// who may wait on the loop (creating or closing a consumer does, for as long as one frame
// handler runs). Everything else is any thread.
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

struct pw_thread_loop;

// A video source of another program, as the daemon lists it.
struct PLPWVideoSource {
    QString uuid;         // the node's serial (unique for the daemon's run)
    QString appName;      // application.name
    QString serverName;   // node.description, else node.name
    uint32_t nodeID = 0;
    bool operator==(const PLPWVideoSource&) const = default;
};

// One frame as it arrived: rows of 4-byte pixels, in the order `format` names.
struct PLPWFrame {
    enum Format { BGRx, BGRA, RGBx, RGBA };
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    Format format = BGRx;
};

class PLPWVideoConsumer;
class PLPWVideoProducer;
class QImage;

class PLPipeWire : public std::enable_shared_from_this<PLPipeWire> {
public:
    // The process-wide connection, started on first use (application name "Mirx6").
    static std::shared_ptr<PLPipeWire> shared();
    // A connection of its own; its streams carry `appName` as their application's name.
    static std::shared_ptr<PLPipeWire> create(const QString& appName);
    ~PLPipeWire();
    PLPipeWire(const PLPipeWire&) = delete;
    PLPipeWire& operator=(const PLPipeWire&) = delete;

    bool available() const { return connected_.load(); }
    // The video sources now listed ("Video/Source" nodes and programs' video output streams);
    // empty while not available.
    QList<PLPWVideoSource> sources() const;

    // Called on the loop's thread with the whole list after every change, and once at once from
    // the calling thread with the current one. The id removes it; after removal returns, the
    // observer is not running and is never called again.
    using SourcesObserver = std::function<void(const QList<PLPWVideoSource>&)>;
    int addSourcesObserver(SourcesObserver observer);
    void removeSourcesObserver(int id);

    // A consumer of one source; null when the connection is not available. Frames go to the
    // handler until the consumer is destroyed (on any thread, its own handler's included).
    using FrameHandler = std::function<void(const PLPWFrame&)>;
    std::unique_ptr<PLPWVideoConsumer> consume(const PLPWVideoSource& source, FrameHandler handler);

    // A "Video/Source" node of ours named `name` (also its description), made with the first
    // frame pushed; while the daemon is away frames are dropped, and it is made again after.
    std::unique_ptr<PLPWVideoProducer> produce(const QString& name);

    struct Impl;

private:
    explicit PLPipeWire(const QString& appName);
    void start();

    std::unique_ptr<Impl> impl_;
    std::atomic<bool> connected_{false};
    friend class PLPWVideoConsumer;
    friend class PLPWVideoProducer;
};

class PLPWVideoConsumer {
public:
    ~PLPWVideoConsumer();
    PLPWVideoConsumer(const PLPWVideoConsumer&) = delete;
    PLPWVideoConsumer& operator=(const PLPWVideoConsumer&) = delete;
    int framesReceived() const;
    bool linked() const;   // the daemon made the link to the source

    struct State;

private:
    friend class PLPipeWire;
    PLPWVideoConsumer(std::shared_ptr<PLPipeWire> owner, std::shared_ptr<State> state);
    std::shared_ptr<PLPipeWire> owner_;
    std::shared_ptr<State> state_;
};

class PLPWVideoProducer {
public:
    ~PLPWVideoProducer();
    PLPWVideoProducer(const PLPWVideoProducer&) = delete;
    PLPWVideoProducer& operator=(const PLPWVideoProducer&) = delete;
    // Hands the frame (any format; sent as BGRA) to the loop's thread and returns at once: it is
    // copied into a free buffer there, or dropped when none is free or a newer frame came first.
    // A frame of another size makes the node again.
    void push(const QImage& frame);
    int framesSent() const;

    struct State;

private:
    friend class PLPipeWire;
    PLPWVideoProducer(std::shared_ptr<PLPipeWire> owner, std::shared_ptr<State> state);
    std::shared_ptr<PLPipeWire> owner_;
    std::shared_ptr<State> state_;
};
