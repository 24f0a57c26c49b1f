/*
 * Connects the layer code to the video effects by registering effect kinds and filling the seams
 * through which layers get chains, effects, asset names and saving. The seam functions look up the
 * shared managers when called, so they hold no state of their own.
 */
#include "render/fx/VidFXSetUp.h"

#include "assets/AssetMgrVidFX.h"
#include "render/fx/HostFXSetUp.h"
#include "render/fx/ISFFXObject.h"
#include "render/fx/LUTFXSetUp.h"
#include "render/fx/VidFXChainManager.h"
#include "render/layers/LayerFXSeams.h"
#include "render/layers/LayerSeams.h"

#include <atomic>

namespace {
// Set at the start of the first call, so initialized() can answer true before the library is
// loaded.
std::atomic<bool> done{false};
} // namespace

void VidFXSetUp::initialize()
{
    // Sets the seams again on every call, so a test that cleared them can restore them.
    const bool first = !done.exchange(true);
    VidFXChainManager::mainManager();
    // The effect kinds.
    ISFFXObject::registerClass();
    LUTFXSetUp::registerEffectKinds();
    HostFXSetUp::registerEffectKinds();
    LayerSeams::makeVidFXChain.set([]() -> std::shared_ptr<LayerFXChain> {
        return VidFXChainManager::mainManager()->createChain();
    });
    LayerFXSeams::createObjectArrayFromAssetRef.set([](const QVariant& assetRef) {
        QList<ObjectChainObject::Ptr> effects;
        for (const auto& e : VidFXChainManager::mainManager()->createObjectArrayFromAssetRef(assetRef))
            effects.append(e);
        return effects;
    });
    // A variant holding no asset reference yields a null pointer and so an empty name.
    LayerFXSeams::assetName.set([](const QVariant& assetRef) {
        const auto asset = assetRef.value<AssetRef::Ptr>();
        return asset ? asset->name() : QString();
    });
    LayerFXSeams::saveVidFXChainAsset.set([](const QString& description, const QVariantMap& chainSnapshot) {
        return AssetMgrVidFX::mainInstance()->addSavedChain(chainSnapshot, description) != nullptr;
    });
    // Runs last, once the kinds are registered and the seams set.
    if (first)
        AssetMgrVidFX::mainInstance()->loadAssets();
}

bool VidFXSetUp::initialized()
{
    return done.load();
}
