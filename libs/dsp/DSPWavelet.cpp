/*
 * Transforms samples level by level in place: each forward step works on a power-of-two prefix
 * half as long as the one before, and the inverse replays the steps from the shortest prefix to
 * the longest. The steps themselves are virtual, so the loops here run until a step refuses its
 * size. wavelet_ points either into owned_ or at the caller's memory, and each way of loading
 * coefficients calls reset() before it sets the pointer.
 */
#include "libs/dsp/DSPWavelet.h"

#include "libs/dsp/DSPLog.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

std::uint64_t floorLog2(std::uint64_t n)
{
    // For 12, countl_zero is 60 and the result 3; 0 is caught first because 63 - 64 would wrap.
    return n ? 63 - static_cast<std::uint64_t>(std::countl_zero(n)) : 0;
}

} // namespace

std::shared_ptr<DSPWavelet> DSPWavelet::createWithData(const float* data, std::uint64_t count)
{
    auto wavelet = std::make_shared<DSPWavelet>();
    wavelet->prepareWaveletFromData(data, count);
    return wavelet;
}

std::shared_ptr<DSPWavelet> DSPWavelet::createWithWaveletData(float* data, std::uint64_t count,
                                                              std::uint64_t levels, bool copyData)
{
    auto wavelet = std::make_shared<DSPWavelet>();
    if (copyData)
        wavelet->copyWavelet(data, count, levels);
    else
        wavelet->setWavelet(data, count, levels);
    return wavelet;
}

std::shared_ptr<DSPWavelet> DSPWavelet::makeEmpty() const
{
    return std::make_shared<DSPWavelet>();
}

std::shared_ptr<DSPWavelet> DSPWavelet::copy() const
{
    auto result = makeEmpty();
    // The base level is not carried over and stays 0 in the copy; the inverse needs only length
    // and levels.
    if (wavelet_ && length_ > 0)
        result->copyWavelet(wavelet_, length_, levels_);
    return result;
}

void DSPWavelet::reset()
{
    wavelet_ = nullptr;
    length_ = 0;
    levels_ = 0;
    baseLevel_ = 0;
    ownsData_ = false;
}

void DSPWavelet::prepareWaveletFromData(const float* data, std::uint64_t count)
{
    reset();
    if (!data || count < 8)
        return;
    owned_.assign(data, data + count);   // reuses the storage of an earlier transform of this size
    wavelet_ = owned_.data();
    ownsData_ = true;
    length_ = count;
    // For 8192 samples c starts at 13. With Daubechies-4 steps, which refuse 4 values, sizes 8192
    // down to 8 succeed, leaving levels_ 11 and baseLevel_ 3. The counter is signed so that --c
    // can pass 0 and end the loop.
    for (std::int64_t c = static_cast<std::int64_t>(floorLog2(count)); c >= 0; --c) {
        if (!processWavelet(wavelet_, std::uint64_t(1) << c))
            break;
        ++levels_;
        baseLevel_ = static_cast<std::uint64_t>(c);
    }
}

void DSPWavelet::copyWavelet(const float* data, std::uint64_t count, std::uint64_t levels)
{
    reset();
    if (!data || count == 0)
        return;
    owned_.assign(data, data + count);
    wavelet_ = owned_.data();
    ownsData_ = true;
    length_ = count;
    levels_ = levels;
}

void DSPWavelet::setWavelet(float* data, std::uint64_t count, std::uint64_t levels)
{
    reset();
    if (!data || count == 0)
        return;
    wavelet_ = data;
    length_ = count;
    levels_ = levels;
}

void DSPWavelet::setOwnsData(bool owns)
{
    if (!owns || ownsData_ || !wavelet_)
        return;
    const std::uint64_t levels = levels_;
    // copyWavelet() resets the base level and takes no argument for it, so it is saved here and
    // put back.
    const std::uint64_t base = baseLevel_;
    copyWavelet(wavelet_, length_, levels);
    baseLevel_ = base;
}

std::vector<float> DSPWavelet::createInverseTransform()
{
    std::vector<float> result;
    if (length_ == 0)
        return result;
    result.resize(static_cast<size_t>(length_));
    writeInverseTransformToArray(result.data());
    return result;
}

void DSPWavelet::writeInverseTransformToArray(float* array, float)
{
    writeInverseTransformToArray(array);
}

void DSPWavelet::writeInverseTransformToArray(float* array)
{
    if (!array || !wavelet_ || length_ == 0)
        return;
    // Given the object's own pointer, the inverse overwrites the coefficients in place; otherwise
    // they survive for another call.
    if (array != wavelet_)
        std::memmove(array, wavelet_, static_cast<size_t>(length_) * sizeof(float));
    const std::uint64_t top = floorLog2(length_);
    // Borrowed coefficients may claim more levels than the length holds.
    const std::uint64_t steps = std::min(levels_, top);
    // Undoes the coarsest step first: 8192 values with 11 levels run c = 3 to 13. With no levels c
    // starts above top, and the array stays a plain copy.
    for (std::uint64_t c = top - steps + 1; c <= top; ++c) {
        if (!processInverseWavelet(array, std::uint64_t(1) << c))
            break;
    }
}

bool DSPWavelet::processWavelet(float*, std::uint64_t processSize)
{
    DSPLog("%s - %ld - subclass should override", "-[DSPWavelet processWavelet:processSize:]",
           static_cast<long>(processSize));
    return false;
}

bool DSPWavelet::processInverseWavelet(float*, std::uint64_t processSize)
{
    DSPLog("%s - %ld - subclass should override", "-[DSPWavelet processInverseWavelet:processSize:]",
           static_cast<long>(processSize));
    return false;
}

float* DSPWavelet::scratch(std::uint64_t count)
{
    // Growing may move the storage, so a pointer from an earlier call must not be used after a
    // larger request.
    if (scratch_.size() < count)
        scratch_.resize(static_cast<size_t>(count));
    return scratch_.data();
}
