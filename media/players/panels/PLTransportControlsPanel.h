#pragma once
// The view of a PLTransportControls: time, scratch, rate and jump-amount sliders, pause, reverse,
// jumps, quantize and sync buttons, the loop-mode and clock pop-ups, and the duration field with
// its units label. Each control shows the transport's own item, so the panel may go at any time
// while its owner keeps ticking. Main thread.
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/views/PLNSTextField.h"
#include "ui/controls/views/PLNSTextLabel.h"
#include "platform/foundation/PLObserverToken.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class PLTransportControls;

class PLTransportControlsPanel : public QWidget {
public:
    explicit PLTransportControlsPanel(const std::shared_ptr<PLTransportControls>& transport, QWidget* parent = nullptr);

    PLSliderControl* timeSlider() const { return timeSlider_.data(); }
    PLPopUpButton* loopModePUB() const { return loopModePUB_.data(); }
    PLPopUpButton* clockPickerPUB() const { return clockPickerPUB_.data(); }
    PLNSTextField* durationInMeasuresTextField() const { return durationField_.data(); }
    PLNSTextLabel* durationUnitsTextField() const { return unitsLabel_.data(); }

private:
    void showFields();

    std::weak_ptr<PLTransportControls> transport_;
    QPointer<PLSliderControl> timeSlider_;
    QPointer<PLPopUpButton> loopModePUB_, clockPickerPUB_;
    QPointer<PLNSTextField> durationField_;
    QPointer<PLNSTextLabel> unitsLabel_;
    PLObserverToken fieldsToken_;
};
