#include "render/layers/LayerTaps.h"

#include "control/routing/PLTapSend.h"

std::shared_ptr<PLTapSend> LayerTaps::output() const
{
    std::lock_guard g(lock_);
    return output_;
}

std::shared_ptr<PLTapSend> LayerTaps::preFX() const
{
    std::lock_guard g(lock_);
    return preFX_;
}

void LayerTaps::publish(const QString& name, const std::shared_ptr<MirxObject>& layer)
{
    const QString preName = QStringLiteral("%1 (Pre-FX)").arg(name);
    std::shared_ptr<PLTapSend> outTap, preTap;
    {
        std::lock_guard g(lock_);
        outTap = output_;
        preTap = preFX_;
    }
    if (outTap)
        outTap->setName(name);
    else if (layer)
        outTap = PLTapSend::createWithLayerPtr(name, layer, false);
    if (preTap)
        preTap->setName(preName);
    else if (layer)
        preTap = PLTapSend::createWithLayerPtr(preName, layer, true);
    std::lock_guard g(lock_);
    output_ = outTap;
    preFX_ = preTap;
}

void LayerTaps::retire()
{
    std::shared_ptr<PLTapSend> preTap, outTap;
    {
        std::lock_guard g(lock_);
        preTap = preFX_;
        outTap = output_;
    }
    if (preTap)
        preTap->prepareToBeDeleted();
    if (outTap)
        outTap->prepareToBeDeleted();
}
