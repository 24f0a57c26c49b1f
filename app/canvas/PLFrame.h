#pragma once
// The holder of one texture image that renderers hand to one another. Every render-a-frame
// operation returns a new frame owned by its caller; an effect chain replaces the texture in
// place, so that after the chain the same frame holds the processed image. A frame without a
// texture is a valid result.
// Any thread: the texture is read and swapped atomically, without a mutex (a pass reads it many
// times).
#include "platform/foundation/MirxObject.h"

#include <atomic>
#include <memory>

class PLMTLTextureImage;

class PLFrame : public MirxObject {
public:
    // Takes its memory from blocks freed by earlier frames, so a warmed pass allocates none (a
    // frame made by make_shared does allocate).
    static std::shared_ptr<PLFrame> createWithTexture(std::shared_ptr<PLMTLTextureImage> texture);
    PLFrame() = default;
    explicit PLFrame(std::shared_ptr<PLMTLTextureImage> texture);
    PLFrame(const PLFrame&) = delete;
    PLFrame& operator=(const PLFrame&) = delete;

    std::shared_ptr<PLMTLTextureImage> texture() const;
    void setTexture(std::shared_ptr<PLMTLTextureImage> texture);

    QString description() const override;

private:
    // libstdc++ guards it with a spin bit in the pointer, not a mutex: a reader spins only while
    // a writer swaps it, and a frame's picture is written on the thread that reads it.
    std::atomic<std::shared_ptr<PLMTLTextureImage>> texture_;
};
