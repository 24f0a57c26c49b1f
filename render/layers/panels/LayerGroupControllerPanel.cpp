/*
 * Builds the widgets of a group tab and carries values between them and the model. Control enters
 * through create(), which constructs the panel, builds its widgets, attaches it to the model and
 * gives the editor a first size, in that order. Typed text goes from a field's action through
 * textFieldUsed() to the model; new values come back through tabContentChanged(),
 * groupSizeChanged() and sublayersChanged(). Those calls do nothing once the panel is torn down,
 * and they check the QPointer members because a widget may be gone before the panel is.
 */
#include "render/layers/panels/LayerGroupControllerPanel.h"

#include "platform/foundation/MainThread.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerGroupSpriteManager.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

// Returns null without a model or off the main thread, so callers have to check the result.
std::shared_ptr<LayerGroupControllerPanel> LayerGroupControllerPanel::create(const std::shared_ptr<LayerGroupController>& model)
{
    if (!model || !isMainThread())
        return nullptr;
    auto p = std::make_shared<LayerGroupControllerPanel>(Key{}, model);
    // The widgets are built here and not in the constructor because buildInterface() calls
    // shared_from_this(), which works only once a shared_ptr owns the panel.
    p->buildInterface();
    p->attachToModel();
    // A group layer's tab takes its first size from the layer. The canvas tab has no layer and
    // takes it from the canvas's sprite manager. With neither, the editor keeps the size it
    // started with.
    if (const auto l = model->layer())
        p->groupSizeChanged(l->layerSize());
    else if (const auto m = model->canvasSpriteManager())
        p->groupSizeChanged(m->lastGroupSize());
    return p;
}

LayerGroupControllerPanel::LayerGroupControllerPanel(Key, const std::shared_ptr<LayerGroupController>& model)
    : LayerTabPanel(model), model_(model)
{
}

LayerGroupControllerPanel::~LayerGroupControllerPanel() = default;

void LayerGroupControllerPanel::buildInterface()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* grid = new QGridLayout;
    const std::weak_ptr<LayerGroupControllerPanel> weak =
        std::static_pointer_cast<LayerGroupControllerPanel>(shared_from_this());
    // The fields keep this action, so it holds the panel weakly: a strong pointer would let the
    // panel's own widgets keep it alive.
    auto action = [weak](PLNSTextField* sender) {
        if (const auto c = weak.lock())
            c->textFieldUsed(sender);
    };
    widthField_ = new PLNSTextField(content);
    widthField_->setAction(action);
    heightField_ = new PLNSTextField(content);
    heightField_->setAction(action);
    fpsField_ = new PLNSTextField(content);
    fpsField_->setAction(action);
    fpsLabel_ = new QLabel(QStringLiteral("FPS"), content);
    grid->addWidget(new QLabel(QStringLiteral("Width"), content), 0, 0);
    grid->addWidget(widthField_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Height"), content), 0, 2);
    grid->addWidget(heightField_, 0, 3);
    grid->addWidget(fpsLabel_, 0, 4);
    grid->addWidget(fpsField_, 0, 5);
    column->addLayout(grid);

    // The editor sits in a scroll area: zooming in makes it larger than the area.
    auto* scroll = new QScrollArea(content);
    // The editor sets its own size when it zooms. A resizable scroll area would stretch it back to
    // the viewport and undo the zoom.
    scroll->setWidgetResizable(false);
    scroll->setFrameShape(QFrame::NoFrame);
    sublayerSpriteView_ = new LayerGroupSpriteView;
    sublayerSpriteView_->setObjectName(QStringLiteral("LayerGroupSpriteView"));
    scroll->setWidget(sublayerSpriteView_);
    sublayerSpriteView_->setScrollArea(scroll);
    sublayerSpriteView_->setGroupController(model_);
    column->addWidget(scroll, 1);

    // Links a button to its model item. A missing item leaves the button in the layout without a
    // link, so the rest of the row is still built.
    const auto bind = [](const std::shared_ptr<ButtonUIObjectProtocol>& item, PLButton* control) {
        if (item)
            item->addView(control);
        control->setPreventClickInspect(true);
        return control;
    };
    auto* row = new QHBoxLayout;
    zoomInButton_ = bind(model_->zoomInItem(), new PLButton(content));
    zoomOutButton_ = bind(model_->zoomOutItem(), new PLButton(content));
    // The zoom buttons' items act on this panel's editor (its manager hops to main itself).
    const std::weak_ptr<LayerGroupSpriteManager> editor = sublayerSpriteView_->spriteManager();
    const std::pair<std::shared_ptr<ButtonUIObjectProtocol>, bool> zooms[] = {{model_->zoomInItem(), true},
                                                                               {model_->zoomOutItem(), false}};
    // The init-capture copies the direction into the lambda, since a structured binding cannot be
    // captured by name before C++20.
    for (const auto& [item, in] : zooms)
        if (item)
            item->setAction([editor, in = in](const std::shared_ptr<MirxObject>&, const PLUISender&) {
                // The items belong to the model and may be used after this editor is gone. A press
                // then finds no manager, a deleted one or one without a group, and does nothing.
                if (const auto m = editor.lock(); m && !m->deleted() && m->groupController())
                    in ? m->zoomIn() : m->zoomOut();
            });
    showHandlesLabel_ = new QLabel(QStringLiteral("Show Handles"), content);
    showHandlesToggle_ = bind(model_->showHandlesItem(), new PLButton(content));
    row->addWidget(zoomInButton_);
    row->addWidget(zoomOutButton_);
    row->addStretch(1);
    row->addWidget(showHandlesLabel_);
    row->addWidget(showHandlesToggle_);
    column->addLayout(row);
    if (model_->forCanvas()) {
        showHandlesLabel_->setVisible(true);
        showHandlesToggle_->setVisible(true);
    }

    const QSize minSize(260, 200);
    content->setMinimumSize(minSize);
    content->resize(QSize(320, 280));
    setContentView(content);
    setMinViewSize(QSizeF(minSize));
    setDefaultViewSize(QSizeF(320, 280));
}

