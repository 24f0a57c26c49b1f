/*
 * Builds immutable routings that pair a mix layout with the device channels carrying it, compares
 * them, and flattens them into a plain map for audio threads. The factories fix the mode and tag
 * and hand out shared const objects, so changing a route means building another one. The channel
 * list is the common ground: its order gives the mix channel, its largest entry decides whether a
 * device fits, and its first entries fill the map.
 */
#include "platform/audio/PLAudioOutputRouting.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

PLAudioOutputRouting::PLAudioOutputRouting(int64_t mode, uint32_t layoutTag, const QList<uint32_t>& destinationChannels)
    : mode_(mode), layoutTag_(layoutTag), destinationChannels_(destinationChannels)
{
}

std::shared_ptr<const PLAudioOutputRouting> PLAudioOutputRouting::deviceDefaultRouting()
{
    return std::make_shared<const PLAudioOutputRouting>(DeviceDefault, PLChannelLayoutTag::Stereo, QList<uint32_t>{0, 1});
}

std::shared_ptr<const PLAudioOutputRouting> PLAudioOutputRouting::monoRoutingToChannel(uint32_t channel)
{
    return std::make_shared<const PLAudioOutputRouting>(Mono, PLChannelLayoutTag::Mono, QList<uint32_t>{channel});
}

std::shared_ptr<const PLAudioOutputRouting> PLAudioOutputRouting::stereoRoutingToLeftChannel(uint32_t left,
                                                                                          uint32_t rightChannel)
{
    return std::make_shared<const PLAudioOutputRouting>(Stereo, PLChannelLayoutTag::Stereo,
                                                        QList<uint32_t>{left, rightChannel});
}

std::shared_ptr<const PLAudioOutputRouting> PLAudioOutputRouting::layoutRoutingWithTag(uint32_t tag, uint32_t baseChannel)
{
    // The low 16 bits of a tag hold its channel count: 0x930008 gives 8, while 0x930000 and
    // 0x930009 fall outside 1 to 8 and give null.
    const uint32_t n = tag & 0xFFFF;
    if (n < 1 || n > PLAudioRoutingMap::kMaxChannels)
        return nullptr;
    QList<uint32_t> dest;
    for (uint32_t i = 0; i < n; ++i)
        dest.append(baseChannel + i);
    return std::make_shared<const PLAudioOutputRouting>(ChannelLayout, tag, dest);
}

uint32_t PLAudioOutputRouting::maxDestinationChannel() const
{
    if (destinationChannels_.isEmpty())
        return 0;
    return *std::max_element(destinationChannels_.begin(), destinationChannels_.end());
}

bool PLAudioOutputRouting::isSatisfiedByChannelCount(uint32_t channelCount) const
{
    // Channels count from 0, so the comparison is strict: destinations 4 and 5 need at least 6
    // channels. An empty list still asks for one.
    return maxDestinationChannel() < channelCount;
}

PLAudioChannelLayout PLAudioOutputRouting::mixChannelLayout() const { return PLAudioChannelLayout::withTag(layoutTag_); }

bool PLAudioOutputRouting::hasSameMixLayoutAsRouting(const PLAudioOutputRouting* other) const
{
    if (!other)
        return layoutTag_ == PLChannelLayoutTag::Stereo;
    return layoutTag_ == other->layoutTag_;
}

bool PLAudioOutputRouting::isEqual(const PLAudioOutputRouting* other) const
{
    if (other == this)
        return true;
    // The mode counts too, so the device default and an explicit stereo routing onto 0 and 1 are
    // unequal.
    return other && mode_ == other->mode_ && layoutTag_ == other->layoutTag_
        && destinationChannels_ == other->destinationChannels_;
}

size_t PLAudioOutputRouting::hash() const
{
    // The shift by three bits leaves modes 0 to 3 clear of the tag. Only fields that isEqual
    // compares go in, so equal routings hash alike.
    return (size_t(layoutTag_) * 8) ^ size_t(mode_) ^ size_t(qHash(destinationChannels_));
}

QString PLAudioOutputRouting::description() const
{
    QStringList dest;
    for (uint32_t c : destinationChannels_)
        dest.append(QString::number(c));
    return QStringLiteral("<PLAudioOutputRouting mode %1 tag %2 dest %3>")
        .arg(qint64(mode_))
        .arg(quint64(layoutTag_))
        .arg(dest.join(QLatin1Char(',')));
}

PLAudioRoutingMap PLAudioRoutingMapFromRouting(const PLAudioOutputRouting* routing)
{
    PLAudioRoutingMap map;
    if (!routing || routing->destinationChannels().isEmpty())
        return map;
    const auto& dest = routing->destinationChannels();
    map.mixChannelCount = uint32_t(std::min<qsizetype>(dest.size(), PLAudioRoutingMap::kMaxChannels));
    // Unused slots are overwritten because the map starts as stereo: mono to channel 7 must give
    // 7, 0, 0 and not 7, 1, 0, since map equality compares the whole array.
    for (uint32_t i = 0; i < PLAudioRoutingMap::kMaxChannels; ++i)
        map.destChannels[i] = i < map.mixChannelCount ? int32_t(dest[i]) : 0;
    return map;
}
