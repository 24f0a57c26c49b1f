#pragma once
// What the two holder views share: the row controls built on ui/controls. Main thread only.
#include <QString>
#include <QWidget>

#include <functional>

class PLButton;
class PLPopUpButton;
class PLSliderControl;
class QLabel;

namespace HolderViewSupport {

// A slider over [lo, hi] showing `value`, named `name`; `changed` gets the ranged value the
// performer set (the control drops NaN and infinities before it).
PLSliderControl* makeSlider(QWidget* parent, double lo, double hi, double value, const QString& name,
                            std::function<void(double)> changed);
// Moves a slider to a model value without output; a value outside the range is kept inside.
void showSliderValue(PLSliderControl* slider, double value);
// type 0 momentary, 1 toggle; `used` gets the button's state after the click.
PLButton* makeButton(QWidget* parent, qint64 type, const QString& title, const QString& title2, bool value,
                     std::function<void(bool)> used);
// `chosen` gets the index the performer picked.
PLPopUpButton* makePopUp(QWidget* parent, const QStringList& titles, qint64 selected, std::function<void(qint64)> chosen);
// A row: the title at the left (none when empty), then the controls.
QWidget* makeRow(QWidget* parent, const QString& title, const QList<QWidget*>& controls);
// A swatch of the colour (components 0...1).
void showSwatch(QLabel* swatch, double r, double g, double b, double a);

} // namespace HolderViewSupport
