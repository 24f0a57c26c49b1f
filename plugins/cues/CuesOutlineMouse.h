#pragma once
// The mouse on the cue outline: a click on a media cue's value cell opens its media menu
// (Ctrl-click shows its clip in the Files tab), a right-click or Control-click opens the context
// menu, and a Control-drag or right-drag of a row offers its target to the data-source receivers
// as a data-source drag (by receiver class: a float, bool, colour or string receiver following
// "/<plugin>/<target>"). Reaches the rows and the view through the outline controller and opens
// its menus through CuesOutlineMenus.
//
// Main thread. The controller owns one and forwards its view delegate's mouse calls.
#include "plugins/cues/CuesOutlineHost.h"

#include <QPoint>
#include <QVariantMap>

#include <memory>

class CuesOutlineController;
class CuesOutlineMenus;
class PLNSCuesOutlineView;
class QMouseEvent;

class CuesOutlineMouse {
public:
    using CuePtr = CuesOutlineHost::CuePtr;

    // The controller owns this object and `menus`, and `host` outlives it (all non-owning).
    CuesOutlineMouse(CuesOutlineController& outline, CuesOutlineHost& host, CuesOutlineMenus& menus)
        : outline_(outline), host_(host), menus_(menus)
    {
    }
    CuesOutlineMouse(const CuesOutlineMouse&) = delete;
    CuesOutlineMouse& operator=(const CuesOutlineMouse&) = delete;

    // Each answers as the view delegate's call of the same name.
    bool shouldMouseDown(QMouseEvent* event);
    void mouseDown(QMouseEvent* event);
    bool mouseDragged(QMouseEvent* event);
    void rightMouseDragged(QMouseEvent* event);
    void mouseUp(QMouseEvent* event);
    bool shouldRightMouseDown(PLNSCuesOutlineView* view, QMouseEvent* event);
    bool shouldRightMouseUp(QMouseEvent* event);

    // The receiver snapshots a data-source drag of the cue offers, by receiver class; empty for no
    // drag (no target, a media cue).
    QVariantMap dataSourceDragDict(const CuePtr& cue) const;
    // Starts the drag of the row the mouse went down on, once the mouse has moved.
    void startDSDrag(const QPoint& viewportPos);
    bool actingAsDSDragSource() const { return actingAsDSDragSource_; }

private:
    CuesOutlineController& outline_;   // non-owning: the owner
    CuesOutlineHost& host_;            // non-owning: the owner's host
    CuesOutlineMenus& menus_;          // non-owning: the owner's
    QPoint mouseDownLoc_;
    bool actingAsDSDragSource_ = false;
    std::shared_ptr<char> life_ = std::make_shared<char>(0);   // a deferred context menu checks it
};
