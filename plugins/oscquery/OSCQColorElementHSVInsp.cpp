#include "plugins/oscquery/OSCQColorElementHSVInsp.h"

#include "plugins/oscquery/models/OSCQColorElementHSV.h"

#include <QCheckBox>
#include <QVBoxLayout>

OSCQColorElementHSVInspector::OSCQColorElementHSVInspector()
    : OSCQItemInsp(OSCQColorElementHSV::kInspectorName, QStringLiteral("OSCQuery Color Wheel"))
{
}

std::optional<OSCQItemInsp::LabelItem> OSCQColorElementHSVInspector::_labelItem() const
{
    const auto e = _first<OSCQColorElementHSV>();
    if (!e)
        return std::nullopt;
    return _elementLabelItem(e);
}

void OSCQColorElementHSVInspector::_buildKindControls(QWidget* panel, QVBoxLayout* layout)
{
    publishRGBButton_ = new QCheckBox(QStringLiteral("Publish RGBA Values"), panel);
    publishRGBButton_->setObjectName(QStringLiteral("publishRGBButton"));
    publishHSVButton_ = new QCheckBox(QStringLiteral("Publish HSVA Values"), panel);
    publishHSVButton_->setObjectName(QStringLiteral("publishHSVButton"));
    layout->addWidget(publishRGBButton_);
    layout->addWidget(publishHSVButton_);
    QObject::connect(publishRGBButton_, &QCheckBox::clicked, panel, [this] { publishButtonUsed(publishRGBButton_); });
    QObject::connect(publishHSVButton_, &QCheckBox::clicked, panel, [this] { publishButtonUsed(publishHSVButton_); });
}

void OSCQColorElementHSVInspector::_refreshKind()
{
    const auto e = _first<OSCQColorElementHSV>();
    if (!e || !publishRGBButton_ || !publishHSVButton_)
        return;
    const QSignalBlocker quietRGB(publishRGBButton_);
    const QSignalBlocker quietHSV(publishHSVButton_);
    publishRGBButton_->setChecked(e->publishType() & 1);
    publishHSVButton_->setChecked(e->publishType() & 2);
}

void OSCQColorElementHSVInspector::publishButtonUsed(QObject* sender)
{
    const auto e = _first<OSCQColorElementHSV>();
    if (!sender || !e || deleted() || !publishRGBButton_ || !publishHSVButton_)
        return;
    e->setPublishType((publishRGBButton_->isChecked() ? 1 : 0) + (publishHSVButton_->isChecked() ? 2 : 0));
}
