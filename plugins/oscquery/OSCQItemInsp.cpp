#include "plugins/oscquery/OSCQItemInsp.h"

#include "plugins/oscquery/models/OSCQControlItem.h"
#include "plugins/oscquery/models/OSCQElementItem.h"
#include "plugins/oscquery/models/OSCQPopUpButton.h"
#include "platform/foundation/MainThread.h"
#include "ui/builder/models/ElementBox.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

OSCQItemInsp::OSCQItemInsp(const char* className, const QString& paneName)
    : InspectorObject(paneName)
    , className_(className)
{
}

OSCQItemInsp::~OSCQItemInsp()
{
    // The program's one inspector dies at exit, after the application: its panel is then left.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    delete objectView();
}

void OSCQItemInsp::buildView()
{
    if (objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* panel = new InspObjectView();
    panel->setInspector(this);
    panel->setTitle(name());
    panel->setObjectName(className());
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 18, 4, 4);
    auto* row = new QHBoxLayout();
    labelToggle_ = new QCheckBox(QStringLiteral("Use Label"), panel);
    labelToggle_->setObjectName(QStringLiteral("labelToggle"));
    labelField_ = new QLineEdit(panel);
    labelField_->setObjectName(QStringLiteral("labelField"));
    labelField_->setEnabled(false);
    row->addWidget(labelToggle_);
    row->addWidget(labelField_, 1);
    layout->addLayout(row);
    QObject::connect(labelToggle_, &QCheckBox::clicked, panel, [this] { labelItemUsed(labelToggle_); });
    QObject::connect(labelField_, &QLineEdit::editingFinished, panel, [this] { labelItemUsed(labelField_); });
    _buildKindControls(panel, layout);
    layout->addStretch(1);
    panel->resize(300, panel->sizeHint().height());
    setObjectView(panel);
}

QWidget* OSCQItemInsp::inspectorView() const
{
    return objectView();
}

bool OSCQItemInsp::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    if (!firstInspectedObject())
        return changed;
    const auto item = _labelItem();
    if (auto* view = objectView())
        view->setRightJustifiedTitle(QStringLiteral("(%1)").arg(_itemKey()));
    if (labelToggle_ && labelField_) {
        const QSignalBlocker quietToggle(labelToggle_);
        const QSignalBlocker quietField(labelField_);
        const bool use = item && item->useLabel;
        labelToggle_->setChecked(use);
        labelField_->setText(use ? (item->title.isNull() ? QString() : item->title) : QString());
        labelField_->setEnabled(use);
    }
    _refreshKind();
    return changed;
}

void OSCQItemInsp::labelItemUsed(QObject* sender)
{
    if (!sender || deleted() || !firstInspectedObject())
        return;
    const auto item = _labelItem();
    if (!item)
        return;
    if (sender == labelToggle_.data()) {
        if (labelToggle_->isChecked()) {
            item->setUseLabel(true);
            if (labelField_) {
                labelField_->setText(item->label);
                labelField_->setEnabled(true);
            }
        } else {
            item->setUseLabel(false);
            if (labelField_) {
                if (_emptiesFieldOnLabelOff())
                    labelField_->setText(QString());
                labelField_->setEnabled(false);
            }
        }
    } else if (sender == labelField_.data()) {
        const QString text = labelField_->text();
        item->setLabel(text.isNull() ? QStringLiteral("") : text);
    }
}

OSCQItemInsp::LabelItem OSCQItemInsp::_elementLabelItem(const std::shared_ptr<ElementBox>& element)
{
    LabelItem item;
    item.key = element->key();
    item.title = element->title();
    item.label = element->label();
    item.useLabel = element->useLabel();
    item.setUseLabel = [element](bool use) { element->setUseLabel(use); };
    item.setLabel = [element](const QString& label) { element->setLabel(label); };
    return item;
}

void OSCQItemInsp::_objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected)
{
    if (const auto control = std::dynamic_pointer_cast<OSCQControlItem>(object))
        control->setInspected(inspected);
    else if (const auto popUp = std::dynamic_pointer_cast<OSCQPopUpButton>(object))
        popUp->setInspected(inspected);
    else if (auto* element = dynamic_cast<OSCQElementItem*>(object.get()))
        element->setItemInspected(inspected);
    InspectorObject::_objectInspectedChanged(object, inspected);
}
