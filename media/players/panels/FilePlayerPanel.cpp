/*
 * Builds one sub-panel for each source kind that has one, stacks them hidden in a holder, and
 * shows the one whose player is the file player's current source. A bridge object receives the
 * player's callbacks and forwards them to the panel, either to switch the visible sub-panel or to
 * refill the open source menu with search matches. The panel and the menu actions refer to the
 * player weakly, so each entry point locks it first and copes with its being gone. The sub-panels
 * must exist before the first switch, which is why the constructor ends with it.
 */
#include "media/players/panels/FilePlayerPanel.h"

#include "media/players/FilePlayer.h"
#include "media/players/MediaPlayerCI.h"
#include "media/players/MediaPlayerIMG.h"
#include "media/players/MediaPlayerISF.h"
#include "media/players/MediaPlayerReceiver.h"
#include "media/players/movie/MediaPlayerAVF.h"
#include "media/players/panels/MediaPlayerAVFPanel.h"
#include "media/players/panels/MediaPlayerAudioControllerPanel.h"
#include "media/players/panels/MediaPlayerGeneratorPanel.h"
#include "media/players/panels/MediaPlayerIMGPanel.h"
#include "media/players/panels/MediaPlayerInertGeneratorPanel.h"
#include "media/players/panels/MediaPlayerReceiverPanel.h"
#include "platform/foundation/MainThread.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/models/ButtonUIObjectProtocol.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/workspace/PLMenuItemSearch.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

// The player's calls arrive on the main thread, where the panel is torn down too; the pointer
// check covers a panel deleted by its parent before this bridge goes.
class FilePlayerPanel::Bridge : public FilePlayerViewDelegate {
public:
    explicit Bridge(FilePlayerPanel* panel) : panel_(panel) {}
    // A call from another thread is dropped, not queued, since widgets may be touched on the main
    // thread only.
    void filePlayerSourceChanged(FilePlayer*) override
    {
        if (panel_ && isMainThread())
            panel_->_showCurrentSource();
    }
    void filePlayerShowSearchResults(FilePlayer*, PLMenuItemSearch* searchItem, const QString& text) override
    {
        if (panel_ && searchItem && isMainThread())
            panel_->_showSearchResults(searchItem, text);
    }

private:
    QPointer<FilePlayerPanel> panel_;
};

// The constructor dereferences the player unchecked, so this is the gate that keeps a null or
// deleted one out.
FilePlayerPanel* FilePlayerPanel::create(const std::shared_ptr<FilePlayer>& player, QWidget* parent)
{
    if (!player || player->deleted())
        return nullptr;
    return new FilePlayerPanel(player, parent);
}

// The casts are tried in order and the first match wins, with the inert generator panel as the
// last resort. Null is accepted, so the constructor can pass on whatever the player returns for a
// kind.
QWidget* FilePlayerPanel::createPanelForPlayer(const std::shared_ptr<MediaPlayer>& player, QWidget* parent)
{
    if (!player || player->deleted())
        return nullptr;
    if (auto ci = std::dynamic_pointer_cast<MediaPlayerCI>(player))
        return MediaPlayerGeneratorPanel::create(ci, parent);
    if (auto isf = std::dynamic_pointer_cast<MediaPlayerISF>(player))
        return MediaPlayerGeneratorPanel::create(isf, parent);
    if (auto avf = std::dynamic_pointer_cast<MediaPlayerAVF>(player))
        return new MediaPlayerAVFPanel(avf, parent);
    if (auto img = std::dynamic_pointer_cast<MediaPlayerIMG>(player))
        return new MediaPlayerIMGPanel(img, parent);
    if (auto receiver = std::dynamic_pointer_cast<MediaPlayerReceiver>(player))
        return new MediaPlayerReceiverPanel(receiver, parent);
    if (auto* inert = MediaPlayerInertGeneratorPanel::createForPlayer(player, parent))
        return inert;
    return nullptr;
}

