/*
 * Turns a holder into a widget: each maker refuses a null or deleted holder, then hands the
 * holder's UI builder to one shared helper, which checks the builder in the same way before it
 * creates and positions the view.
 */
#include "hosts/panels/HolderPanels.h"

#include "hosts/CIFilterHolder.h"
#include "hosts/ISFHolder.h"
#include "hosts/InertCompHolder.h"
#include "ui/builder/UIBuilderSetUp.h"
#include "ui/builder/UIBuilderView.h"

namespace {

UIBuilderView* makeView(const std::shared_ptr<UIBuilder>& builder, QWidget* parent)
{
    if (!builder || builder->deleted())
        return nullptr;
    UIBuilderSetUp::classSetUp();   // the element kinds' views, once
    auto* view = new UIBuilderView(builder, parent);
    view->autoPositionInterface();
    return view;
}

} // namespace

namespace HolderPanels {

UIBuilderView* makeCIFilterHolderPanel(const std::shared_ptr<CIFilterHolder>& holder, QWidget* parent)
{
    // Null is tested first because deleted() is called through the pointer. Callers have to test
    // the result before using it.
    if (!holder || holder->deleted())
        return nullptr;
    return makeView(holder->uiBuilder(), parent);
}

UIBuilderView* makeISFHolderPanel(const std::shared_ptr<ISFHolder>& holder, QWidget* parent)
{
    if (!holder || holder->deleted())
        return nullptr;
    return makeView(holder->uiBuilder(), parent);
}

UIBuilderView* makeInertHolderPanel(const std::shared_ptr<InertCompHolder>& holder, QWidget* parent)
{
    if (!holder || holder->deleted())
        return nullptr;
    return makeView(holder->uiBuilder(), parent);
}

} // namespace HolderPanels
