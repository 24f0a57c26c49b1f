/*
 * Checks what goes into a blend step, so that a refused mode name or rectangle leaves the earlier
 * value in place, and measures its corners.
 */
#include "platform/blend/MSLCompRecipeStep.h"

#include "platform/blend/MSLCompModeController.h"

#include <algorithm>
#include <cmath>

void MSLCompRecipeStep::setOpacity(float opacity)
{
    // NaN needs its own test: both of clamp's comparisons are false for it, so it would come
    // through unchanged.
    opacity_ = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
}

bool MSLCompRecipeStep::populateCompModeWithName(const QString& name, const MSLCompModeController* modes)
{
    if (!(modes ? *modes : MSLCompModeController::global()).hasCompModeNamed(name))
        return false;
    compModeName_ = name;
    return true;
}

bool MSLCompRecipeStep::populateVertexPositionsWithRect(const QRectF& r)
{
    // Tested before the first write, so the corners are never half replaced.
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return false;
    const float x0 = float(r.left()), x1 = float(r.right()), y0 = float(r.top()), y1 = float(r.bottom());
    // y up: top() is the rectangle's lowest y.
    verts_[0].position[0] = x0, verts_[0].position[1] = y0;   // bottom-left
    verts_[1].position[0] = x0, verts_[1].position[1] = y1;   // top-left
    verts_[2].position[0] = x1, verts_[2].position[1] = y0;   // bottom-right
    verts_[3].position[0] = x1, verts_[3].position[1] = y1;   // top-right
    return true;
}

// Corners can also be written directly through verts(), past the rectangle's check, so a render
// asks this before drawing.
bool MSLCompRecipeStep::vertsFinite() const
{
    return std::all_of(verts_.begin(), verts_.end(), [](const MSLCompRecipeVertex& v) {
        return std::isfinite(v.position[0]) && std::isfinite(v.position[1]);
    });
}

QRectF MSLCompRecipeStep::vertexBounds() const
{
    // Starts from a real corner; starting from zero would stretch the box to the origin.
    float x0 = verts_[0].position[0], x1 = x0, y0 = verts_[0].position[1], y1 = y0;
    for (const auto& v : verts_) {
        x0 = std::min(x0, v.position[0]), x1 = std::max(x1, v.position[0]);
        y0 = std::min(y0, v.position[1]), y1 = std::max(y1, v.position[1]);
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}
