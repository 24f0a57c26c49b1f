#include "platform/gpu/PLMTLCommandQueue.h"

#include "platform/gpu/PLMTLCommandBuffer.h"

PLMTLCommandQueue::PLMTLCommandQueue(QString label, std::shared_ptr<PLMTLCompletionThread> completion)
    : label_(std::move(label)), completion_(std::move(completion))
{
}

std::shared_ptr<PLMTLCommandBuffer> PLMTLCommandQueue::commandBuffer()
{
    return std::shared_ptr<PLMTLCommandBuffer>(new PLMTLCommandBuffer(shared_from_this()));
}
