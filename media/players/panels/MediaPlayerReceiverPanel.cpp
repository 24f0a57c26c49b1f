/*
 * Binds two pop-ups to the player's items and polls the player's label with a timer, since that
 * text has no item to show it. The timer is a child of the panel and calls refreshLabel(), which
 * looks the player up anew on each tick.
 */
#include "media/players/panels/MediaPlayerReceiverPanel.h"

#include "media/players/MediaPlayerReceiver.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

MediaPlayerReceiverPanel::MediaPlayerReceiverPanel(const std::shared_ptr<MediaPlayerReceiver>& player, QWidget* parent)
    : QWidget(parent), player_(player)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("currentLabel"));
    layout->addWidget(label_);
    auto* row = new QHBoxLayout();
    audioSource_ = new PLPopUpButton(this);
    audioSource_->setObjectName(QStringLiteral("audioSourcePopUpButton"));
    channels_ = new PLPopUpButton(this);
    channels_->setObjectName(QStringLiteral("audioSourceChannelsPopUpButton"));
    // Spare width is shared 2 to 1: about 200 and 100 pixels out of 300, as far as the pop-ups'
    // minimum sizes allow.
    row->addWidget(audioSource_, 2);
    row->addWidget(channels_, 1);
    layout->addLayout(row);
    if (player) {
        player->audioSourcePopUpButton()->addView(audioSource_);
        player->audioSourceChannelsPopUpButton()->addView(channels_);
    }
    labelTimer_ = new QTimer(this);
    labelTimer_->setInterval(250);
    connect(labelTimer_, &QTimer::timeout, this, [this] { refreshLabel(); });
    labelTimer_->start();
    // Fills the label at once; the first tick comes only after 250 ms.
    refreshLabel();
}

void MediaPlayerReceiverPanel::refreshLabel()
{
    const auto player = player_.lock();
    // Once the player is gone the ticks go on but do nothing, and the last name stays.
    if (!player || player->deleted() || !label_)
        return;
    const QString text = player->currentLabel();
    // The label is touched only when the name has changed, not four times a second.
    if (label_->text() != text)
        label_->setText(text);
}
