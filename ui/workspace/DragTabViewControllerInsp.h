#pragma once
// The inspector kind of tab controllers (the class-wide inspectors of the layer's tabs derive
// from it): it shows one DragTabViewController at a time in the workspace chain, moving the
// controller's content view into its panel's container on refresh (a view has one parent, so
// the controller is then in no window). Asking it to inspect a further controller replaces the
// shown one. The panel (DragTabViewInspView) grows to the controller's minimum size; its
// new-window button moves the controller into a drag-tab window.
//
// Threads: as InspectorObject; refresh, the panel and the new window on main.
#include "ui/workspace/InspObject.h"

#include <QPointF>
#include <QPointer>

class DragTabViewController;
class DragTabViewInspView;

class DragTabViewControllerInspector : public InspectorObject {
public:
    // Margins of the container in the panel: the header above, 15 below, 2 at each side.
    static constexpr int kContainerTop = 18;
    static constexpr int kContainerBottom = 15;
    static constexpr int kContainerSide = 2;

    explicit DragTabViewControllerInspector(const QString& name = QString());
    ~DragTabViewControllerInspector() override;

    // Builds the panel and its container (needs a widget application; nothing without one).
    virtual void awakeFromNib();
    DragTabViewInspView* panelView() const;
    QWidget* containerView() const { return containerView_.data(); }

    std::shared_ptr<DragTabViewController> firstInspectedController() const;
    bool refresh() override;
    // One controller at a time: the same as inspectThisObject.
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;

    // The new-window action: the first inspected controller leaves the inspector for a drag-tab
    // window (its last window frame, else a frame from the screen point), then is inspected again
    // unless it is a layer window controller.
    void openFirstInspectedInNewWindow(const QPointF& screenPoint);
    // The preview button of the panel was pressed for a controller with a live preview.
    virtual void openPreviewPopover(const std::shared_ptr<DragTabViewController>& controller) { (void)controller; }

    void prepareToBeDeleted() override;

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;
    // Layer window controllers stay out of the inspector once in a window.
    virtual bool _isLayerWindowController(const DragTabViewController& controller) const
    {
        (void)controller;
        return false;
    }

private:
    void _releaseContent();

    QPointer<QWidget> containerView_;
};
