#pragma once
// A named source of command buffers. GL runs commands in the context current on the encoding
// thread, so a queue only labels its buffers and hands their completion to the completion
// thread, which runs the handlers of all queues in commit order. Any thread.
#include <QString>

#include <array>
#include <atomic>
#include <memory>

class PLMTLCommandBuffer;
class PLMTLCompletionThread;

class PLMTLCommandQueue : public std::enable_shared_from_this<PLMTLCommandQueue> {
public:
    PLMTLCommandQueue(QString label, std::shared_ptr<PLMTLCompletionThread> completion);

    QString label() const { return label_; }
    // A new, empty command buffer; never nullptr. Taken, once warmed, from buffers that nothing
    // else holds any more, without a lock or an allocation.
    std::shared_ptr<PLMTLCommandBuffer> commandBuffer();
    std::shared_ptr<PLMTLCompletionThread> completionThread() const { return completion_; }

private:
    // A pass commits a few buffers per layer; past these a buffer is made for its one use.
    static constexpr int kKept = 48;
    struct Kept {
        std::atomic<bool> claimed{false};   // one thread looks at the slot at a time
        std::shared_ptr<PLMTLCommandBuffer> buffer;
    };

    const QString label_;
    const std::shared_ptr<PLMTLCompletionThread> completion_;
    std::array<Kept, kKept> kept_;
    std::atomic<unsigned> nextKept_{0};
};
