/*
 * Builds the composition tab's controls and keeps them in step with their model. Controls are
 * bound by adding each one as a view of a model item, so values pass through the items and not
 * through this class. What it handles itself is the state of the two nested tab views, which is
 * stored in the model so that a later panel can pick it up, and the settings sliders, which are
 * rebuilt whenever the model's list of items changes. Once the panel is marked deleted, its update
 * methods do nothing.
 */
#include "render/layers/panels/CompositeeControllerPanel.h"

#include "platform/foundation/MainThread.h"
#include "render/layers/panels/CompositeeQuadSpriteWidget.h"
#include "ui/builder/RectangleElementView.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QHBoxLayout>
#include <QFrame>
#include <QIcon>
#include <QScrollArea>
#include <QVBoxLayout>

// Returns null without a model or off the main thread. The interface is built here because
// buildInterface calls shared_from_this, which works only once a shared_ptr owns the panel.
std::shared_ptr<CompositeeControllerPanel> CompositeeControllerPanel::create(const std::shared_ptr<CompositeeController>& model)
{
    if (!model || !isMainThread())
        return nullptr;
    auto p = std::make_shared<CompositeeControllerPanel>(Key{}, model);
    p->buildInterface();
    // The tab views as the tab last had them (a preset loaded before any panel, say).
    const auto [outer, inner] = model->tabViewSnapshots();
    // An empty map is passed as an invalid QVariant, so loadTabViewSnapshots resets that tab view
    // to its default instead of loading an empty snapshot. When both are empty, the tabs chosen in
    // buildInterface stay.
    if (!outer.isEmpty() || !inner.isEmpty())
        p->loadTabViewSnapshots(outer.isEmpty() ? QVariant() : QVariant(outer), inner.isEmpty() ? QVariant() : QVariant(inner));
    p->attachToModel();
    p->settingsItemsChanged();
    return p;
}

// Only stores the model; shared_from_this cannot be used during construction, so the widgets wait
// for buildInterface.
CompositeeControllerPanel::CompositeeControllerPanel(Key, const std::shared_ptr<CompositeeController>& model)
    : LayerTabPanel(model), model_(model)
{
}

CompositeeControllerPanel::~CompositeeControllerPanel() = default;

