/*
 * Gives each cell of a multi-button or multi-slider group its own child control and keeps those
 * controls in step with the group by polling. A timer compares the group's counts with the cached
 * counts_; when they differ, rebuild makes all controls anew and place lays them out through
 * multiElementCell. Button presses and releases go straight to the group, and its values come back
 * through showState. The views hold their element weakly, so they lock it and check deleted()
 * before they touch the group.
 */
#include "plugins/control-surface/MultiElementViews.h"

#include "plugins/control-surface/models/CSMultiButtonElement.h"
#include "plugins/control-surface/models/CSMultiSliderElement.h"
#include "plugins/control-surface/models/MultiButtonElement.h"
#include "plugins/control-surface/models/MultiGroupGrid.h"
#include "plugins/control-surface/models/MultiSliderElement.h"
#include "ui/builder/ElementViewParts.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QMouseEvent>
#include <QPushButton>

namespace {
constexpr int kPollMs = 50;   // the UI-item rate: state that arrives from control data shows up

// A template, since inspectThisObject is a static method called on the concrete group type. A null
// event counts as a click without Shift.
template <class Group>
void clickInspects(const std::shared_ptr<Group>& group, const QMouseEvent* event)
{
    if (!group)
        return;
    const bool shift = event && event->modifiers().testFlag(Qt::ShiftModifier);
    if (shift)
        group->setInspected(!group->inspected());
    else
        Group::inspectThisObject(group);
}
} // namespace

// Index runs along the columns first: with counts 3 x 4, index 3 is the first cell of the second
// row.
QRect multiElementCell(const QRect& area, const QSize& counts, int index)
{
    // The grid's own layout (1-point margin, 2-point gaps), turned to widget coordinates; a box too
    // small for its cells still shows each as a point.
    const QRect cell = MultiGroupGrid::cellFrameYDown(index, counts, area.size());
    // The frame was worked out from the size alone, so the area's origin is added here; an area
    // starting at (10, 20) moves each cell by that much.
    return QRect(area.x() + cell.x(), area.y() + cell.y(), std::max(cell.width(), 1), std::max(cell.height(), 1));
}

// ---- buttons

MultiButtonElementView::MultiButtonElementView(const std::shared_ptr<MultiButtonElement>& element, QWidget* parent)
    : ElementBoxView(element, parent), element_(element)
{
    // Built at once rather than on the first tick, so the controls exist as soon as the
    // constructor returns.
    rebuild();
    QObject::connect(&poll_, &QTimer::timeout, this, [this] {
        const auto e = element_.lock();
        if (e && !e->deleted() && e->mbg()->buttonCounts() != counts_)
            rebuild();
        // Receiver threads ask the group, never the widget, whether it is shown.
        if (e && !e->deleted())
            e->mbg()->setShownForReceivers(isVisible() && !visibleRegion().isEmpty());
        // Runs on every tick, not just after a rebuild, because a value can change while the
        // counts stay the same.
        showState();
    });
    poll_.start(kPollMs);
}

// Deletes the old buttons immediately, so it must not be called from a signal of one of them; here
// the constructor and the timer call it. With the element gone or deleted, the view is left
// without buttons.
void MultiButtonElementView::rebuild()
{
    qDeleteAll(buttons_);
    buttons_.clear();
    const auto e = element_.lock();
    if (!e || e->deleted())
        return;
    const auto group = e->mbg();
    // Must be set before place, which divides the area by counts_. The poll compares against it
    // too, so a stale value would rebuild the grid on every tick.
    counts_ = group->buttonCounts();
    const auto items = group->buttons();
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QPushButton(items.at(i)->title(), contentView());
        b->setObjectName(QStringLiteral("multiButton%1").arg(i));
        b->setCheckable(true);
        // Each handler holds the group weakly, so a button that outlives the group does nothing
        // when pressed.
        const std::weak_ptr<MultiButtonGroup> weak = group;
        QObject::connect(b, &QPushButton::pressed, b, [weak, i] {
            if (const auto g = weak.lock()) {
                // As a click on a slider's control does, a press shows the grid alone in its pane:
                // the cell is a button of its own, so the box's press never ran.
                MultiButtonGroup::inspectThisObject(g);
                g->buttonPressed(i, true);
            }
        });
        QObject::connect(b, &QPushButton::released, b, [weak, i] {
            if (const auto g = weak.lock())
                g->buttonPressed(i, false);
        });
        b->show();
        buttons_ << b;
    }
    place();
    showState();
}

