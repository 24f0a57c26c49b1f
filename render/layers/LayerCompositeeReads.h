#pragma once
// What the blend pass reads of a layer through CompositeeProtocol, answered by the layer's
// composition tab's compositee. A layer torn down, or one without a composition tab, answers the
// defaults: no buffer drawn, the unit rectangle, zero vertices, the blend recipe mode.
//
// Threads: any; the reads take only the owner's controller lock to find the compositee.
#include "render/layers/CompositeeProtocol.h"

#include <memory>

class Compositee;

class LayerCompositeeReads : public CompositeeProtocol {
public:
    bool glQuadFlag() const override;
    bool visible() const override;
    // The compositee's opacity, times compositeeOpacityFactor().
    double opacity() const override;
    QRectF cleanApertureSettings() const override;
    QRectF layerRect() const override;
    QRectF cropRect() const override;
    QRectF calculateBoundingRect() const override;
    void setQuadVerticesFromArray(const float* vertices) override;
    void copyQuadVerticesToArray(float* vertices) const override;
    void copyRectVerticesToArray(float* vertices) const override;
    qint64 sizeMode() const override;
    qint64 compMode() const override;
    QString glslCompName() const override;
    std::shared_ptr<QCCompHolder> qcCompHolder() const override;
    std::shared_ptr<CIFilterHolder> ciCompHolder() const override;
    std::shared_ptr<CIFilter> allocSafelyGetCIOpacityFilter() const override;
    std::shared_ptr<CIFilter> allocSafelyGetCIQuadFilter() const override;
    std::shared_ptr<CIFilter> allocSafelyGetCICompositionFilterAndPopUIItems() const override;

protected:
    // The compositee to read, and whether the layer has a composition tab at all (a layer without
    // one answers as a plain quad of the blend recipe; one whose tab has no compositee does not).
    struct Read {
        std::shared_ptr<Compositee> compositee;
        bool noController = true;
    };
    // Nothing once the layer is torn down. Any thread.
    virtual Read readCompositee() const = 0;
    // What the opacity is multiplied by (a preset fade). Any thread.
    virtual double compositeeOpacityFactor() const = 0;
};
