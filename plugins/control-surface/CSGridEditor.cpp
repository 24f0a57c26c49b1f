/*
 * Builds the panel's context menu on request and hands its choices to the panel's own _ctxMenu
 * methods. The panel is locked anew at each use, so a menu or editor that outlives it does
 * nothing. The menu has no parent widget: it deletes itself on closing, and the editor disposes of
 * one still open when it makes the next or goes itself.
 */
#include "plugins/control-surface/CSGridEditor.h"

#include <QCursor>
#include <QMenu>

CSGridEditor::CSGridEditor(UIBuilderView* view, const std::shared_ptr<ControlSurfaceView>& panel)
    : UIBuilderGridEditor(view), panel_(panel)
{
}

CSGridEditor::~CSGridEditor()
{
    if (menu_)
        menu_->deleteLater();
}

void CSGridEditor::_displayCtxMenu()
{
    const auto panel = panel_.lock();
    if (!panel || panel->deleted())
        return;
    if (menu_)
        menu_->deleteLater();
    auto* menu = new QMenu(QStringLiteral("ASDF"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const std::weak_ptr<ControlSurfaceView> weak = panel;
    // popup() returns at once, so an action may fire long after this method has ended; hence the
    // weak capture instead of the locked panel.
    const auto add = [menu, weak](const QString& title, void (ControlSurfaceView::*action)()) {
        QAction* a = menu->addAction(title);
        a->setObjectName(title);
        QObject::connect(a, &QAction::triggered, menu, [weak, action] {
            if (const auto p = weak.lock(); p && !p->deleted())
                (p.get()->*action)();
        });
    };
    add(QStringLiteral("Cut Selected Items"), &ControlSurfaceView::_ctxMenuCut);
    add(QStringLiteral("Copy Selected Items"), &ControlSurfaceView::_ctxMenuCopy);
    add(QStringLiteral("Paste Items"), &ControlSurfaceView::_ctxMenuPaste);
    add(QStringLiteral("Duplicate Selected Items"), &ControlSurfaceView::_ctxMenuDupBox);
    menu->addSeparator();
    add(QStringLiteral("Delete Selected Items"), &ControlSurfaceView::_ctxMenuDelBox);
    menu_ = menu;
    menu->popup(QCursor::pos());
}

void CSGridEditor::_ctxMenuDelBox(QObject* sender)
{
    (void)sender;
    if (const auto p = panel_.lock())
        p->_ctxMenuDelBox();
}

void CSGridEditor::_ctxMenuDupBox(QObject* sender)
{
    (void)sender;
    if (const auto p = panel_.lock())
        p->_ctxMenuDupBox();
}
