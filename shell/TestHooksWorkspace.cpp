#include "shell/TestHooksWorkspace.h"

#include "shell/TestHooksSupport.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspWorkspace.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTabBar>

namespace {

QVariantList rectList(const QRect& r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

QVariantMap windowState(QWidget* window)
{
    QVariantMap out;
    if (!window)
        return out;
    out.insert(QStringLiteral("title"), window->windowTitle());
    out.insert(QStringLiteral("frame"), rectList(window->frameGeometry()));
    out.insert(QStringLiteral("visible"), window->isVisible());
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->menuWidget()) {
        out.insert(QStringLiteral("menuBarWidth"), main->menuWidget()->width());
        out.insert(QStringLiteral("menuBarNeeds"), main->menuWidget()->sizeHint().width());
        QVariantMap menus;
        for (QAction* action : main->menuBar()->actions()) {
            const QRect r = main->menuBar()->actionGeometry(action);
            if (r.isValid() && main->menuBar()->isVisible())
                menus.insert(action->text(), rectList(QRect(main->menuBar()->mapToGlobal(r.topLeft()), r.size())));
        }
        out.insert(QStringLiteral("menus"), menus);
    }
    return out;
}

// The texts of the rows an item view shows, depth first through what is expanded.
void shownRows(const QAbstractItemView* view, const QModelIndex& parent, QStringList& out)
{
    const QAbstractItemModel* model = view->model();
    for (int row = 0; model && row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (view->visualRect(index).isValid())
            out.append(index.data(Qt::DisplayRole).toString());
        shownRows(view, index, out);
    }
}

QVariantMap state()
{
    QVariantMap out;
    auto& chains = InspectorChainManager::mainManager();
    out.insert(QStringLiteral("workspace"), windowState(chains.workspaceChainWindow()));
    out.insert(QStringLiteral("inspector"), windowState(chains.inspectorChainWindow()));
    out.insert(QStringLiteral("workspaceChainShown"), chains.workspaceChainShown());
    QStringList floating;
    if (const auto& chain = chains.inspectorChain())
        for (const auto& object : chain->objects())
            floating.append(object->name());
    out.insert(QStringLiteral("inspectorPanels"), floating);
    QVariantList windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow())
            windows.append(windowState(w));
    out.insert(QStringLiteral("windows"), windows);

    const auto workspace = WorkspaceInspector::mainInstance();
    PLNSTabView* tabs = workspace ? workspace->tabView() : nullptr;
    // Only what the screen shows: a tab view outside the window shows no tabs.
    if (!tabs || !tabs->isVisible())
        return out;
    QStringList titles;
    QVariantList rects;
    for (int i = 0; i < tabs->count(); ++i) {
        titles.append(tabs->tabBar()->tabText(i));
        const QRect r = tabs->tabBar()->tabRect(i);
        rects.append(QVariant(rectList(QRect(tabs->tabBar()->mapToGlobal(r.topLeft()), r.size()))));
    }
    out.insert(QStringLiteral("tabs"), titles);
    out.insert(QStringLiteral("tabRects"), rects);
    out.insert(QStringLiteral("selectedTab"), tabs->currentIndex());
    QStringList rows;
    if (QWidget* page = tabs->currentWidget())
        for (const QAbstractItemView* view : page->findChildren<QAbstractItemView*>())
            if (view->isVisible())
                shownRows(view, QModelIndex(), rows);
    out.insert(QStringLiteral("rows"), rows);
    return out;
}

} // namespace

namespace TestHooksWorkspace {

void applyAtLaunch()
{
    if (qgetenv("MIRX_TEST_HOOKS") != "1")
        return;
    driveStateAndCommands(QStringLiteral("testHookWorkspaceStatePath"), QStringLiteral("testHookWorkspaceCommandsPath"),
                          &state, [](const QJsonObject&) {});
}

} // namespace TestHooksWorkspace
