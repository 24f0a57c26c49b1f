/*
 * Gives each channel of a buffer its own second-order section and runs the channel through it,
 * while the buffer that comes back keeps its input samples. processSignalBuffer rebuilds the
 * section list when the channel count changes, then hands the shared settings to the sections and
 * marks their coefficients as stale. The mutex guards the list alone, not the sections in it.
 */
#include "libs/dsp/DSPBiquadFilter.h"

void DSPBiquadFilter::resetParametersToDefault()
{
    setAllChannelsUseSameSettings(true);
    setMode(0);
    setFrequency(10000.0f);
    setQ(0.99f);
    setCoeffsNeedRefresh(true);
}

void DSPBiquadFilter::clearStreamData()
{
    setCoeffsNeedRefresh(true);
    setFiltersArray({});
}

const DSPBiquadFilter::Sections DSPBiquadFilter::filtersArray() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return sections_;
}

void DSPBiquadFilter::setFiltersArray(Sections sections)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The old list leaves in the parameter, which outlives the guard, so replaced sections are
    // destroyed after the lock is released.
    sections_.swap(sections);
}

void DSPBiquadFilter::prepareChannelsForBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    Sections fresh;
    const qsizetype count = buffer ? buffer->channelCount() : 0;
    fresh.reserve(count);
    for (qsizetype k = 0; k < count; ++k)
        fresh.append(std::make_shared<DSPBiquadFilterChannel>());
    setFiltersArray(std::move(fresh));
}

std::shared_ptr<DSPSignalBuffer> DSPBiquadFilter::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    if (!buffer)
        return nullptr;
    if (buffer->channelCount() == 0)
        return buffer;
    auto working = workingBuffer(buffer);
    const DSPSignalBuffer::Channels channels = working->channels();
    bool forced = false;
    if (filtersArray().size() != channels.size()) {
        prepareChannelsForBuffer(working);
        forced = true;
    }
    const Sections sections = filtersArray();
    // Processing never clears the stage's flag, so a flag once set refreshes every block.
    const bool refresh = forced || coeffsNeedRefresh();
    const bool same = allChannelsUseSameSettings();
    // Both sizes are checked because another thread may replace the list after the count was
    // compared.
    for (qsizetype k = 0; k < channels.size() && k < sections.size(); ++k) {
        DSPBiquadFilterChannel& section = *sections[k];
        if (refresh) {
            if (same) {
                section.setQ(q());
                section.setFrequency(frequency());
                section.setMode(mode());
            }
            // This also makes the section zero its delays before it filters.
            section.setCoeffsNeedRefresh(true);
        }
        section.processSignalData(channels[k]);
    }
    return working;
}
