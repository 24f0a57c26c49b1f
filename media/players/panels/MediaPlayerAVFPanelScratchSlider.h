#pragma once
// The movie panel's scratch slider: dragging it moves the movie's time by hand. On mouse down it
// hides the cursor, takes the linked time slider's value and tells the scratch delegate; each drag
// moves that time by horizontal pixels / pixels per second (the user default
// "MirxScratchSensitivity": 0 → 90, 1 → 180, 2 → 360; anything else counts as 1), held to the
// time slider's in/out envelope, shows it on the time slider without output and sends it; mouse up
// restores the cursor and ends the scratch. Main thread.
#include "ui/controls/PLSliderControl.h"

#include <memory>

class MediaPlayerAVFScratchDelegate;

class MediaPlayerAVFPanelScratchSlider : public PLSliderControl {
public:
    explicit MediaPlayerAVFPanelScratchSlider(QWidget* parent = nullptr);
    // A scratch still under way when the panel goes is ended: the cursor comes back and the
    // player takes its playhead again.
    ~MediaPlayerAVFPanelScratchSlider() override;

    void setScratchDelegate(const std::weak_ptr<MediaPlayerAVFScratchDelegate>& delegate) { delegate_ = delegate; }
    void setLinkedTimeSlider(const std::shared_ptr<SliderUIObjectProtocol>& timeSlider) { timeSlider_ = timeSlider; }
    bool scratching() const { return scratching_; }
    static double pixelsPerSecond();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::weak_ptr<MediaPlayerAVFScratchDelegate> delegate_;
    std::weak_ptr<SliderUIObjectProtocol> timeSlider_;
    bool scratching_ = false;
    double pixelsPerSecond_ = 180;
    double lastX_ = 0;
    double time_ = 0;
};
