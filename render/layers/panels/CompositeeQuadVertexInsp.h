#pragma once
// The one inspector of quad vertices: the inspected list (held weakly) and its refresh request.
// It tells vertices setInspected outside its lock. Made and registered by setUpLayerPanels; the
// vertices reach it by its class name.
#include "ui/workspace/InspObject.h"

#include <memory>

class CompositeeQuadVertexInspector : public InspectorObject {
public:
    CompositeeQuadVertexInspector();
    QString className() const override;

    // Made on the first call, registered with the inspector chain on each (tests reset it).
    static std::shared_ptr<CompositeeQuadVertexInspector> registerInstance();

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;
};
