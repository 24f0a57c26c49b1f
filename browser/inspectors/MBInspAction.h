#pragma once
// A control's action for an inspector's controller: run on main while the inspector lives.
#include "platform/foundation/MainThread.h"
#include "ui/controls/models/PLUIObjectProtocol.h"
#include "ui/workspace/InspObject.h"

#include <memory>

template <class Fn>
PLUIAction mbInspAction(InspectorObject* inspector, Fn fn)
{
    std::weak_ptr<InspectorObject> weak = inspector->sharedInspector();
    return [weak, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        runOnMain([weak, fn] {
            if (const auto self = weak.lock(); self && !self->deleted())
                fn();
        }, true);
    };
}
