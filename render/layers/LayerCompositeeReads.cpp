/*
 * Forwards the questions of the blend pass to whatever compositee readCompositee() finds, and
 * answers a fixed default when it finds none. Each method calls readCompositee() once and keeps
 * the result in a local, so the shared pointer that passed the null test also keeps the compositee
 * alive for the forwarded call. Two separate calls in one method could see two different
 * compositees.
 */
#include "render/layers/LayerCompositeeReads.h"

#include "render/layers/Compositee.h"

#include <algorithm>

bool LayerCompositeeReads::glQuadFlag() const
{
    const Read r = readCompositee();
    // Without a compositee the answer is noController: true when the layer has no composition tab,
    // false when it has a tab whose compositee is absent.
    return r.compositee ? r.compositee->glQuadFlag() : r.noController;
}

bool LayerCompositeeReads::visible() const
{
    const Read r = readCompositee();
    return r.compositee && r.compositee->visible();
}

double LayerCompositeeReads::opacity() const
{
    const Read r = readCompositee();
    if (!r.compositee)
        return 0.0;
    // The compositee's own opacity is scaled, not replaced: 0.8 with a factor of 0.5 answers 0.4.
    return r.compositee->opacity() * compositeeOpacityFactor();
}

QRectF LayerCompositeeReads::cleanApertureSettings() const
{
    const Read r = readCompositee();
    return r.compositee ? r.compositee->cleanApertureSettings() : QRectF(0, 0, 1, 1);
}

QRectF LayerCompositeeReads::layerRect() const
{
    const Read r = readCompositee();
    return r.compositee ? r.compositee->layerRect() : QRectF(0, 0, 1, 1);
}

QRectF LayerCompositeeReads::cropRect() const
{
    const Read r = readCompositee();
    // The default here is a null rectangle of zero size, not the unit rectangle the other
    // rectangle reads give.
    return r.compositee ? r.compositee->cropRect() : QRectF();
}

QRectF LayerCompositeeReads::calculateBoundingRect() const
{
    const Read r = readCompositee();
    return r.compositee ? r.compositee->calculateBoundingRect() : QRectF(0, 0, 1, 1);
}

void LayerCompositeeReads::setQuadVerticesFromArray(const float* vertices)
{
    const Read r = readCompositee();
    // With no compositee the vertices are dropped; they are not kept for one that appears later.
    if (r.compositee)
        r.compositee->setQuadVerticesFromArray(vertices);
}

void LayerCompositeeReads::copyQuadVerticesToArray(float* vertices) const
{
    const Read r = readCompositee();
    if (r.compositee)
        r.compositee->copyQuadVerticesToArray(vertices);
    else if (vertices)
        std::fill(vertices, vertices + 8, 0.0f);
}

void LayerCompositeeReads::copyRectVerticesToArray(float* vertices) const
{
    const Read r = readCompositee();
    if (r.compositee)
        r.compositee->copyRectVerticesToArray(vertices);
    else if (vertices)
        std::fill(vertices, vertices + 8, 0.0f);
}

qint64 LayerCompositeeReads::sizeMode() const
{
    const Read r = readCompositee();
    return r.compositee ? r.compositee->sizeMode() : 0;
}

qint64 LayerCompositeeReads::compMode() const
{
    const Read r = readCompositee();
    if (r.compositee)
        return r.compositee->compMode();
    // A layer without a composition tab blends by recipe, while a tab without a compositee answers
    // 0.
    return r.noController ? CompModeKind::blendRecipe : 0;
}

QString LayerCompositeeReads::glslCompName() const
{
    const Read r = readCompositee();
    return r.compositee ? r.compositee->glslCompName() : QString();
}

std::shared_ptr<QCCompHolder> LayerCompositeeReads::qcCompHolder() const
{
    const Read r = readCompositee();
    return r.compositee ? r.compositee->qcCompHolder() : nullptr;
}

std::shared_ptr<CIFilterHolder> LayerCompositeeReads::ciCompHolder() const
{
    const Read r = readCompositee();
    return r.compositee ? r.compositee->ciCompHolder() : nullptr;
}

std::shared_ptr<CIFilter> LayerCompositeeReads::allocSafelyGetCIOpacityFilter() const
{
    const Read r = readCompositee();
    return r.compositee ? r.compositee->allocSafelyGetCIOpacityFilter() : nullptr;
}

std::shared_ptr<CIFilter> LayerCompositeeReads::allocSafelyGetCIQuadFilter() const
{
    const Read r = readCompositee();
    return r.compositee ? r.compositee->allocSafelyGetCIQuadFilter() : nullptr;
}

std::shared_ptr<CIFilter> LayerCompositeeReads::allocSafelyGetCICompositionFilterAndPopUIItems() const
{
    const Read r = readCompositee();
    return r.compositee ? r.compositee->allocSafelyGetCICompositionFilterAndPopUIItems() : nullptr;
}
