/*
 * Turns a channel selection and a device's channel count into a resolution object holding the
 * requested selection, the one in force, a status and the routing details. Outputs go through a
 * platform routing object, and a null routing leaves the device's default mapping in place. Inputs
 * carry a channel map and a layout tag instead. An explicit request that can't be met falls back
 * with its own status, while an automatic one always counts as honoured.
 */
#include "audio/PLAudioChannelResolution.h"

#include "platform/audio/PLAudioChannelLayout.h"
#include "platform/audio/PLAudioOutputRouting.h"

PLAudioChannelResolution::PLAudioChannelResolution(int64_t status, PLAudioChannelSelection::Ptr requested,
                                                   PLAudioChannelSelection::Ptr effective,
                                                   std::shared_ptr<const PLAudioOutputRouting> outputRouting)
    : status_(status), requested_(std::move(requested)), effective_(std::move(effective)),
      outputRouting_(std::move(outputRouting))
{
}

namespace {

// Mono and stereo routings name their channels one by one, so a pair such as 3,1 works. Other
// layouts pass on just a base channel and therefore need a consecutive run. Null means that the
// selection can't be routed.
std::shared_ptr<const PLAudioOutputRouting> routingForExplicit(const PLAudioChannelSelection& s)
{
    const QList<uint32_t>& ch = s.channels();
    if (s.layoutTag() == PLChannelLayoutTag::Mono && ch.size() == 1)
        return PLAudioOutputRouting::monoRoutingToChannel(ch[0]);
    if (s.layoutTag() == PLChannelLayoutTag::Stereo && ch.size() == 2)
        return PLAudioOutputRouting::stereoRoutingToLeftChannel(ch[0], ch[1]);
    if (ch.isEmpty())
        return nullptr;
    // 2,3,4 passes, while 0,2,4 stops at i = 1 because 2 is not 0 + 1. The sum is done in 64 bits
    // so that a high first channel can't wrap round.
    for (qsizetype i = 0; i < ch.size(); ++i)
        if (uint64_t(ch[i]) != uint64_t(ch[0]) + uint64_t(i))
            return nullptr;
    return PLAudioOutputRouting::layoutRoutingWithTag(s.layoutTag(), ch[0]);
}

} // namespace

std::shared_ptr<PLAudioChannelResolution> PLAudioChannelResolution::forOutputChannelCount(const Selection& self, uint64_t count,
                                                                                 uint32_t sourceLayoutTag)
{
    const Selection fallback = PLAudioChannelSelection::stereoSelectionWithPairIndex(0);
    if (!self->isAutomatic()) {
        std::shared_ptr<const PLAudioOutputRouting> routing;
        if (self->isSatisfiedByChannelCount(count))
            routing = routingForExplicit(*self);
        // Reached both when the device has too few channels and when no routing can express the
        // selection.
        if (!routing)
            return std::make_shared<PLAudioChannelResolution>(PLAudioChannelResolution::statusFallback, self,
                                                              fallback, nullptr);
        // Channels 0 and 1 of a two-channel device are what the default mapping feeds anyway, so
        // the result is honoured with no routing.
        if (count <= 2 && self->layoutTag() == PLChannelLayoutTag::Stereo)
            routing.reset();
        return std::make_shared<PLAudioChannelResolution>(PLAudioChannelResolution::statusHonoured, self, self,
                                                          std::move(routing));
    }
    const uint32_t sourceCount = sourceLayoutTag & 0xFFFFu;
    std::shared_ptr<const PLAudioOutputRouting> routing;
    Selection effective = fallback;
    // A six-channel source on eight channels takes 0 to 5. On four channels it doesn't fit and
    // stays on the stereo fallback.
    if (count >= 3 && sourceCount >= 3 && sourceCount <= count) {
        routing = PLAudioOutputRouting::layoutRoutingWithTag(sourceLayoutTag, 0);
        // The effective selection changes only together with the routing, so the two always
        // describe the same mapping.
        if (routing)
            effective = PLAudioChannelSelection::selectionWithLayoutTag(sourceLayoutTag, uint32_t(0));
    }
    return std::make_shared<PLAudioChannelResolution>(PLAudioChannelResolution::statusHonoured, self, effective,
                                                      std::move(routing));
}

std::shared_ptr<PLAudioChannelResolution> PLAudioChannelResolution::forInputChannelCount(const Selection& self, uint64_t count,
                                                                                uint32_t automaticLayoutTag)
{
    // Automatic is tested first because isSatisfiedByChannelCount is true for it at any count.
    if (!self->isAutomatic() && self->isSatisfiedByChannelCount(count)) {
        auto r = std::make_shared<PLAudioChannelResolution>(PLAudioChannelResolution::statusHonoured, self, self,
                                                            nullptr);
        r->setInputChannelMap(std::make_shared<const QList<uint32_t>>(self->channels()));
        r->setInputLayoutTag(self->layoutTag());
        return r;
    }
    Selection effective;
    if (count > 0 && count <= PLAudioChannelSelection::maxChannels) {
        QVariantList all;
        for (uint64_t c = 0; c < count; ++c)
            all.append(qint64(c));
        effective = PLAudioChannelSelection::selectionWithLayoutTag(PLChannelLayoutTag::DiscreteInOrder | uint32_t(count), all);
    }
    // A count of 0 or above maxChannels builds no list; the request itself then stands in, which
    // keeps effective non-null.
    if (!effective)
        effective = self;
    auto r = std::make_shared<PLAudioChannelResolution>(
        self->isAutomatic() ? PLAudioChannelResolution::statusHonoured : PLAudioChannelResolution::statusFallback, self,
        effective, nullptr);
    r->setInputLayoutTag(automaticLayoutTag);
    return r;
}
