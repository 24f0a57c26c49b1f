/*
 * Binds widgets to the models of remote items and registers a maker for each item type handled
 * here. The pop-up view attaches its control to the element's own pop-up object and detaches it on
 * destruction. The grid view pulls models and counts through callbacks, compares them with what it
 * last built, and makes its controls again at construction or paint when they differ. In both
 * views a control must leave its model before it is destroyed. The makers are found through
 * ElementViewRegistry, so registerOSCQItemViews has to run before views are requested there.
 */
#include "plugins/oscquery/OSCQItemViews.h"

#include "plugins/oscquery/models/OSCQColorElementHSV.h"
#include "plugins/oscquery/models/OSCQMultiButtonElement.h"
#include "plugins/oscquery/models/OSCQMultiSliderElement.h"
#include "plugins/oscquery/models/OSCQPopUpElement.h"
#include "plugins/oscquery/models/OSCQPositionElement.h"
#include "plugins/oscquery/models/OSCQStringElement.h"
#include "ui/builder/ColorElementViews.h"
#include "ui/builder/ElementViewRegistry.h"
#include "ui/builder/PositionElementView.h"
#include "ui/builder/StringElementView.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/PLUIObject.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include <typeindex>
OSCQPopUpElementView::OSCQPopUpElementView(const std::shared_ptr<OSCQPopUpElement>& element, QWidget* parent)
    : ElementBoxView(element, parent)
{
    auto* layout = new QVBoxLayout(contentView());
    layout->setContentsMargins(0, 0, 0, 0);
    popUp_ = new PLPopUpButton(contentView());
    layout->addWidget(popUp_);
    if (const auto button = element ? element->popUpButton() : nullptr) {
        // The control's local object goes first, then the control joins the element's shared one,
        // so a choice made here acts on the element's model.
        popUp_->deleteLocalPopUpButtonUIObject();
        button->popUpObject()->addView(popUp_);
        button->popUpObject()->setObjToPassWithTarget(nullptr);   // the element's action, not the view's
    }
}

OSCQPopUpElementView::~OSCQPopUpElementView()
{
    // This body runs while popUp_ still exists; Qt deletes child widgets later, in the QWidget
    // base destructor. Detaching here keeps the model from holding a pointer to a dead control. An
    // element without a button leaves nothing to detach from.
    const auto element = std::dynamic_pointer_cast<OSCQPopUpElement>(box());
    if (const auto button = element ? element->popUpButton() : nullptr)
        button->popUpObject()->removeView(popUp_);
}

void OSCQPopUpElementView::mousePressEvent(QMouseEvent* event)
{
    ElementBoxView::mousePressEvent(event);
    // Only the Shift state is passed on; the element decides what to inspect.
    if (const auto element = std::dynamic_pointer_cast<OSCQPopUpElement>(box()))
        element->mouseDown(event->modifiers().testFlag(Qt::ShiftModifier));
}

// ---- grids of the multi items

OSCQGridElementView::OSCQGridElementView(const std::shared_ptr<ElementBox>& box, Models models, Counts counts,
                                         MakeControl make, QWidget* parent)
    : ElementBoxView(box, parent), models_(std::move(models)), counts_(std::move(counts)), make_(std::move(make))
{
    // Builds the first grid at once, so controlCount() is meaningful before any paint.
    _rebuildIfNeeded();
}

OSCQGridElementView::~OSCQGridElementView()
{
    // Left to Qt, the child controls would be deleted without being removed from their models.
    _clear();
}

void OSCQGridElementView::_clear()
{
    for (const auto& [model, control] : controls_) {
        // The model is held weakly and may be gone already; then only the widget is left to
        // delete. The cast goes sideways from QWidget to the view protocol, and a control that
        // doesn't implement it was not added as a view either.
        if (const auto m = model.lock())
            if (auto* view = dynamic_cast<PLUIObjectViewProtocol*>(control))
                m->removeView(view);
        delete control;
    }
    controls_.clear();
}

void OSCQGridElementView::_rebuildIfNeeded()
{
    // A missing callback counts as an empty group. With no group the default QSize equals the
    // initial builtCounts_ and both lists are empty, so nothing is built.
    const QSize counts = counts_ ? counts_() : QSize();
    const QList<std::shared_ptr<PLUIObject>> models = models_ ? models_() : QList<std::shared_ptr<PLUIObject>>();
    // Called on every paint, so the unchanged case must return before any widget is touched. The
    // test covers the grid shape and the number of models: going from 2 x 4 to 4 x 2 rebuilds
    // although eight controls remain.
    if (counts == builtCounts_ && models.size() == controls_.size())
        return;
    _clear();
    // Stored before the layout step, which reads its columns and rows from here.
    builtCounts_ = counts;
    for (const auto& m : models) {
        if (!m)
            continue;
        QWidget* control = make_(m, contentView());
        if (!control)
            continue;
        // The number is the count of controls made so far, so skipped models leave no gap:
        // gridControl0, gridControl1 and so on.
        control->setObjectName(QStringLiteral("gridControl%1").arg(controls_.size()));
        if (auto* view = dynamic_cast<PLUIObjectViewProtocol*>(control))
            m->addView(view);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        control->show();
        controls_.append({m, control});
    }
    _layoutControls();
}