void CompositeeControllerPanel::buildInterface()
{
    const auto& m = model_;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);

    // Returns the base type, so each caller casts back to the class it has just created on the
    // same line; the static_cast is valid only while the two types agree.
    const auto bind = [](const std::shared_ptr<PLUIObjectProtocol>& item, PLUIObjectControl* control) {
        item->addView(control);
        return control;
    };

    auto* top = new QHBoxLayout;
    alphaSlider_ = static_cast<PLSliderControl*>(bind(m->alphaItem(), new PLSliderControl(content)));
    hideButton_ = static_cast<PLButton*>(bind(m->hideItem(), new PLButton(content)));
    top->addWidget(alphaSlider_, 1);
    top->addWidget(hideButton_);
    layout->addLayout(top);

    compCropSizePosTabView_ = new PLNSTabView(content);
    compCropSizePosTabView_->setPreventClickInspect(true);
    layout->addWidget(compCropSizePosTabView_, 1);

    // Outer tab 0: the mode and its settings panel.
    auto* modePage = new QWidget;
    auto* modeLayout = new QVBoxLayout(modePage);
    compModePopUpButton_ = static_cast<PLPopUpButton*>(bind(m->compModeItem(), new PLPopUpButton(modePage)));
    modeLayout->addWidget(compModePopUpButton_);
    scrollView_ = new PLNSScrollView(modePage);
    modeLayout->addWidget(scrollView_, 1);
    compCropSizePosTabView_->addTabViewItem(modePage, QStringLiteral("Blend Mode"), QStringLiteral("blend"));

    // Outer tab 1: the crop.
    auto* cropPage = new QWidget;
    auto* cropLayout = new QVBoxLayout(cropPage);
    cropLayout->addWidget(RectangleElementView::create(m->rectElement()));
    cropLayout->addStretch(1);
    compCropSizePosTabView_->addTabViewItem(cropPage, QStringLiteral("Crop"), QStringLiteral("crop"));

    // Outer tab 2: size and position, or the quad.
    sizeQuadTabView_ = new PLNSTabView;
    sizeQuadTabView_->setPreventClickInspect(true);
    sizeQuadTabView_->setDelegate(std::dynamic_pointer_cast<PLNSTabViewDelegate>(shared_from_this()));
    auto* sizePage = new QWidget;
    auto* sizeLayout = new QVBoxLayout(sizePage);
    auto* modes = new QHBoxLayout;
    sizeModePopUpButton_ = static_cast<PLPopUpButton*>(bind(m->sizeModeItem(), new PLPopUpButton(sizePage)));
    posModePopUpButton_ = static_cast<PLPopUpButton*>(bind(m->posModeItem(), new PLPopUpButton(sizePage)));
    modes->addWidget(sizeModePopUpButton_);
    modes->addWidget(posModePopUpButton_);
    sizeLayout->addLayout(modes);
    xPosSlider_ = static_cast<PLSliderControl*>(bind(m->xPosItem(), new PLSliderControl(sizePage)));
    yPosSlider_ = static_cast<PLSliderControl*>(bind(m->yPosItem(), new PLSliderControl(sizePage)));
    widthSlider_ = static_cast<PLSliderControl*>(bind(m->widthItem(), new PLSliderControl(sizePage)));
    heightSlider_ = static_cast<PLSliderControl*>(bind(m->heightItem(), new PLSliderControl(sizePage)));
    for (QWidget* w : {static_cast<QWidget*>(xPosSlider_), static_cast<QWidget*>(yPosSlider_),
                       static_cast<QWidget*>(widthSlider_), static_cast<QWidget*>(heightSlider_)})
        sizeLayout->addWidget(w);
    sizeLayout->addStretch(1);
    sizeQuadTabView_->addTabViewItem(sizePage, QStringLiteral("Size & Position"), QStringLiteral("sizePos"));

    auto* quadPage = new QWidget;
    auto* quadLayout = new QVBoxLayout(quadPage);
    quadContainerView_ = new QWidget(quadPage);
    quadContainerView_->setObjectName(QStringLiteral("quadContainerView"));
    quadContainerView_->setMinimumHeight(120);
    auto* quadArea = new QScrollArea(quadContainerView_);
    quadArea->setFrameShape(QFrame::NoFrame);
    auto* containerLayout = new QVBoxLayout(quadContainerView_);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->addWidget(quadArea);
    // Without an editor the quad page keeps an empty scroll area and quadSpriteWidget_ stays null,
    // hence the test in prepareToBeDeleted.
    if (const auto editor = m->quadSpriteView()) {
        quadSpriteWidget_ = new CompositeeQuadSpriteWidget(editor);
        quadSpriteWidget_->attachToScrollArea(quadArea);
    }
    quadLayout->addWidget(quadContainerView_, 1);
    auto* zooms = new QHBoxLayout;
    quadZoomInButton_ = static_cast<PLButton*>(bind(m->zoomInItem(), new PLButton(quadPage)));
    quadZoomOutButton_ = static_cast<PLButton*>(bind(m->zoomOutItem(), new PLButton(quadPage)));
    quadZoomResetButton_ = static_cast<PLButton*>(bind(m->zoomResetItem(), new PLButton(quadPage)));
    m->zoomInItem()->setTitle(QStringLiteral("+"));
    m->zoomOutItem()->setTitle(QStringLiteral("-"));
    m->zoomResetItem()->setTitle(QStringLiteral("Reset"));
    for (PLButton* b : {quadZoomInButton_.data(), quadZoomOutButton_.data(), quadZoomResetButton_.data()}) {
        b->setPreventClickInspect(true);   // a click zooms or resets, it does not inspect the button
        zooms->addWidget(b);
    }
    quadLayout->addLayout(zooms);
    sizeQuadTabView_->addTabViewItem(quadPage, QStringLiteral("Quad"), QStringLiteral("quad"));
    compCropSizePosTabView_->addTabViewItem(sizeQuadTabView_, QStringLiteral("Size/Pos"), QStringLiteral("sizeQuad"));

    // Index 2 is the size and position page, by the order of the addTabViewItem calls;
    // loadTabViewSnapshots uses the same number as its default, so the two change together.
    compCropSizePosTabView_->selectTabViewItemAtIndex(2);
    // The model's style value is used directly as a tab index: 0 for size and position, 1 for the
    // quad. Reordering the inner pages would break this and the index sent back in
    // tabViewElementChanged.
    sizeQuadTabView_->selectTabViewItemAtIndex(int(m->sizeAndPosStyle()));
    // The tab view belongs to this panel, so its callback holds the panel weakly; a shared_ptr
    // there would let the panel keep itself alive.
    const std::weak_ptr<CompositeeControllerPanel> weak =
        std::static_pointer_cast<CompositeeControllerPanel>(shared_from_this());
    // Set after the initial selections, so that choosing the starting page does not reach the
    // model through this action.
    compCropSizePosTabView_->setAction([weak](PLNSTabView*) {
        if (auto c = weak.lock(); c && !c->deleted())
            c->_cacheTabSnapshots();
    });
    setContentView(content);
    followContentMinimum(content, QSizeF(260, 320));
    setDefaultViewSize(QSizeF(320, 420));
}

