#pragma once
// What a track's audio format description carries, as the audio kit reads it: the basic stream
// description, the channel layout bytes, the codec's magic cookie and the list of formats the
// stream can be decoded as (one item per decodable flavour, each with its layout tag). And the
// audio format object that joins a stream description with a channel layout.
// Plain value types: any thread.
#include "platform/audio/PLAudioChannelLayout.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

struct PLAudioStreamBasicDescription {
    static constexpr uint32_t kFormatLinearPCM = 0x6C70636D;   // 'lpcm'
    static constexpr uint32_t kFlagIsFloat = 1u << 0;
    static constexpr uint32_t kFlagIsSignedInteger = 1u << 2;
    static constexpr uint32_t kFlagIsNonInterleaved = 1u << 5;

    double sampleRate = 0;
    uint32_t formatID = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;

    bool operator==(const PLAudioStreamBasicDescription&) const = default;
};

struct PLAudioFormatListItem {
    PLAudioStreamBasicDescription streamDescription;
    uint32_t channelLayoutTag = 0;
};

struct PLAudioFormatDescription {
    uint32_t mediaSubType = 0;
    std::optional<PLAudioStreamBasicDescription> streamDescription;
    QByteArray channelLayout;   // empty when the description has none
    QByteArray magicCookie;
    QList<PLAudioFormatListItem> formatList;   // what the format-list property answers
};

// The platform's first-playable-format-from-list query: the index of the first item that a
// decoder can play (a rate and channels), or none.
std::optional<int> PLAudioFirstPlayableFormatIndex(const QList<PLAudioFormatListItem>& list);

// An audio format: a stream description and, when it has one, its channel layout.
struct PLAudioFormat {
    PLAudioStreamBasicDescription streamDescription;
    std::optional<PLAudioChannelLayout> channelLayout;

    // None when the description has no rate or channels, or the layout's channels differ.
    static std::optional<PLAudioFormat> create(const PLAudioStreamBasicDescription& description,
                                               const std::optional<PLAudioChannelLayout>& layout = std::nullopt);
};

// "<48000 Hz, 2 ch, 32 bit, flags 41>": a format as log lines name it.
QString PLAudioFormatLogText(const PLAudioFormat& format);
