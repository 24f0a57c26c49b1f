#pragma once
// "OSCQuery PopUp Button": the remote pop-up's publish type (index, one bool per item, title) and
// the label of the pop-up element that holds the button; without an element the label controls
// stay off and do nothing.
// Threads: as OSCQItemInsp.
#include "plugins/oscquery/OSCQItemInsp.h"
#include "plugins/oscquery/OSCQPublishTypeMatrix.h"

class OSCQPopUpButtonInspector : public OSCQItemInsp {
public:
    OSCQPopUpButtonInspector();
    OSCQPublishTypeMatrix* publishTypeMatrix() const { return matrix_.data(); }
    void publishTypeMatrixUsed(QObject* sender);

protected:
    std::optional<LabelItem> _labelItem() const override;
    QString _itemKey() const override;
    void _buildKindControls(QWidget* panel, QVBoxLayout* layout) override;
    void _refreshKind() override;

private:
    QPointer<OSCQPublishTypeMatrix> matrix_;
};
