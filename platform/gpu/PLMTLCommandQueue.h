#pragma once
// A named source of command buffers. GL runs commands in the context current on the encoding
// thread, so a queue only labels its buffers and hands their completion to the completion
// thread, which runs the handlers of all queues in commit order. Any thread.
#include <QString>

#include <memory>

class PLMTLCommandBuffer;
class PLMTLCompletionThread;

class PLMTLCommandQueue : public std::enable_shared_from_this<PLMTLCommandQueue> {
public:
    PLMTLCommandQueue(QString label, std::shared_ptr<PLMTLCompletionThread> completion);

    QString label() const { return label_; }
    // A new, empty command buffer; never nullptr.
    std::shared_ptr<PLMTLCommandBuffer> commandBuffer();
    std::shared_ptr<PLMTLCompletionThread> completionThread() const { return completion_; }

private:
    const QString label_;
    const std::shared_ptr<PLMTLCompletionThread> completion_;
};
