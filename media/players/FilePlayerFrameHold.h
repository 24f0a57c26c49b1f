#pragma once
// A FilePlayer's frame delivery: asks the current player for its newest frame (paced for all
// but movies) and holds the last texture it drew, to repeat through installs and gaps.
// Threads: frame() and renderUpkeep() on the render thread; they read only the owner's published
// values and atomics, never the pipeline, and take no lock. dropHeldTexture() from any thread. Owned by its FilePlayer (reached through a non-owning reference bounded by that
// ownership).
#include "platform/basics/PLSweptPointer.h"

#include <memory>

class FilePlayer;
class PLFrame;
class PLMTLCommandBuffer;
class PLMTLTextureImage;

class FilePlayerFrameHold {
public:
    explicit FilePlayerFrameHold(FilePlayer& owner) : fp_(owner) {}

    std::shared_ptr<PLFrame> frame(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer);
    void renderUpkeep();
    void dropHeldTexture();
    bool holdsLastTexture() const;

private:
    FilePlayer& fp_;   // non-owning: the owner
    // Every pass of a file layer reads and writes it: neither waits, and a texture it replaced
    // goes back to its pool off the pass.
    PLSweptPointer<PLMTLTextureImage> lastRenderedTex_;
};
