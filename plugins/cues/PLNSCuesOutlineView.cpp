/*
 * Puts the cue list's delegate between Qt's events and the outline's standard handling. Mouse
 * events ask the delegate first and reach the base class or QTreeView only where its answer
 * allows. Key presses end in one of three places: the delegate, QTreeView's navigation, or the key
 * router by way of routeKey, which notes the key in routedKeys_ so that its release follows it
 * there. Opening a cell passes through edit, which tells the delegate beforehand, and reloadData
 * closes an open cell before the rows change. The delegate may be absent, so each handler has a
 * path without it.
 */
#include "plugins/cues/PLNSCuesOutlineView.h"

#include "plugins/cues/CuesOutlineCells.h"

#include "app/services/TheApplication.h"
#include "platform/foundation/MainThread.h"
#include "ui/controls/UIItemKeyRouter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QThread>

PLNSCuesOutlineView::PLNSCuesOutlineView(QWidget* parent) : PLNSOutlineView(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void PLNSCuesOutlineView::setCuesDelegate(PLNSCuesOutlineViewDelegate* delegate)
{
    // The same object serves two references: this one keeps the cue protocol's type, the base's
    // sees only the general outline protocol. Set both together, or the two would answer for
    // different delegates.
    cuesDelegate_.set(delegate);
    setOutlineDelegate(delegate);
}

void PLNSCuesOutlineView::reloadData()
{
    // Comes first because the open editor is found through the current index, which the reload may
    // take away.
    endEditingCommittingIfTyped();
    PLNSOutlineView::reloadData();
}

void PLNSCuesOutlineView::endEditingCommittingIfTyped()
{
    // Another thread must not touch the editor widget. The committingEdit_ test stops re-entry:
    // writing the text can change the model, and a reload set off by that would come back here
    // while the first commit is still running.
    if (QThread::currentThread() != thread() || committingEdit_ || state() != QAbstractItemView::EditingState)
        return;
    const QModelIndex index = currentIndex();
    QWidget* editor = index.isValid() ? indexWidget(index) : nullptr;
    auto* field = qobject_cast<QLineEdit*>(editor);
    if (!field) {
        // Editors of other kinds commit as they change; close what is open.
        if (editor)
            closePersistentEditor(index);
        return;
    }
    committingEdit_ = true;
    // What the editor opened with, in its cell's format (a timecode cell's text, not its seconds).
    const auto* cells = qobject_cast<const CuesOutlineCells*>(itemDelegateForIndex(index));
    const QString shown = cells ? cells->editingText(index) : index.data(Qt::EditRole).toString();
    // Untouched text is dropped without a write: a cell opened as "Intro" and still "Intro" leaves
    // the model alone, while "Intro 2" goes through commitData.
    if (field->text() == shown)
        QAbstractItemView::closeEditor(field, QAbstractItemDelegate::RevertModelCache);
    else {
        // The commit must precede the close, since closeEditor lets go of the widget that holds
        // the text. NoHint keeps the view from moving on to edit a neighbouring cell.
        commitData(field);
        QAbstractItemView::closeEditor(field, QAbstractItemDelegate::NoHint);
    }
    committingEdit_ = false;
}

void PLNSCuesOutlineView::editColumn(int column, const QModelIndex& row)
{
    if (!model() || column < 0 || column >= model()->columnCount(row.parent()))
        return;
    const QModelIndex cell = row.isValid() ? row.siblingAtColumn(column) : QModelIndex();
    if (!cell.isValid())
        return;
    // Made current first, because endEditingCommittingIfTyped looks for the open editor at the
    // current index.
    setCurrentIndex(cell);
    edit(cell, QAbstractItemView::EditKeyPressed, nullptr);
    if (auto* field = qobject_cast<QLineEdit*>(indexWidget(cell)))
        field->selectAll();
}

// Qt also calls this with NoEditTriggers while passing ordinary events along, so the delegate is
// told only for a real trigger on an editable cell with no edit running. It gets the row's column
// 0 index as the item, whichever column is edited. The base decides afterwards whether an editor
// opens.
bool PLNSCuesOutlineView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (trigger != QAbstractItemView::NoEditTriggers && index.isValid() && state() != QAbstractItemView::EditingState
        && (model()->flags(index) & Qt::ItemIsEditable))
        if (PLNSCuesOutlineViewDelegate* d = cuesDelegate_.get())
            d->outlineViewWillEditTableColumn(this, index.column(), index.siblingAtColumn(0));
    return PLNSOutlineView::edit(index, trigger, event);
}

