#pragma once
// The panel of a player whose runtime does not exist here (Quartz Composer, Vuo, TouchDesigner):
// the notice that it cannot run and what the layer holds (the file and the kept settings' keys)
// above the generator players' panel (the holder's empty builder, the local-preset buttons and
// the inspect button). The labels are brought up to date whenever the panel is shown. Main
// thread; holds the player weakly.
#include <QPointer>
#include <QWidget>

#include <memory>

class InertGeneratorPlayerProtocol;
class MediaPlayer;
class MediaPlayerGeneratorPanel;
class QLabel;

class MediaPlayerInertGeneratorPanel : public QWidget {
public:
    // Null when `player` is not such a player.
    static MediaPlayerInertGeneratorPanel* createForPlayer(const std::shared_ptr<MediaPlayer>& player, QWidget* parent = nullptr);
    MediaPlayerInertGeneratorPanel(const std::shared_ptr<MediaPlayer>& player, InertGeneratorPlayerProtocol& inert,
                                   QWidget* parent = nullptr);

    QString noticeText() const;
    QString heldText() const;
    MediaPlayerGeneratorPanel* generatorPanel() const { return generatorPanel_.data(); }
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::weak_ptr<MediaPlayer> player_;
    QPointer<QLabel> notice_;
    QPointer<QLabel> held_;
    QPointer<MediaPlayerGeneratorPanel> generatorPanel_;
};
