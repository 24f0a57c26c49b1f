#pragma once
// An in-place dyadic wavelet transform. After the forward transform of n samples (K = floor(log2
// n), M = 2^K) the first M values hold the detail coefficients of each step from the finest, in
// [M/2, M), towards the front, and the coarsest smooth values in [0, 2^(baseLevel-1)); values
// from M on are the untransformed input. The base class defines no steps: subclasses do.
// One thread at a time.
#include <cstdint>
#include <memory>
#include <vector>

class DSPWavelet {
public:
    DSPWavelet() = default;
    virtual ~DSPWavelet() = default;
    DSPWavelet(const DSPWavelet&) = delete;
    DSPWavelet& operator=(const DSPWavelet&) = delete;

    // A base object (no steps) holding the transform of data; see the subclasses' own.
    static std::shared_ptr<DSPWavelet> createWithData(const float* data, std::uint64_t count);
    // Coefficients already transformed: copied (owned) or borrowed (the caller keeps them alive).
    static std::shared_ptr<DSPWavelet> createWithWaveletData(float* data, std::uint64_t count,
                                                             std::uint64_t levels, bool copyData);
    // Same class, a copy of the coefficients, length and levels.
    std::shared_ptr<DSPWavelet> copy() const;

    void prepareWaveletFromData(const float* data, std::uint64_t count);
    void copyWavelet(const float* data, std::uint64_t count, std::uint64_t levels);
    void setWavelet(float* data, std::uint64_t count, std::uint64_t levels);

    std::vector<float> createInverseTransform();           // empty for no coefficients
    void writeInverseTransformToArray(float* array);       // array holds length() values
    void writeInverseTransformToArray(float* array, float withQuality);

    // One step on the first processSize values of array; false when the size is too small.
    virtual bool processWavelet(float* array, std::uint64_t processSize);
    virtual bool processInverseWavelet(float* array, std::uint64_t processSize);

    float* wavelet() const { return wavelet_; }
    std::uint64_t length() const { return length_; }
    std::uint64_t levels() const { return levels_; }
    std::uint64_t baseLevel() const { return baseLevel_; }
    bool ownsData() const { return ownsData_; }
    // true on borrowed coefficients takes a private copy of them; the object never frees memory
    // it did not allocate, and owned coefficients stay owned.
    void setOwnsData(bool owns);

protected:
    virtual std::shared_ptr<DSPWavelet> makeEmpty() const;
    float* scratch(std::uint64_t count);   // work space for one step; grows, never shrinks

private:
    void reset();

    float* wavelet_ = nullptr;
    std::uint64_t length_ = 0;
    std::uint64_t levels_ = 0;
    std::uint64_t baseLevel_ = 0;
    bool ownsData_ = false;
    std::vector<float> owned_;      // storage when owned; kept between transforms of one size
    std::vector<float> scratch_;
};
