/*
 * Lends an inspected controller's content view to a panel and hands it back when the inspection
 * ends. refresh pulls the view into the panel's container and grows the panel around it, unless
 * the controller sits in a window; the inspection callback detaches it again. The new-window
 * action therefore ends the inspection first, opens the window, and then inspects again without
 * taking the view. The container only borrows views: they must be out of it before the panel is
 * deleted, since Qt deletes children with their parent.
 */
#include "ui/workspace/DragTabViewControllerInsp.h"

#include "platform/foundation/MainThread.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/workspace/DragTabViewController.h"
#include "ui/workspace/DragTabViewInspView.h"
#include "ui/workspace/DragTabWindow.h"

#include <QApplication>
#include <QResizeEvent>

#include <algorithm>

namespace {

// The container resizes the content view it holds with itself.
class InspContainer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }
};

} // namespace

DragTabViewControllerInspector::DragTabViewControllerInspector(const QString& name) : InspectorObject(name)
{
    setWorkspaceInspector(true);
    awakeFromNib();
}

DragTabViewControllerInspector::~DragTabViewControllerInspector()
{
    // Class-wide inspectors die at process exit, after the application and the notification
    // centre: their panel is then left alone.
    if (!QCoreApplication::instance()) {
        setObjectView(nullptr);
        containerView_ = nullptr;
    }
    // Runs before the panel is deleted, so borrowed content views leave the container instead of
    // dying with it. With both pointers cleared above, _releaseContent and the delete do nothing.
    prepareToBeDeleted();
    delete objectView();
}

void DragTabViewControllerInspector::awakeFromNib()
{
    // Called from the constructor, so an override in a subclass does not run at that point. A
    // second call leaves the existing panel alone.
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new DragTabViewInspView();
    auto* container = new InspContainer(panel);
    containerView_ = container;
    panel->resize(260, 120);
    panel->setContainerView(container, QMargins(kContainerSide, kContainerTop, kContainerSide, kContainerBottom));
    setObjectView(panel);
}

DragTabViewInspView* DragTabViewControllerInspector::panelView() const
{
    // Unchecked cast: setObjectView must only receive a DragTabViewInspView or null.
    return static_cast<DragTabViewInspView*>(objectView());
}

std::shared_ptr<DragTabViewController> DragTabViewControllerInspector::firstInspectedController() const
{
    return std::dynamic_pointer_cast<DragTabViewController>(firstInspectedObject());
}

void DragTabViewControllerInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (!object || deleted())
        return;
    inspectThisObject(object);
}

bool DragTabViewControllerInspector::refresh()
{
    if (deleted())
        return false;
    if (inspectedObjects().isEmpty())
        return InspectorObject::refresh();
    const auto c = firstInspectedController();
    if (!c)
        return false;
    DragTabViewInspView* panel = panelView();
    if (panel)
        panel->setPreviewPopoverSpriteHidden(!c->previewPopoverVisibility());
    const bool r = InspectorObject::refresh();
    QWidget* v = c->contentView();
    // A controller in a window keeps its view there: a view has one parent.
    if (!panel || !containerView_ || !v || c->dragTabWindow())
        return r;
    const QSizeF m = c->minViewSize();
    const QSize b = containerView_->size();
    // Each side takes the larger of container and minimum: a 296 x 167 container with a 400 x 60
    // minimum gives 400 x 167, so the panel grows by 104 x 0.
    const QSize s(std::max(b.width(), int(std::ceil(m.width()))), std::max(b.height(), int(std::ceil(m.height()))));
    panel->resize(panel->size() + (s - b));
    panel->updateSprites();   // the container is now s
    if (v->parentWidget() != containerView_) {
        // setParent hides a widget, so show must follow it; a view already in the container skips
        // both.
        v->setParent(containerView_);
        v->show();
    }
    v->setGeometry(0, 0, s.width(), s.height());
    formatSupplierMayHaveChanged(containerView_);
    // Taken from the controller's minimum, not from s, so a larger panel can still be shrunk: 400
    // x 60 gives 404 x 93.
    panel->setMinimumSize(int(std::ceil(m.width())) + 2 * kContainerSide, int(std::ceil(m.height())) + kContainerTop + kContainerBottom);
    return r;
}

void DragTabViewControllerInspector::openFirstInspectedInNewWindow(const QPointF& screenPoint)
{
    const auto c = firstInspectedController();
    if (!c || deleted())
        return;
    // Keeps the controller's own inspector alive while the raw pointer below is used.
    std::shared_ptr<InspectorPaneProtocol> own;
    if (const auto* inspectable = dynamic_cast<const InspectableObjectProtocol*>(c.get()))
        own = inspectable->inspectorInstance();
    InspectorPaneProtocol* inspector = own ? own.get() : this;
    inspector->uninspectThisObject(c);
    // The last window's frame when there was one, else a frame reaching from the button.
    if (DragTabWindow::frameFromSnapshot(c->lastWinFrameSnap()).isEmpty())
        c->openInNewWindowFromEventCoords(screenPoint);
    else
        c->openInNewWindowFromEventCoords(std::nullopt);
    if (QWidget* v = c->contentView())
        formatSupplierMayHaveChanged(v);
    if (!_isLayerWindowController(*c))
        inspector->inspectThisObject(c);
}

void DragTabViewControllerInspector::_releaseContent()
{
    if (!containerView_)
        return;
    // findChildren returns a separate list, so reparenting does not disturb the loop.
    for (QWidget* child : containerView_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
    }
}

void DragTabViewControllerInspector::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The callback normally hands back the view; the release after it catches views the callback
    // left, as it does off the main thread.
    uninspectAll();
    _releaseContent();   // the controllers own their content views
    InspectorObject::prepareToBeDeleted();
}

void DragTabViewControllerInspector::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    auto c = std::dynamic_pointer_cast<DragTabViewController>(object);
    if (!c)
        return;
    // Given up with the inspection, so the view never stays behind in the panel.
    if (!inspected && isMainThread() && containerView_)
        if (QWidget* v = c->contentView(); v && v->parentWidget() == containerView_) {
            v->hide();
            v->setParent(nullptr);
        }
    c->setInspected(inspected);
}
