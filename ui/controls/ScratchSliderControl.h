#pragma once
// The scratch slider of a movie's transport: dragging it horizontally scrubs the movie like a
// record. Its sprites do not set the slider: while the button is down the cursor is hidden and
// held where it was pressed (the mouse keeps reporting movement, so a drag has no end), and each
// movement moves the time by pixels / pixelsPerSecond (the user's scratch sensitivity, read at
// every press), held to the time slider's envelope. With a scratch delegate (the movie player)
// the time slider only shows that time and the delegate is told; without one the time slider
// seeks with output, and the pause button is on while scratching. A right press inspects the
// slider and opens its contextual menu. Its item (a ScratchSliderUIObject) hands the slider's
// nudges to the delegate as time nudges.
//
// Threads: main thread; the delegate handle (scratchDelegate) is read from any thread.
#include "ui/controls/PLSliderControl.h"
#include "ui/controls/models/ScratchSliderProtocol.h"

#include <QPointF>
#include <QVariant>

#include <memory>

class ButtonUIObjectProtocol;

// "MirxScratchSensitivity": 0, 1 or 2 when stored as a number of that integer value, else 1.
int ScratchSensitivityFromDefaults();
// Mouse pixels per second of media time: 90, 180 (1 and anything else), 360.
double scratchPixelsPerSecondForSensitivity(int sensitivity);
int scratchSensitivityFromValue(const QVariant& stored);

class ScratchSliderControl : public PLSliderControl {
public:
    explicit ScratchSliderControl(QWidget* parent = nullptr);
    // A scratch under way is ended: the cursor comes back and the delegate is told.
    ~ScratchSliderControl() override;

    std::shared_ptr<ScratchSliderControlDelegate> scratchDelegate() const;
    void setScratchDelegate(const std::weak_ptr<ScratchSliderControlDelegate>& delegate);
    // What the delegate and the item know this control by.
    ScratchSliderControlProtocol* scratchHandle() const;

    // The transport's items: its time slider (ranged value: the playhead in seconds) and pause button.
    void setTimeSlider(const std::shared_ptr<SliderUIObjectProtocol>& slider) { timeSlider_ = slider; }
    std::shared_ptr<SliderUIObjectProtocol> timeSlider() const { return timeSlider_.lock(); }
    void setPauseButton(const std::shared_ptr<ButtonUIObjectProtocol>& button) { pauseButton_ = button; }

    bool scratching() const { return scratching_; }
    bool pausedOnMouseDown() const { return pausedOnMouseDown_; }
    double initialVal() const { return initialVal_; }
    double pixelsPerSecond() const { return pixelsPerSecond_; }

    // All five sprites act here (mouse down, drag, mouse up, right mouse down).
    void genericSpriteAction(PLSprite& sprite);
    void actionMarkSprite(PLSprite& sprite) override { genericSpriteAction(sprite); }

    void setMyObject(const std::shared_ptr<PLUIObjectProtocol>& item) override;
    void prepareToBeDeleted() override;

protected:
    void actionBgSprite(PLSprite& sprite) override { genericSpriteAction(sprite); }
    void actionSliderHeadSprite(PLSprite& sprite) override { genericSpriteAction(sprite); }
    void actionLeftEnvSprite(PLSprite& sprite) override { genericSpriteAction(sprite); }
    void actionRightEnvSprite(PLSprite& sprite) override { genericSpriteAction(sprite); }

    // No click inspection and no data-source drag: the sprites get the gesture as it is.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    class Handle;
    void _endScratch();

    std::shared_ptr<Handle> handle_;
    std::shared_ptr<SliderUIObjectProtocol> ownItem_;   // made through ScratchSliderSeams
    std::weak_ptr<ButtonUIObjectProtocol> pauseButton_;
    std::weak_ptr<SliderUIObjectProtocol> timeSlider_;
    bool pausedOnMouseDown_ = false;
    double initialVal_ = 0;
    double pixelsPerSecond_ = 180;
    bool scratching_ = false;
    // Where the press held the cursor, and the pointer of the last event (global).
    QPointF anchor_, lastGlobal_;
};
