#pragma once
// A channel layout as the audio kit knows it: a layout tag, or a channel bitmap, or one
// description (label) per channel, with the byte form that format descriptions and readers carry
// (a 12-byte header of tag, bitmap and count, then 20 bytes per description: label, flags and
// three float coordinates, in the machine's byte order). Plain value type: any thread.
#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

namespace PLChannelLayoutTag {
constexpr uint32_t UseChannelDescriptions = 0;
constexpr uint32_t UseChannelBitmap = 0x10000;
constexpr uint32_t Mono = 0x640001;                 // C
constexpr uint32_t Stereo = 0x650002;               // L R
constexpr uint32_t Quadraphonic = (108u << 16) | 4; // L R Ls Rs
constexpr uint32_t MPEG_3_0_A = (113u << 16) | 3;   // L R C
constexpr uint32_t MPEG_5_0_A = (117u << 16) | 5;   // L R C Ls Rs
constexpr uint32_t MPEG_5_1_A = (121u << 16) | 6;   // L R C LFE Ls Rs
constexpr uint32_t MPEG_7_1_C = (128u << 16) | 8;   // L R C LFE Ls Rs Rls Rrs
constexpr uint32_t DiscreteInOrder = 0x930000;      // | channel count
constexpr uint32_t Unknown = 0xFFFF0000;            // | channel count
} // namespace PLChannelLayoutTag

namespace PLChannelLabel {
constexpr uint32_t Unused = 0;
constexpr uint32_t Left = 1;
constexpr uint32_t Right = 2;
constexpr uint32_t Center = 3;
constexpr uint32_t LFEScreen = 4;
constexpr uint32_t LeftSurround = 5;
constexpr uint32_t RightSurround = 6;
constexpr uint32_t LeftCenter = 7;
constexpr uint32_t RightCenter = 8;
constexpr uint32_t CenterSurround = 9;
constexpr uint32_t LeftSurroundDirect = 10;
constexpr uint32_t RightSurroundDirect = 11;
constexpr uint32_t TopCenterSurround = 12;
constexpr uint32_t RearSurroundLeft = 33;
constexpr uint32_t RearSurroundRight = 34;
constexpr uint32_t Mono = 42;
constexpr uint32_t Discrete0 = 1u << 16;   // | index
constexpr uint32_t Unknown = 0xFFFFFFFF;
} // namespace PLChannelLabel

struct PLAudioChannelDescription {
    uint32_t label = PLChannelLabel::Unknown;
    uint32_t flags = 0;
    float coordinates[3] = {0, 0, 0};
};

struct PLAudioChannelLayout {
    static constexpr int kHeaderBytes = 12;
    static constexpr int kDescriptionBytes = 20;
    static constexpr int kMaxDescriptions = 1024;

    uint32_t tag = PLChannelLayoutTag::UseChannelDescriptions;
    uint32_t bitmap = 0;
    QList<PLAudioChannelDescription> descriptions;

    static PLAudioChannelLayout withTag(uint32_t tag);
    static PLAudioChannelLayout withLabels(const QList<uint32_t>& labels);
    // None when the bytes are shorter than the header or than the descriptions they announce, or
    // announce more than kMaxDescriptions.
    static std::optional<PLAudioChannelLayout> fromBytes(const QByteArray& bytes);
    // The header, then the descriptions; at least `minimumBytes` long (zero-filled).
    QByteArray toBytes(int minimumBytes = 0) const;

    bool operator==(const PLAudioChannelLayout& o) const;
};

// The platform's number-of-channels-for-layout query: the descriptions, the bitmap's bits or the
// tag's low 16 bits.
int PLAudioChannelLayoutNumberOfChannels(const PLAudioChannelLayout& layout);
// The platform's tag-for-layout query: the named tag whose channels the layout lists in the same
// order, or none.
std::optional<uint32_t> PLAudioChannelLayoutTagForLayout(const PLAudioChannelLayout& layout);
// The label of each channel in order; Unknown where the layout does not name it (discrete and
// unknown tags give Discrete0 | index).
QList<uint32_t> PLAudioChannelLayoutLabels(const PLAudioChannelLayout& layout);
