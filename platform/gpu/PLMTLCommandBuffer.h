#pragma once
// One batch of GPU work. The encoders it hands out issue GL commands at once in the context
// current on the encoding thread; commit() flushes them behind a fence, gives that fence to
// every texture the batch wrote (so another context waits for it on the GPU before reading,
// PLMTLTexture::waitForWrites) and hands the buffer to the completion thread, which runs the
// completion handlers once the GPU has finished.
// Encode, hasWork and commit on one thread; addCompletedHandler before commit; waitUntilCompleted
// and status from any thread. Handlers run on the completion thread. A queue hands out buffers
// again once nothing else holds them, so encoding and committing take no lock and, warmed,
// allocate nothing of ours.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PLGLFence;
class PLMTLCommandQueue;
class PLMTLCompletionThread;
class PLMTLComputeCommandEncoder;
class PLMTLRenderCommandEncoder;
class PLMTLTexture;
class QOpenGLContext;
struct PLMTLRenderPassColorAttachment;
struct PLMTLRenderPassDescriptor;

class PLMTLCommandBuffer : public std::enable_shared_from_this<PLMTLCommandBuffer> {
public:
    enum class Status { NotEnqueued, Committed, Completed };

    ~PLMTLCommandBuffer();

    QString label() const;
    void setLabel(const QString& label);
    std::shared_ptr<PLMTLCommandQueue> commandQueue() const { return queue_.lock(); }

    // Runs on the completion thread after the GPU finished this buffer's work.
    void addCompletedHandler(std::function<void()> handler);
    // Flushes the work behind a fence; a second commit is refused (logged).
    void commit();
    // Returns once the work has finished and the handlers have run. Logs and returns at once
    // for a buffer that was never committed.
    void waitUntilCompleted();
    Status status() const;
    // Something was encoded or a handler added: a buffer without either needs no commit.
    bool hasWork() const;

    // A render pass into the descriptor's texture, or nullptr (logged) when it cannot render
    // there. Needs a share-group context (made current when missing).
    std::unique_ptr<PLMTLRenderCommandEncoder> renderCommandEncoder(const PLMTLRenderPassDescriptor& descriptor);
    // A render pass into a framebuffer of the current context (a window's), see
    // PLMTLRenderCommandEncoder::beginInFramebuffer. The context must be in the share group.
    std::unique_ptr<PLMTLRenderCommandEncoder> renderCommandEncoderInFramebuffer(
        unsigned framebuffer, const QSize& size, const PLMTLRenderPassColorAttachment& attachment);
    std::unique_ptr<PLMTLComputeCommandEncoder> computeCommandEncoder();
    // Copies texels between textures of the same size class and byte order (a blit); false when
    // it cannot.
    bool copyFromTexture(const std::shared_ptr<PLMTLTexture>& source, const QRect& sourceRegion,
                         const std::shared_ptr<PLMTLTexture>& destination, const QPoint& destinationOrigin);

    // Writes rows of RGBA bytes (8 bits a channel; BGRA with `bgra`) into the region of an
    // uncompressed 4-byte texture, as the texture's own uploads give them; false when it cannot.
    bool uploadToTexture(const std::shared_ptr<PLMTLTexture>& destination, const QRect& region, const void* bytes,
                         qsizetype bytesPerRow, bool bgra = false);

    // Encoders report what they wrote and what the GPU must keep alive until completion.
    void noteWritten(const std::shared_ptr<PLMTLTexture>& texture);
    // Called by the completion thread.
    void _complete();

private:
    friend class PLMTLCommandQueue;
    PLMTLCommandBuffer(std::weak_ptr<PLMTLCommandQueue> queue, std::shared_ptr<PLMTLCompletionThread> completion);
    bool noteEncodingContext();
    // GL calls of a blit on the share-group context, noted as this buffer's: false when no context
    // or a GL error (logged under `where`).
    template <class Encode>
    bool encodeGL(const char* where, const Encode& encode);
    // Made new again by the queue, which alone holds it then; keeps the lists' room.
    void reset();
    // Room for what one buffer of a pass notes, so that a kept buffer need not grow its lists
    // whatever it is taken for.
    void keepRoom();

    // Weak: the queue keeps its buffers for reuse.
    const std::weak_ptr<PLMTLCommandQueue> queue_;
    const std::shared_ptr<PLMTLCompletionThread> completion_;
    mutable std::mutex lock_;   // label_; status_ changing to Completed, for completed_
    std::condition_variable completed_;
    QString label_;
    std::atomic<Status> status_{Status::NotEnqueued};
    // The encoding thread's until commit, then the completion thread's.
    QOpenGLContext* encodingContext_ = nullptr;   // non-owning; only compared
    std::vector<std::function<void()>> handlers_;
    std::vector<std::shared_ptr<PLMTLTexture>> written_;
    std::shared_ptr<PLGLFence> fence_;   // set before status_ leaves NotEnqueued
};
