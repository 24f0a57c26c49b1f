#pragma once
// The GLSL compute kernels of the LUT scenes, put into the application's shader library on first
// use, and the pipeline each scene makes from its kernel. Tables are sampled trilinearly with
// grid ends at inputs 0 and 1; pictures are read through their geometry records (source
// rectangle and flips); alpha passes through.
// Any thread (pipelines need a share-group context, made current when missing).
#include <QString>

#include <memory>

class PLMTLComputePipelineState;

namespace LUTKernels {
// The pipeline of a kernel of the default library; nullptr after the scene's log line
// ("func nil" or "unable to make PSO") naming `caller`.
std::shared_ptr<PLMTLComputePipelineState> pipelineFor(const QString& kernelName, const char* caller);
// The side s of the square threadgroup for a pipeline limit: the integer square root.
int threadgroupSide(int maxTotalThreadsPerThreadgroup);
}

class PLMTLCommandBuffer;
class PLMTLComputeCommandEncoder;
class PLMTLTextureImage;

namespace LUTKernels {
// The checks every application makes first: "prereqs not met" without source, destination or
// command buffer, "size mismatch" when the destination's size is not that of the source's
// rectangle. False (logged) when the application must not encode.
bool mayApply(const std::shared_ptr<PLMTLTextureImage>& source, const std::shared_ptr<PLMTLTextureImage>& destination,
              PLMTLCommandBuffer* commandBuffer, const char* operation);
// Passes an image's 96-byte geometry record as inline bytes in buffer slot `index`.
void setGeometry(PLMTLComputeCommandEncoder* encoder, const std::shared_ptr<PLMTLTextureImage>& image, int index);
}
