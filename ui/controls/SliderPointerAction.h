#pragma once
// What a pointer action on a slider view does to the slider: the rules for buttons, modifiers,
// snapping to marks, soft takeover and the marks themselves, as one function of the action and
// the model, so it runs the same whatever view the pointer acts on. Main thread.
#include "ui/controls/models/SliderUIObjectProtocol.h"

#include <Qt>

// What a pointer action acts on, and what it did.
enum class SliderSpriteKind { None, Background, Head, LeftEnv, RightEnv, Mark };
enum class SliderActionOutcome { Ignored, BeginDataSourceDrag, OpenContextualMenu, Inspected, Acted };

struct SliderPointerAction {
    SliderSpriteKind kind = SliderSpriteKind::None;
    int type = 0;                       // PLSprite::ActionType values
    bool secondaryGesture = false;      // the gesture began with the secondary button
    Qt::KeyboardModifiers gestureModifiers;   // held when the gesture began
    bool inBounds = true;               // the pointer is over the acting sprite
    double position = 0.0;              // pointer position along the track, before clamping
    int markIndex = -1;                 // the acting mark's index in the model's list
    double viewWidth = 0.0;             // for the snapping threshold
};

// The model's side of one sprite action (the kinds' rules for buttons, modifiers, snapping, soft
// takeover and marks). Inspection toggles and menus are left to the caller through the outcome.
SliderActionOutcome performSliderAction(SliderUIObjectProtocol& model, const SliderPointerAction& action,
                                        bool preventClickInspect);
