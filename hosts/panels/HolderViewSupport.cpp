/*
 * Builds the controls of a panel row and moves them to model values. Each maker sets its control
 * up first and installs the action last; the action hops to the main thread, reads the control's
 * state there and passes it to the caller's function. The show functions work the other way, from
 * model to widget, and makeSlider uses one of them for its first value.
 */
#include "hosts/panels/HolderViewSupport.h"

#include "platform/foundation/MainThread.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace HolderViewSupport {

namespace {

// An item action as the controls fire it, brought to main for the view's control.
template <class Control, class Fn> PLUIAction onMain(Control* control, Fn fn)
{
    // A QPointer turns null when its widget is destroyed, so an action that reaches main after the
    // control has gone does nothing.
    QPointer<Control> c(control);
    return [c, fn](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        runOnMain([c, fn] {
            if (c)
                fn(c.data());
        }, true);
    };
}

} // namespace

PLSliderControl* makeSlider(QWidget* parent, double lo, double hi, double value, const QString& name,
                            std::function<void(double)> changed)
{
    auto* s = new PLSliderControl(parent);
    s->setMinimumSize(160, 18);
    s->setMinRange(lo);
    s->setMaxRange(hi);
    s->setSliderName(name);
    // Has to follow the range calls, because the value is clamped to the range the slider has at
    // this moment.
    showSliderValue(s, value);
    s->setAction(onMain(s, [changed](PLSliderControl* c) {
        const double v = c->rangedValue();
        if (std::isfinite(v))
            changed(v);
    }));
    return s;
}

void showSliderValue(PLSliderControl* slider, double value)
{
    if (!slider || !std::isfinite(value))
        return;
    // std::clamp needs its low end first, and a range may run downwards: from 10 to 0 this gives
    // lo 0 and hi 10, so 12 shows as 10.
    const double lo = std::min(slider->minRange(), slider->maxRange()), hi = std::max(slider->minRange(), slider->maxRange());
    const double v = std::clamp(value, lo, hi);
    if (slider->rangedValue() != v)
        slider->setValueWithRangedValue(v, false);
}

PLButton* makeButton(QWidget* parent, qint64 type, const QString& title, const QString& title2, bool value,
                     std::function<void(bool)> used)
{
    auto* b = new PLButton(parent);
    b->setButtonType(type);
    b->setTitle(title);
    b->setTitle2(title2);
    // A momentary button ignores `value`.
    if (type != 0)
        b->setBoolValue(value, false);
    b->setAction(onMain(b, [used](PLButton* c) { used(c->boolValue()); }));
    return b;
}

PLPopUpButton* makePopUp(QWidget* parent, const QStringList& titles, qint64 selected, std::function<void(qint64)> chosen)
{
    auto* p = new PLPopUpButton(parent);
    p->setMinimumSize(160, 20);
    for (const QString& t : titles)
        p->addItemWithTitle(t);
    // An index of -1, or one past the last title, makes no selection here.
    if (selected >= 0 && selected < titles.size())
        p->selectItemAtIndex(selected, false);
    p->setAction(onMain(p, [chosen](PLPopUpButton* c) {
        const qint64 at = c->indexOfSelectedItem();
        if (at >= 0)
            chosen(at);
    }));
    return p;
}

QWidget* makeRow(QWidget* parent, const QString& title, const QList<QWidget*>& controls)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!title.isEmpty()) {
        auto* label = new QLabel(title, row);
        label->setMinimumWidth(70);
        layout->addWidget(label);
    }
    for (QWidget* c : controls) {
        // The row becomes the controls' parent, so deleting the row deletes them too.
        c->setParent(row);
        layout->addWidget(c);
    }
    return row;
}

void showSwatch(QLabel* swatch, double r, double g, double b, double a)
{
    if (!swatch)
        return;
    const QColor c = QColor::fromRgbF(float(std::clamp(r, 0.0, 1.0)), float(std::clamp(g, 0.0, 1.0)),
                                      float(std::clamp(b, 0.0, 1.0)), float(std::clamp(a, 0.0, 1.0)));
    // HexArgb puts alpha first: opaque red becomes #ffff0000.
    swatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(c.name(QColor::HexArgb)));
}

} // namespace HolderViewSupport
