/*
 * Keeps float samples in a block of fixed capacity and edits, measures and searches them in place.
 * Appending, prepending and downsampling move samples inside the block and then set the valid
 * length, while copying and clearing cover the whole capacity. Storage that could not be had shows
 * as a null pointer with capacity 0, which the methods test for before they touch memory. A peak
 * search stores its indexes in the object, where estimatedPeriod reads them; they describe the
 * samples as they were at the time of the search.
 */
#include "libs/dsp/DSPSignalData.h"

#include "libs/dsp/DSPLog.h"
#include "libs/dsp/DSPSignalDataPlatform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Built on first use and then shared: QString counts references, so giving an object this title
// copies no text.
const QString& defaultTitle()
{
    static const QString title = QStringLiteral("Signal Data");
    return title;
}

} // namespace

DSPSignalData::DSPSignalData(std::uint64_t capacity)
    : ownsData_(true), mixLevel_(1.0f), title_(defaultTitle())
{
    // The bound keeps the byte count within size_t. With a 64-bit size_t it is 2^62 - 1 floats, so
    // a request for 2^62, which would be 2^64 bytes, is turned down before calloc.
    if (capacity > 0 && capacity <= SIZE_MAX / sizeof(float))
        data_ = static_cast<float*>(std::calloc(static_cast<size_t>(capacity), sizeof(float)));
    // The capacity is set only once storage exists. Code such as the memcpy in copyContentsFrom
    // relies on this: a nonzero capacity means data_ is not null.
    if (data_)
        frameCapacity_ = capacity;
}

// Wrapped memory counts as full from the start, so an append pushes old samples out at once, in
// the caller's own memory. A null pointer gets length and capacity 0 whatever dataLength says.
DSPSignalData::DSPSignalData(float* data, std::uint64_t dataLength)
    : data_(data), frameLength_(data ? dataLength : 0), frameCapacity_(data ? dataLength : 0),
      ownsData_(false), mixLevel_(0.0f), title_(defaultTitle())
{
}

DSPSignalData::~DSPSignalData()
{
    // Wrapped memory belongs to the caller and must not be freed here.
    if (ownsData_)
        std::free(data_);
}

std::shared_ptr<DSPSignalData> DSPSignalData::createWithCapacity(std::uint64_t capacity)
{
    return std::make_shared<DSPSignalData>(capacity);
}

std::shared_ptr<DSPSignalData> DSPSignalData::createWithData(float* data, std::uint64_t dataLength)
{
    return std::make_shared<DSPSignalData>(data, dataLength);
}

std::shared_ptr<DSPSignalData> DSPSignalData::createFromSignalDataArray(
    const QList<std::shared_ptr<DSPSignalData>>& array)
{
    // The first pass adds up the lengths so that the storage fits exactly; with less room,
    // appendData would discard the earliest samples.
    std::uint64_t total = 0;
    float rate = 0.0f;
    for (const auto& element : array) {
        if (!element)
            continue;
        total += element->frameLength();
        // The last element that is not null decides the rate, even if it has no samples: rates 100
        // and then 200 give 200.
        rate = element->sampleRate();
    }
    if (total == 0)
        return nullptr;
    DSPLog("\t\tcreating new buffer with length %ld", static_cast<long>(total));
    auto result = createWithCapacity(total);
    if (result->frameCapacity() < total)
        return nullptr;
    for (const auto& element : array) {
        if (element)
            result->appendData(element->data(), element->frameLength());
    }
    result->setSampleRate(rate);
    return result;
}

std::shared_ptr<DSPSignalData> DSPSignalData::copy() const
{
    // Sized by capacity and not by length, because copyContentsFrom accepts only equal capacities.
    auto result = createWithCapacity(frameCapacity_);
    if (result->frameCapacity() != frameCapacity_)
        return result;   // allocation failed: an empty object, as a failed creation gives
    result->copyContentsFrom(*this);
    return result;
}

