#pragma once
// The menus of the cue outline: the media menu a media cue's value cell opens (the "<Eject>" item
// first, then the host's entries, a page per folder; a chosen item applies to that cue unless it
// is locked), and the host's context menu opened at a row, which becomes the row acted on when
// nothing is selected (cuesActedOn). Reaches the rows and the view through the outline controller.
//
// Main thread. The controller owns one and its menus go with the view.
#include "plugins/cues/CuesOutlineHost.h"

#include <QPoint>
#include <QString>

#include <memory>

class CuesOutlineController;
class QMenu;

class CuesOutlineMenus {
public:
    using CuePtr = CuesOutlineHost::CuePtr;

    // The controller owns these menus and `host` outlives it (both non-owning).
    CuesOutlineMenus(CuesOutlineController& outline, CuesOutlineHost& host) : outline_(outline), host_(host) {}
    CuesOutlineMenus(const CuesOutlineMenus&) = delete;
    CuesOutlineMenus& operator=(const CuesOutlineMenus&) = delete;

    // The media menu of a media cue, parented to the view and deleted when closed; null without
    // a cue or a view.
    QMenu* makeMediaMenu(const CuePtr& cue);
    // An item with a path, or "<Eject>" (a null path): applied to the cue whose menu was open.
    void fileMenuUsed(const QString& path, const QString& title);

    // The host's context menu at `globalPos` for the row at `viewportPos` (none: below the rows):
    // that row becomes the clicked one and is selected unless it already is (added to the
    // selection with Shift).
    void openContextMenu(const QPoint& viewportPos, Qt::KeyboardModifiers modifiers, const QPoint& globalPos);
    // The row last right-clicked, while it lives.
    CuePtr clickedCue() const { return clickedCue_.lock(); }

private:
    CuesOutlineController& outline_;   // non-owning: the owner
    CuesOutlineHost& host_;            // non-owning: the owner's host
    std::weak_ptr<CueValue> clipCue_;      // the cue whose media menu was made last
    std::weak_ptr<CueValue> clickedCue_;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);   // the menus' actions check it
};
