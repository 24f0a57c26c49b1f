#pragma once
// What the elements that are built of sliders share: small geometry steps for their layouts and
// the steps they take on all their sliders at once. Any thread.
#include <QRectF>
#include <QString>

#include <memory>
#include <span>

class SliderUIObject;

namespace ElementParts {

using Sliders = std::span<const std::shared_ptr<SliderUIObject>>;

// The smallest rectangle of whole coordinates holding the rectangle (origin floored, far edges
// ceiled); a rectangle without area keeps its origin floored and no size.
QRectF integral(const QRectF& rect);
// A rectangle of box coordinates (origin at the lower left of an area `height` high, y up) in
// Qt's widget coordinates (y down) of that area.
QRectF flipped(const QRectF& rect, double height);

// "%1 -> <kind> '%2'" with the owner's description and the key, "%1 -> <kind>" without a key.
QString itemDescription(const QString& description, const QString& key, const QString& kind);
void setDescriptions(Sliders sliders, const QString& text);
void prepareToBeDeleted(Sliders sliders);
// Stops inspecting whichever of them is inspected.
void uninspect(Sliders sliders);

} // namespace ElementParts
