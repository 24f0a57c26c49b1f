#pragma once
// The composition tab's UI items, its crop element and its two quads, with what they show before
// anything sets them: the titles, ranges, defaults, marks and delegates. make() makes the items;
// the owner sets their actions and adds the quads. Fixed once the owner is made; the items are
// thread-safe and read from any thread.
#include "render/layers/CompositeeQuad.h"

#include <QString>

#include <memory>

class ButtonUIObjectProtocol;
class ElementBoxDelegate;
class LocalPresetTargetProtocol;
class LocalPresetUIObject;
class PLSliderDelegateProtocol;
class PLUIObjectProtocol;
class PopUpButtonUIObjectProtocol;
class RectangleElement;
class SliderUIObjectProtocol;

struct CompositeeItems {
    // The width and height sliders' ranged values are the multipliers.
    static constexpr double kMultiplierMax = 4.0;
    static const QString kDefaultCompModeTitle;   // "Addition.metal"

    std::shared_ptr<PopUpButtonUIObjectProtocol> compMode, sizeMode, posMode;
    std::shared_ptr<SliderUIObjectProtocol> alpha, xPos, yPos, width, height;
    std::shared_ptr<ButtonUIObjectProtocol> hide, zoomIn, zoomOut, zoomReset;
    std::shared_ptr<LocalPresetUIObject> localPreset;
    std::shared_ptr<RectangleElement> rectElement;
    std::shared_ptr<CompositeeQuad> quad;       // the free quad
    std::shared_ptr<CompositeeQuad> quadRect;   // the quad of size and position

    // The sliders' and the crop element's delegate, and the target of the tab's local presets.
    static CompositeeItems make(const std::shared_ptr<PLSliderDelegateProtocol>& sliderDelegate,
                                const std::shared_ptr<ElementBoxDelegate>& cropDelegate,
                                const std::shared_ptr<LocalPresetTargetProtocol>& presetTarget);
    // The position and size sliders' marks are part of the panel: a reset of a slider drops them,
    // so they are made again (centre of x and y, 0.5 and 1.0 of width and height). True when the
    // position sliders' marks were made.
    bool ensureSliderMarks() const;
    // "<description>, Comp Mode" and the like for the items that name their part.
    void setUIItemDescriptions(const QString& description) const;
    void prepareToBeDeleted() const;
};