bool DSPSignalData::copyContentsFrom(const DSPSignalData& other)
{
    if (other.frameCapacity_ != frameCapacity_)
        return false;
    // Two objects can wrap the same memory, and an object can be copied onto itself; memcpy must
    // not run on overlapping blocks.
    if (frameCapacity_ > 0 && data_ != other.data_)
        std::memcpy(data_, other.data_, static_cast<size_t>(frameCapacity_) * sizeof(float));
    frameLength_ = other.frameLength_;
    sampleRate_ = other.sampleRate_;
    mixLevel_ = other.mixLevel_;
    hasPeaks_ = false;
    peakCount_ = 0;
    // title() releases the other object's lock before setTitle takes this one. The two are never
    // held together, so neither a self-copy nor two opposite copies can deadlock.
    setTitle(other.title());
    return true;
}

void DSPSignalData::resetForReuse()
{
    frameLength_ = 0;
    sampleRate_ = 0.0f;
    mixLevel_ = 1.0f;
    hasPeaks_ = false;
    peakCount_ = 0;
    setTitle(defaultTitle());
}

void DSPSignalData::setFrameLength(std::uint64_t length)
{
    // Nothing is written here: raising the length makes valid whatever the storage already holds.
    frameLength_ = std::min(length, frameCapacity_);
}

QString DSPSignalData::title() const
{
    std::lock_guard<std::mutex> guard(titleLock_);
    return title_;
}

void DSPSignalData::setTitle(const QString& title)
{
    std::lock_guard<std::mutex> guard(titleLock_);
    title_ = title;
}

QString DSPSignalData::label() const
{
    return QString::asprintf("DSPSignalData: Size - %ld of %ld", static_cast<long>(frameLength_),
                             static_cast<long>(frameCapacity_));
}

void DSPSignalData::appendData(const float* data, std::uint64_t n)
{
    if (!data || n == 0 || !data_ || frameCapacity_ == 0)
        return;
    const std::uint64_t capacity = frameCapacity_;
    if (frameLength_ + n <= capacity) {
        std::memmove(data_ + frameLength_, data, static_cast<size_t>(n) * sizeof(float));
        frameLength_ += n;
        return;
    }
    // Reached only when length + n exceeds the capacity, so the length is greater than keep and
    // the offset below stays positive. With capacity 8, 8 samples held and 3 added, keep is 5:
    // samples 3 to 7 move to the front and the new ones land at 5 to 7.
    if (n < capacity) {
        const std::uint64_t keep = capacity - n;
        std::memmove(data_, data_ + (frameLength_ - keep), static_cast<size_t>(keep) * sizeof(float));
        // Must follow the shift, since the target may still hold old samples that are to be kept.
        std::memmove(data_ + keep, data, static_cast<size_t>(n) * sizeof(float));
    } else {
        // The new block alone fills the storage: for 300 samples and capacity 256, the first 44
        // are skipped.
        std::memmove(data_, data + (n - capacity), static_cast<size_t>(capacity) * sizeof(float));
    }
    frameLength_ = capacity;
}

void DSPSignalData::appendSignalData(const DSPSignalData* other)
{
    if (other)
        appendData(other->data(), other->frameLength());
}

void DSPSignalData::prependData(const float* data, std::uint64_t n)
{
    if (!data || n == 0 || !data_ || frameCapacity_ == 0)
        return;
    // More new samples than fit: the front of the new block is what a prepend keeps.
    if (n >= frameCapacity_) {
        std::memmove(data_, data, static_cast<size_t>(frameCapacity_) * sizeof(float));
        frameLength_ = frameCapacity_;
        return;
    }
    // With capacity 4, 4 samples held and 2 added, the two oldest places stay and move right; with
    // 1 held, that one stays and the length becomes 3.
    const std::uint64_t keep = std::min(frameLength_, frameCapacity_ - n);
    // The old samples move before the front is overwritten, and memmove is needed because the two
    // ranges can overlap.
    std::memmove(data_ + n, data_, static_cast<size_t>(keep) * sizeof(float));
    std::memmove(data_, data, static_cast<size_t>(n) * sizeof(float));
    frameLength_ = n + keep;
}

void DSPSignalData::clearData()
{
    if (data_ && frameCapacity_ > 0)
        std::memset(data_, 0, static_cast<size_t>(frameCapacity_) * sizeof(float));
    // Indexes found in the old samples mean nothing after the zeros.
    hasPeaks_ = false;
    peakCount_ = 0;
}

void DSPSignalData::reverseData()
{
    if (data_)
        std::reverse(data_, data_ + frameLength_);
}

