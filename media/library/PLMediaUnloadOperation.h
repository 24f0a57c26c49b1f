#pragma once
// Unloads one node on the file manager's unloading queue, at the lowest thread priority, unless
// the node was wanted again meanwhile: a node still waiting to be unloaded drops its cache (or,
// loaded and idle, its whole load); its delegates are told it changed. While it waits it is one
// of the node's delegates (no demand) and cancels itself when the node goes away.
// Made on any thread; main() on an unloading-queue worker.
#include "media/library/PLMediaOperationQueue.h"

#include <mutex>

class PLMediaUnloadOperation : public PLMediaOperation {
public:
    // Null for no node.
    static std::shared_ptr<PLMediaUnloadOperation> create(const PLFilePtr& file);
    ~PLMediaUnloadOperation() override;

    void main() override;
    PLFilePtr mediaFile() const override;

    void fileWillBeDeleted(PLFile* file) override;

private:
    PLMediaUnloadOperation() = default;

    mutable std::mutex lock_;   // mediaFile_
    PLFilePtr mediaFile_;
};
