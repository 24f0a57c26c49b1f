#pragma once
// The one inspector of value-effect chains: the shown chain's view (its modifiers stacked) in a
// scroll view that takes dropped modifiers, and an add pop-up listing the value-effect library
// (kept by a NumFXButtonController) whose choice appends a fresh modifier, or the modifiers of a
// saved chain. It shows a float receiver's chain (editable) or a library chain (editable unless it
// is one built-in modifier); inspecting a chain replaces the one shown. While a chain is shown,
// dragging one of its modifiers elsewhere copies it; when it leaves, the low-level UI items it
// inspected (its modifiers' sliders) are uninspected.
// One per process: NumFXChainInspector::makeInspectorInstance (NumFXPanelsSetUp) makes and
// registers it; NumFXChain reaches it by its class name.
// Main thread only. The chain's item array is read under its read lock.
#include "render/fx/panels/VidFXScrollView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/workspace/InspObject.h"

#include <QPointer>
#include <QTabWidget>

#include <memory>

class NumFXButtonController;
class NumFXChain;
class ObjectChainView;

class NumFXChainInspector : public InspectorObject {
public:
    static std::shared_ptr<NumFXChainInspector> inspectorInstance();
    static std::shared_ptr<NumFXChainInspector> makeInspectorInstance();

    NumFXChainInspector();   // "Number FX Chain Inspector"
    ~NumFXChainInspector() override;
    QString className() const override { return QStringLiteral("NumFXChainInspector"); }

    void awakeFromNib();
    bool refresh() override;
    void setUIItemDescription(const QString& description) override;
    // One chain at a time.
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    std::shared_ptr<NumFXChain> inspectedChain() const;

    void closeButtonUsed();
    void assetFXPopUpButtonUsed();
    void setChainEditable(bool editable);
    bool chainEditable() const { return chainEditable_; }

    PLPopUpButton* assetFXPopUpButton() const { return assetFXPopUpButton_.data(); }
    VidFXScrollView* scrollView() const { return scrollView_.data(); }
    QTabWidget* saveAsVsAddNewTabView() const { return tabView_.data(); }
    NumFXButtonController* buttonController() const { return buttonController_.get(); }

    void prepareToBeDeleted() override;

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    // The chain's view: the one it has, else one made (and kept) here.
    QWidget* _chainViewFor(const std::shared_ptr<NumFXChain>& chain);
    void _dropMadeView();

    bool chainEditable_ = true;
    std::unique_ptr<NumFXButtonController> buttonController_;
    QPointer<VidFXScrollView> scrollView_;
    QPointer<QTabWidget> tabView_;
    QPointer<PLPopUpButton> assetFXPopUpButton_;
    QPointer<ObjectChainView> madeView_;
};

// The class set-up of the value-effect panels, after the model's: the library lists the built-in
// modifiers and the one chain inspector is made. Main thread; any number of times.
namespace NumFXPanelsSetUp {
void initialize();
}
