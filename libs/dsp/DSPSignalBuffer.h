#pragma once
// An ordered list of channels (DSPSignalData), the value every filter takes and returns.
// The channel list and the title are read and replaced whole from any thread; the samples belong
// to one thread at a time.
#include "libs/dsp/DSPSignalData.h"

#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class DSPSignalBuffer {
public:
    using Channels = QList<std::shared_ptr<DSPSignalData>>;

    DSPSignalBuffer() = default;                       // no channels
    // Takes the channels, no copy of them; a null entry becomes an empty channel.
    explicit DSPSignalBuffer(Channels channels);
    DSPSignalBuffer(const DSPSignalBuffer&) = delete;
    DSPSignalBuffer& operator=(const DSPSignalBuffer&) = delete;

    static std::shared_ptr<DSPSignalBuffer> createBufferWithCapacity(std::uint64_t capacity,
                                                                     std::uint64_t channelCount = 1);
    static std::shared_ptr<DSPSignalBuffer> createWithChannels(Channels channels);
    // Deep copy: every channel copied, then title and display range.
    std::shared_ptr<DSPSignalBuffer> copy() const;

    // const: iterating the returned copy must never detach it (that would allocate).
    const Channels channels() const;
    void setChannels(Channels channels);
    // Channel k, or nullptr past the end.
    std::shared_ptr<DSPSignalData> channelAtIndex(qsizetype k) const;
    qsizetype channelCount() const;

    float displayMin() const { return displayMin_.load(std::memory_order_relaxed); }
    void setDisplayMin(float value) { displayMin_.store(value, std::memory_order_relaxed); }
    float displayMax() const { return displayMax_.load(std::memory_order_relaxed); }
    void setDisplayMax(float value) { displayMax_.store(value, std::memory_order_relaxed); }
    QString title() const;
    void setTitle(const QString& title);

    void clearData();             // every channel zeroed, lengths 0
    void updateDisplayMinMax() {} // kept for callers; the display range is only stored

    // For filters that reuse their output between calls without allocating:
    // true when no one but the holder of `self` can see this buffer or any of its channels.
    static bool isExclusive(const std::shared_ptr<DSPSignalBuffer>& self);
    // Copies another buffer of the same shape (channel count and capacities) into this one.
    bool copyContentsFrom(const DSPSignalBuffer& other);

private:
    mutable std::mutex lock_;   // the channel list and the title
    Channels channels_;
    QString title_;
    std::atomic<float> displayMin_{0.0f};
    std::atomic<float> displayMax_{0.0f};
};