void DSPSignalData::downsampleByFactor(std::uint64_t factor)
{
    if (factor <= 1 || !data_ || frameLength_ == 0)
        return;
    const std::uint64_t outputs = frameLength_ / factor;
    // Works in place because output k is written at or before the start of its own group, so no
    // later group is overwritten before it is read. 1, 2, 3, 4, 5 by factor 2 gives 3, 7; the
    // incomplete last group is dropped.
    for (std::uint64_t k = 0; k < outputs; ++k) {
        const float* group = data_ + k * factor;
        float sum = 0.0f;
        for (std::uint64_t p = 0; p < factor; ++p)
            sum += group[p];
        // The sum is not divided by the factor, so a constant signal comes out factor times
        // larger.
        data_[k] = sum;
    }
    frameLength_ = outputs;
    sampleRate_ = sampleRate_ / static_cast<float>(factor);
}

void DSPSignalData::downsampleMaxModeByFactor(std::uint64_t factor)
{
    if (factor <= 1 || !data_ || frameLength_ == 0)
        return;
    const std::uint64_t groups = frameLength_ / factor;
    // One output less than the whole groups; a signal shorter than two groups has none.
    const std::uint64_t outputs = groups > 0 ? groups - 1 : 0;
    // Six samples 1, 5, 2, 3, 9, 0 by factor 2 form three groups, of which two are written: 5 and
    // 3.
    for (std::uint64_t k = 0; k < outputs; ++k) {
        const float* group = data_ + k * factor;
        float best = group[0];
        for (std::uint64_t p = 1; p < factor; ++p)
            best = group[p] > best ? group[p] : best;
        data_[k] = best;
    }
    frameLength_ = outputs;
    // The rate is divided even when no output remains, as with five samples and factor 4.
    sampleRate_ = sampleRate_ / static_cast<float>(factor);
}

float DSPSignalData::min() const
{
    if (!data_ || frameLength_ == 0)
        return 0.0f;
    float best = data_[0];
    // Comparisons with NaN are false, so a NaN is passed over unless it is the first sample, which
    // then stays the result.
    for (std::uint64_t i = 1; i < frameLength_; ++i)
        best = data_[i] < best ? data_[i] : best;
    return best;
}

float DSPSignalData::max() const
{
    // An empty signal reports 1 here and 0 from min(), so the pair still spans a range of nonzero
    // width.
    if (!data_ || frameLength_ == 0)
        return 1.0f;
    float best = data_[0];
    for (std::uint64_t i = 1; i < frameLength_; ++i)
        best = data_[i] > best ? data_[i] : best;
    return best;
}

float DSPSignalData::mean() const
{
    if (!data_ || frameLength_ == 0)
        return 0.0f;
    // Summed in double, because a float total loses small samples once it has grown large.
    double sum = 0.0;
    for (std::uint64_t i = 0; i < frameLength_; ++i)
        sum += data_[i];
    return static_cast<float>(sum / static_cast<double>(frameLength_));
}

float DSPSignalData::rms() const
{
    if (!data_ || frameLength_ == 0)
        return 0.0f;
    double sum = 0.0;
    for (std::uint64_t i = 0; i < frameLength_; ++i)
        sum += static_cast<double>(data_[i]) * data_[i];
    // For 3, -1, 2, 0 the squares add up to 14, so the result is the root of 3.5, about 1.87.
    return static_cast<float>(std::sqrt(sum / static_cast<double>(frameLength_)));
}

void DSPSignalData::updatePeaks()
{
    // Range 4 compares a sample with up to three neighbours on either side; at most five peaks are
    // kept.
    updatePeaksWithPeakRange(4, 5, DSPRange{0, frameLength_});
}

