#pragma once
// The panel of a FilePlayer: the current source kind's panel above the source pop-up and the
// eject button. The pop-up and the button show the player's own items; the player tells the
// panel through its view delegate (held weakly) when the kind changes or the source menu is
// searched, so the panel may go at any time while the player keeps loading and rendering.
// Threads: made, shown and torn down on the main thread by whoever shows it (the layer's source
// tab); never by the player.
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class FilePlayer;
class MediaPlayer;
class PLMenuItemSearch;

class FilePlayerPanel : public QWidget {
public:
    // What the shown controls need, at least the player's minimum view size.
    QSize minimumSizeHint() const override;
    // Null for a missing or deleted player. The panel becomes the player's view delegate.
    static FilePlayerPanel* create(const std::shared_ptr<FilePlayer>& player, QWidget* parent = nullptr);
    // The panel of one source kind's player (the movie transport, the still image's playback
    // method); null for a kind without one.
    static QWidget* createPanelForPlayer(const std::shared_ptr<MediaPlayer>& player, QWidget* parent = nullptr);
    ~FilePlayerPanel() override;

    std::shared_ptr<FilePlayer> filePlayer() const { return player_.lock(); }
    PLPopUpButton* sourcesPopUpButton() const { return sourcesPopUp_.data(); }
    PLButton* ejectButton() const { return ejectButton_.data(); }
    // The panel of the player's current kind while it is shown; null when that kind has none.
    QWidget* shownPlayerPanel() const { return shownPlayerPanel_.data(); }
    QWidget* panelForSourceType(qint64 type) const;
    // The audio stage's controls, under the source row.
    QWidget* audioPanel() const { return audioPanel_.data(); }

private:
    class Bridge;

    FilePlayerPanel(const std::shared_ptr<FilePlayer>& player, QWidget* parent);
    void _showCurrentSource();
    void _showSearchResults(PLMenuItemSearch* searchItem, const QString& text);

    std::weak_ptr<FilePlayer> player_;
    std::shared_ptr<Bridge> bridge_;   // the player's view delegate; the player holds it weakly
    QPointer<PLPopUpButton> sourcesPopUp_;
    QPointer<PLButton> ejectButton_;
    QPointer<QWidget> holder_;
    std::map<qint64, QPointer<QWidget>> playerPanels_;   // by source kind; children of holder_
    QPointer<QWidget> shownPlayerPanel_;
    QPointer<QWidget> audioPanel_;
};
