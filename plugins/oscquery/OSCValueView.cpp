/*
 * Shows one OSC value in the single control that suits its type and hint, and reports what the
 * user makes of it. All seven controls exist from the start; setType() stores the value and
 * updateUIItems() fills and shows the right one. An edit goes the other way: the control's signal
 * calls its ...Used() method, a rule turns the input into a value, and _produced() stores it and
 * calls actionBlock_. The updating_ flag keeps the slider's own updates out of that path.
 */
#include "plugins/oscquery/OSCValueView.h"

#include "platform/foundation/PLLog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

using OSCQueryBrowserValueRules::Control;

OSCValueView::OSCValueView(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    textField_ = new QLineEdit(this);
    textField_->setObjectName(QStringLiteral("textField"));
    connect(textField_, &QLineEdit::editingFinished, this, [this] {
        // Losing focus after a programmatic set is no edit.
        if (textField_->isModified()) {
            // Cleared first, so that Return followed by the loss of focus sends the text once.
            textField_->setModified(false);
            textFieldUsed();
        }
    });
    colorWell_ = new QPushButton(this);
    colorWell_->setObjectName(QStringLiteral("colorWell"));
    connect(colorWell_, &QPushButton::clicked, this, [this] {
        const OSCValue::Ptr v = value();
        // open() returns at once; the dialog deletes itself on closing, and a cancelled one emits
        // no colour.
        auto* dialog = new QColorDialog(v ? v->colorValue() : QColor(Qt::white), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QColorDialog::ShowAlphaChannel);
        connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& c) { colorWellUsed(c); });
        dialog->open();
    });
    popUpButton_ = new QComboBox(this);
    popUpButton_->setObjectName(QStringLiteral("popUpButton"));
    // activated comes from the user's choice alone, not from setCurrentIndex().
    connect(popUpButton_, &QComboBox::activated, this, [this] { popUpButtonUsed(); });
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("slider"));
    slider_->setRange(0, kSliderSteps);
    // Reports while dragged, so the remote follows the hand.
    connect(slider_, &QSlider::valueChanged, this, [this] {
        if (!updating_)
            sliderUsed();
    });
    button_ = new QPushButton(QStringLiteral("Send"), this);
    button_->setObjectName(QStringLiteral("button"));
    connect(button_, &QPushButton::clicked, this, [this] { buttonUsed(); });
    toggle_ = new QCheckBox(this);
    toggle_->setObjectName(QStringLiteral("toggle"));
    connect(toggle_, &QCheckBox::clicked, this, [this] { toggleUsed(); });
    labelField_ = new QLabel(QStringLiteral("Not editable"), this);
    labelField_->setObjectName(QStringLiteral("labelField"));
    // Hidden widgets take no room in the layout, so the one on show fills the row.
    for (QWidget* w : {static_cast<QWidget*>(textField_), static_cast<QWidget*>(colorWell_), static_cast<QWidget*>(popUpButton_),
                       static_cast<QWidget*>(slider_), static_cast<QWidget*>(button_), static_cast<QWidget*>(toggle_),
                       static_cast<QWidget*>(labelField_)}) {
        row->addWidget(w, 1);
        w->hide();
    }
}

void OSCValueView::setType(int type, const OSCValue::Ptr& value, std::int64_t hint,
                           const std::optional<QList<OSCValue::Ptr>>& valsArray)
{
    type_ = type;
    // A value of another type is dropped, and the control starts without one.
    value_.store(value && value->type() == type ? value : nullptr);
    hint_ = hint;
    // With no list or an empty one the earlier entries stay.
    if (valsArray && !valsArray->isEmpty()) {
        const QSignalBlocker block(popUpButton_);
        popUpButton_->clear();
        popUpValues_.clear();
        for (const OSCValue::Ptr& v : *valsArray) {
            // Skipped before either list grows, so that entry i of the pop-up remains popUpValues_
            // at i.
            if (!v || v->type() != type)
                continue;
            popUpButton_->addItem(v->description());
            popUpValues_.append(v);
        }
    }
    updateUIItems();
}

