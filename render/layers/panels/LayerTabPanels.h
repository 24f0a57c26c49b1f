#pragma once
// Finds or makes the panel of a layer tab's model (render/layers/LayerTabController), and the
// inspector kind that shows such panels when it is asked to inspect their models.
//
// Threads: panels are made on the main thread only; the inspector may be asked from any thread
// and makes a panel on main.
#include "platform/foundation/MainThread.h"
#include "render/layers/LayerTabController.h"
#include "render/layers/panels/LayerTabControllerSupport.h"

#include <memory>

class DragTabViewController;

namespace LayerTabPanels {
// The model's panel, made when it has none. Main thread; null off it or without a widget
// application, and for a model torn down. A panel made here is kept until it is torn down (its
// model's teardown tears it down): the model and the window showing it hold it only weakly.
std::shared_ptr<DragTabViewController> panelFor(const std::shared_ptr<LayerTabController>& model);
// A panel being torn down lets go of its keeping here; the caller holds what is handed back for
// as long as it still uses the panel. Main thread.
std::shared_ptr<DragTabViewController> releasePanel(const DragTabViewController* panel);
// The panel it has now, without making one.
std::shared_ptr<DragTabViewController> existingPanelFor(const LayerTabController* model);
// The program quits (the launch table's stop of the layers): every kept panel goes while the
// application is still whole, so that no widget outlives it. Main thread.
void releaseAllForQuit();
} // namespace LayerTabPanels

// An inspector of the panels of one tab model class M: asked about a model, it inspects that
// model's panel (made on main when needed; uninspecting never makes one).
template <class M, class Panel>
class LayerTabPanelInspector : public LayerTabControllerInspector<Panel> {
    using Base = LayerTabControllerInspector<Panel>;

public:
    using Base::Base;

    void inspectThisObject(const std::shared_ptr<MirxObject>& object) override
    {
        withPanel(object, [this](const std::shared_ptr<MirxObject>& p) { Base::inspectThisObject(p); });
    }
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override
    {
        withPanel(object, [this](const std::shared_ptr<MirxObject>& p) { Base::inspectThisObjectToo(p); });
    }
    void uninspectThisObject(const std::shared_ptr<MirxObject>& object) override
    {
        if (const auto m = std::dynamic_pointer_cast<M>(object)) {
            if (const auto p = LayerTabPanels::existingPanelFor(m.get()))
                Base::uninspectThisObject(std::static_pointer_cast<MirxObject>(p));
            return;
        }
        Base::uninspectThisObject(object);
    }
    bool isInspecting(const MirxObject* object) const override
    {
        if (const auto* m = dynamic_cast<const M*>(object)) {
            const auto p = LayerTabPanels::existingPanelFor(m);
            return p && Base::isInspecting(p.get());
        }
        return Base::isInspecting(object);
    }

private:
    template <class F>
    void withPanel(const std::shared_ptr<MirxObject>& object, F f)
    {
        const auto m = std::dynamic_pointer_cast<M>(object);
        if (!m) {
            f(object);
            return;
        }
        runOnMain([weak = std::weak_ptr<M>(m), f] {
            if (const auto model = weak.lock())
                if (const auto p = LayerTabPanels::panelFor(model))
                    f(std::static_pointer_cast<MirxObject>(p));
        }, true);
    }
};
