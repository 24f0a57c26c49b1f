/*
 * Finds the first usable entry in a list of formats, builds audio formats only from consistent
 * parts, and writes a format as log text.
 */
#include "PLAudioFormatDescription.h"

#include <cmath>

std::optional<int> PLAudioFirstPlayableFormatIndex(const QList<PLAudioFormatListItem>& list)
{
    for (int i = 0; i < list.size(); ++i) {
        const auto& d = list[i].streamDescription;
        // The finite test is needed besides the comparison, since infinity is also greater than 0.
        if (std::isfinite(d.sampleRate) && d.sampleRate > 0 && d.channelsPerFrame > 0)
            return i;
    }
    return std::nullopt;
}

std::optional<PLAudioFormat> PLAudioFormat::create(const PLAudioStreamBasicDescription& description,
                                                   const std::optional<PLAudioChannelLayout>& layout)
{
    if (!std::isfinite(description.sampleRate) || description.sampleRate <= 0 || description.channelsPerFrame == 0)
        return std::nullopt;
    // A stereo layout with a six-channel description is refused; a missing layout is accepted for
    // any channel count.
    if (layout && PLAudioChannelLayoutNumberOfChannels(*layout) != int(description.channelsPerFrame))
        return std::nullopt;
    return PLAudioFormat{description, layout};
}

QString PLAudioFormatLogText(const PLAudioFormat& format)
{
    const auto& d = format.streamDescription;
    return QStringLiteral("<%1 Hz, %2 ch, %3 bit, flags %4>").arg(d.sampleRate).arg(d.channelsPerFrame).arg(d.bitsPerChannel).arg(d.formatFlags);
}
