#pragma once
// What the two holder views share: the relay that carries a model's change calls (any thread)
// to a view that may already be gone, and the row controls built on ui/controls.
// Main thread for everything but ViewRelay::post.
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>

class PLButton;
class PLPopUpButton;
class PLSliderControl;
class QLabel;

namespace HolderViewSupport {

// Carries a model's change calls to its view. The model's observer holds the relay weakly and
// marks change bits from any thread; the first mark after a drain queues one call of `apply` on
// the view's thread, which drains every bit marked until then. The view detaches the relay
// before it dies; queued calls die with the view.
class ViewRelay {
public:
    ViewRelay(QWidget* view, std::function<void(int bits)> apply) : view_(view), apply_(std::move(apply)) {}
    void mark(int bits);
    // Main: the bits marked since the last drain, cleared.
    int take() { return pending_.exchange(0); }
    void detach();

private:
    std::mutex lock_;   // a leaf: view_
    QWidget* view_;
    const std::function<void(int)> apply_;
    std::atomic<int> pending_{0};
};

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
