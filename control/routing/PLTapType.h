#pragma once
// The type values of video taps. A tap carries exactly one of the producer values; consumers
// filter with plain bit masks (a tap matches when its type shares a bit with the mask).
// Every value below 32 is a layer type. Bit 64 marks a live input; within it 128 is Blackmagic,
// 256 a display and 512 NDI. 32768 appears in masks but no producer makes a tap of it.
#include <QtGlobal>

namespace PLTapType {
inline constexpr qint64 MainOutput = 1;
inline constexpr qint64 Layer = 2;
inline constexpr qint64 LayerPreFX = 4;
inline constexpr qint64 Group = 8;
inline constexpr qint64 GroupPreFX = 16;
inline constexpr qint64 SyphonReceived = 32;
inline constexpr qint64 VideoInput = 64;
inline constexpr qint64 BlackmagicBit = 128;
inline constexpr qint64 DisplayBit = 256;
inline constexpr qint64 NDIBit = 512;
inline constexpr qint64 BlackmagicInput = VideoInput | BlackmagicBit;   // 192
inline constexpr qint64 DisplayInput = VideoInput | DisplayBit;         // 320
inline constexpr qint64 NDIInput = VideoInput | NDIBit;                 // 576
inline constexpr qint64 FXOutput = 1024;
inline constexpr qint64 Plugin = 2048;
inline constexpr qint64 WindowInput = 4096;
inline constexpr qint64 AudioWave = 8192;
inline constexpr qint64 AudioFFT = 16384;
inline constexpr qint64 Reserved = 32768;
inline constexpr qint64 AllTypes = 0xFFFFFFFF;
} // namespace PLTapType
