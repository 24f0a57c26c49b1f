/*
 * Makes a single pop-up that fills the panel and hands it to the item of the player's image
 * element, which shows its value there.
 */
#include "media/players/panels/MediaPlayerIMGPanel.h"

#include "media/players/MediaPlayerIMG.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"

#include <QVBoxLayout>

MediaPlayerIMGPanel::MediaPlayerIMGPanel(const std::shared_ptr<MediaPlayerIMG>& player, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    popUp_ = new PLPopUpButton(this);
    popUp_->setObjectName(QStringLiteral("Image Playback Method"));
    layout->addWidget(popUp_);
    // Without an item the pop-up stays unbound. The player itself must not be null.
    if (const auto item = player->imgSrcElement()->popUpButton())
        item->addView(popUp_);
}
