#pragma once
// The items of the movie player's transport controls (a panel in media/players/panels shows
// them): made with the player with their names, ranges and menus, wired to the player's actions,
// dressed with the class-wide button images, and their snapshots, resets, descriptions and the
// time readouts the layer publishes. The player owns them and keeps the calls its callers use.
//
// Threads: made, wired, reset and torn down on main; the items are only read afterwards (any
// thread). The load, render-upkeep and readout paths read the published set, which teardown
// clears.
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>

class ButtonUIObjectProtocol;
class MediaPlayerAVF;
class MovieTimeSliderWaveform;
class PopUpButtonUIObjectProtocol;
class SliderUIObjectProtocol;

class MediaPlayerAVFControls {
public:
    // The items the load, render and readout paths read, published once wired.
    struct PanelItems {
        std::shared_ptr<SliderUIObjectProtocol> time, rate;
        std::shared_ptr<ButtonUIObjectProtocol> playPause, reverse, quantizedPlayback;
        std::shared_ptr<PopUpButtonUIObjectProtocol> loopMode;
    };

    MediaPlayerAVFControls();   // makes the items
    ~MediaPlayerAVFControls();
    MediaPlayerAVFControls(const MediaPlayerAVFControls&) = delete;
    MediaPlayerAVFControls& operator=(const MediaPlayerAVFControls&) = delete;

    // Publishes the set, fills the menus and points each item's action at `player` (main).
    void wire(const std::shared_ptr<MediaPlayerAVF>& player);
    // The buttons in the class-wide images (main).
    void dressButtonImages();
    // Tears the items down and clears the published set (main).
    void prepareToBeDeleted();
    void setUIItemDescription(const QString& description);

    // The default state, in the order a reset goes through: the items and the jump unit; the
    // picker and the time and jump sliders; then the transport items (paused outside layer mode).
    void resetItems();
    void resetPickerAndSliders();
    void resetTransportItems(bool layerMode);
    // Each item's snapshot under its key (the loop mode and the picker always, the others when not
    // at their default).
    void putSnapshots(QVariantMap& snap) const;
    // Restored from a snapshot, in two runs around the sync source's own restore: the transport
    // items up to the picker, then the quantize button and the in/out buttons.
    void restoreTransportSnapshots(const QVariantMap& snap);
    void restoreQuantizeAndPointSnapshots(const QVariantMap& snap);

    std::shared_ptr<const PanelItems> panelItems() const { return panelItems_.load(); }

    // Readouts from the published time slider; 0 once torn down.
    double currentTime() const;
    double timeRemaining() const;
    double normalizedAdjustedCurrentTime() const;

    // The items (never null).
    const std::shared_ptr<SliderUIObjectProtocol>& timeSlider() const { return timeSlider_; }
    const std::shared_ptr<SliderUIObjectProtocol>& jumpTimeSlider() const { return jumpTimeSlider_; }
    const std::shared_ptr<SliderUIObjectProtocol>& rateSlider() const { return rateSlider_; }
    const std::shared_ptr<SliderUIObjectProtocol>& scratchSlider() const { return scratchSlider_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& setInBtn() const { return setInBtn_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& resetInBtn() const { return resetInBtn_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& setOutBtn() const { return setOutBtn_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& resetOutBtn() const { return resetOutBtn_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& playPauseButton() const { return playPauseButton_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& reverseButton() const { return reverseButton_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& jumpFwdButton() const { return jumpFwdButton_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& jumpBackButton() const { return jumpBackButton_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& quantizedPlaybackButton() const { return quantizedPlaybackButton_; }
    const std::shared_ptr<ButtonUIObjectProtocol>& clockSyncButton() const { return clockSyncButton_; }
    const std::shared_ptr<PopUpButtonUIObjectProtocol>& loopModePopUpButton() const { return loopModePopUpButton_; }
    const std::shared_ptr<PopUpButtonUIObjectProtocol>& jumpTimeUnitButton() const { return jumpTimeUnitButton_; }
    const std::shared_ptr<PopUpButtonUIObjectProtocol>& clockPickerButton() const { return clockPickerButton_; }
    // The waveform behind the time slider, made with it.
    const std::shared_ptr<MovieTimeSliderWaveform>& timeSliderWaveform() const { return timeSliderWaveform_; }
    // The time slider's SMPTE display.
    bool timeSliderSMPTEMode() const { return timeSliderSMPTEMode_.load(); }
    int timeSliderSMPTEFPS() const { return timeSliderSMPTEFPS_.load(); }
    void setTimeSliderSMPTEFPS(int fps);

private:
    std::shared_ptr<SliderUIObjectProtocol> timeSlider_, jumpTimeSlider_, rateSlider_, scratchSlider_;
    std::shared_ptr<ButtonUIObjectProtocol> setInBtn_, resetInBtn_, setOutBtn_, resetOutBtn_, playPauseButton_, reverseButton_,
        jumpFwdButton_, jumpBackButton_, quantizedPlaybackButton_, clockSyncButton_;
    std::shared_ptr<PopUpButtonUIObjectProtocol> loopModePopUpButton_, jumpTimeUnitButton_, clockPickerButton_;
    std::atomic<std::shared_ptr<const PanelItems>> panelItems_;
    std::shared_ptr<MovieTimeSliderWaveform> timeSliderWaveform_;
    std::atomic<bool> timeSliderSMPTEMode_{false};
    std::atomic<int> timeSliderSMPTEFPS_{30};
};
