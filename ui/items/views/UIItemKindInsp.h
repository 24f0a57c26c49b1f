#pragma once
// The one inspector of a UI item kind (slider, button, pop-up, local preset, slider preset): an
// inspector that answers its name as its class name, so the kind finds it through
// InspectionSeams::inspectorNamed(kInspectorName). Made and registered by UIItemViewsSetUp.
#include "ui/workspace/InspObject.h"

class UIItemKindInspector : public InspectorObject {
public:
    explicit UIItemKindInspector(const QString& name) : InspectorObject(name), kindName_(name) {}
    QString className() const override { return kindName_; }

private:
    const QString kindName_;
};
