#pragma once
// How the builder's element views, below the item views, get a view of a colour item or a
// colour wheel: ui/items/views sets these at its set-up (setUpColorItemViews). Each returns the
// new widget parented to `parent`, or nothing while unset. Main thread.
#include "platform/foundation/PLSeam.h"

#include <memory>

class ColorUI;
class ColorWheel;
class QWidget;

namespace ColorItemViewSeams {
inline const PLSeam<QWidget*(const std::shared_ptr<ColorUI>& item, QWidget* parent)> makeColorUIView{
    "ColorItems.makeColorUIView"};
inline const PLSeam<QWidget*(const std::shared_ptr<ColorWheel>& wheel, QWidget* parent)> makeColorWheelView{
    "ColorItems.makeColorWheelView"};
} // namespace ColorItemViewSeams
