#include "media/players/panels/MediaPlayerAudioControllerPanel.h"

#include "media/players/MediaPlayerAudioController.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <QGridLayout>

MediaPlayerAudioControllerPanel::MediaPlayerAudioControllerPanel(const std::shared_ptr<MediaPlayerAudioController>& stage,
                                                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MediaPlayerAudioControllerPanel"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    volumeSlider_ = new PLSliderControl(this);
    volumeSlider_->setObjectName(QStringLiteral("volumeSlider"));
    muteButton_ = new PLButton(this);
    muteButton_->setObjectName(QStringLiteral("muteButton"));
    outputsPopUp_ = new PLPopUpButton(this);
    outputsPopUp_->setObjectName(QStringLiteral("audioOutputsPopUpButton"));
    channelsPopUp_ = new PLPopUpButton(this);
    channelsPopUp_->setObjectName(QStringLiteral("audioChannelsPopUpButton"));
    grid->addWidget(volumeSlider_, 0, 0);
    grid->addWidget(muteButton_, 0, 1);
    grid->addWidget(outputsPopUp_, 1, 0);
    grid->addWidget(channelsPopUp_, 1, 1);
    grid->setColumnStretch(0, 1);
    if (!stage || stage->deleted())
        return;
    stage->volumeSlider()->addView(volumeSlider_);
    stage->muteButton()->addView(muteButton_);
    stage->audioOutputsPopUpButton()->addView(outputsPopUp_);
    stage->audioChannelsPopUpButton()->addView(channelsPopUp_);
}