void CompositeeControllerPanel::_cacheTabSnapshots()
{
    if (deleted())
        return;
    // This is the pair that create reads for the next panel on the same model. A tab view that is
    // gone is stored as an empty map, which means default there.
    model_->setTabViewSnapshots(compCropSizePosTabView_ ? compCropSizePosTabView_->createSnapshot() : QVariantMap(),
                                sizeQuadTabView_ ? sizeQuadTabView_->createSnapshot() : QVariantMap());
}

void CompositeeControllerPanel::prepareToBeDeleted()
{
    if (deleted())
        return;
    LayerTabPanel::prepareToBeDeleted();
    if (quadSpriteWidget_)
        quadSpriteWidget_->prepareToBeDeleted();
    // The settings view shows the model's items: it goes before they do.
    if (scrollView_)
        if (QWidget* old = scrollView_->documentView()) {
            // Detached first, so that the scroll view no longer refers to the widget when it is
            // deleted later.
            scrollView_->setDocumentView(nullptr);
            old->deleteLater();
        }
}

void CompositeeControllerPanel::tabContentChanged()
{
    if (deleted())
        return;
    _cacheTabSnapshots();
    // An empty description leaves the text the tab views already have.
    if (const QString d = model_->tabViewDescription(); !d.isEmpty())
        for (PLNSTabView* tv : {compCropSizePosTabView_.data(), sizeQuadTabView_.data()})
            if (tv)
                tv->setUIItemDescription(d);
    if (QWidget* v = contentView(); v && v->parentWidget())
        v->parentWidget()->update();
}

void CompositeeControllerPanel::selectSizeQuadTab(int index)
{
    if (!deleted() && sizeQuadTabView_)
        sizeQuadTabView_->selectTabViewItemAtIndex(index);
}

// Restores both tab views, each on its own: a value that is not a map resets that view and selects
// its default page, 2 for the outer and 0 for the inner. A call with a map and an invalid value
// therefore restores one and resets the other.
void CompositeeControllerPanel::loadTabViewSnapshots(const QVariant& outer, const QVariant& inner)
{
    if (deleted())
        return;
    // Tests the stored type because toMap() on any other value would quietly give an empty map,
    // which could not be told from a real snapshot.
    const auto isMap = [](const QVariant& v) { return v.typeId() == QMetaType::QVariantMap; };
    if (PLNSTabView* tv = compCropSizePosTabView_.data()) {
        if (isMap(outer))
            tv->loadSnapshot(outer.toMap());
        else {
            tv->resetToDefault();
            tv->selectTabViewItemAtIndex(2);
        }
    }
    if (PLNSTabView* tv = sizeQuadTabView_.data()) {
        if (isMap(inner))
            tv->loadSnapshot(inner.toMap());
        else {
            tv->resetToDefault();
            tv->selectTabViewItemAtIndex(0);
        }
    }
    // The model's copy may differ from what is shown after a reset, so it is refreshed from the
    // views.
    _cacheTabSnapshots();
}

void CompositeeControllerPanel::settingsItemsChanged()
{
    if (deleted() || !scrollView_)
        return;
    if (QWidget* old = scrollView_->documentView()) {
        scrollView_->setDocumentView(nullptr);
        // Deletion waits for the event loop, so a slider of the old panel may still be running its
        // own handler when the item list changes.
        old->deleteLater();
    }
    const auto items = model_->settingsItems();
    // With no items the scroll view is left empty, as the old panel is already detached.
    if (items.isEmpty())
        return;
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    for (const auto& item : items) {
        auto* control = new PLSliderControl(panel);
        item->addView(control);
        layout->addWidget(control);
    }
    layout->addStretch(1);
    scrollView_->setDocumentView(panel);
    // Sized by hand to the visible width and the height the sliders ask for, so a longer list
    // scrolls. This happens at each rebuild, after the stretch and the sliders are in the layout.
    panel->resize(scrollView_->documentVisibleSize().width(), panel->sizeHint().height());
}

void CompositeeControllerPanel::compModeArrowCleared()
{
    // A null icon takes the custom arrow image away.
    if (!deleted() && compModePopUpButton_)
        compModePopUpButton_->setCustomArrowImage(QIcon());
}

void CompositeeControllerPanel::tabViewElementChanged(PLNSTabView* tabView)
{
    // Only the inner tab view is passed on, since its page is the model's size and position style.
    // The outer one reports through the action set in buildInterface, which just stores the tab
    // state.
    if (!deleted() && tabView && tabView == sizeQuadTabView_.data())
        model_->sizeQuadTabSelected(int(tabView->indexOfSelectedTabViewItem()));
}
