/*
 * The four widgets are made and laid out first and bound to the stage's items last, so the
 * accessors have widgets to return even without a live stage. After construction no code here
 * carries values: each item deals with its own view.
 */
#include "media/players/panels/MediaPlayerAudioControllerPanel.h"

#include "media/players/MediaPlayerAudioController.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

MediaPlayerAudioControllerPanel::MediaPlayerAudioControllerPanel(const std::shared_ptr<MediaPlayerAudioController>& stage,
                                                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MediaPlayerAudioControllerPanel"));
    // Two rows at the controls' own sizes: the pop-ups side by side under the volume, each as
    // wide as its title needs.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    volumeSlider_ = new PLSliderControl(this);
    volumeSlider_->setObjectName(QStringLiteral("volumeSlider"));
    muteButton_ = new PLButton(this);
    muteButton_->setObjectName(QStringLiteral("muteButton"));
    outputsPopUp_ = new PLPopUpButton(this);
    outputsPopUp_->setObjectName(QStringLiteral("audioOutputsPopUpButton"));
    channelsPopUp_ = new PLPopUpButton(this);
    channelsPopUp_->setObjectName(QStringLiteral("audioChannelsPopUpButton"));
    auto* top = new QHBoxLayout;
    top->setSpacing(2);
    // The slider has the only stretch factor in this row, so it takes the width that the mute
    // button leaves.
    top->addWidget(volumeSlider_, 1);
    top->addWidget(muteButton_);
    column->addLayout(top);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(2);
    bottom->addWidget(outputsPopUp_, 1);
    bottom->addWidget(channelsPopUp_, 1);
    column->addLayout(bottom);
    // The null test has to come first, as deleted() is called through the pointer. A null or
    // deleted stage leaves all four widgets in place, bound to nothing.
    if (!stage || stage->deleted())
        return;
    stage->volumeSlider()->addView(volumeSlider_);
    stage->muteButton()->addView(muteButton_);
    stage->audioOutputsPopUpButton()->addView(outputsPopUp_);
    stage->audioChannelsPopUpButton()->addView(channelsPopUp_);
}
