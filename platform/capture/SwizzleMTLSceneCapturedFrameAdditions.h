#pragma once
// A captured frame into a pooled buffer and the image info the swizzle scene reads: planes are
// copied once, each to its offset, rows keep their padding. Video- and full-range NV12 share one
// code ('420v' is read as '420f'), as do the two 4:2:2 YUYV orders.
#include "platform/capture/PLCaptureBackend.h"
#include "platform/gpu/SwizzleMTLScene.h"

class PLMTLPool;

// Layout only: false, with the reason, for an unknown format, a width above 16384 or planes
// shorter than the frame's size needs.
bool SwizzleLayoutForCapturedFrame(const PLCapturedFrame& frame, SwizzleShaderImageInfo* info, size_t* length, QString* why);
// Copies the planes to `dst`, which holds the layout's length.
void SwizzleCopyCapturedFrame(const PLCapturedFrame& frame, const SwizzleShaderImageInfo& info, uint8_t* dst);
bool SwizzleCreateBufferFromCapturedFrame(PLMTLPool& pool, std::shared_ptr<PLMTLBuffer>* buffer, SwizzleShaderImageInfo* info,
                                          const PLCapturedFrame& frame, QString* why);
