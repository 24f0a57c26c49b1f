#pragma once
// Turns the planes of a decoded 8-bit 4:2:0 picture (three planes, or luma plus interleaved
// chroma) into a BGRA texture on the GPU: the planes are uploaded as they came from the decoder
// and one draw applies the picture's matrix (BT.601 or BT.709) and range. So on a hardware
// renderer the CPU never converts colours for the common H.264 and HEVC layouts.
// Threads: one thread at a time (the item's decode thread), with a share-group context.
#include <memory>

struct AVFrame;
class PLMTLRenderPipelineState;
class PLMTLTextureImage;

class PLAVFYUVScene {
public:
    // Whether the picture's layout is one this scene converts.
    static bool handlesFrame(const AVFrame* frame);
    // The BGRA texture of the picture, marked opaque, or null (logged once) when the GPU work
    // cannot be set up.
    std::shared_ptr<PLMTLTextureImage> convert(const AVFrame* frame);
    bool failed() const { return failed_; }

private:
    std::shared_ptr<PLMTLRenderPipelineState> pipeline_;
    bool failed_ = false;
};
