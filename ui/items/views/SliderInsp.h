#pragma once
// The one inspector of slider items: value, envelope, scale mode, smoothing, interface lock and
// echo above six tabs (receivers, senders, marks, nudges, presets, and one without a table), and
// the home of every slider's context menu (learn, marks, presets, lock, data source, value-effect
// asset, echo, copy and paste). Every action works on the first inspected slider; typed numbers
// are pure arithmetic (or timecode for a slider in SMPTE mode); edits are undoable.
// Threads: inspect and uninspect from any thread (see UIItemInspector); the rest on main.
#include "ui/items/views/ItemInspBase.h"
#include "control/routing/PLNodeReceiver.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/items/views/ItemInspControls.h"
#include <QSlider>
#include <QSpinBox>

#include <QPointer>

#include <memory>

class NumFXAssetRefProtocol;
class QMenu;
class SliderCellInspectorReceiverController;
class SliderInspectorMarksController;
class SliderInspectorNudgesController;
class SliderUIObject;

class SliderInspector : public ItemInspectorBase {
public:
    enum Tab { ReceiversTab = 0, SendersTab = 1, MarksTab = 2, NudgesTab = 3, PresetsTab = 4, BlankTab = 5 };

    SliderInspector();
    ~SliderInspector() override;

    void setUIItemDescription(const QString& description) override;

    // ---- the inspector's own controls
    void sliderModePopUpButtonUsed();
    void sliderValFieldUsed(PLNSTextField* field);
    void smoothElementUsed(QObject* control);
    void lockUIUsed();
    void echoReceiverUIItemUsed();
    void echoVelocityUIItemUsed(QObject* control);

    // ---- context menu (a copy of contextualMenu is shown by the slider views; the rest is the base's)
    void menuAddMark();
    void menuLockSlider();
    void menuNumFXAssetPicked(const NumFXAssetRefProtocol* asset);
    void menuDisableAllNumFXChains();
    void menuCopySlider() { copyFirstInspectedObject(); }
    void menuPasteSlider() { pasteFirstInspectedObject(); }

    // ---- controls, for the views and checks
    PLNSTextField* valueField() const { return valueField_; }
    PLNSTextField* minEnvField() const { return minEnvField_; }
    PLNSTextField* maxEnvField() const { return maxEnvField_; }
    PLPopUpButton* sliderModePopUpButton() const { return sliderModePopUpButton_; }
    PLNSButton* smoothGlobalToggle() const { return smoothGlobalToggle_; }
    QSlider* smoothSlider() const { return smoothSlider_; }
    PLNSTextField* smoothField() const { return smoothField_; }
    PLButton* lockUIButton() const { return lockUIButton_; }
    MixedStateButton* echoReceiversButton() const { return echoReceiversButton_; }
    PLNSTextField* echoMarkMIDINoteOnVelField() const { return noteOnField_; }
    QSpinBox* echoMarkMIDINoteOnVelStepper() const { return noteOnStepper_; }
    PLNSTextField* echoMarkMIDINoteOffVelField() const { return noteOffField_; }
    QSpinBox* echoMarkMIDINoteOffVelStepper() const { return noteOffStepper_; }
    std::shared_ptr<SliderInspectorMarksController> marksController() const { return marksController_; }
    std::shared_ptr<SliderInspectorNudgesController> nudgesController() const { return nudgesController_; }

    // The texts of the fields: the ranged bounds and value, as timecode in SMPTE mode.
    static QString inspectorMinString(const SliderUIObject& slider);
    static QString inspectorMaxString(const SliderUIObject& slider);
    static QString inspectorValueString(const SliderUIObject& slider);

protected:
    QWidget* makeHeader() override;
    void makeTabs() override;
    void refreshHeader() override;
    QString kindMenuName() const override { return QStringLiteral("Slider"); }
    void addKindMenuItems(QMenu* menu, const MenuAdder& add) override;

private:
    std::shared_ptr<SliderUIObject> _slider() const;   // the first inspected

    std::shared_ptr<SliderCellInspectorReceiverController> valueController_;
    std::shared_ptr<SliderInspectorMarksController> marksController_;
    std::shared_ptr<SliderInspectorNudgesController> nudgesController_;
    QPointer<PLNSTextField> minEnvField_;
    QPointer<PLNSTextField> maxEnvField_;
    QPointer<PLNSTextField> valueField_;
    QPointer<PLNSButton> smoothGlobalToggle_;
    QPointer<QSlider> smoothSlider_;
    QPointer<PLNSTextField> smoothField_;
    QPointer<PLPopUpButton> sliderModePopUpButton_;
    QPointer<PLButton> lockUIButton_;
    QPointer<MixedStateButton> echoReceiversButton_;
    QPointer<PLNSTextField> noteOnField_;
    QPointer<QSpinBox> noteOnStepper_;
    QPointer<PLNSTextField> noteOffField_;
    QPointer<QSpinBox> noteOffStepper_;
};
