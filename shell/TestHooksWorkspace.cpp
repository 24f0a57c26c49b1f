/*
 * Builds a property map of what the windows show and hands the builder, state(), to
 * driveStateAndCommands with a command handler that does nothing. state() asks
 * InspectorChainManager for the two chain windows, then adds the visible top-level windows, the
 * tab strip and the rows of the selected tab's page. The row helpers walk each view's model
 * recursively and let the view's own geometry decide what counts. Rectangles are lists of x, y,
 * width and height in screen coordinates, so helpers working in viewport or widget coordinates
 * have them mapped with mapToGlobal before storing.
 */
#include "shell/TestHooksWorkspace.h"

#include "shell/TestHooksSupport.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspWorkspace.h"

#include <QAbstractItemView>
#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QMainWindow>
#include <QMenuBar>
#include <QTabBar>

namespace {

QVariantList rectList(const QRect& r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

// A null window gives an empty map, so a reader can tell a window that doesn't exist from one that
// is merely hidden, which still has its title, frame and "visible" false.
QVariantMap windowState(QWidget* window)
{
    QVariantMap out;
    if (!window)
        return out;
    out.insert(QStringLiteral("title"), window->windowTitle());
    out.insert(QStringLiteral("frame"), rectList(window->frameGeometry()));
    out.insert(QStringLiteral("visible"), window->isVisible());
    // The menuWidget() test comes first because QMainWindow::menuBar() creates a menu bar when
    // there is none, and reading the state must not change the window.
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->menuWidget()) {
        out.insert(QStringLiteral("menuBarWidth"), main->menuWidget()->width());
        // Needs greater than width means the menus don't fit: a bar 300 wide whose size hint is
        // 340 is 40 pixels short.
        out.insert(QStringLiteral("menuBarNeeds"), main->menuWidget()->sizeHint().width());
        QVariantMap menus;
        for (QAction* action : main->menuBar()->actions()) {
            const QRect r = main->menuBar()->actionGeometry(action);
            // Keyed by the action's text, so of two menus with the same text the later one
            // replaces the earlier.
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
        // Rows under a collapsed parent have no valid rectangle and are left out, yet the
        // recursion still visits them, so the cost grows with the whole model and not with what is
        // expanded.
        if (view->visualRect(index).isValid())
            out.append(index.data(Qt::DisplayRole).toString());
        shownRows(view, index, out);
    }
}

// Where the view itself draws into the cell (the ink of its delegate), in the viewport's
// coordinates; empty when it draws nothing there.
QRect drawnByView(const QAbstractItemView* view, const QModelIndex& index, const QRect& cell)
{
    QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
    if (!delegate || cell.isEmpty())
        return {};
    // The image is as large as the viewport, so the cell keeps its viewport coordinates and the
    // ink needs no translation. One such image is made for each cell measured.
    QImage image(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = cell;
        option.widget = view;
        option.font = view->font();
        option.palette = view->palette();
        // State_Selected is left out, so a standard delegate paints no selection highlight, which
        // would otherwise count as ink across the cell.
        option.state = QStyle::State_Enabled;
        delegate->paint(&painter, option, index);
    }
    QRect ink;
    // Clipping to the image keeps pixel() within range; a cell scrolled wholly out of the viewport
    // leaves nothing to scan and gives an empty result.
    const QRect within = cell.intersected(image.rect());
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// Every text a shown row draws, by the view or by the cell widgets set on it, with where it is
// on the screen: rows whose texts overlap are unreadable.
void shownRowTexts(const QAbstractItemView* view, const QModelIndex& parent, QVariantList& out)
{
    const QAbstractItemModel* model = view->model();
    QWidget* viewport = view->viewport();
    for (int row = 0; model && row < model->rowCount(parent); ++row) {
        // Children are looked up under column 0, the usual parent column in Qt models, whichever
        // columns the row shows.
        const QModelIndex first = model->index(row, 0, parent);
        QRect rowRect;
        QVariantList texts;
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            const QRect cell = view->visualRect(index);
            if (!cell.isValid())
                continue;
            // The row's rectangle unites its valid cells, including those that draw no text.
            rowRect |= cell;
            const QRect ink = drawnByView(view, index, cell);
            // Anything the delegate paints counts, so a cell with only an icon gives an entry
            // whose text is empty.
            if (!ink.isEmpty())
                texts.append(QVariantMap{{QStringLiteral("text"), index.data(Qt::DisplayRole).toString()},
                                         {QStringLiteral("rect"), rectList(QRect(viewport->mapToGlobal(ink.topLeft()), ink.size()))}});
            QWidget* widget = view->indexWidget(index);
            if (!widget || !widget->isVisible())
                continue;
            QList<QWidget*> shown = widget->findChildren<QWidget*>();
            // findChildren() leaves out the widget it is called on, and a bare label or line edit
            // may itself be the cell widget.
            shown.prepend(widget);
            for (QWidget* w : shown) {
                QString text;
                if (auto* edit = qobject_cast<QLineEdit*>(w))
                    text = edit->text();
                else if (auto* label = qobject_cast<QLabel*>(w))
                    text = label->text();
                if (text.isEmpty() || !w->isVisible())
                    continue;
                // The text's own width, from the start of the field's text area.
                const QRect area = w->contentsRect();
                // Capped at the field's width: in an area 120 wide, a text of 50 gives 50 and a
                // text of 200 gives 120.
                const QRect drawn(area.left(), area.top(), std::min(area.width(), w->fontMetrics().horizontalAdvance(text)), area.height());
                texts.append(QVariantMap{{QStringLiteral("text"), text},
                                         {QStringLiteral("rect"), rectList(QRect(w->mapToGlobal(drawn.topLeft()), drawn.size()))}});
            }
        }
        // Needs any one column to be valid, while shownRows tests column 0 alone, so the entries
        // of "rows" and "rowTexts" need not line up by index.
        if (rowRect.isValid())
            out.append(QVariantMap{{QStringLiteral("rect"), rectList(QRect(viewport->mapToGlobal(rowRect.topLeft()), rowRect.size()))},
                                   {QStringLiteral("texts"), texts}});
        shownRowTexts(view, first, out);
    }
}

// The keys from "tabs" on are absent, not empty, when there is no visible tab view.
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
    // Visible chain windows turn up here a second time, beside any open dialogs and other
    // top-level widgets.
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
        // The QVariant wrapper keeps each rectangle one element: appending the list itself would
        // join its numbers to the outer list, and two tabs would give eight numbers in place of
        // two lists of four.
        rects.append(QVariant(rectList(QRect(tabs->tabBar()->mapToGlobal(r.topLeft()), r.size()))));
    }
    out.insert(QStringLiteral("tabs"), titles);
    out.insert(QStringLiteral("tabRects"), rects);
    out.insert(QStringLiteral("selectedTab"), tabs->currentIndex());
    QStringList rows;
    // Both lists gather the rows of all visible views on the page, one view after another, without
    // marking where one view ends.
    QVariantList rowTexts;
    if (QWidget* page = tabs->currentWidget())
        for (const QAbstractItemView* view : page->findChildren<QAbstractItemView*>())
            if (view->isVisible()) {
                shownRows(view, QModelIndex(), rows);
                shownRowTexts(view, QModelIndex(), rowTexts);
            }
    out.insert(QStringLiteral("rows"), rows);
    out.insert(QStringLiteral("rowTexts"), rowTexts);
    return out;
}

} // namespace

namespace TestHooksWorkspace {

void applyAtLaunch()
{
    // The variable must be exactly "1"; unset or with another value, nothing is set up.
    if (qgetenv("MIRX_TEST_HOOKS") != "1")
        return;
    driveStateAndCommands(QStringLiteral("testHookWorkspaceStatePath"), QString(), &state, [](const QJsonObject&) {});
}

} // namespace TestHooksWorkspace
