#pragma once
// One update of a pop-up's menu to the contents of another: the new items are listed in the new
// order, keeping every old item equal to a new one (first come first served on both sides, so
// its identity and receiver stay); a leaf that became a group, or the reverse, is a new item.
// New items are copies (without receivers) wired by the pop-up. Afterwards the receivers of
// replaced leaves that hold settings move to new leaves of the same title (exactly, then with
// leading blanks aside), and whatever is left of the replaced items' receivers is torn down.
// Threads: the caller's; the pop-up holds its menu-update lock over run and the hand-over.
#include "ui/items/popup/PUBMenuItem.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QList>

#include <functional>
#include <memory>

class PUBMenuUpdate {
public:
    using Wire = std::function<void(const std::shared_ptr<PUBMenuItem>&)>;
    // `stopped` answers true once the pop-up is torn down: the update goes no deeper.
    PUBMenuUpdate(Wire wire, std::function<bool()> stopped) : wire_(std::move(wire)), stopped_(std::move(stopped)) {}

    // Menu `a` takes the contents of `b` (none empties it).
    void run(const std::shared_ptr<PLMenuRep>& a, const std::shared_ptr<PLMenuRep>& b);
    void handOverReceivers();
    void destroyRemovedReceivers();

private:
    Wire wire_;
    std::function<bool()> stopped_;
    // The replaced items: groups and leaves with a receiver.
    QList<std::shared_ptr<PUBMenuItem>> removed_;
    // The new leaves with a title.
    QList<std::shared_ptr<PUBMenuItem>> created_;
};
