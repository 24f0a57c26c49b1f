#pragma once
// The browser's editor of one remote value: seven controls of which the one that suits the
// value's type and hint shows (text field, colour well, pop-up of allowed values, slider,
// momentary button, toggle, or a label for kinds without an editor). Every edit makes a new value
// of the view's type, keeps it and hands it to the action callback. The rules it follows live in
// OSCQueryBrowserValueRules.
// Main thread only, except value(), which any thread may read.
#include "platform/osc/OSCValue.h"
#include "plugins/oscquery/OSCQueryBrowserValueRules.h"

#include <QList>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class OSCValueView : public QWidget {
    Q_OBJECT

public:
    using ActionBlock = std::function<void(const OSCValue::Ptr&)>;
    // Positions of the slider between its bounds.
    static constexpr int kSliderSteps = 10000;

    explicit OSCValueView(QWidget* parent = nullptr);

    // The value is kept only when it is of the type. A non-empty list of allowed values rebuilds
    // the pop-up from those of the type, in list order; an empty or missing list leaves it.
    void setType(int type, const OSCValue::Ptr& value, std::int64_t hint,
                 const std::optional<QList<OSCValue::Ptr>>& valsArray);
    // Shows the one control for the type and hint and puts the value into it.
    void updateUIItems();
    bool hasHint(std::int64_t bit) const { return (hint_ & bit) != 0; }

    // ---- control actions
    void textFieldUsed();
    void colorWellUsed(const QColor& colour);
    void popUpButtonUsed();
    void sliderUsed();
    void buttonUsed();
    void toggleUsed();

    // ---- the slider's range and position, in value units
    void setSliderRange(double minimum, double maximum);
    double sliderValue() const;
    void setSliderValue(double value);

    int type() const { return type_; }
    OSCValue::Ptr value() const { return value_.load(); }
    std::int64_t hint() const { return hint_; }
    const ActionBlock& actionBlock() const { return actionBlock_; }
    void setActionBlock(ActionBlock block) { actionBlock_ = std::move(block); }
    // The control showing now.
    OSCQueryBrowserValueRules::Control visibleControl() const { return visible_; }

    QLineEdit* textField() const { return textField_; }
    QPushButton* colorWell() const { return colorWell_; }
    QComboBox* popUpButton() const { return popUpButton_; }
    QSlider* slider() const { return slider_; }
    QPushButton* button() const { return button_; }
    QCheckBox* toggle() const { return toggle_; }
    QLabel* labelField() const { return labelField_; }

private:
    void _produced(const OSCValue::Ptr& v, bool always);
    void _showColor(const QColor& colour);

    int type_ = OSCValInt;
    std::atomic<OSCValue::Ptr> value_;
    std::int64_t hint_ = 0;
    ActionBlock actionBlock_;
    OSCQueryBrowserValueRules::Control visible_ = OSCQueryBrowserValueRules::Control::None;
    QList<OSCValue::Ptr> popUpValues_;   // what each pop-up item represents, by index
    double sliderMin_ = 0.0, sliderMax_ = 1.0;
    bool updating_ = false;   // controls being set from the value: no edit

    QLineEdit* textField_ = nullptr;
    QPushButton* colorWell_ = nullptr;
    QComboBox* popUpButton_ = nullptr;
    QSlider* slider_ = nullptr;
    QPushButton* button_ = nullptr;
    QCheckBox* toggle_ = nullptr;
    QLabel* labelField_ = nullptr;
};
