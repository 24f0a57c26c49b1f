/*
 * Maps each video-effect chain to a single view, building it on the first request and answering
 * the same one afterwards. The map does not keep chains alive, so sweep removes entries whose view
 * or chain has gone, both before a new view is added and when a chain is destroyed.
 */
#include "render/fx/panels/VidFXChainViews.h"

#include "platform/foundation/MainThread.h"
#include "render/fx/VidFXChain.h"
#include "render/fx/panels/ObjectChainView.h"

#include <QHash>
#include <QPointer>

namespace {

// Keyed by the chain; an entry whose view's chain has gone is stale, even when a new chain got
// the old address.
QHash<const ObjectChain*, QPointer<ObjectChainView>>& views()
{
    static QHash<const ObjectChain*, QPointer<ObjectChainView>> map;
    return map;
}

void sweep()
{
    auto& map = views();
    for (auto it = map.begin(); it != map.end();) {
        if (!it.value() || !it.value()->chain()) {
            delete it.value().data();
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

QWidget* VidFXChainViews::viewFor(const std::shared_ptr<LayerFXChain>& chain)
{
    const auto fx = std::dynamic_pointer_cast<VidFXChain>(chain);
    if (!fx || fx->deleted())
        return nullptr;
    const ObjectChain* key = fx.get();
    auto& map = views();
    if (const auto it = map.constFind(key); it != map.constEnd() && it.value() && it.value()->chain().get() == key)
        return it.value().data();
    // Sweeping first deletes a stale view stored under this same address; insert alone would
    // overwrite its pointer and leave the widget behind.
    sweep();
    auto* view = new ObjectChainView;
    ObjectChainView::setChainView(fx, view);
    map.insert(key, view);
    return view;
}

void VidFXChainViews::chainDestroyed()
{
    runOnMain([] { sweep(); }, true);
}
