#pragma once
// The still image player's panel: its playback method pop-up, showing the element's item.
// Main thread.
#include "ui/controls/PLPopUpButton.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class MediaPlayerIMG;

class MediaPlayerIMGPanel : public QWidget {
public:
    explicit MediaPlayerIMGPanel(const std::shared_ptr<MediaPlayerIMG>& player, QWidget* parent = nullptr);
    PLPopUpButton* popUpButton() const { return popUp_.data(); }

private:
    QPointer<PLPopUpButton> popUp_;
};
