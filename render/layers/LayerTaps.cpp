/*
 * Makes, renames and tears down a layer's two taps, holding them in published slots that readers
 * load without going through publish.
 */
#include "render/layers/LayerTaps.h"

#include "control/routing/PLTapSend.h"

std::shared_ptr<PLTapSend> LayerTaps::output() const
{
    return output_.load();
}

std::shared_ptr<PLTapSend> LayerTaps::preFX() const
{
    return preFX_.load();
}

// The taps are handled independently: "Clip" gives "Clip" and "Clip (Pre-FX)", and one that is
// missing is tried again at the next publish.
void LayerTaps::publish(const QString& name, const std::shared_ptr<MirxObject>& layer)
{
    const QString preName = QStringLiteral("%1 (Pre-FX)").arg(name);
    auto outTap = output_.load();
    auto preTap = preFX_.load();
    if (outTap)
        outTap->setName(name);
    else if (layer)
        output_.publish(PLTapSend::createWithLayerPtr(name, layer, false));
    if (preTap)
        preTap->setName(preName);
    else if (layer)
        preFX_.publish(PLTapSend::createWithLayerPtr(preName, layer, true));
}

void LayerTaps::retire()
{
    const auto preTap = preFX_.load();
    const auto outTap = output_.load();
    if (preTap)
        preTap->prepareToBeDeleted();
    if (outTap)
        outTap->prepareToBeDeleted();
}
