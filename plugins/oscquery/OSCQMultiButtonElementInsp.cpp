/*
 * Lets the user pick how a remote multi-button publishes its state. The chosen matrix row is
 * stored directly as the element's publish type, and a refresh selects the row from that type
 * again. Both directions work on the first inspected element.
 */
#include "plugins/oscquery/OSCQMultiButtonElementInsp.h"

#include "plugins/oscquery/OSCQPublishTypeMatrix.h"
#include "plugins/oscquery/models/OSCQMultiButtonElement.h"

OSCQMultiButtonElementInspector::OSCQMultiButtonElementInspector()
    : OSCQItemInsp(OSCQMultiButtonElement::kInspectorName, QStringLiteral("OSCQuery Multi-Button"))
{
}

std::optional<OSCQItemInsp::LabelItem> OSCQMultiButtonElementInspector::_labelItem() const
{
    const auto e = _first<OSCQMultiButtonElement>();
    if (!e)
        return std::nullopt;
    return _elementLabelItem(e);
}

void OSCQMultiButtonElementInspector::_buildKindControls(QWidget* panel, QVBoxLayout* layout)
{
    // The order of the titles is part of the contract: rows 0, 1 and 2 are the publish type
    // numbers.
    matrix_ = new OSCQPublishTypeMatrix(
        {QStringLiteral("Publish Normalized Value"), QStringLiteral("Publish Button Index"), QStringLiteral("Publish One Bool Per Button")},
        panel, layout);
    // The panel is the context object, so the connection ends with it. idClicked follows user
    // clicks, not selections made by code.
    QObject::connect(matrix_, &QButtonGroup::idClicked, panel, [this](int) { publishTypeMatrixUsed(matrix_); });
}

void OSCQMultiButtonElementInspector::_refreshKind()
{
    if (const auto e = _first<OSCQMultiButtonElement>(); e && matrix_)
        matrix_->selectCellAtRow(int(e->publishType()));
}

void OSCQMultiButtonElementInspector::publishTypeMatrixUsed(QObject* sender)
{
    const auto e = _first<OSCQMultiButtonElement>();
    if (!sender || !e || deleted() || !matrix_ || matrix_->selectedRow() < 0)
        return;
    e->setPublishType(matrix_->selectedRow());
}
