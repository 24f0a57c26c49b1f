/*
 * Shows a remote pop-up button's publish type as radio rows and writes a clicked row back to the
 * button. The label controls work on the button's parent element, while the key is the button's
 * own.
 */
#include "plugins/oscquery/OSCQPopUpButtonInsp.h"

#include "plugins/oscquery/OSCQPublishTypeMatrix.h"
#include "plugins/oscquery/models/OSCQPopUpButton.h"
#include "plugins/oscquery/models/OSCQPopUpElement.h"

OSCQPopUpButtonInspector::OSCQPopUpButtonInspector()
    : OSCQItemInsp(OSCQPopUpButton::kInspectorName, QStringLiteral("OSCQuery PopUp Button"))
{
}

std::optional<OSCQItemInsp::LabelItem> OSCQPopUpButtonInspector::_labelItem() const
{
    const auto b = _first<OSCQPopUpButton>();
    const auto element = b ? b->parentElement() : nullptr;
    if (!element)
        return std::nullopt;
    LabelItem item = _elementLabelItem(element);
    // Replaces the key the element filled in, so that the label item and _itemKey() name the same
    // button.
    item.key = b->key();
    return item;
}

QString OSCQPopUpButtonInspector::_itemKey() const
{
    const auto b = _first<OSCQPopUpButton>();
    return b ? b->key() : QString();
}

void OSCQPopUpButtonInspector::_buildKindControls(QWidget* panel, QVBoxLayout* layout)
{
    matrix_ = new OSCQPublishTypeMatrix(
        {QStringLiteral("Publish Item Index"), QStringLiteral("Publish One Bool Per Item"), QStringLiteral("Publish Item Title")},
        panel, layout);
    QObject::connect(matrix_, &QButtonGroup::idClicked, panel, [this](int) { publishTypeMatrixUsed(matrix_); });
}

void OSCQPopUpButtonInspector::_refreshKind()
{
    // The row number is the type itself: type 2 checks the third row, Publish Item Title.
    if (const auto b = _first<OSCQPopUpButton>(); b && matrix_)
        matrix_->selectCellAtRow(b->publishType());
}

void OSCQPopUpButtonInspector::publishTypeMatrixUsed(QObject* sender)
{
    const auto b = _first<OSCQPopUpButton>();
    // selectedRow() is -1 while no radio is checked, and that must not be stored as a type.
    if (!sender || !b || deleted() || !matrix_ || matrix_->selectedRow() < 0)
        return;
    b->setPublishType(matrix_->selectedRow());
}
