/*
 * Publishes a tap's picture as a PipeWire video stream from a thread of its own, which polls the
 * tap about every 16 ms. The constructor starts the thread and the destructor stops it; both sides
 * meet in Shared, where the lock guards `stopping`.
 */
#include "control/routing/PLTapServer.h"

#include "control/routing/PLTapSend.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/pipewire/PLPipeWire.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// What the thread uses: it outlives the server when the thread is left to end by itself.
struct PLTapServer::Shared {
    // Weak, so that the server does not keep its tap alive; the loop ends once the tap is gone or
    // deleted.
    std::weak_ptr<PLTapSend> tap;
    std::shared_ptr<PLPipeWire> connection;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::atomic<int> sent{0};
};

PLTapServer::PLTapServer(const std::shared_ptr<PLTapSend>& tap, std::shared_ptr<PLPipeWire> connection)
    : shared_(std::make_shared<Shared>())
{
    shared_->tap = tap;
    shared_->connection = std::move(connection);
    // Captures the shared state and not `this`, as a detached thread may run on after the server
    // is destroyed.
    thread_ = std::thread([s = shared_] { run(s); });
}

PLTapServer::~PLTapServer()
{
    {
        std::lock_guard g(shared_->lock);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    // A thread cannot join itself. When detached, it finds `stopping` set at its next wait and
    // ends.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else if (thread_.joinable())
        thread_.join();
}

int PLTapServer::framesSent() const
{
    return shared_->sent.load();
}

void PLTapServer::run(const std::shared_ptr<Shared>& s)
{
    std::unique_ptr<PLPWVideoProducer> producer;
    QString producerName;
    std::shared_ptr<PLMTLTextureImage> last;
    QImage lastImage;
    auto lastPush = std::chrono::steady_clock::now();
    // A picture that stays (a still show is not drawn again) is sent again at this spacing:
    // a stream that stops sending looks dead to its readers, and recorders among them get nothing.
    constexpr auto kRepeatSpacing = std::chrono::milliseconds(100);
    for (;;) {
        {
            std::unique_lock g(s->lock);
            if (s->wake.wait_for(g, std::chrono::milliseconds(16), [&] { return s->stopping; }))
                break;
        }
        std::shared_ptr<PLMTLTextureImage> frame;
        QString name;
        {
            // The tap is held only inside this block, not during the conversion and push.
            const auto tap = s->tap.lock();
            if (!tap || tap->deleted())
                break;
            frame = tap->allocAndSafelyGetBuffer();
            name = tap->name();
        }
        // The stream carries the tap's name, so a rename needs a new producer. Forgetting the last
        // frame makes the current one go out again.
        if (!producer || name != producerName) {
            producer.reset();
            producer = s->connection ? s->connection->produce(name) : nullptr;
            producerName = name;
            last.reset();
            lastImage = QImage();
        }
        if (!frame || !producer)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (frame == last) {
            if (!lastImage.isNull() && now - lastPush >= kRepeatSpacing) {
                producer->push(lastImage);
                lastPush = now;
            }
            continue;
        }
        // Set before the conversion, so a frame that yields no image is not converted again at
        // each poll. Owning it also keeps its address from being reused, which the comparison
        // above relies on.
        last = frame;
        const QImage image = CreateCGImageRefFromPLMTLTextureImage(frame);
        if (image.isNull())
            continue;
        producer->push(image);
        lastImage = image;
        lastPush = now;
        ++s->sent;
    }
}
