/*
 * Builds and runs the label controls that the item panes share. buildView makes the panel once and
 * lets the kind add its controls; refresh copies the first inspected item into the widgets, and
 * labelItemUsed carries a user's edit back. Both directions go through a LabelItem, a snapshot
 * with two setters, so this code needs no knowledge of the item's type.
 */
#include "plugins/control-surface/CSItemInsp.h"

#include "platform/foundation/MainThread.h"
#include "ui/builder/models/ElementBox.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CSItemInsp::CSItemInsp(const char* className, const QString& paneName)
    : InspectorObject(paneName)
    , className_(className)
{
}

CSItemInsp::~CSItemInsp()
{
    // The kind's part of the object is already destroyed here, so virtual calls made during the
    // release end at this class or its bases.
    dropPanel(*this);
}

InspObjectView* CSItemInsp::newPanel(InspectorObject* inspector)
{
    // A pane that already has a view gets null too, which makes a second buildView a no-op.
    if (inspector->objectView() || !isMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    auto* panel = new InspObjectView();
    panel->setInspector(inspector);
    panel->setTitle(inspector->name());
    panel->setObjectName(inspector->className());
    return panel;
}

void CSItemInsp::dropPanel(InspectorObject& inspector)
{
    // The program's one pane dies at exit, after the application: its panel is then left.
    if (!QCoreApplication::instance())
        inspector.setObjectView(nullptr);
    inspector.prepareToBeDeleted();
    delete inspector.objectView();
}

void CSItemInsp::buildView()
{
    InspObjectView* panel = newPanel(this);
    if (!panel)
        return;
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
    // clicked comes from the user and not from setChecked, so a refresh cannot trigger the action.
    // With the panel as context, the connections that capture this end when the panel is deleted.
    QObject::connect(labelToggle_, &QCheckBox::clicked, panel, [this] { labelItemUsed(labelToggle_); });
    QObject::connect(labelField_, &QLineEdit::editingFinished, panel, [this] { labelItemUsed(labelField_); });
    // A virtual call, so buildView has to run on the finished object and not from this
    // constructor.
    _buildKindControls(panel, layout);
    layout->addStretch(1);
    panel->resize(300, panel->sizeHint().height());
    setObjectView(panel);
}

QCheckBox* CSItemInsp::_addCheckBox(QWidget* panel, QVBoxLayout* layout, const char* name, const QString& title)
{
    auto* box = new QCheckBox(title, panel);
    box->setObjectName(QString::fromLatin1(name));
    layout->addWidget(box);
    return box;
}

QLineEdit* CSItemInsp::_addField(QWidget* panel, QVBoxLayout* layout, const char* name, const QString& title)
{
    auto* row = new QHBoxLayout();
    auto* field = new QLineEdit(panel);
    field->setObjectName(QString::fromLatin1(name));
    row->addWidget(new QLabel(title, panel));
    row->addWidget(field, 1);
    layout->addLayout(row);
    return field;
}

QWidget* CSItemInsp::inspectorView() const
{
    return objectView();
}

bool CSItemInsp::refresh()
{
    if (deleted())
        return false;
    const bool changed = InspectorObject::refresh();
    // With nothing inspected, the widgets keep what they last showed.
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

void CSItemInsp::labelItemUsed(QObject* sender)
{
    if (!sender || deleted() || !firstInspectedObject())
        return;
    // The snapshot is taken before the change, so turning the label on fills the field with the
    // label as it stood before setUseLabel ran.
    const auto item = _labelItem();
    if (!item)
        return;
    if (sender == labelToggle_.data()) {
        const bool on = labelToggle_->isChecked();
        item->setUseLabel(on);
        if (labelField_) {
            if (on)
                labelField_->setText(item->label);
            else if (_emptiesFieldOnLabelOff())
                labelField_->setText(QString());
            labelField_->setEnabled(on);
        }
    } else if (sender == labelField_.data()) {
        const QString text = labelField_->text();
        // Cleared text may be a null QString; the item is given an empty, non-null one instead.
        item->setLabel(text.isNull() ? QStringLiteral("") : text);
    }
}

CSItemInsp::LabelItem CSItemInsp::_elementLabelItem(const std::shared_ptr<ElementBox>& element)
{
    LabelItem item;
    item.key = element->key();
    item.title = element->title();
    item.label = element->label();
    item.useLabel = element->useLabel();
    // Both setters capture the element by shared pointer, so it lives at least as long as the
    // LabelItem.
    item.setUseLabel = [element](bool use) { element->setUseLabel(use); };
    item.setLabel = [element](const QString& label) { element->setLabel(label); };
    return item;
}
