#pragma once
// The echo tab of a UI item's inspector: the MIDI note-on and note-off velocities the item echoes
// its state back with (buttons, pop-ups, local presets, other velocity owners). A momentary button echoes no velocities:
// it shows page 1, which holds none.
// Main thread.
#include "control/routing/panels/CellInspTabs.h"

#include <QPointer>

#include <memory>
#include <optional>
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/views/PLNSTextField.h"
#include <QSpinBox>

class MirxObject;

class CellInspectorEchoController : public CellInspectorTab {
public:
    explicit CellInspectorEchoController(CellInspectorOwner& owner);
    ~CellInspectorEchoController() override;

    Kind tabKind() const override { return Kind::Echo; }
    QWidget* tabPage() override;
    void refresh() override;

    // From a velocity field or stepper: its value clamped to 0..127 goes to the first inspected
    // item; other senders and null are ignored.
    void echoItemUsed(QObject* sender);

    PLNSTabView* echoTabView() const { return echoTabView_; }
    PLNSTextField* echoMIDINoteOnVelField() const { return noteOnField_; }
    QSpinBox* echoMIDINoteOnVelStepper() const { return noteOnStepper_; }
    PLNSTextField* echoMIDINoteOffVelField() const { return noteOffField_; }
    QSpinBox* echoMIDINoteOffVelStepper() const { return noteOffStepper_; }

    // The item's velocities, for the kinds that echo them; null for the others.
    struct Velocities {
        qint32 on = 127;
        qint32 off = 0;
    };
    static std::optional<Velocities> velocitiesOf(const MirxObject* item);

private:
    CellInspectorOwner& owner_;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
    QPointer<QWidget> page_;
    QPointer<PLNSTabView> echoTabView_;
    QPointer<PLNSTextField> noteOnField_;
    QPointer<QSpinBox> noteOnStepper_;
    QPointer<PLNSTextField> noteOffField_;
    QPointer<QSpinBox> noteOffStepper_;
};