bool PLNSCuesOutlineView::handlesKey(QKeyEvent* event)
{
    PLNSCuesOutlineViewDelegate* d = cuesDelegate_.get();
    const bool learning = TheApplication::hardwareLearnFlag();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (d && d->outlineViewReturnKeyPressed(this, event))
            return true;
        routeKey(event);
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (d && d->outlineViewDeleteKeyPressed(this, event))
            return true;
        routeKey(event);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool left = event->key() == Qt::Key_Left;
        // The answer's sense is the reverse of Return and Delete: here false uses the key up. The
        // delegate is asked even while learning, so a key it refuses is not routed either.
        if (d && !(left ? d->outlineViewShouldLeftArrow(this, event) : d->outlineViewShouldRightArrow(this, event)))
            return true;
        if (learning)
            routeKey(event);
        else
            QTreeView::keyPressEvent(event);
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (learning)
            routeKey(event);
        else
            QTreeView::keyPressEvent(event);
        return true;
    default:
        routeKey(event);
        return true;
    }
}

void PLNSCuesOutlineView::keyPressEvent(QKeyEvent* event)
{
    // A press that came from an editor stops here and adds nothing to routedKeys_, so neither the
    // delegate nor the router acts on it.
    if (core().keyCameFromEditor()) {
        event->accept();
        return;
    }
    usedKey_ = event->key();
    handlesKey(event);
}

void PLNSCuesOutlineView::routeKey(QKeyEvent* event)
{
    // Repeats are forwarded too, but only the first press marks the key as held.
    if (!event->isAutoRepeat())
        routedKeys_.insert(event->key());
    UIItemKeyRouter::keyPressed(event);
}

void PLNSCuesOutlineView::keyReleaseEvent(QKeyEvent* event)
{
    // The press of a key used here did all that key does.
    if (!event->isAutoRepeat() && routedKeys_.remove(event->key()))
        UIItemKeyRouter::keyPressed(event);
    event->accept();
}

void PLNSCuesOutlineView::mousePressEvent(QMouseEvent* event)
{
    // Stored ahead of both button branches, so the modifiers are recorded even when the delegate
    // takes the click.
    core().setModifiersOnClick(event->modifiers());
    PLNSCuesOutlineViewDelegate* d = cuesDelegate_.get();
    if (event->button() == Qt::RightButton) {
        // The standard handling (a click outside every row deselects) only where the delegate
        // leaves it; on a row the delegate acts on the release.
        if (!d || d->outlineViewShouldRightMouseDown(this, event))
            QTreeView::mousePressEvent(event);
        event->accept();
        return;
    }
    if (d && !d->outlineViewShouldMouseDown(this, event)) {
        event->accept();
        return;
    }
    PLNSOutlineView::mousePressEvent(event);
}

void PLNSCuesOutlineView::mouseMoveEvent(QMouseEvent* event)
{
    PLNSCuesOutlineViewDelegate* d = cuesDelegate_.get();
    // Move events report no single button, hence the test of the held buttons. With a delegate, a
    // right drag never reaches the base.
    if (d && (event->buttons() & Qt::RightButton)) {
        d->outlineViewRightMouseDragged(this, event);
        return;
    }
    if (d && (event->buttons() & Qt::LeftButton) && d->outlineViewMouseDragged(this, event))
        return;
    PLNSOutlineView::mouseMoveEvent(event);
}

void PLNSCuesOutlineView::mouseReleaseEvent(QMouseEvent* event)
{
    PLNSCuesOutlineViewDelegate* d = cuesDelegate_.get();
    if (event->button() == Qt::RightButton) {
        if (!d || d->outlineViewShouldRightMouseUp(this, event))
            QTreeView::mouseReleaseEvent(event);
        event->accept();
        return;
    }
    // The base finishes the release before the delegate hears of it; right releases went the other
    // way above, with the delegate asked first.
    PLNSOutlineView::mouseReleaseEvent(event);
    if (d)
        d->outlineViewMouseUp(this, event);
}

void PLNSCuesOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    // With a delegate the right release opens the menu; a keyboard menu key keeps the base's.
    if (cuesDelegate_.get() && event->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return;
    }
    PLNSOutlineView::contextMenuEvent(event);
}
