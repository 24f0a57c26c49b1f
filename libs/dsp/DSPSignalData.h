#pragma once
// One channel of 32-bit float samples: storage of frameCapacity floats, of which the first
// frameLength are valid, with its sample rate and mix level. Storage is either owned (allocated
// here, freed with the object) or wrapped caller memory that the caller keeps alive.
//
// One thread at a time (the audio thread, the tempo tracker's feeding thread); only the title is
// safe to read and write from any thread. Only creation, copy and label() allocate.
#include "libs/dsp/DSPRange.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>

struct DSPPCMBufferView;
struct DSPSampleBufferView;

class DSPSignalData {
public:
    static constexpr std::uint64_t kMaxPeaks = 16;

    explicit DSPSignalData(std::uint64_t capacity);                // owned zeros, mix level 1
    DSPSignalData(float* data, std::uint64_t dataLength);          // wraps, mix level 0
    ~DSPSignalData();
    DSPSignalData(const DSPSignalData&) = delete;
    DSPSignalData& operator=(const DSPSignalData&) = delete;

    static std::shared_ptr<DSPSignalData> createWithCapacity(std::uint64_t capacity);
    static std::shared_ptr<DSPSignalData> createWithData(float* data, std::uint64_t dataLength);
    // Concatenation of the elements' valid samples; nullptr for no elements or no samples.
    static std::shared_ptr<DSPSignalData> createFromSignalDataArray(
        const QList<std::shared_ptr<DSPSignalData>>& array);
    static std::shared_ptr<DSPSignalData> createWithCMSampleBufferRef(const DSPSampleBufferView* buffer);
    static std::shared_ptr<DSPSignalData> createWithAVAudioPCMBuffer(const DSPPCMBufferView* buffer);

    // Deep copy into owned storage of the same capacity (all of it), without the peak list.
    std::shared_ptr<DSPSignalData> copy() const;
    // The copy into an existing object of the same capacity; false (nothing done) otherwise.
    bool copyContentsFrom(const DSPSignalData& other);

    float* data() const { return data_; }
    std::uint64_t frameCapacity() const { return frameCapacity_; }
    std::uint64_t frameLength() const { return frameLength_; }
    void setFrameLength(std::uint64_t length);   // clamped to the capacity
    bool ownsData() const { return ownsData_; }
    float sampleRate() const { return sampleRate_; }
    void setSampleRate(float rate) { sampleRate_ = rate; }
    float mixLevel() const { return mixLevel_; }
    void setMixLevel(float level) { mixLevel_ = level; }
    QString title() const;
    void setTitle(const QString& title);
    QString label() const;

    // nullptr until a peak search ran (and after one on an empty signal).
    const std::uint64_t* peakIndexes() const { return hasPeaks_ ? peaks_ : nullptr; }
    std::uint64_t peakCount() const { return hasPeaks_ ? peakCount_ : 0; }

    // Keeps the newest samples: on overflow the oldest are discarded and the length is the capacity.
    void appendData(const float* data, std::uint64_t withLength);
    void appendSignalData(const DSPSignalData* other);
    // New samples go to the front; old ones move right and fall off the end.
    void prependData(const float* data, std::uint64_t withLength);
    void clearData();     // zeros over the whole capacity; the length stays
    void reverseData();
    void downsampleByFactor(std::uint64_t factor);          // sums of groups
    void downsampleMaxModeByFactor(std::uint64_t factor);   // maxima of groups, last group dropped

    float min() const;
    float max() const;
    float mean() const;
    float rms() const;
    void updatePeaks();
    void updatePeaksWithPeakRange(std::int32_t peakRange, std::int32_t maxPeaks, DSPRange indexRange);
    std::uint64_t estimatedPeriod() const;

    // Fill this object from a host audio buffer (see DSPSignalDataPlatform.h).
    bool copyDataFromSampleBufferRef(const DSPSampleBufferView* buffer);
    bool copyDataFromAVAudioPCMBuffer(const DSPPCMBufferView* buffer);

    // Back to the state of a new owned object, keeping storage and samples (reused outputs).
    void resetForReuse();

private:
    float* data_ = nullptr;
    std::uint64_t frameLength_ = 0;
    std::uint64_t frameCapacity_ = 0;
    bool ownsData_ = false;
    float sampleRate_ = 0.0f;
    float mixLevel_ = 1.0f;

    // Peaks live in place: a search never allocates.
    std::uint64_t peaks_[kMaxPeaks] = {};
    std::uint64_t peakCount_ = 0;
    bool hasPeaks_ = false;

    mutable std::mutex titleLock_;
    QString title_;
};
