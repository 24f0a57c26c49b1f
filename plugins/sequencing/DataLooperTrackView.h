#pragma once
// The widgets of one track strip (DataLooperTrack): the mode pop-up at the upper left, the value
// slider "Value" at the upper right, the lock toggle in the square at the lower right and the
// track preview in the rest of the lower half. Each control shows the strip's own item, so the
// pop-up's presets, the slider's receivers and senders and the lock state are the strip's.
// Threads: main only.
#include "plugins/sequencing/DataLooperTrackPreviewView.h"

#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/PLSliderControl.h"
#include <QPointer>
#include <QWidget>

#include <memory>

class DataLooperTrack;
class PLButton;
class PLPopUpButton;
class PLSliderControl;

class DataLooperTrackView : public QWidget {
public:
    static constexpr int kStripWidth = 250;
    static constexpr int kStripHeight = 34;

    DataLooperTrackView(const std::shared_ptr<DataLooperTrack>& track, QWidget* parent = nullptr);
    ~DataLooperTrackView() override;

    std::shared_ptr<DataLooperTrack> track() const { return track_.lock(); }
    PLPopUpButton* modePUB() const { return modePUB_; }
    PLSliderControl* valueSlider() const { return valueSlider_; }
    PLButton* lockButton() const { return lockButton_; }
    DataLooperTrackPreviewView* previewView() const { return preview_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();

    std::weak_ptr<DataLooperTrack> track_;
    QPointer<PLPopUpButton> modePUB_;
    QPointer<PLSliderControl> valueSlider_;
    QPointer<PLButton> lockButton_;
    QPointer<DataLooperTrackPreviewView> preview_;
};
