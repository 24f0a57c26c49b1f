/*
 * Builds a menu of the media bin's files for one cue, applies the file picked from it, and opens
 * the host's context menu where the user clicked. The cue is held weakly from building to picking,
 * so one destroyed in between is skipped.
 */
#include "plugins/cues/CuesOutlineMenus.h"

#include "plugins/cues/CuesOutlineController.h"
#include "plugins/cues/models/CueValue.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>

QMenu* CuesOutlineMenus::makeMediaMenu(const CuePtr& cue)
{
    PLNSCuesOutlineView* view = outline_.view();
    if (!cue || !view)
        return nullptr;
    clipCue_ = cue;
    auto* menu = new QMenu(view);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu belongs to the view, which may outlive this object; the token keeps a late pick
    // from reaching it.
    std::weak_ptr<void> life = life_;
    auto addItem = [this, life](QMenu* into, const QString& title, const QString& path) {
        QAction* action = into->addAction(title);
        QObject::connect(action, &QAction::triggered, into, [this, life, title, path] {
            if (!life.expired())
                fileMenuUsed(path, title);
        });
    };
    addItem(menu, QStringLiteral("<Eject>"), QString());
    for (const auto& entry : host_.mediaMenuEntries()) {
        if (entry.children.isEmpty() && !entry.path.isEmpty()) {
            addItem(menu, entry.title, entry.path);
            continue;
        }
        QMenu* page = menu->addMenu(entry.title);
        for (const auto& file : entry.children)
            if (!file.path.isEmpty())
                addItem(page, file.title, file.path);
    }
    return menu;
}

void CuesOutlineMenus::fileMenuUsed(const QString& path, const QString& title)
{
    const CuePtr cue = clipCue_.lock();
    // Tested at the pick, since the cue can be deleted or locked while the menu is open.
    if (!cue || cue->deleted() || cue->locked())
        return;
    // An empty path clears the clip only when it comes with the eject title.
    if (path.isEmpty() && title != QLatin1String("<Eject>"))
        return;
    cue->setFilePath(path.isEmpty() ? QString() : path);
    outline_.reloadOutline();
}

void CuesOutlineMenus::openContextMenu(const QPoint& viewportPos, Qt::KeyboardModifiers modifiers, const QPoint& globalPos)
{
    PLNSCuesOutlineView* view = outline_.view();
    if (!view)
        return;
    const QModelIndex index = view->indexAt(viewportPos);
    if (index.isValid()) {
        clickedCue_ = outline_.cueAtIndex(index);
        // A click inside the selection keeps it. With rows 2 to 4 selected, clicking 3 changes
        // nothing, clicking 7 leaves only 7, and Shift gives 2, 3, 4 and 7.
        if (!view->selectionModel()->isRowSelected(index.row(), index.parent()))
            view->selectionModel()->select(index, ((modifiers & Qt::ShiftModifier) ? QItemSelectionModel::Select
                                                                                   : QItemSelectionModel::ClearAndSelect)
                                                      | QItemSelectionModel::Rows);
    } else
        clickedCue_.reset();
    if (QMenu* menu = host_.contextualMenu())
        menu->popup(globalPos);
}
