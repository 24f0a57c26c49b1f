#pragma once
// Turns the planes of a decoded 8-bit 4:2:0 picture (three planes, or luma plus interleaved
// chroma) into a BGRA texture on the GPU: the planes are uploaded as they came from the decoder
// and one draw applies the picture's matrix (BT.601, BT.709 or BT.2020) and range. So on a hardware
// renderer the CPU never converts colours for the common H.264 and HEVC layouts.
// Threads: one thread at a time (the item's decode thread), with a share-group context.
#include <memory>

struct AVFrame;
class PLMTLRenderPipelineState;
class PLMTLTextureImage;

class PLAVFYUVScene {
public:
    // The matrix a picture's colours convert with, on the GPU and the CPU alike: BT.709 or BT.2020
    // where the picture says so (constant luminance takes BT.2020's weights too), else BT.601, as
    // unmarked pictures have always been shown. Transfer functions and gamut stay as they are.
    enum class Matrix { BT601, BT709, BT2020 };
    static Matrix matrixOf(const AVFrame* frame);
    // The matrix's weights of red and blue in luma.
    static double redWeight(Matrix m) { return m == Matrix::BT709 ? 0.2126 : m == Matrix::BT2020 ? 0.2627 : 0.299; }
    static double blueWeight(Matrix m) { return m == Matrix::BT709 ? 0.0722 : m == Matrix::BT2020 ? 0.0593 : 0.114; }
    // Whether the picture's samples span the full range: its frame says so, or its layout does.
    static bool fullRangeOf(const AVFrame* frame);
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
