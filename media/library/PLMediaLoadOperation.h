#pragma once
// Loads one node on a loading queue of the file manager: runs the node's loadIfNeeded on the
// queue's worker and tells the node's delegates that it loaded (or changed, after a refresh).
// While it waits it is one of the node's delegates (no demand) and cancels itself when the node
// goes away; an operation made for a deleted node holds nothing and does nothing.
// Made on any thread; main() on a queue worker; released wherever the queue lets it go.
#include "media/library/PLMediaOperationQueue.h"

#include <mutex>

class PLMediaLoadOperation : public PLMediaOperation {
public:
    // Null for no node.
    static std::shared_ptr<PLMediaLoadOperation> create(const PLFilePtr& file);
    ~PLMediaLoadOperation() override;

    void main() override;
    void cancel() override;
    PLFilePtr mediaFile() const override;

    void fileWillBeDeleted(PLFile* file) override;

private:
    PLMediaLoadOperation() = default;
    PLFilePtr takeFile();

    mutable std::mutex lock_;   // mediaFile_
    PLFilePtr mediaFile_;
};
