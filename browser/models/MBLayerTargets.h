#pragma once
// The layers the clip grid triggers onto, as its trigger road sees them: a target per live layer
// and the set of layers by name, read from the main canvas or given by tests.
#include "media/library/PLFile.h"

#include <QString>
#include <QStringList>

#include <memory>

class Layer;

// One live layer as the trigger road sees it; made by MBLayerTargets, holding its layer weakly.
// Any thread.
class MBLayerTarget {
public:
    virtual ~MBLayerTarget() = default;
    virtual QString layerName() const = 0;
    virtual void loadFile(const PLFilePtr& file, bool retrigger) = 0;
    virtual double duration() const = 0;        // -1 without a current source
    virtual double timeRemaining() const = 0;
    virtual PLFilePtr settledFile() const = 0;
    virtual bool busy() const = 0;
    virtual void ejectButtonUsed() = 0;
    // The layer object notifications carry, to compare with; null once the layer is gone.
    virtual const void* identity() const = 0;
};

// The layers the grid may target: the layer taps' names in tap-list order and the live layer of
// a name. The default reads the main canvas; tests give their own. Any thread.
class MBLayerTargets {
public:
    virtual ~MBLayerTargets() = default;
    virtual QStringList layerNames() const = 0;
    virtual std::shared_ptr<MBLayerTarget> findLayerNamed(const QString& name) const = 0;
    // The main canvas's layers (PLTapSend::tapNamesMatchingType(2), Canvas::findLayerNamed).
    static std::shared_ptr<MBLayerTargets> mainCanvasTargets();
    // A target for a live layer; null for null.
    static std::shared_ptr<MBLayerTarget> targetForLayer(const std::shared_ptr<Layer>& layer);
};