void OSCValueView::updateUIItems()
{
    const OSCValue::Ptr v = value();
    visible_ = OSCQueryBrowserValueRules::controlFor(type_, hint_);
    updating_ = true;
    switch (visible_) {
    case Control::PopUp:
        // Without an equal value of the same type the selection stays as it was.
        for (int i = 0; i < popUpValues_.size(); ++i)
            if (v && popUpValues_.at(i)->compare(v) == 0 && popUpValues_.at(i)->type() == v->type()) {
                const QSignalBlocker block(popUpButton_);
                popUpButton_->setCurrentIndex(i);
                break;
            }
        break;
    case Control::Toggle: toggle_->setChecked(v && v->calculateIntValue() > 0); break;
    case Control::TextField:
        textField_->setText(OSCQueryBrowserValueRules::textFor(type_, v));
        textField_->setModified(false);
        break;
    case Control::ColorWell:
        if (v)
            _showColor(v->colorValue());
        break;
    // The slider's position is not set here but through setSliderValue().
    default: break;
    }
    updating_ = false;
    textField_->setVisible(visible_ == Control::TextField);
    colorWell_->setVisible(visible_ == Control::ColorWell);
    popUpButton_->setVisible(visible_ == Control::PopUp);
    slider_->setVisible(visible_ == Control::Slider);
    button_->setVisible(visible_ == Control::Button);
    toggle_->setVisible(visible_ == Control::Toggle);
    labelField_->setVisible(visible_ == Control::Label);
}

void OSCValueView::_showColor(const QColor& colour)
{
    // HexArgb puts alpha first: half-transparent red becomes #80ff0000.
    colorWell_->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name(QColor::HexArgb)));
}

void OSCValueView::_produced(const OSCValue::Ptr& v, bool always)
{
    // Stored even when null, so the next edit starts from no value. A null is passed on only with
    // always set, as the button and the toggle do.
    value_.store(v);
    if ((v || always) && actionBlock_)
        actionBlock_(v);
}

void OSCValueView::textFieldUsed()
{
    _produced(OSCQueryBrowserValueRules::valueFromText(type_, textField_->text(), value()), false);
}

void OSCValueView::colorWellUsed(const QColor& colour)
{
    const OSCValue::Ptr v = OSCQueryBrowserValueRules::valueFromColor(type_, colour, value());
    // The rule may answer with another type; the well then keeps its colour.
    if (v && v->type() == OSCValColor)
        _showColor(v->colorValue());
    _produced(v, false);
}

void OSCValueView::popUpButtonUsed()
{
    const int i = popUpButton_->currentIndex();
    if (i < 0 || i >= popUpValues_.size()) {
        PLLog("\t\terr: val nil for PUB menu item %s in %s", qPrintable(popUpButton_->currentText()), __func__);
        return;
    }
    _produced(popUpValues_.at(i), false);
}

void OSCValueView::sliderUsed()
{
    _produced(OSCQueryBrowserValueRules::valueFromSlider(type_, sliderValue(), value()), false);
}

void OSCValueView::buttonUsed()
{
    _produced(OSCQueryBrowserValueRules::valueFromButton(type_, value()), true);
}

void OSCValueView::toggleUsed()
{
    _produced(OSCQueryBrowserValueRules::valueFromToggle(type_, toggle_->isChecked(), value()), true);
}

void OSCValueView::setSliderRange(double minimum, double maximum)
{
    // A bound that is not finite leaves both old ones in force.
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return;
    sliderMin_ = minimum;
    sliderMax_ = maximum;
}

double OSCValueView::sliderValue() const
{
    const double t = double(slider_->value()) / kSliderSteps;
    // Also works for a reversed range: from 10 to 0, three quarters along gives 2.5.
    return sliderMin_ + t * (sliderMax_ - sliderMin_);
}

void OSCValueView::setSliderValue(double value)
{
    if (!std::isfinite(value))
        return;
    const double span = sliderMax_ - sliderMin_;
    // Values outside the range stop at its ends: 15 in 0 to 10 gives 1. A range of zero width
    // would divide by zero, so it puts the slider at its start.
    const double t = span != 0.0 ? std::clamp((value - sliderMin_) / span, 0.0, 1.0) : 0.0;
    // Keeps this move from being reported as the user's; the stored value is not touched.
    updating_ = true;
    slider_->setValue(int(std::lround(t * kSliderSteps)));
    updating_ = false;
}
