/*
 * Lets the trigger code reach canvas layers by name without owning them. A target locks its weak
 * layer anew on each call that needs it and answers with a fallback value when the layer, its
 * source controller or its player is missing. Lookups go through the main canvas each time and
 * build a new target for a layer that is found, so two targets for one layer are different objects
 * and have to be compared by identity().
 */
#include "browser/models/MBLayerTargets.h"

#include "app/canvas/Canvas.h"
#include "control/routing/PLTapSend.h"
#include "media/players/FilePlayer.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerSrcController.h"

namespace {

// One live layer of the canvas, held weakly; its identity is kept for notifications that come
// while the layer is being torn down.
class CanvasLayerTarget : public MBLayerTarget {
public:
    // The layer must not be null, as its name is read right here; targetForLayer keeps null out.
    explicit CanvasLayerTarget(const std::shared_ptr<Layer>& layer)
        : layer_(layer), identity_(static_cast<const void*>(layer.get())), name_(layer->layerName())
    {
    }
    QString layerName() const override
    {
        const auto l = layer_.lock();
        // A live layer gives its present name, so a rename shows. Afterwards the name from
        // construction is used.
        return l ? l->layerName() : name_;
    }
    void loadFile(const PLFilePtr& file, bool retrigger) override
    {
        if (const auto l = layer_.lock())
            l->loadFile(file, retrigger);
    }
    double duration() const override
    {
        const auto p = player();
        // Without a player this is -1, whereas timeRemaining gives 0, so the duration is what
        // tells "no source" from "finished".
        return p ? p->duration() : -1.0;
    }
    double timeRemaining() const override
    {
        const auto p = player();
        return p ? p->timeRemaining() : 0.0;
    }
    PLFilePtr settledFile() const override
    {
        const auto p = player();
        return p ? p->settledFile() : nullptr;
    }
    bool busy() const override
    {
        const auto p = player();
        return p && p->busy();
    }
    void ejectButtonUsed() override
    {
        if (const auto p = player())
            p->ejectButtonUsed();
    }
    // The address taken at construction, returned even after the layer has gone. It serves for
    // comparison and must not be dereferenced.
    const void* identity() const override { return identity_; }

private:
    std::shared_ptr<FilePlayer> player() const
    {
        // Any missing link in the chain from layer to player gives null. The strong reference
        // returned keeps the player alive for the length of the caller's call.
        const auto l = layer_.lock();
        const auto src = l ? l->srcController() : nullptr;
        return src ? src->filePlayer() : nullptr;
    }
    std::weak_ptr<Layer> layer_;
    const void* identity_;
    QString name_;
};

class CanvasLayerTargets : public MBLayerTargets {
public:
    QStringList layerNames() const override { return PLTapSend::tapNamesMatchingType(2); }
    std::shared_ptr<MBLayerTarget> findLayerNamed(const QString& name) const override
    {
        Canvas* canvas = Canvas::mainCanvas();
        if (!canvas || name.isEmpty())
            return nullptr;
        // The cast gives null for an object that is not a Layer, and targetForLayer passes that
        // null on.
        return targetForLayer(std::dynamic_pointer_cast<Layer>(canvas->findLayerNamed(name)));
    }
};

} // namespace

std::shared_ptr<MBLayerTargets> MBLayerTargets::mainCanvasTargets()
{
    // One shared instance for the whole process; the language guarantees that its first
    // construction happens once even with several threads calling.
    static const auto targets = std::make_shared<CanvasLayerTargets>();
    return targets;
}

std::shared_ptr<MBLayerTarget> MBLayerTargets::targetForLayer(const std::shared_ptr<Layer>& layer)
{
    if (!layer)
        return nullptr;
    return std::make_shared<CanvasLayerTarget>(layer);
}
