/*
 * Joins a tab's widget side to its model for all kinds of layer tab. Titles, inspection and whole
 * snapshots are passed on to the model, while window placement is handled by the
 * DragTabViewController base. attachToModel makes the link after a subclass has built its content,
 * and prepareToBeDeleted undoes it, leaving the last placement with the model. A small event
 * filter keeps the tab's minimum size in step with its content's layout.
 */
#include "render/layers/panels/LayerTabPanel.h"

#include "control/routing/BoolNodeReceiver.h"
#include "render/layers/panels/LayerTabPanels.h"
#include "ui/workspace/DragTabWindow.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace {
// Runs `changed` after each relayout of the watched content.
class LayoutWatcher : public QObject {
public:
    // Being a child of the content, the watcher is destroyed with it, and a queued call still
    // waiting for the watcher is then dropped.
    LayoutWatcher(QWidget* content, std::function<void()> changed) : QObject(content), changed_(std::move(changed))
    {
        content->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            // After the layout has taken the request, so its minimum is the new one.
            QMetaObject::invokeMethod(this, [this] { changed_(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> changed_;
};
} // namespace

LayerTabPanel::LayerTabPanel(const std::shared_ptr<LayerTabController>& model)
    : LayerWinUIController(model ? model->layer() : nullptr), tabModel_(model)
{
}

// A virtual call in a destructor reaches this class's version, not a subclass's override. A
// subclass with teardown of its own therefore needs prepareToBeDeleted to be called before the
// last reference goes.
LayerTabPanel::~LayerTabPanel()
{
    if (!deleted())
        prepareToBeDeleted();
}

void LayerTabPanel::followContentMinimum(QWidget* content, const QSizeF& floor)
{
    if (!content)
        return;
    const std::weak_ptr<LayerTabPanel> weak = std::static_pointer_cast<LayerTabPanel>(shared_from_this());
    const QPointer<QWidget> view(content);
    const auto follow = [weak, view, floor] {
        const auto self = weak.lock();
        if (!self || self->deleted() || !view)
            return;
        // Each side is raised on its own: a floor of 240 x 212 with a hint of 300 x 150 gives 300
        // x 212. When the hint shrinks, the minimum comes down again, but not below the floor.
        const QSize needs = view->minimumSizeHint();
        const QSizeF min(std::max(floor.width(), double(needs.width())), std::max(floor.height(), double(needs.height())));
        // Stopping when nothing changed keeps a relayout caused by the window's own resizing from
        // starting another round.
        if (min == self->minViewSize())
            return;
        self->setMinViewSize(min);
        if (DragTabWindow* w = self->dragTabWindow())
            w->updateMinControllerSize();
    };
    new LayoutWatcher(content, follow);
    follow();
}

void LayerTabPanel::attachToModel()
{
    // The qualified call takes only the LayerTabController part of the snapshot, not what a
    // subclass adds. Two keys are removed so that attaching doesn't restore the window itself.
    QVariantMap placement = tabModel_->LayerTabController::createSnapshot();
    placement.remove(QStringLiteral("wind"));
    placement.remove(QStringLiteral("tbSlctd"));
    DragTabViewController::loadSnapshot(placement);
    tabModel_->setPanel(std::dynamic_pointer_cast<LayerTabPanelDelegate>(shared_from_this()));
    tabTitleChanged();
    tabContentChanged();
}

QString LayerTabPanel::controllerWindowTitle() const
{
    return tabModel_->controllerWindowTitle();
}

void LayerTabPanel::setInspected(bool inspected)
{
    LayerWinUIController::setInspected(inspected);
    tabModel_->setInspected(inspected);
}

QVariantMap LayerTabPanel::createSnapshot()
{
    return tabModel_->createSnapshot();
}

void LayerTabPanel::loadSnapshot(const QVariantMap& snapshot)
{
    tabModel_->loadSnapshot(snapshot);
}

void LayerTabPanel::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Dropping the kept list's reference could destroy this object in the middle of the call, so
    // the local holds it. The placement is stored before the base teardown runs.
    const auto keep = LayerTabPanels::releasePanel(this);   // alive until this returns
    // The model keeps where the tab was and forgets this panel.
    if (!tabModel_->deleted())
        tabModel_->setTabPlacement(DragTabViewController::createSnapshot());
    // A model that already has another panel keeps it; only a link to this one is cleared.
    if (tabModel_->panel().get() == this)
        tabModel_->setPanel({});
    LayerWinUIController::prepareToBeDeleted();
}

// Names the base class explicitly because this class's own createSnapshot asks the model for the
// whole snapshot. loadTabPlacementSnapshot does the same for loading.
QVariantMap LayerTabPanel::tabPlacementSnapshot()
{
    return DragTabViewController::createSnapshot();
}

void LayerTabPanel::loadTabPlacementSnapshot(const QVariantMap& snapshot)
{
    DragTabViewController::loadSnapshot(snapshot);
}

void LayerTabPanel::tabTitleChanged()
{
    if (deleted())
        return;
    DragTabViewController::setControllerTabTitle(tabModel_->controllerTabTitle());
    // With a description of "Clip" the receiver reads "Clip -> Window Tab"; an empty description
    // leaves the receiver's text as it was.
    const QString description = tabModel_->tabReceiverDescription();
    if (const auto r = tabSpriteReceiver(); r && !description.isEmpty())
        r->setReceiverDescription(QStringLiteral("%1 -> Window Tab").arg(description));
    redrawTabWindow();
}

void LayerTabPanel::redrawTabWindow()
{
    if (DragTabWindow* w = dragTabWindow())
        w->update();
}
