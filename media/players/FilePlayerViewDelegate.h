#pragma once
// What a FilePlayer tells the panel that shows it, beyond what its control items tell their own
// views. The player holds it weakly, so a panel that goes away leaves nothing behind, and calls it
// on the main thread only.
#include <QString>

class FilePlayer;
class PLMenuItemSearch;

class FilePlayerViewDelegate {
public:
    virtual ~FilePlayerViewDelegate() = default;

    // The current source kind changed: show the panel of player->currentSource().
    virtual void filePlayerSourceChanged(FilePlayer* player) { (void)player; }
    // Text was typed into the source menu's search field: fill the open menu that holds
    // `searchItem` with player->searchMediaPlayerMenu(text).
    virtual void filePlayerShowSearchResults(FilePlayer* player, PLMenuItemSearch* searchItem, const QString& text)
    {
        (void)player, (void)searchItem, (void)text;
    }
};
