#pragma once
// "OSCQuery Multi-Button": the remote multi-button item's label and publish type (normalised
// value, value, one bool per button).
// Threads: as OSCQItemInsp.
#include "plugins/oscquery/OSCQItemInsp.h"
#include "plugins/oscquery/OSCQPublishTypeMatrix.h"

class OSCQMultiButtonElementInspector : public OSCQItemInsp {
public:
    OSCQMultiButtonElementInspector();
    OSCQPublishTypeMatrix* publishTypeMatrix() const { return matrix_.data(); }
    void publishTypeMatrixUsed(QObject* sender);

protected:
    std::optional<LabelItem> _labelItem() const override;
    void _buildKindControls(QWidget* panel, QVBoxLayout* layout) override;
    void _refreshKind() override;

private:
    QPointer<OSCQPublishTypeMatrix> matrix_;
};
