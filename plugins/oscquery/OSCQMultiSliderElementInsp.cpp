/*
 * Edits the fill value and the normalised publishing of a remote multi-slider. The group stores
 * the fill as a fraction of its range, while the field shows it in range units, so _refreshKind
 * and uiItemUsed apply opposite conversions. Both controls report to uiItemUsed, which tells them
 * apart by the sender.
 */
#include "plugins/oscquery/OSCQMultiSliderElementInsp.h"

#include "libs/expression/ExprtkExpression.h"
#include "plugins/oscquery/models/OSCQMultiSliderElement.h"
#include "platform/foundation/PLLog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

OSCQMultiSliderElementInspector::OSCQMultiSliderElementInspector()
    : OSCQItemInsp(OSCQMultiSliderElement::kInspectorName, QStringLiteral("OSCQuery Multi-Slider"))
{
}

std::optional<OSCQItemInsp::LabelItem> OSCQMultiSliderElementInspector::_labelItem() const
{
    const auto e = _first<OSCQMultiSliderElement>();
    if (!e)
        return std::nullopt;
    return _elementLabelItem(e);
}

std::optional<double> OSCQMultiSliderElementInspector::numberForText(const QString& text, const QLocale& locale)
{
    // Expressions are tried first; text that gives no finite number is then read by the locale's
    // rules, so "1,5" works where the comma is the decimal sign.
    if (const auto v = ExprtkExpression::numberFromText(text); v && std::isfinite(*v))
        return v;
    bool ok = false;
    const double v = locale.toDouble(text.trimmed(), &ok);
    if (ok && std::isfinite(v))
        return v;
    return std::nullopt;
}

QString OSCQMultiSliderElementInspector::textForNumber(double value, const QLocale& locale)
{
    QString text = locale.toString(value, 'g', 12);
    // At least one fraction digit: 1 reads "1.0".
    if (!text.contains(locale.decimalPoint()) && !text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        text += locale.decimalPoint() + QLatin1Char('0');
    return text;
}

void OSCQMultiSliderElementInspector::_buildKindControls(QWidget* panel, QVBoxLayout* layout)
{
    normalizeToggle_ = new QCheckBox(QStringLiteral("Publish Normalized Values"), panel);
    normalizeToggle_->setObjectName(QStringLiteral("normalizeToggle"));
    layout->addWidget(normalizeToggle_);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Fill Value"), panel));
    fillValueField_ = new QLineEdit(panel);
    fillValueField_->setObjectName(QStringLiteral("fillValueField"));
    row->addWidget(fillValueField_, 1);
    layout->addLayout(row);
    QObject::connect(normalizeToggle_, &QCheckBox::clicked, panel, [this] { uiItemUsed(normalizeToggle_); });
    QObject::connect(fillValueField_, &QLineEdit::editingFinished, panel, [this] { uiItemUsed(fillValueField_); });
}

void OSCQMultiSliderElementInspector::_refreshKind()
{
    const auto e = _first<OSCQMultiSliderElement>();
    const auto group = e ? e->msg() : nullptr;
    if (!group || !fillValueField_ || !normalizeToggle_)
        return;
    const double lo = group->minRange(), hi = group->maxRange();
    // Both blockers last to the end of the function, so filling the controls raises no signals
    // from them.
    const QSignalBlocker quietField(fillValueField_);
    const QSignalBlocker quietToggle(normalizeToggle_);
    // With a range of 20 to 120, a stored fill of 0.25 is shown as 45.0.
    fillValueField_->setText(textForNumber(group->fillValue() * (hi - lo) + lo));
    normalizeToggle_->setChecked(e->publishNormalized());
}

void OSCQMultiSliderElementInspector::uiItemUsed(QObject* sender)
{
    const auto e = _first<OSCQMultiSliderElement>();
    const auto group = e ? e->msg() : nullptr;
    if (!sender || deleted() || !group)
        return;
    if (sender == fillValueField_.data()) {
        const QString text = fillValueField_->text();
        const auto n = numberForText(text);
        const double lo = group->minRange(), hi = group->maxRange();
        // Equal range ends are refused along with unreadable text, since the conversion below
        // divides by their difference.
        if (!n || hi == lo) {
            PLLog("\t\terr: %s, couldnt parse string %s, bailing", "uiItemUsed", text.toUtf8().constData());
            return;
        }
        // The reverse of the refresh: 70 typed for a range of 20 to 120 is stored as 0.5.
        group->setFillValue((*n - lo) / (hi - lo));
        // Requests a refresh so that the typed text can give way to the stored value in its
        // standard form.
        setNeedsRefresh(true);
    } else if (sender == normalizeToggle_.data()) {
        e->setPublishNormalized(normalizeToggle_->isChecked());
    }
}
