#include "render/layers/panels/LayerFXControllerPanel.h"

#include "platform/foundation/MainThread.h"
#include "render/fx/panels/VidFXChainViews.h"
#include "render/layers/LayerFXChain.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

std::shared_ptr<LayerFXControllerPanel> LayerFXControllerPanel::create(const std::shared_ptr<LayerFXController>& model)
{
    if (!model || !isMainThread())
        return nullptr;
    auto p = std::make_shared<LayerFXControllerPanel>(Key{}, model);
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
    column->addLayout(row);
    scrollView_ = new VidFXScrollView(content);
    column->addWidget(scrollView_, 1);

    const QSize minSize(240, 120);
    content->setMinimumSize(minSize);
    content->resize(QSize(320, 240));
    setContentView(content);
    setMinViewSize(QSizeF(minSize));
    setDefaultViewSize(QSizeF(320, 240));
}

void LayerFXControllerPanel::prepareToBeDeleted()
{
    if (deleted())
        return;
    LayerTabPanel::prepareToBeDeleted();
    if (scrollView_)
        scrollView_->setDocumentView(nullptr);
}

void LayerFXControllerPanel::showChainView()
{
    if (deleted() || !scrollView_)
        return;
    QWidget* view = VidFXChainViews::viewFor(model_->chain());
    VidFXScrollView* scroll = scrollView_.data();
    scroll->setDocumentView(view);
    if (!view)
        return;
    const QSizeF visible = scroll->documentVisibleRect().size();
    view->setMinimumSize(visible.toSize());
    view->resize(int(visible.width()), std::max(view->height(), int(visible.height())));
}

void LayerFXControllerPanel::scrollChainViewToTop()
{
    if (deleted() || !scrollView_)
        return;
    const QWidget* view = scrollView_->documentView();
    if (!view)
        return;
    const double visibleHeight = scrollView_->documentVisibleRect().height();
    // y up: the top of the chain view at the top of the visible area.
    scrollView_->scrollToPoint(QPointF(0, view->height() - visibleHeight));
}

void LayerFXControllerPanel::scrollToLastObject()
{
    if (deleted() || !scrollView_)
        return;
    const QWidget* chainView = scrollView_->documentView();
    if (!chainView)
        return;
    const QRectF v = scrollView_->documentVisibleRect();
    const QRectF cf(0, 0, chainView->width(), chainView->height());
    // A chain taller than the visible area stays where it is scrolled.
    if (cf.height() <= v.height())
        scrollView_->scrollToPoint(QPointF(cf.x(), v.height() - (cf.height() + cf.y())));
}
