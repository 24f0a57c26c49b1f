#pragma once
// The one inspector of value-effect chains: the shown chain's view (its modifiers stacked) in a
// scroll view that takes dropped modifiers, and an add pop-up listing the value-effect library
// (kept by a NumFXButtonController) whose choice appends a fresh modifier, or the modifiers of a
// saved chain. It shows a float receiver's chain (editable) or a library chain (editable unless it
// is one built-in modifier): a chain enters editable, and whoever shows a library chain of one
// built-in modifier calls setChainEditable(NO) afterwards. Inspecting a chain replaces the one
// shown. While a chain is shown, dragging one of its modifiers elsewhere copies it; when it
// leaves, the low-level UI items it inspected (its modifiers' sliders) are uninspected.
// One per process: NumFXChainInspector::makeInspectorInstance (NumFXPanelsSetUp) makes and
// registers it; NumFXChain reaches it by its class name.
// Main thread only. The chain's item array is read under its read lock.
#include "render/fx/panels/ObjectChainInsp.h"

#include <memory>

class NumFXButtonController;
class NumFXChain;
class ObjectChainView;

class NumFXChainInspector : public ObjectChainInspector {
public:
    static std::shared_ptr<NumFXChainInspector> inspectorInstance();
    static std::shared_ptr<NumFXChainInspector> makeInspectorInstance();

    NumFXChainInspector();   // "Number FX Chain Inspector"
    ~NumFXChainInspector() override;
    QString className() const override { return QStringLiteral("NumFXChainInspector"); }

    void setUIItemDescription(const QString& description) override;
    std::shared_ptr<NumFXChain> inspectedChain() const;

    void closeButtonUsed() override;
    void assetFXPopUpButtonUsed() override;
    NumFXButtonController* buttonController() const { return buttonController_.get(); }

protected:
    QWidget* _chainViewOf(const std::shared_ptr<MirxObject>& object) override;
    void _attachAssetPopUp(PLPopUpButton* popUp) override;
    void _prepareKindToBeDeleted() override;
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    void _dropMadeView();

    std::unique_ptr<NumFXButtonController> buttonController_;
    QPointer<ObjectChainView> madeView_;   // a view made here for a chain that had none
};

// The class set-up of the value-effect panels, after the model's: the library lists the built-in
// modifiers and the one chain inspector is made. Main thread; any number of times.
namespace NumFXPanelsSetUp {
void initialize();
}
