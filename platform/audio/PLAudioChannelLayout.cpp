/*
 * Builds channel layouts, turns them into bytes and back, and answers how many channels a layout
 * has, what they are labelled and which named tag fits. The tag decides where the answer comes
 * from: two special values point to the descriptions or the bitmap, and any other value speaks for
 * itself. The tag query goes through the label query and looks the result up in a table of named
 * layouts. Equality is built on the byte form, so a new field would count only once toBytes writes
 * it.
 */
#include "PLAudioChannelLayout.h"

#include <bit>
#include <cstring>

namespace {

struct NamedLayout {
    uint32_t tag;
    QList<uint32_t> labels;
};

// Searched by tag and by label list. Each row must list as many labels as the low 16 bits of its
// tag say, or the count and label queries would disagree. The table is built on the first call,
// which C++ makes thread-safe for a local static.
const QList<NamedLayout>& namedLayouts()
{
    using namespace PLChannelLabel;
    static const QList<NamedLayout> table{
        {PLChannelLayoutTag::Mono, {Center}},
        {PLChannelLayoutTag::Stereo, {Left, Right}},
        {PLChannelLayoutTag::MPEG_3_0_A, {Left, Right, Center}},
        {PLChannelLayoutTag::Quadraphonic, {Left, Right, LeftSurround, RightSurround}},
        {PLChannelLayoutTag::MPEG_5_0_A, {Left, Right, Center, LeftSurround, RightSurround}},
        {PLChannelLayoutTag::MPEG_5_1_A, {Left, Right, Center, LFEScreen, LeftSurround, RightSurround}},
        {PLChannelLayoutTag::MPEG_7_1_C,
         {Left, Right, Center, LFEScreen, LeftSurround, RightSurround, RearSurroundLeft, RearSurroundRight}},
    };
    return table;
}

// Copies instead of casting, because the pointer into the byte array need not be aligned for a
// uint32_t.
uint32_t readU32(const char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void appendU32(QByteArray& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

} // namespace

PLAudioChannelLayout PLAudioChannelLayout::withTag(uint32_t tag)
{
    PLAudioChannelLayout l;
    l.tag = tag;
    return l;
}

// The tag keeps its default, UseChannelDescriptions, which is what makes the labels count.
PLAudioChannelLayout PLAudioChannelLayout::withLabels(const QList<uint32_t>& labels)
{
    PLAudioChannelLayout l;
    for (uint32_t label : labels) {
        PLAudioChannelDescription d;
        d.label = label;
        l.descriptions.append(d);
    }
    return l;
}

std::optional<PLAudioChannelLayout> PLAudioChannelLayout::fromBytes(const QByteArray& bytes)
{
    if (bytes.size() < kHeaderBytes)
        return std::nullopt;
    PLAudioChannelLayout l;
    const char* p = bytes.constData();
    l.tag = readU32(p);
    l.bitmap = readU32(p + 4);
    const uint32_t count = readU32(p + 8);
    // The count comes from the input, so it is bounded before anything is read with it. Three
    // descriptions need 12 + 3*20 = 72 bytes; extra bytes are ignored, so padded output of toBytes
    // reads back.
    if (count > uint32_t(kMaxDescriptions) || bytes.size() < kHeaderBytes + qsizetype(count) * kDescriptionBytes)
        return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
        const char* d = p + kHeaderBytes + i * kDescriptionBytes;
        PLAudioChannelDescription desc;
        desc.label = readU32(d);
        desc.flags = readU32(d + 4);
        std::memcpy(desc.coordinates, d + 8, 12);
        l.descriptions.append(desc);
    }
    return l;
}

QByteArray PLAudioChannelLayout::toBytes(int minimumBytes) const
{
    QByteArray out;
    appendU32(out, tag);
    appendU32(out, bitmap);
    appendU32(out, uint32_t(descriptions.size()));
    for (const auto& d : descriptions) {
        appendU32(out, d.label);
        appendU32(out, d.flags);
        out.append(reinterpret_cast<const char*>(d.coordinates), 12);
    }
    if (out.size() < minimumBytes)
        out.append(QByteArray(minimumBytes - out.size(), '\0'));
    return out;
}

// Stricter than comparing channels: a bitmap or descriptions that the tag ignores still count, and
// coordinates compare by their bits, so 0.0 and -0.0 differ.
bool PLAudioChannelLayout::operator==(const PLAudioChannelLayout& o) const
{
    return toBytes() == o.toBytes();
}

int PLAudioChannelLayoutNumberOfChannels(const PLAudioChannelLayout& layout)
{
    if (layout.tag == PLChannelLayoutTag::UseChannelDescriptions)
        return int(layout.descriptions.size());
    if (layout.tag == PLChannelLayoutTag::UseChannelBitmap)
        return std::popcount(layout.bitmap);
    return int(layout.tag & 0xFFFF);
}

QList<uint32_t> PLAudioChannelLayoutLabels(const PLAudioChannelLayout& layout)
{
    QList<uint32_t> labels;
    if (layout.tag == PLChannelLayoutTag::UseChannelDescriptions) {
        for (const auto& d : layout.descriptions)
            labels.append(d.label);
        return labels;
    }
    if (layout.tag == PLChannelLayoutTag::UseChannelBitmap) {
        // Bit i of the bitmap is the channel whose label is i + 1.
        for (uint32_t i = 0; i < 32; ++i)
            if (layout.bitmap & (1u << i))
                labels.append(i + 1);
        return labels;
    }
    for (const auto& named : namedLayouts())
        if (named.tag == layout.tag)
            return named.labels;
    // A tag without a table row yields numbered channels: DiscreteInOrder | 5 gives Discrete0 | 0
    // to Discrete0 | 4. The index stays below 65536 and can't touch the Discrete0 bit.
    const int n = int(layout.tag & 0xFFFF);
    for (int i = 0; i < n; ++i)
        labels.append(PLChannelLabel::Discrete0 | uint32_t(i));
    return labels;
}

std::optional<uint32_t> PLAudioChannelLayoutTagForLayout(const PLAudioChannelLayout& layout)
{
    // An ordinary tag is returned as it is, even when the table doesn't know it.
    if (layout.tag != PLChannelLayoutTag::UseChannelDescriptions && layout.tag != PLChannelLayoutTag::UseChannelBitmap)
        return layout.tag;
    QList<uint32_t> labels = PLAudioChannelLayoutLabels(layout);
    // The table spells mono as Center, so a lone Mono label is renamed to match.
    if (labels.size() == 1 && labels[0] == PLChannelLabel::Mono)
        labels[0] = PLChannelLabel::Center;
    for (const auto& named : namedLayouts())
        if (named.labels == labels)
            return named.tag;
    return std::nullopt;
}
