#pragma once
// The receiver player's panel: the received tap's name ("<No Src>" without one), the audio source
// pop-up and the pop-up of its channels. The name is re-read a few times a second (the player
// publishes it; taps come and go on any thread).
// Main thread.
#include "ui/controls/PLPopUpButton.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class MediaPlayerReceiver;

class MediaPlayerReceiverPanel : public QWidget {
public:
    explicit MediaPlayerReceiverPanel(const std::shared_ptr<MediaPlayerReceiver>& player, QWidget* parent = nullptr);
    QLabel* currentLabel() const { return label_.data(); }
    PLPopUpButton* audioSourcePopUpButton() const { return audioSource_.data(); }
    PLPopUpButton* audioSourceChannelsPopUpButton() const { return channels_.data(); }
    // Shows the player's current label now.
    void refreshLabel();

private:
    std::weak_ptr<MediaPlayerReceiver> player_;
    QPointer<QLabel> label_;
    QPointer<PLPopUpButton> audioSource_;
    QPointer<PLPopUpButton> channels_;
    QPointer<QTimer> labelTimer_;
};