void DSPSignalData::updatePeaksWithPeakRange(std::int32_t peakRange, std::int32_t maxPeaks,
                                             DSPRange indexRange)
{
    hasPeaks_ = false;
    peakCount_ = 0;
    if (!data_ || frameLength_ == 0)
        return;
    // Set before the search, so a search that finds nothing still gives a pointer from
    // peakIndexes(), with count 0.
    hasPeaks_ = true;
    // A negative or zero maxPeaks becomes 0, and kMaxPeaks keeps the writes inside peaks_.
    const std::uint64_t limit = std::min<std::uint64_t>(
        maxPeaks > 0 ? static_cast<std::uint64_t>(maxPeaks) : 0, kMaxPeaks);
    // Only indexes inside the signal are searched, whatever range the caller gives.
    const std::uint64_t start = std::min(indexRange.location, frameLength_);
    // Clamping the length against what is left avoids adding location and length, which could
    // overflow. Range {2, 100} on three samples searches index 2 only.
    const std::uint64_t end = start + std::min(indexRange.length, frameLength_ - start);
    // Stops at the limit, so the peaks kept are the first by index, not the highest.
    for (std::uint64_t i = start; i < end && peakCount_ < limit; ++i) {
        bool peak = true;
        // With a peakRange of 1 or less nothing is compared, and every searched index is a peak.
        for (std::int64_t k = 1; peak && k < peakRange; ++k) {
            const std::uint64_t d = static_cast<std::uint64_t>(k);
            // Only a strictly greater neighbour rules a sample out, so 2, 2, 2 gives three peaks.
            // Neighbours are taken from the whole signal, also outside the searched range; those
            // beyond its ends are skipped, so the first and last samples can be peaks.
            if (i >= d && data_[i - d] > data_[i])
                peak = false;
            else if (i + d < frameLength_ && data_[i + d] > data_[i])
                peak = false;
        }
        if (peak)
            peaks_[peakCount_++] = i;
    }
}

std::uint64_t DSPSignalData::estimatedPeriod() const
{
    const std::uint64_t count = peakCount();
    // Two peaks would make the divisor below 0, and fewer would wrap the unsigned index.
    if (count < 3)
        return 0;
    // The gaps p[1]-p[0] ... p[count-2]-p[count-3]; their sum telescopes.
    const double span = static_cast<double>(peaks_[count - 2] - peaks_[0]);
    // Peaks at 2, 12, 22, 32, 55 give (32 - 2) / 3 = 10; the gap into the last peak is left out.
    // Adding 0.5 before floor rounds to the nearest whole.
    return static_cast<std::uint64_t>(std::floor(span / static_cast<double>(count - 2) + 0.5));
}

// ---- filled from the views of host audio buffers

std::shared_ptr<DSPSignalData> DSPSignalData::createWithCMSampleBufferRef(const DSPSampleBufferView* buffer)
{
    if (!buffer || buffer->sampleCount == 0)
        return nullptr;
    auto result = createWithCapacity(buffer->sampleCount);
    if (result->frameCapacity() == 0)
        return nullptr;
    // The answer of the fill is not passed on: a view that is not sound still gives an object,
    // with zeroed storage and length 0.
    result->copyDataFromSampleBufferRef(buffer);
    return result;
}

std::shared_ptr<DSPSignalData> DSPSignalData::createWithAVAudioPCMBuffer(const DSPPCMBufferView* buffer)
{
    if (!buffer || buffer->frameCapacity == 0)
        return nullptr;
    auto result = createWithCapacity(buffer->frameCapacity);
    if (result->frameCapacity() == 0)
        return nullptr;
    result->copyDataFromAVAudioPCMBuffer(buffer);
    return result;
}

bool DSPSignalData::copyDataFromSampleBufferRef(const DSPSampleBufferView* buffer)
{
    if (!buffer || !buffer->isSound || !buffer->hasAudioFormat || !data_)
        return false;
    if (buffer->firstBufferData && buffer->firstBufferByteSize > 0) {
        const std::uint64_t room = frameCapacity_ * sizeof(float);
        const std::uint64_t bytes = buffer->firstBufferByteSize < room ? buffer->firstBufferByteSize : room;
        std::memcpy(data_, buffer->firstBufferData, static_cast<size_t>(bytes));
    }
    // The length follows the sample count, not the bytes copied: 16 bytes announced as 8 samples
    // give length 8, and in new storage the last four are zeros.
    setFrameLength(buffer->sampleCount);
    return true;
}

bool DSPSignalData::copyDataFromAVAudioPCMBuffer(const DSPPCMBufferView* buffer)
{
    if (!buffer || !data_ || !buffer->firstBufferData)
        return false;
    // A block that does not fit is refused whole, before anything in this object changes.
    if (buffer->firstBufferByteSize > frameCapacity_ * sizeof(float))
        return false;
    std::memcpy(data_, buffer->firstBufferData, static_cast<size_t>(buffer->firstBufferByteSize));
    setFrameLength(buffer->frameLength);
    return true;
}
