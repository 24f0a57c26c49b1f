/*
 * Holds the channel list behind one mutex and hands it out as a whole: readers copy the list under
 * the lock and work on their copy, so the lock is not held while samples are read or written. The
 * constructor and setChannels both pass the incoming list through withoutMissing, which keeps null
 * entries out of the stored one. isExclusive and copyContentsFrom serve callers that fill an
 * earlier output again: one tells whether anybody else can see it, the other overwrites it in its
 * existing sample storage.
 */
#include "libs/dsp/DSPSignalBuffer.h"

namespace {

// Every filter reads its channels without asking whether they exist; a missing one becomes an
// empty channel (no storage, length 0), which every operation passes over.
DSPSignalBuffer::Channels withoutMissing(DSPSignalBuffer::Channels channels)
{
    for (qsizetype k = 0; k < channels.size(); ++k) {
        // at() reads without detaching; only the assignment for a null entry detaches, so a
        // complete list stays shared.
        if (!channels.at(k))
            channels[k] = DSPSignalData::createWithCapacity(0);
    }
    return channels;
}

} // namespace

DSPSignalBuffer::DSPSignalBuffer(Channels channels) : channels_(withoutMissing(std::move(channels))) {}

std::shared_ptr<DSPSignalBuffer> DSPSignalBuffer::createBufferWithCapacity(std::uint64_t capacity,
                                                                           std::uint64_t channelCount)
{
    Channels channels;
    channels.reserve(static_cast<qsizetype>(channelCount));
    for (std::uint64_t k = 0; k < channelCount; ++k)
        channels.append(DSPSignalData::createWithCapacity(capacity));
    return std::make_shared<DSPSignalBuffer>(std::move(channels));
}

std::shared_ptr<DSPSignalBuffer> DSPSignalBuffer::createWithChannels(Channels channels)
{
    return std::make_shared<DSPSignalBuffer>(std::move(channels));
}

std::shared_ptr<DSPSignalBuffer> DSPSignalBuffer::copy() const
{
    Channels copies;
    // One snapshot fixes the count and order for the whole copy, even if setChannels runs
    // meanwhile.
    const Channels source = channels();
    copies.reserve(source.size());
    for (const auto& channel : source)
        copies.append(channel ? channel->copy() : nullptr);
    auto result = std::make_shared<DSPSignalBuffer>(std::move(copies));
    result->setTitle(title());
    result->setDisplayMax(displayMax());
    result->setDisplayMin(displayMin());
    return result;
}

const DSPSignalBuffer::Channels DSPSignalBuffer::channels() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return channels_;
}

void DSPSignalBuffer::setChannels(Channels channels)
{
    channels = withoutMissing(std::move(channels));
    std::lock_guard<std::mutex> guard(lock_);
    // The old list leaves in the parameter, which outlives the guard, so channels dropped here are
    // freed after the unlock.
    channels_.swap(channels);
}

std::shared_ptr<DSPSignalData> DSPSignalBuffer::channelAtIndex(qsizetype k) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return k >= 0 && k < channels_.size() ? channels_[k] : nullptr;
}

qsizetype DSPSignalBuffer::channelCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return channels_.size();
}

QString DSPSignalBuffer::title() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return title_;
}

void DSPSignalBuffer::setTitle(const QString& title)
{
    std::lock_guard<std::mutex> guard(lock_);
    title_ = title;
}

void DSPSignalBuffer::clearData()
{
    for (const auto& channel : channels()) {
        if (!channel)
            continue;
        channel->clearData();
        // Clearing a channel keeps its length, so the length is reset separately.
        channel->setFrameLength(0);
    }
}

bool DSPSignalBuffer::isExclusive(const std::shared_ptr<DSPSignalBuffer>& self)
{
    if (!self || self.use_count() != 1)
        return false;
    std::lock_guard<std::mutex> guard(self->lock_);
    // Decided before the sharing test, because a QList without storage does not count as detached.
    if (self->channels_.isEmpty())
        return true;
    // A list copy taken from channels() shares the storage without raising any channel's
    // use_count; only this test notices it.
    if (!self->channels_.isDetached())
        return false;
    for (const auto& channel : self->channels_) {
        if (!channel || channel.use_count() != 1)
            return false;
    }
    return true;
}

bool DSPSignalBuffer::copyContentsFrom(const DSPSignalBuffer& other)
{
    if (&other == this)
        return true;
    const Channels mine = channels();
    const Channels theirs = other.channels();
    if (mine.size() != theirs.size())
        return false;
    // All pairs are checked before the first write, so a mismatch in the last channel leaves this
    // buffer untouched.
    for (qsizetype k = 0; k < mine.size(); ++k) {
        if (!mine[k] || !theirs[k] || mine[k]->frameCapacity() != theirs[k]->frameCapacity())
            return false;
    }
    for (qsizetype k = 0; k < mine.size(); ++k)
        mine[k]->copyContentsFrom(*theirs[k]);
    setTitle(other.title());
    setDisplayMax(other.displayMax());
    setDisplayMin(other.displayMin());
    return true;
}