void MultiButtonElementView::showState()
{
    const auto e = element_.lock();
    if (!e || e->deleted())
        return;
    const auto items = e->mbg()->buttons();
    // Bounded by both lists, since the group may have changed its counts since the last poll: with
    // 6 buttons and 2 items, the first 2 are updated.
    for (int i = 0; i < buttons_.size() && i < items.size(); ++i) {
        // State that came from the group must not go out again as a toggled signal.
        const QSignalBlocker quiet(buttons_.at(i));
        buttons_.at(i)->setChecked(items.at(i)->boolValue());
    }
}

// Uses the cached counts_ rather than the group's present ones, so the layout matches the buttons
// that exist until the next rebuild.
void MultiButtonElementView::place()
{
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_.at(i)->setGeometry(multiElementCell(contentView()->rect(), counts_, i));
}

void MultiButtonElementView::elementBoxNeedsDisplay(ElementBox* box)
{
    ElementBoxView::elementBoxNeedsDisplay(box);
    place();
}

void MultiButtonElementView::mousePressEvent(QMouseEvent* event)
{
    ElementBoxView::mousePressEvent(event);
    if (const auto e = element_.lock(); e && !e->deleted())
        clickInspects(e->mbg(), event);
}

void MultiButtonElementView::resizeEvent(QResizeEvent* event)
{
    ElementBoxView::resizeEvent(event);
    place();
}

// ---- sliders

MultiSliderElementView::MultiSliderElementView(const std::shared_ptr<MultiSliderElement>& element, QWidget* parent)
    : ElementBoxView(element, parent), element_(element)
{
    rebuild();
    // Only the counts are polled: each slider control is bound to its own item, so there is no
    // pass over the values as the buttons have.
    QObject::connect(&poll_, &QTimer::timeout, this, [this] {
        const auto e = element_.lock();
        if (e && !e->deleted() && e->msg()->sliderCounts() != counts_)
            rebuild();
    });
    poll_.start(kPollMs);
}

void MultiSliderElementView::rebuild()
{
    qDeleteAll(sliders_);
    sliders_.clear();
    const auto e = element_.lock();
    if (!e || e->deleted())
        return;
    // Cached for place and for the poll's comparison, as in the button view.
    counts_ = e->msg()->sliderCounts();
    const auto items = e->msg()->sliders();
    for (int i = 0; i < items.size(); ++i) {
        auto* c = ElementViewParts::boundSliderControl(items.at(i), contentView());
        c->setObjectName(QStringLiteral("multiSlider%1").arg(i));
        c->show();
        sliders_ << c;
    }
    place();
}

void MultiSliderElementView::place()
{
    for (int i = 0; i < sliders_.size(); ++i)
        sliders_.at(i)->setGeometry(multiElementCell(contentView()->rect(), counts_, i));
}

void MultiSliderElementView::elementBoxNeedsDisplay(ElementBox* box)
{
    ElementBoxView::elementBoxNeedsDisplay(box);
    place();
}

void MultiSliderElementView::mousePressEvent(QMouseEvent* event)
{
    ElementBoxView::mousePressEvent(event);
    if (const auto e = element_.lock(); e && !e->deleted())
        clickInspects(e->msg(), event);
}

void MultiSliderElementView::resizeEvent(QResizeEvent* event)
{
    ElementBoxView::resizeEvent(event);
    place();
}

// The CS element types are registered separately but share the plain types' views.
void registerMultiElementViews()
{
    ElementViewParts::registerView<MultiButtonElement, MultiButtonElementView>();
    ElementViewParts::registerView<MultiSliderElement, MultiSliderElementView>();
    ElementViewParts::registerView<CSMultiButtonElement, MultiButtonElementView>();
    ElementViewParts::registerView<CSMultiSliderElement, MultiSliderElementView>();
}
