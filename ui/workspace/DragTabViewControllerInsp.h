#pragma once
// The inspector kind of tab controllers (the class-wide inspectors of the layer's tabs derive
// from it): it inspects DragTabViewControllers, tells them setInspected, and refresh answers NO
// once deleted. Threads: as InspectorObject.
#include "ui/workspace/InspObject.h"

class DragTabViewController;

class DragTabViewControllerInspector : public InspectorObject {
public:
    explicit DragTabViewControllerInspector(const QString& name = QString());

    std::shared_ptr<DragTabViewController> firstInspectedController() const;
    bool refresh() override;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    std::atomic<bool> deleted_{false};
};
