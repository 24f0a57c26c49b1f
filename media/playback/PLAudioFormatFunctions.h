#pragma once
// What the movie and live-input audio paths need to know about a track's channels, read from its
// audio format description: the playable stream description, the source channel layout, the
// layout bytes handed to a reader, a channel layout tag and the fold to a mix layout.
// Pure functions: any thread. A null description is "no description".
#include "platform/audio/PLAudioChannelFold.h"
#include "platform/audio/PLAudioFormatDescription.h"

#include <QByteArray>

#include <memory>
#include <optional>

// The first playable item of the description's format list (index 0 when the query finds none),
// or the description's own stream description when the list is empty.
std::optional<PLAudioStreamBasicDescription> PLAudioPlayableStreamDescription(const PLAudioFormatDescription* description);
// The layout of the source's n channels, or none when n is 0, there is no description, or
// neither the description's layout nor its format list gives a usable one.
std::optional<PLAudioChannelLayout> PLAudioSourceChannelLayout(const PLAudioFormatDescription* description, int channelCount);
// The layout as a reader takes it: its own bytes when it names each of the n channels once,
// else a 32-byte discrete-in-order layout of n channels.
QByteArray PLAudioReaderLayoutData(const std::optional<PLAudioChannelLayout>& layout, int channelCount);
// A layout tag for the track: the source layout's own tag, else the tag its channels make, else
// mono, stereo or discrete-in-order by channel count.
uint32_t PLAudioLayoutTagForFormatDescription(const PLAudioFormatDescription* description);
// The fold from the source channels to the mix layout; none unless the source has 1 to 1024
// channels and the mix layout 1 to 8.
std::shared_ptr<const PLAudioChannelFold> PLAudioChannelFoldForFormatDescription(
    const PLAudioFormatDescription* description, const std::optional<PLAudioChannelLayout>& mixLayout);
