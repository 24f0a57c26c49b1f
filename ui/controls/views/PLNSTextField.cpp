#include "ui/controls/views/PLNSTextField.h"

#include <cmath>

PLNSTextField::PLNSTextField(QWidget* parent) : QLineEdit(parent)
{
    QObject::connect(this, &QLineEdit::editingFinished, this, [this] { _editingFinished(); });
}

void PLNSTextField::setStringValue(const QString& value)
{
    lastSent_ = value;
    setText(value);
}

double PLNSTextField::doubleValue() const
{
    bool ok = false;
    const double v = text().trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

void PLNSTextField::setDoubleValue(double value)
{
    setStringValue(std::isfinite(value) ? QString::number(value) : QString());
}

void PLNSTextField::_editingFinished()
{
    // Return and leaving the field both end editing; one change acts once.
    if (text() == lastSent_)
        return;
    lastSent_ = text();
    if (action_)
        action_(this);
}
