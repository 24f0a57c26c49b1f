#include "plugins/oscquery/OSCQPositionElementInsp.h"

#include "plugins/oscquery/models/OSCQPositionElement.h"

#include <QCheckBox>
#include <QVBoxLayout>

OSCQPositionElementInspector::OSCQPositionElementInspector()
    : OSCQItemInsp(OSCQPositionElement::kInspectorName, QStringLiteral("OSCQuery Position"))
{
}

std::optional<OSCQItemInsp::LabelItem> OSCQPositionElementInspector::_labelItem() const
{
    const auto e = _first<OSCQPositionElement>();
    if (!e)
        return std::nullopt;
    return _elementLabelItem(e);
}

void OSCQPositionElementInspector::_buildKindControls(QWidget* panel, QVBoxLayout* layout)
{
    normalizeToggle_ = new QCheckBox(QStringLiteral("Publish Normalized Values"), panel);
    normalizeToggle_->setObjectName(QStringLiteral("normalizeToggle"));
    layout->addWidget(normalizeToggle_);
    QObject::connect(normalizeToggle_, &QCheckBox::clicked, panel, [this] { normalizeToggleUsed(normalizeToggle_); });
}

void OSCQPositionElementInspector::_refreshKind()
{
    if (const auto e = _first<OSCQPositionElement>(); e && normalizeToggle_) {
        const QSignalBlocker quiet(normalizeToggle_);
        normalizeToggle_->setChecked(e->publishNormalized());
    }
}

void OSCQPositionElementInspector::normalizeToggleUsed(QObject* sender)
{
    const auto e = _first<OSCQPositionElement>();
    if (!sender || !e || deleted() || !normalizeToggle_)
        return;
    e->setPublishNormalized(normalizeToggle_->isChecked());
    setNeedsRefresh(true);
}