void LayerGroupControllerPanel::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The editor is torn down while the panel still counts as live, ahead of the base class's own
    // teardown.
    if (sublayerSpriteView_)
        sublayerSpriteView_->prepareToBeDeleted();
    LayerTabPanel::prepareToBeDeleted();
}

void LayerGroupControllerPanel::textFieldUsed(QWidget* sender)
{
    if (!deleted())
        LayerTabSendFieldText(*model_, sender, widthField_.data(), heightField_.data(), fpsField_.data());
}

// Copies the model's present values into the fields; nothing is read back from them here.
void LayerGroupControllerPanel::tabContentChanged()
{
    if (deleted())
        return;
    for (const auto& [field, text] : {std::pair{widthField_, model_->widthText()}, std::pair{heightField_, model_->heightText()}})
        if (field) {
            field->setStringValue(text);
            field->update();
        }
    const bool rateShown = model_->rateFieldShown();
    if (fpsField_) {
        // A rate that is not finite leaves the number already shown: after 25, a NaN leaves 25 in
        // the field.
        if (const double fps = model_->shownFPS(); std::isfinite(fps))
            fpsField_->setDoubleValue(fps);
        // The field is disabled as well as hidden, and the label follows it, so a tab without a
        // rate offers no input for one.
        fpsField_->setVisible(rateShown);
        fpsField_->setEnabled(rateShown);
        fpsField_->update();
    }
    if (fpsLabel_) {
        fpsLabel_->setVisible(rateShown);
        fpsLabel_->setEnabled(rateShown);
    }
}

void LayerGroupControllerPanel::groupSizeChanged(const QSizeF& size)
{
    if (!deleted() && sublayerSpriteView_)
        sublayerSpriteView_->setLastGroupSize(size);
}

// Only marks the sprites as out of date and asks for a repaint. The rebuild happens when the view
// next paints or is pressed, so a burst of changes can share one rebuild.
void LayerGroupControllerPanel::sublayersChanged()
{
    if (deleted() || !sublayerSpriteView_)
        return;
    sublayerSpriteView_->setSpritesNeedUpdate(true);
    sublayerSpriteView_->setNeedsDisplay(true);
}
