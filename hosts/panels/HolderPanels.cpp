#include "hosts/panels/HolderPanels.h"

#include "hosts/CIFilterHolder.h"
#include "hosts/ISFHolder.h"
#include "ui/builder/ColorElementViews.h"
#include "ui/builder/ISFCompilerErrorElementView.h"
#include "ui/builder/StringElementView.h"
#include "ui/builder/UIBuilderSetUp.h"
#include "ui/builder/UIBuilderView.h"

#include <mutex>

namespace {

// The element kinds the holders make get their own views: the builder's set-up, and the kinds it
// does not register yet (registering a maker again replaces it with the same one).
void registerHolderElementViews()
{
    UIBuilderSetUp::classSetUp();
    static std::once_flag once;
    std::call_once(once, [] {
        registerColorElementViews();
        registerStringElementViews();
        registerISFCompilerErrorElementViews();
    });
}

UIBuilderView* makeView(const std::shared_ptr<UIBuilder>& builder, QWidget* parent)
{
    if (!builder || builder->deleted())
        return nullptr;
    registerHolderElementViews();
    auto* view = new UIBuilderView(builder, parent);
    view->autoPositionInterface();
    return view;
}

} // namespace

namespace HolderPanels {

UIBuilderView* makeCIFilterHolderPanel(const std::shared_ptr<CIFilterHolder>& holder, QWidget* parent)
{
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

} // namespace HolderPanels
