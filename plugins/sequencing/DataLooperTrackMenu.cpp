/*
 * Builds a Qt menu from the track class's menu model and ties its items to the caller's handlers
 * by position, then shows it without blocking. The menu deletes itself on closing.
 */
#include "plugins/sequencing/DataLooperTrackMenu.h"

#include "plugins/sequencing/models/DataLooperTrack.h"
#include "ui/workspace/PLSystemMenus.h"
#include "ui/workspace/models/PLMenuRep.h"

#include <QAction>
#include <QMenu>

namespace DataLooperTrackMenu {

QMenu* create(QWidget* parent, const Handlers& handlers)
{
    const auto rep = DataLooperTrack::createContextualMenu();
    QMenu* menu = rep ? PLSystemMenus::createNSMenuFromMe(*rep) : new QMenu;
    // Passing the current flags keeps the menu a popup window; setParent with the parent alone
    // would reset them.
    menu->setParent(parent, menu->windowFlags());
    menu->setObjectName(QStringLiteral("dataLooperTrackMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Must follow the item order of the menu model; the null entries stand at the places that get
    // no handler.
    const std::function<void()>* byIndex[] = {&handlers.copyThisSection, &handlers.copyEntireTrack, nullptr,
                                              &handlers.pasteByInserting, &handlers.pasteByReplacingSection,
                                              &handlers.pasteByReplacingTrack, nullptr, &handlers.duplicateTrack,
                                              &handlers.deleteTrack};
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size() && i < int(std::size(byIndex)); ++i) {
        QAction* a = actions[i];
        if (a->isSeparator() || !byIndex[i])
            continue;
        // The model's items carry no target: the view that opened the menu does the work.
        a->disconnect();
        // Copied because popUp() returns at once, and the caller's Handlers may be gone when an
        // item is chosen.
        const std::function<void()> fn = *byIndex[i];
        a->setEnabled(bool(fn));
        if (fn)
            QObject::connect(a, &QAction::triggered, menu, [fn] { fn(); });
    }
    return menu;
}

void popUp(QWidget* parent, const QPoint& globalPos, const Handlers& handlers)
{
    create(parent, handlers)->popup(globalPos);
}

} // namespace DataLooperTrackMenu
