#pragma once
// "OSCQuery Position": the remote position item's label and whether it publishes normalised values.
// Threads: as OSCQItemInsp.
#include "plugins/oscquery/OSCQItemInsp.h"

class OSCQPositionElementInspector : public OSCQItemInsp {
public:
    OSCQPositionElementInspector();
    QCheckBox* normalizeToggle() const { return normalizeToggle_.data(); }
    void normalizeToggleUsed(QObject* sender);

protected:
    std::optional<LabelItem> _labelItem() const override;
    void _buildKindControls(QWidget* panel, QVBoxLayout* layout) override;
    void _refreshKind() override;

private:
    QPointer<QCheckBox> normalizeToggle_;
};
