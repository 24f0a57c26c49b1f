#pragma once
// The controls the sender inspectors build their panes of: named text fields, a field beside a
// stepper for one integer, a row of controls, a two-row radio matrix; and the setters that show a
// stored value without the control reporting it back as a choice.
// Main thread.
#include "ui/controls/views/PLNSTextField.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPointer>
#include <QSpinBox>
#include <QString>
#include <QWidget>

#include <initializer_list>

// Field and stepper that show and take one integer.
struct SenderNumberControl {
    QPointer<PLNSTextField> field;
    QPointer<QSpinBox> stepper;
    void set(int v);
    void setVisible(bool visible);
};

namespace SenderInspWidgets {

PLNSTextField* makeField(QWidget* parent, const QString& name);
// "<name>Field" and "<name>Stepper", the stepper within lo..hi.
SenderNumberControl makeNumber(QWidget* parent, const QString& name, int lo, int hi);
// The widgets (nulls skipped) side by side, reparented into the row.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets);
// Rows 0 and 1 of radio buttons; *box gets the widget that holds them.
QButtonGroup* makeMatrix(QWidget* parent, const QString& name, const QString& row0, const QString& row1, QWidget** box);

void selectMatrixRow(QButtonGroup* group, int r);
void setChecked(QCheckBox* box, bool on);
// Leaves a field that is being edited alone.
void setField(PLNSTextField* field, const QString& text);

} // namespace SenderInspWidgets
