#include "render/layers/CompositeeQuadSpriteView.h"

#include "render/layers/CompositeeQuad.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kZoomStep = 1.25;
constexpr double kZoomMax = 8.0;
constexpr double kZoomMin = 1.0 / 8.0;
} // namespace

CompositeeQuadSpriteView::~CompositeeQuadSpriteView()
{
    if (!deleted_.load())
        prepareToBeDeleted();
}

std::shared_ptr<CompositeeQuad> CompositeeQuadSpriteView::compQuad() const
{
    std::lock_guard g(lock_);
    return quad_.lock();
}

void CompositeeQuadSpriteView::setCompQuad(const std::shared_ptr<CompositeeQuad>& quad)
{
    if (deleted_.load())
        return;
    {
        std::lock_guard g(lock_);
        quad_ = quad;
    }
    setSpritesNeedUpdate(true);
    setNeedsRender();
}

QSizeF CompositeeQuadSpriteView::lastCanvasSize() const
{
    std::lock_guard g(lock_);
    return lastCanvasSize_;
}

void CompositeeQuadSpriteView::setLastCanvasSize(const QSizeF& size)
{
    if (deleted_.load() || !std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() <= 0.0
        || size.height() <= 0.0)
        return;
    {
        std::lock_guard g(lock_);
        if (lastCanvasSize_ == size)
            return;
        lastCanvasSize_ = size;
    }
    setSpritesNeedUpdate(true);
    setNeedsRender();
}

void CompositeeQuadSpriteView::uninspectVertices()
{
    if (auto q = compQuad())
        q->uninspectAllVertices();
}

double CompositeeQuadSpriteView::zoom() const
{
    std::lock_guard g(lock_);
    return zoom_;
}

void CompositeeQuadSpriteView::zoomInUsed()
{
    {
        std::lock_guard g(lock_);
        zoom_ = std::min(zoom_ * kZoomStep, kZoomMax);
    }
    setNeedsRender();
}

void CompositeeQuadSpriteView::zoomOutUsed()
{
    {
        std::lock_guard g(lock_);
        zoom_ = std::max(zoom_ / kZoomStep, kZoomMin);
    }
    setNeedsRender();
}

void CompositeeQuadSpriteView::resetButtonUsed()
{
    {
        std::lock_guard g(lock_);
        zoom_ = 1.0;
    }
    setNeedsRender();
}

void CompositeeQuadSpriteView::prepareToBeDeleted()
{
    deleted_.store(true);
    std::lock_guard g(lock_);
    quad_.reset();
}
