/*
 * Builds the tab for a layer's effects chain: a row of asset controls, with a preview button if
 * the model has a layer, above a scroll view holding the chain's view. create() makes the widgets
 * first, then attaches to the model, then puts the chain view into the scroll view. That view is
 * obtained from VidFXChainViews and not made here, so teardown takes it out again. The scroll
 * methods work in coordinates with y up, where 0 is the bottom edge of the chain view.
 */
#include "render/layers/panels/LayerFXControllerPanel.h"

#include "platform/foundation/MainThread.h"
#include "render/fx/panels/ObjectChainObjectView.h"
#include "render/fx/panels/VidFXChainViews.h"
#include "analysis/PreviewPopoverButton.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFXChain.h"
#include "render/layers/panels/LayerTabPreviewEye.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

std::shared_ptr<LayerFXControllerPanel> LayerFXControllerPanel::create(const std::shared_ptr<LayerFXController>& model)
{
    // Callers must expect null, both for a missing model and for a call off the main thread.
    if (!model || !isMainThread())
        return nullptr;
    auto p = std::make_shared<LayerFXControllerPanel>(Key{}, model);
    // These steps run after make_shared because weak_from_this() is empty until a shared_ptr owns
    // the panel. The order counts too: showChainView does nothing before buildInterface has made
    // the scroll view.
    p->buildInterface();
    p->attachToModel();
    p->showChainView();
    return p;
}

LayerFXControllerPanel::LayerFXControllerPanel(Key, const std::shared_ptr<LayerFXController>& model)
    : LayerTabPanel(model), model_(model)
{
}

LayerFXControllerPanel::~LayerFXControllerPanel() = default;

void LayerFXControllerPanel::buildInterface()
{
    // Ties a control to its model item; a null item just leaves the control without one. It
    // returns the base type, so each caller casts back to the type it has just created.
    const auto bind = [](const std::shared_ptr<PLUIObjectProtocol>& item, PLUIObjectControl* control) {
        if (item)
            item->addView(control);
        control->setPreventClickInspect(true);
        return control;
    };
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    assetPopUpButton_ = static_cast<PLPopUpButton*>(bind(model_->assetPopUpItem(), new PLPopUpButton(content)));
    row->addWidget(assetPopUpButton_, 1);
    saveAssetButton_ = static_cast<PLButton*>(bind(model_->saveAssetItem(), new PLButton(content)));
    row->addWidget(saveAssetButton_);
    showAssetsButton_ = static_cast<PLButton*>(bind(model_->showAssetsItem(), new PLButton(content)));
    row->addWidget(showAssetsButton_);
    // With a layer: before its effects, and after them.
    if (model_->layer()) {
        // Held weakly, so the preview's closures do not keep the model alive. They look up layer
        // and chain when called and so follow later changes.
        const std::weak_ptr<LayerFXController> weakModel = model_;
        previewEye_ = new LayerTabPreviewEye(
            content,
            [weakModel] {
                const auto m = weakModel.lock();
                const auto layer = m ? m->layer() : nullptr;
                const QString name = layer ? layer->layerName() : QString();
                // A layer named "Sky" gives "Sky (Pre-FX)" and "Sky", in that order. Without a
                // model, layer or name the list is empty.
                return name.isEmpty() ? QStringList() : QStringList{QStringLiteral("%1 (Pre-FX)").arg(name), name};
            },
            [weakModel]() -> std::shared_ptr<MirxObject> {
                const auto m = weakModel.lock();
                const auto chain = m ? m->chain() : nullptr;
                return chain ? chain->audioSource() : nullptr;
            });
        row->addWidget(previewEye_->button());
    }
    column->addLayout(row);
    scrollView_ = new VidFXScrollView(content);
    // The stretch gives the scroll view all spare height; the control row keeps its own.
    column->addWidget(scrollView_, 1);

    const QSize minSize(240, 120);
    content->setMinimumSize(minSize);
    content->resize(QSize(320, 240));
    setContentView(content);
    setMinViewSize(QSizeF(minSize));
    setDefaultViewSize(QSizeF(320, 240));
}

PreviewPopoverButton* LayerFXControllerPanel::previewPopoverButton() const
{
    // Null if the model had no layer when the panel was built.
    return previewEye_ ? previewEye_->button() : nullptr;
}

