#include "plugins/oscquery/OSCQSliderInsp.h"

#include "plugins/oscquery/models/OSCQSlider.h"

#include <QCheckBox>
#include <QVBoxLayout>

OSCQSliderInspector::OSCQSliderInspector() : OSCQItemInsp(OSCQSlider::kInspectorName, QStringLiteral("OSCQuery Slider")) {}

std::optional<OSCQItemInsp::LabelItem> OSCQSliderInspector::_labelItem() const
{
    const auto s = _first<OSCQSlider>();
    if (!s)
        return std::nullopt;
    LabelItem item;
    item.key = s->key();
    item.title = s->sliderObject()->sliderName();
    item.label = s->label();
    item.useLabel = s->useLabel();
    item.setUseLabel = [s](bool use) { s->setUseLabel(use); };
    item.setLabel = [s](const QString& label) { s->setLabel(label); };
    return item;
}

void OSCQSliderInspector::_buildKindControls(QWidget* panel, QVBoxLayout* layout)
{
    normalizeToggle_ = new QCheckBox(QStringLiteral("Publish Normalized Values"), panel);
    normalizeToggle_->setObjectName(QStringLiteral("normalizeToggle"));
    layout->addWidget(normalizeToggle_);
    QObject::connect(normalizeToggle_, &QCheckBox::clicked, panel, [this] { normalizeToggleUsed(normalizeToggle_); });
}

void OSCQSliderInspector::_refreshKind()
{
    if (const auto s = _first<OSCQSlider>(); s && normalizeToggle_) {
        const QSignalBlocker quiet(normalizeToggle_);
        normalizeToggle_->setChecked(s->publishNormalized());
    }
}

void OSCQSliderInspector::normalizeToggleUsed(QObject* sender)
{
    const auto s = _first<OSCQSlider>();
    if (!sender || !s || deleted() || !normalizeToggle_)
        return;
    s->setPublishNormalized(normalizeToggle_->isChecked());
    setNeedsRefresh(true);
}
