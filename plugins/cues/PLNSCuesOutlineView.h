#pragma once
// The cue list's outline: the themed outline with the cue list's own mouse and key questions
// asked of its delegate before the standard handling, and a reload that never loses typed text
// (a cell being edited is committed first when its text changed, else the edit is aborted).
// Return, keypad Enter, Delete/Backspace and Shift+arrows go to the delegate; every key the view
// does not use, and the arrows while hardware learn is on, go to the application's key handling.
// Main thread only, except reloadData (as the base).
#include "ui/controls/views/PLNSOutlineView.h"

#include <QModelIndex>
#include <QSet>

class PLNSCuesOutlineView;

// The delegate protocol of the cue outline. Every answer defaults to the standard handling.
class PLNSCuesOutlineViewDelegate : public PLNSOutlineViewDelegate {
public:
    virtual bool outlineViewShouldMouseDown(PLNSCuesOutlineView* view, QMouseEvent* event) { (void)view, (void)event; return true; }
    // Answered true: the drag was taken (a data-source drag), the standard handling does not run.
    virtual bool outlineViewMouseDragged(PLNSCuesOutlineView* view, QMouseEvent* event) { (void)view, (void)event; return false; }
    virtual void outlineViewRightMouseDragged(PLNSCuesOutlineView* view, QMouseEvent* event) { (void)view, (void)event; }
    virtual void outlineViewMouseUp(PLNSCuesOutlineView* view, QMouseEvent* event) { (void)view, (void)event; }
    virtual bool outlineViewShouldRightMouseDown(PLNSCuesOutlineView* view, QMouseEvent* event) { (void)view, (void)event; return true; }
    virtual bool outlineViewShouldRightMouseUp(PLNSCuesOutlineView* view, QMouseEvent* event) { (void)view, (void)event; return true; }
    // Answered: the key is used up.
    virtual bool outlineViewReturnKeyPressed(PLNSCuesOutlineView* view, QKeyEvent* event) { (void)view, (void)event; return false; }
    virtual bool outlineViewDeleteKeyPressed(PLNSCuesOutlineView* view, QKeyEvent* event) { (void)view, (void)event; return false; }
    // False uses the key up; true lets the standard handling (collapse, expand) run.
    virtual bool outlineViewShouldLeftArrow(PLNSCuesOutlineView* view, QKeyEvent* event) { (void)view, (void)event; return true; }
    virtual bool outlineViewShouldRightArrow(PLNSCuesOutlineView* view, QKeyEvent* event) { (void)view, (void)event; return true; }
    virtual void outlineViewWillEditTableColumn(PLNSCuesOutlineView* view, int column, const QModelIndex& item) { (void)view, (void)column, (void)item; }
};

class PLNSCuesOutlineView : public PLNSOutlineView {
public:
    explicit PLNSCuesOutlineView(QWidget* parent = nullptr);

    // Held weakly; also the base's outline delegate.
    void setCuesDelegate(PLNSCuesOutlineViewDelegate* delegate);
    PLNSCuesOutlineViewDelegate* cuesDelegate() const { return cuesDelegate_.get(); }

    // Commits typed text of an open cell, else aborts the edit; then the themed reload.
    void reloadData();
    void endEditingCommittingIfTyped();
    bool committingEdit() const { return committingEdit_; }
    // Starts editing the cell, telling the delegate first.
    void editColumn(int column, const QModelIndex& row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    // Keys this view takes from the delegate's answers; the rest go to the application's key
    // router, and so do their releases (a learned key is held down until then). The releases of
    // the keys used here go nowhere.
    bool handlesKey(QKeyEvent* event);
    void routeKey(QKeyEvent* event);

    PLNSDelegateRef<PLNSCuesOutlineViewDelegate> cuesDelegate_;
    bool committingEdit_ = false;
    int usedKey_ = 0;          // the last key used up on its press
    QSet<int> routedKeys_;     // pressed keys that went to the router, until their release
};
