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
#include "ui/workspace/InspObject.h"

#include "render/fx/panels/VidFXScrollView.h"
#include "ui/controls/PLPopUpButton.h"

#include <QPointer>
#include <QString>
#include <QTabWidget>

#include <memory>

class QWidget;
class VidFXButtonController;
class VidFXChain;

class VidFXChainInspector : public InspectorObject {
public:
    // The class-wide inspector; null before VidFXPanelsSetUp made it.
    static std::shared_ptr<VidFXChainInspector> inspectorInstance();
    // Makes it (once) and registers it with the inspector chain manager; answers it.
    static std::shared_ptr<VidFXChainInspector> makeInspectorInstance();

    VidFXChainInspector();   // named "Vid FX Chain Inspector"
    ~VidFXChainInspector() override;
    // VidFXChain::kInspectorClassName.
    QString className() const override { return QStringLiteral("VidFXChainInspector"); }

    // Builds the panel (needs a widget application; nothing without one). It is the inspector's
    // object view, so the inspector takes room in its chain's view.
    void awakeFromNib();
    QWidget* view() const { return inspectorView(); }

    void setUIItemDescription(const QString& description);
    QString uiItemDescription() const { return uiItemDescription_; }

    bool refresh() override;
    // One chain at a time: a chain given here replaces the inspected one.
    void inspectThisObjectToo(const std::shared_ptr<MirxObject>& object) override;
    std::shared_ptr<VidFXChain> inspectedChain() const;

    void closeButtonUsed();
    void assetFXPopUpButtonUsed();
    void setChainEditable(bool editable);
    bool chainEditable() const { return chainEditable_; }

    PLPopUpButton* assetFXPopUpButton() const { return assetFXPopUpButton_.data(); }
    VidFXScrollView* scrollView() const { return scrollView_.data(); }
    QTabWidget* saveAsVsAddNewTabView() const { return tabView_.data(); }
    const std::shared_ptr<VidFXButtonController>& buttonController() const { return buttonController_; }

    void prepareToBeDeleted() override;

protected:
    void _objectInspectedChanged(const std::shared_ptr<MirxObject>& object, bool inspected) override;

private:
    bool chainEditable_ = true;
    QString uiItemDescription_;
    std::shared_ptr<VidFXButtonController> buttonController_;
    QPointer<VidFXScrollView> scrollView_;
    QPointer<QTabWidget> tabView_;
    QPointer<PLPopUpButton> assetFXPopUpButton_;
};