void OSCQGridElementView::_layoutControls()
{
    // A default QSize is -1 by -1; at least one column and row avoids dividing by zero or a
    // negative count.
    const int columns = std::max(1, builtCounts_.width()), rows = std::max(1, builtCounts_.height());
    const QRect area = contentView()->rect();
    // Kept as doubles so that rounding does not add up: 100 pixels in 8 columns are 12.5 each,
    // putting the last column at 87, where whole 12-pixel steps would put it at 84.
    const double w = double(area.width()) / columns, h = double(area.height()) / rows;
    for (int k = 0; k < controls_.size(); ++k) {
        const int c = k % columns, r = k / columns;
        // Fills row by row: with 3 columns, control 4 lands in column 1, row 1. One pixel is taken
        // off each side as a gap, but a crowded grid still gets controls of at least 1 x 1.
        controls_[k].second->setGeometry(int(c * w), int(r * h), std::max(1, int(w) - 1), std::max(1, int(h) - 1));
    }
}

void OSCQGridElementView::resizeEvent(QResizeEvent* event)
{
    ElementBoxView::resizeEvent(event);
    _layoutControls();
}

void OSCQGridElementView::paintEvent(QPaintEvent* event)
{
    // A group resized from its inspector or a snapshot gets its controls at the next paint.
    _rebuildIfNeeded();
    ElementBoxView::paintEvent(event);
}

namespace {

// A QList of pointers to a derived type does not convert to a QList of base pointers, so the
// elements are converted one by one.
template <class Group>
QList<std::shared_ptr<PLUIObject>> asModels(const QList<Group>& list)
{
    QList<std::shared_ptr<PLUIObject>> out;
    for (const auto& m : list)
        out.append(m);
    return out;
}

} // namespace

void registerOSCQItemViews()
{
    // The function-local static runs the lambda on the first call only; its value serves no other
    // purpose.
    static const bool registered = [] {
        ElementViewRegistry::registerElementView(
            std::type_index(typeid(OSCQColorElementHSV)), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) -> ElementBoxView* {
                auto e = std::dynamic_pointer_cast<OSCQColorElementHSV>(box);
                return e ? new ColorElementHSVView(e, parent) : nullptr;
            });
        ElementViewRegistry::registerElementView(
            std::type_index(typeid(OSCQStringElement)), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) -> ElementBoxView* {
                auto e = std::dynamic_pointer_cast<OSCQStringElement>(box);
                return e ? new StringElementView(e, parent) : nullptr;
            });
        ElementViewRegistry::registerElementView(
            std::type_index(typeid(OSCQPositionElement)), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) -> ElementBoxView* {
                auto e = std::dynamic_pointer_cast<OSCQPositionElement>(box);
                return e ? new PositionElementView(e, parent) : nullptr;
            });
        // Unlike the other makers this one casts without a check, so it relies on being called
        // only with a box of the registered type.
        ElementViewRegistry::registerElementView(typeid(OSCQPopUpElement), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) {
            return new OSCQPopUpElementView(std::static_pointer_cast<OSCQPopUpElement>(box), parent);
        });
        ElementViewRegistry::registerElementView(
            std::type_index(typeid(OSCQMultiSliderElement)), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) -> ElementBoxView* {
                auto e = std::dynamic_pointer_cast<OSCQMultiSliderElement>(box);
                if (!e)
                    return nullptr;
                // The callbacks are stored in the view for its whole life, so they hold the
                // element weakly and do not keep it alive. Once it is gone they report no models
                // and a default size, and the next rebuild empties the grid.
                std::weak_ptr<OSCQMultiSliderElement> weak = e;
                return new OSCQGridElementView(
                    e,
                    [weak] {
                        const auto s = weak.lock();
                        return s && s->msg() ? asModels(s->msg()->sliders()) : QList<std::shared_ptr<PLUIObject>>();
                    },
                    [weak] {
                        const auto s = weak.lock();
                        return s && s->msg() ? s->msg()->sliderCounts() : QSize();
                    },
                    [](const std::shared_ptr<PLUIObject>&, QWidget* p) -> QWidget* { return new PLSliderControl(p); }, parent);
            });
        ElementViewRegistry::registerElementView(
            std::type_index(typeid(OSCQMultiButtonElement)), [](const std::shared_ptr<ElementBox>& box, QWidget* parent) -> ElementBoxView* {
                auto e = std::dynamic_pointer_cast<OSCQMultiButtonElement>(box);
                if (!e)
                    return nullptr;
                // Held weakly for the same reason as in the slider grid.
                std::weak_ptr<OSCQMultiButtonElement> weak = e;
                return new OSCQGridElementView(
                    e,
                    [weak] {
                        const auto s = weak.lock();
                        return s && s->mbg() ? asModels(s->mbg()->buttons()) : QList<std::shared_ptr<PLUIObject>>();
                    },
                    [weak] {
                        const auto s = weak.lock();
                        return s && s->mbg() ? s->mbg()->buttonCounts() : QSize();
                    },
                    [](const std::shared_ptr<PLUIObject>&, QWidget* p) -> QWidget* { return new PLButton(p); }, parent);
            });
        return true;
    }();
    (void)registered;
}
