#pragma once
// The inspector that shows one video-effect chain (a saved chain being edited, say) outside the
// layer window: the chain's view in a scroll view, and an add pop-up (filled with the effect
// library by a VidFXButtonController) whose choice appends the effects of an effect or of a
// saved chain. One exists per process (inspectorInstance, made and registered with the
// inspector chain manager by VidFXPanelsSetUp; the chain class reaches it by its class name);
// inspecting a chain replaces the one shown.
// setChainEditable switches drops on the chain's panels and the scroll view, and shows the tab
// view's last tab (editable) or its first.
//
// Main thread only. The chain's item array is read under its read lock.
#include "render/fx/panels/ObjectChainInsp.h"

#include <QString>

#include <memory>

class VidFXButtonController;
class VidFXChain;

class VidFXChainInspector : public ObjectChainInspector {
public:
    // The class-wide inspector; null before VidFXPanelsSetUp made it.
    static std::shared_ptr<VidFXChainInspector> inspectorInstance();
    // Makes it (once) and registers it with the inspector chain manager; answers it.
    static std::shared_ptr<VidFXChainInspector> makeInspectorInstance();

    VidFXChainInspector();   // named "Vid FX Chain Inspector"
    ~VidFXChainInspector() override;
    // VidFXChain::kInspectorClassName.
    QString className() const override { return QStringLiteral("VidFXChainInspector"); }

    void setUIItemDescription(const QString& description);
    QString uiItemDescription() const { return uiItemDescription_; }

    std::shared_ptr<VidFXChain> inspectedChain() const;

    void closeButtonUsed() override;
    void assetFXPopUpButtonUsed() override;
    const std::shared_ptr<VidFXButtonController>& buttonController() const { return buttonController_; }

protected:
    QWidget* _chainViewOf(const std::shared_ptr<MirxObject>& object) override;
    void _attachAssetPopUp(PLPopUpButton* popUp) override;
    void _prepareKindToBeDeleted() override;
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    QString uiItemDescription_;
    std::shared_ptr<VidFXButtonController> buttonController_;
};
