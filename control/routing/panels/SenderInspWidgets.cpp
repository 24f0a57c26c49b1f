/*
 * Builds the small controls an inspector pane is made of and writes stored values into them.
 * Steppers, check boxes and radio groups have their signals blocked while they are written, so a
 * shown value does not come back as a user's choice, and text fields are skipped while they are
 * being edited.
 */
#include "control/routing/panels/SenderInspWidgets.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

void SenderNumberControl::set(int v)
{
    SenderInspWidgets::setField(field, QString::number(v));
    if (stepper) {
        // setValue would emit valueChanged. It also clamps: with a range of 0 to 127, a value of
        // 200 shows as 200 in the field and 127 in the stepper.
        const QSignalBlocker block(stepper);
        stepper->setValue(v);
    }
}

void SenderNumberControl::setVisible(bool visible)
{
    if (field)
        field->setVisible(visible);
    if (stepper)
        stepper->setVisible(visible);
}

namespace SenderInspWidgets {

PLNSTextField* makeField(QWidget* parent, const QString& name)
{
    auto* f = new PLNSTextField(parent);
    f->setObjectName(name);
    return f;
}

SenderNumberControl makeNumber(QWidget* parent, const QString& name, int lo, int hi)
{
    SenderNumberControl c;
    c.field = makeField(parent, name + QStringLiteral("Field"));
    c.stepper = new QSpinBox(parent);
    c.stepper->setObjectName(name + QStringLiteral("Stepper"));
    c.stepper->setRange(lo, hi);
    c.stepper->setMaximumWidth(18);
    return c;
}

QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets)
        if (x) {
            x->setParent(w);
            h->addWidget(x);
        }
    h->addStretch();
    return w;
}

QButtonGroup* makeMatrix(QWidget* parent, const QString& name, const QString& row0, const QString& row1, QWidget** box)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(w);
    auto* a = new QRadioButton(row0, w);
    auto* b = new QRadioButton(row1, w);
    // The ids are the row numbers, so checkedId() can be read as a row.
    group->addButton(a, 0);
    group->addButton(b, 1);
    v->addWidget(a);
    v->addWidget(b);
    *box = w;
    return group;
}

void selectMatrixRow(QButtonGroup* group, int r)
{
    if (!group)
        return;
    // A row other than 0 or 1 has no button and leaves the selection as it was.
    if (QAbstractButton* b = group->button(r)) {
        const QSignalBlocker block(group);
        b->setChecked(true);
    }
}

void setChecked(QCheckBox* box, bool on)
{
    if (!box)
        return;
    const QSignalBlocker block(box);
    box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void setField(PLNSTextField* field, const QString& text)
{
    if (field && !field->editing())
        field->setStringValue(text);
}

} // namespace SenderInspWidgets