void LayerFXControllerPanel::prepareToBeDeleted()
{
    // Makes a second call harmless, as the teardown below is meant to run once.
    if (deleted())
        return;
    if (previewEye_)
        previewEye_->tearDown();
    LayerTabPanel::prepareToBeDeleted();
    // Takes the chain view out, so that it is not still inside the scroll view when the panel's
    // widgets go. The pointer is null if they have gone already.
    if (scrollView_)
        scrollView_->setDocumentView(nullptr);
}

void LayerFXControllerPanel::showChainView()
{
    if (deleted() || !scrollView_)
        return;
    QWidget* view = VidFXChainViews::viewFor(model_->chain());
    VidFXScrollView* scroll = scrollView_.data();
    // Runs even with a null view, which leaves the scroll view empty. It comes before the visible
    // area is measured, so the sizes below are taken with the new view in place.
    scroll->setDocumentView(view);
    if (!view)
        return;
    const QSizeF visible = scroll->documentVisibleRect().size();
    view->setMinimumSize(visible.toSize());
    // The width follows the visible area, while the height only grows to fill it: with 300
    // visible, a view 100 high becomes 300 and one 500 high stays 500.
    view->resize(int(visible.width()), std::max(view->height(), int(visible.height())));
}

void LayerFXControllerPanel::scrollChainViewToTop()
{
    if (deleted() || !scrollView_)
        return;
    const QWidget* view = scrollView_->documentView();
    if (!view)
        return;
    // With a view 500 high and 200 visible, the target is y 300, so 300 to 500 is shown.
    const double visibleHeight = scrollView_->documentVisibleRect().height();
    // y up: the top of the chain view at the top of the visible area.
    scrollView_->scrollToPoint(QPointF(0, view->height() - visibleHeight));
}

void LayerFXControllerPanel::scrollToLastObject()
{
    if (deleted() || !scrollView_)
        return;
    // The chain view re-stacks its panels in an event of its own after an object is added: the
    // scroll waits for it.
    const std::weak_ptr<DragTabViewController> weak = weak_from_this();
    // The scroll view is the timer's context, so the call is dropped if that widget is destroyed
    // first. The weak pointer covers the panel itself, which may go separately.
    QTimer::singleShot(0, scrollView_.data(), [weak] {
        if (const auto self = std::static_pointer_cast<LayerFXControllerPanel>(weak.lock()))
            self->_scrollToLastObjectNow();
    });
}

void LayerFXControllerPanel::_scrollToLastObjectNow()
{
    if (deleted() || !scrollView_)
        return;
    // The scroll bars the taller chain brings take their room first: the visible height counts without it.
    QEvent relayout(QEvent::LayoutRequest);
    // Sent, not posted: the layout is handled before this call returns, and the visible rectangle
    // read below already counts the scroll bars.
    QCoreApplication::sendEvent(scrollView_.data(), &relayout);
    const QWidget* chainView = scrollView_->documentView();
    if (!chainView)
        return;
    const QRectF v = scrollView_->documentVisibleRect();
    const QRectF cf(0, 0, chainView->width(), chainView->height());
    if (cf.height() <= v.height()) {
        scrollView_->scrollToPoint(QPointF(cf.x(), v.height() - (cf.height() + cf.y())));
        return;
    }
    // Taller than the tab: the last effect comes into view at the bottom, or its top at the top
    // when it is taller than the tab itself (frames y up, as the chain lays them out).
    const auto chain = model_->chain();
    const QList<ObjectChainObject::Ptr> objects = chain ? chain->objects() : QList<ObjectChainObject::Ptr>();
    // Null for an empty chain, and possibly for an object that has no view yet; the scroll
    // position is then left alone.
    const ObjectChainObjectView* last = objects.isEmpty() ? nullptr : ObjectChainObjectView::viewForObject(objects.last().get());
    if (!last)
        return;
    const QRectF l = last->specFrame();
    // With 300 visible and the last effect at y 0: a height of 120 scrolls to 0 and shows it whole
    // at the bottom; a height of 400 scrolls to 100, so 100 to 400 is shown and its top edge meets
    // the top of the tab.
    scrollView_->scrollToPoint(QPointF(cf.x(), l.height() < v.height() ? l.y() : l.y() + l.height() - v.height()));
}
