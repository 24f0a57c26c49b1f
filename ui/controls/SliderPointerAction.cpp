/*
 * Applies one pointer action to the slider model and tells the caller what is left for it to do.
 * The checks run from the widest to the narrowest: a deleted or disabled model, the secondary
 * button, the UI lock, then marks, envelope handles and modifiers. The model is changed here,
 * while the menu and the data-source drag come back as outcomes for the view to start.
 */
#include "ui/controls/SliderPointerAction.h"

#include "platform/sprites/PLSprite.h"

#include <algorithm>
#include <cmath>

SliderActionOutcome performSliderAction(SliderUIObjectProtocol& model, const SliderPointerAction& a, bool preventClickInspect)
{
    if (a.kind == SliderSpriteKind::None || model.deleted() || !model.enabled())
        return SliderActionOutcome::Ignored;
    // The secondary-button cases come before the lock test below, so a slider with a locked UI can
    // still be dragged as a source, inspected or asked for its menu.
    if (a.secondaryGesture && a.type == PLSprite::ActionDrag) {
        return model.canActAsDSDragSource() ? SliderActionOutcome::BeginDataSourceDrag : SliderActionOutcome::Ignored;
    }
    if (a.type == PLSprite::ActionRightMouseUp) {
        return a.inBounds && !preventClickInspect ? SliderActionOutcome::OpenContextualMenu : SliderActionOutcome::Ignored;
    }
    if (a.type == PLSprite::ActionRightMouseDown) {
        if (!model.inspected() && !preventClickInspect) {
            model.inspectThisSlider();
            return SliderActionOutcome::Inspected;
        }
        return SliderActionOutcome::Ignored;
    }
    if (model.lockUIFlag() || a.secondaryGesture)
        return SliderActionOutcome::Ignored;

    // NaN from a degenerate background must not reach the model.
    double p = std::isfinite(a.position) ? std::clamp(a.position, 0.0, 1.0) : 0.0;

    if (a.kind == SliderSpriteKind::Mark) {
        if (model.marksLocked() || a.markIndex < 0)
            return SliderActionOutcome::Ignored;
        if (a.markIndex >= model.markRangedValues().size())
            return SliderActionOutcome::Ignored;
        model.setMarkRangedValueAt(a.markIndex, model.convertValToRanged(p));
        return SliderActionOutcome::Acted;
    }

    // Marks have returned by now, so a dragged mark does not snap to a mark, itself included.
    if (const auto snapped = model.markSnapPosition(p, a.viewWidth))
        p = *snapped;

    // The handles return before the modifiers are looked at: with Option held, the right handle
    // still sets the maximum.
    switch (a.kind) {
    case SliderSpriteKind::RightEnv:
        model.setMaxEnv(p, true);
        return SliderActionOutcome::Acted;
    case SliderSpriteKind::LeftEnv:
        model.setMinEnv(p, true);
        return SliderActionOutcome::Acted;
    default:
        break;
    }
    const bool fromHead = a.kind == SliderSpriteKind::Head;
    if (a.gestureModifiers & Qt::AltModifier) {
        model.setMinEnv(p, fromHead);
    } else if (a.gestureModifiers & Qt::ControlModifier) {
        model.setMaxEnv(p, fromHead);
    } else if (a.type == PLSprite::ActionMouseUp) {
        // Nothing changes; from the head the learn step still follows.
        if (!model.softTakeoverModeOn())
            return fromHead ? SliderActionOutcome::Acted : SliderActionOutcome::Ignored;
        // On release the position is stored once more, and only then is takeover armed, provided
        // that a receiver is enabled.
        model.setLastReceivedMouseValue(p);
        if (model.hasEnabledReceiver())
            model.setSoftTakeoverFlag(true);
    } else {
        model.setLastReceivedMouseValue(p);
    }
    return SliderActionOutcome::Acted;
}

