#include "render/fx/VidFXSetUp.h"

#include "render/fx/HostFXSetUp.h"
#include "render/fx/ISFFXObject.h"
#include "render/fx/LUTFXSetUp.h"
#include "render/fx/VidFXChainManager.h"
#include "render/layers/LayerFXSeams.h"
#include "render/layers/LayerSeams.h"

#include <atomic>

namespace {
std::atomic<bool> done{false};
} // namespace

void VidFXSetUp::initialize()
{
    // Sets the seams again on every call, so a test that cleared them can restore them.
    done.store(true);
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
}

bool VidFXSetUp::initialized()
{
    return done.load();
}
