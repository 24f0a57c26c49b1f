#pragma once
// The panel of a player whose runtime does not exist here (Quartz Composer, Vuo, TouchDesigner):
// the notice that it cannot run, what the layer holds (the file and the kept settings' keys),
// the holder's (empty) builder in a scroll area and the inspect button. The labels are brought up
// to date whenever the panel is shown. Main thread; holds the player weakly.
#include <QPointer>
#include <QWidget>

#include <memory>

class InertGeneratorPlayerProtocol;
class MediaPlayer;
class PLButton;
class QLabel;
class QScrollArea;

class MediaPlayerInertGeneratorPanel : public QWidget {
public:
    // Null when `player` is not such a player.
    static MediaPlayerInertGeneratorPanel* createForPlayer(const std::shared_ptr<MediaPlayer>& player, QWidget* parent = nullptr);
    MediaPlayerInertGeneratorPanel(const std::shared_ptr<MediaPlayer>& player, InertGeneratorPlayerProtocol& inert,
                                   QWidget* parent = nullptr);

    QString noticeText() const;
    QString heldText() const;
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::weak_ptr<MediaPlayer> player_;
    QPointer<QLabel> notice_;
    QPointer<QLabel> held_;
    QPointer<QScrollArea> scroll_;
    QPointer<PLButton> inspect_;
};