FilePlayerPanel::FilePlayerPanel(const std::shared_ptr<FilePlayer>& player, QWidget* parent)
    : QWidget(parent), player_(player)
{
    setObjectName(QStringLiteral("FilePlayerView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // The holder takes all the stretch, so spare height goes to the source's panel while the
    // source row and the audio controls stay below it.
    holder_ = new QWidget(this);
    holder_->setObjectName(QStringLiteral("FilePlayerSourceView"));
    auto* holderLayout = new QVBoxLayout(holder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(holder_, 1);
    auto* row = new QHBoxLayout();
    sourcesPopUp_ = new PLPopUpButton(this);
    sourcesPopUp_->setObjectName(QStringLiteral("sourcesPopUpButton"));
    ejectButton_ = new PLButton(this);
    ejectButton_->setObjectName(QStringLiteral("ejectButton"));
    row->addWidget(sourcesPopUp_, 1);
    row->addWidget(ejectButton_);
    layout->addLayout(row);
    audioPanel_ = new MediaPlayerAudioControllerPanel(player->audioController(), this);
    layout->addWidget(audioPanel_);

    // Here the widgets join the player's own items as views, so what they show and trigger is the
    // player's state and no copy in the panel has to be kept in step.
    player->sourcesPopUpButton()->addView(sourcesPopUp_);
    player->ejectButton()->addView(ejectButton_);

    const qint64 kinds[] = {MediaSourceType::movie, MediaSourceType::quartzComposer, MediaSourceType::image,
                            MediaSourceType::receiver, MediaSourceType::coreImage, MediaSourceType::isf,
                            MediaSourceType::vuo, MediaSourceType::touchDesigner};
    // Kinds without a panel get no map entry. The others are hidden before they join the layout,
    // because _showCurrentSource only reveals the new panel and hides the previously shown one; it
    // never goes through the rest.
    for (qint64 kind : kinds)
        if (QWidget* panel = createPanelForPlayer(player->playerForSourceType(kind), holder_)) {
            panel->hide();
            holderLayout->addWidget(panel);
            playerPanels_[kind] = panel;
        }

    // The member must own the bridge: the player keeps only a weak reference, so a temporary would
    // expire at once and no callback would arrive.
    bridge_ = std::make_shared<Bridge>(this);
    player->setViewDelegate(bridge_);
    // The delegate reports changes only, so the source already loaded has to be shown by hand.
    _showCurrentSource();
}

QSize FilePlayerPanel::minimumSizeHint() const
{
    // The player's minimum is a floor under what the shown controls need, not a cap on it.
    const auto player = player_.lock();
    // expandedTo takes the larger value in each direction: a hint of 300 by 200 with a player
    // minimum of 250 by 260 gives 300 by 260. The default QSize is -1 by -1, so a vanished player
    // changes nothing.
    return QWidget::minimumSizeHint().expandedTo(player ? player->minViewSize().toSize() : QSize());
}

FilePlayerPanel::~FilePlayerPanel()
{
    // The player's weak reference to the bridge expires here; the controls leave their items as
    // they go.
    bridge_.reset();
}

// Null both for a kind that never had a panel and for one whose panel has since been deleted,
// which the QPointer reports.
QWidget* FilePlayerPanel::panelForSourceType(qint64 type) const
{
    const auto it = playerPanels_.find(type);
    return it == playerPanels_.end() ? nullptr : it->second.data();
}

void FilePlayerPanel::_showCurrentSource()
{
    const auto player = filePlayer();
    // A missing or deleted player gives a null source, so no panel matches and the one on show is
    // hidden.
    const auto current = player && !player->deleted() ? player->currentSource() : nullptr;
    QWidget* next = nullptr;
    for (const auto& [kind, panel] : playerPanels_)
        if (panel && current && player->playerForSourceType(kind) == current)
            next = panel;
    // Also returns when both are null, and spares a needless hide and show when the source changed
    // but its kind's panel did not.
    if (next == shownPlayerPanel_)
        return;
    // The old panel is hidden before the new one is shown, so the layout never has to fit both at
    // once.
    if (shownPlayerPanel_)
        shownPlayerPanel_->hide();
    shownPlayerPanel_ = next;
    if (next)
        next->show();
}

void FilePlayerPanel::_showSearchResults(PLMenuItemSearch* searchItem, const QString& text)
{
    const auto player = filePlayer();
    if (!player)
        return;
    // The open menu holding the search field is rebuilt in place: the field and the separators
    // stay, the matches (or, for no text, every source) follow them.
    QMenu* open = nullptr;
    // An action can sit in several objects, and only a menu will do: a failed cast leaves open
    // null and the search goes on.
    for (QObject* o : searchItem->associatedObjects())
        if ((open = qobject_cast<QMenu*>(o)))
            break;
    if (!open)
        return;
    // actions() returns a list by value, so removing entries from the menu does not disturb the
    // loop.
    for (QAction* a : open->actions())
        if (a != searchItem && !a->isSeparator()) {
            open->removeAction(a);
            // Only actions that belong to this menu or to nobody are deleted; one with another
            // parent is merely taken out. deleteLater waits for the event loop, so an action still
            // being handled is not destroyed under its caller.
            if (!a->parent() || a->parent() == open)
                a->deleteLater();
        }
    // The actions may outlive the player, so they hold it weakly and do not keep it loaded.
    std::weak_ptr<FilePlayer> weak = player;
    for (const auto& item : player->searchMediaPlayerMenu(text)) {
        QAction* a = open->addAction(item->title());
        std::weak_ptr<PLMenuItemRep> weakItem = item;
        // The menu is the connection's context, so the handler goes with it and the captured raw
        // pointer cannot dangle. It closes first, even when the player or the item has gone and
        // the choice then comes to nothing.
        QObject::connect(a, &QAction::triggered, open, [weak, weakItem, open] {
            open->close();
            auto self = weak.lock();
            const auto chosen = weakItem.lock();
            if (!self || !chosen || self->deleted())
                return;
            // Chosen by its represented object: the pop-up's item holds a copy of the model.
            const auto popUp = self->sourcesPopUpButton();
            const auto menu = popUp->buttonMenuRep();
            const auto own = menu ? menu->hierItemWithRepresentedObject(chosen->representedObject()) : nullptr;
            // No menu or no matching item leaves the current selection alone.
            if (own)
                popUp->selectItem(own, true);
        });
    }
}
