#pragma once
// "OSCQuery Multi-Slider": the remote multi-slider item's label, whether it publishes normalised
// values, and its fill value in range units (read as a math expression, else as a localised
// decimal number).
// Threads: as OSCQItemInsp.
#include "plugins/oscquery/OSCQItemInsp.h"

#include <QLocale>

#include <optional>

class OSCQMultiSliderElementInspector : public OSCQItemInsp {
public:
    OSCQMultiSliderElementInspector();
    QCheckBox* normalizeToggle() const { return normalizeToggle_.data(); }
    QLineEdit* fillValueField() const { return fillValueField_.data(); }
    // The fill field and the normalise toggle.
    void uiItemUsed(QObject* sender);
    // The text as a number: a math expression first, then the localised decimal form.
    static std::optional<double> numberForText(const QString& text, const QLocale& locale = QLocale());
    // What the fill field shows: a decimal number with at least one fraction digit.
    static QString textForNumber(double value, const QLocale& locale = QLocale());

protected:
    std::optional<LabelItem> _labelItem() const override;
    void _buildKindControls(QWidget* panel, QVBoxLayout* layout) override;
    void _refreshKind() override;

private:
    QPointer<QCheckBox> normalizeToggle_;
    QPointer<QLineEdit> fillValueField_;
};
