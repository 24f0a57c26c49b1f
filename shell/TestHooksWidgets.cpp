#include "shell/TestHooksWidgets.h"

#include "platform/sprites/PLSprite.h"
#include "render/layers/CompositeeQuadSpriteView.h"
#include "render/layers/panels/CompositeeQuadSpriteWidget.h"
#include "shell/TestHooksSupport.h"
#include "ui/controls/ButtonUIObjectControl.h"
#include "ui/controls/PopUpButtonUIObjectControl.h"
#include "ui/workspace/DragTabWindow.h"
#include "ui/workspace/windows/BottomBarPlusMinus.h"
#include "ui/workspace/windows/BottomBarPlusMinusSprocket.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTabBar>
#include <QWidget>

// "testHookWidgetsPath" gets (XML property list, when it changed) "windows": every visible
// top-level window as {"title", "class", "rect"}, and "widgets": every visible widget that a
// performer can point at, as {"window" (its window's title), "class", "name" (object name), "text",
// "rect", "enabled"; "focus" true for the widget that has the keyboard; "checked" for a checkable
// button, "value" for a slider}; tabs of a tab bar, items of a menu bar or an open menu, the rows
// an item view shows (column 0, "row" their path of row numbers, "columns" each column's cell, []
// when hidden) and the plus, minus and sprocket buttons of a list's bottom bar ("plus", "minus",
// "sprocket") and the corner handles of a quad-warp editor ("quad handle", named "Top Left" and so
// on) and a tab window's inspect button ("title button" "inspect", while shown) come as entries of
// their own; any other widget comes with its class and name only. Rectangles are global: [x, y,
// w, h].

namespace {

const QString kPathKey = QStringLiteral("testHookWidgetsPath");

QVariantList rectOf(const QWidget* w, const QRect& local)
{
    const QPoint at = w->mapToGlobal(local.topLeft());
    return {at.x(), at.y(), local.width(), local.height()};
}

QVariantMap entry(const QWidget* w, const QString& window, const QString& text, const QRect& local)
{
    QVariantMap e{{QStringLiteral("window"), window},
                  {QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
                  {QStringLiteral("name"), w->objectName()},
                  {QStringLiteral("text"), text},
                  {QStringLiteral("rect"), rectOf(w, local)},
                  {QStringLiteral("enabled"), w->isEnabled()}};
    if (w == QApplication::focusWidget())
        e.insert(QStringLiteral("focus"), true);
    return e;
}

void addRows(const QAbstractItemView* view, const QModelIndex& parent, const QString& prefix, const QString& window,
             QVariantList& out)
{
    const QAbstractItemModel* model = view->model();
    const QRect shown = view->viewport()->rect();
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex index = model->index(r, 0, parent);
        const QRect cell = view->visualRect(index);
        const QString path = prefix.isEmpty() ? QString::number(r) : prefix + QLatin1Char('/') + QString::number(r);
        if (cell.isValid() && shown.intersects(cell)) {
            QVariantMap row = entry(view->viewport(), window, index.data().toString(), cell.intersected(shown));
            row.insert(QStringLiteral("class"), QStringLiteral("row"));
            row.insert(QStringLiteral("name"), view->objectName());
            row.insert(QStringLiteral("row"), path);
            // Every shown column's cell, so that a case can point at a cell past column 0.
            QVariantList columns;
            for (int c = 0; c < model->columnCount(parent); ++c) {
                const QRect at = view->visualRect(model->index(r, c, parent));
                columns.append(at.isValid() && shown.intersects(at) ? QVariant(rectOf(view->viewport(), at.intersected(shown)))
                                                                    : QVariant(QVariantList{}));
            }
            row.insert(QStringLiteral("columns"), columns);
            out.append(row);
        }
        if (model->hasChildren(index))
            addRows(view, index, path, window, out);
    }
}

void addWidget(QWidget* w, const QString& window, QVariantList& out)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        QVariantMap button = entry(w, window, b->text(), w->rect());
        if (b->isCheckable())
            button.insert(QStringLiteral("checked"), b->isChecked());
        out.append(button);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
        QVariantMap s = entry(w, window, QString(), w->rect());
        s.insert(QStringLiteral("value"), slider->value());
        out.append(s);
    } else if (auto* f = qobject_cast<QLineEdit*>(w))
        out.append(entry(w, window, f->text(), w->rect()));
    else if (auto* t = qobject_cast<QPlainTextEdit*>(w))
        out.append(entry(w, window, t->toPlainText(), w->rect()));
    else if (auto* rich = qobject_cast<QTextEdit*>(w))
        out.append(entry(w, window, rich->toPlainText(), w->rect()));
    else if (auto* l = qobject_cast<QLabel*>(w))
        out.append(entry(w, window, l->text(), w->rect()));
    else if (auto* c = qobject_cast<QComboBox*>(w))
        out.append(entry(w, window, c->currentText(), w->rect()));
    else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            QVariantMap tab = entry(w, window, tabs->tabText(i), tabs->tabRect(i));
            tab.insert(QStringLiteral("class"), QStringLiteral("tab"));
            tab.insert(QStringLiteral("current"), i == tabs->currentIndex());
            out.append(tab);
        }
    } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
        for (QAction* a : bar->actions())
            if (a->isVisible() && bar->actionGeometry(a).isValid()) {
                QVariantMap item = entry(w, window, a->text(), bar->actionGeometry(a));
                item.insert(QStringLiteral("class"), QStringLiteral("menubar item"));
                out.append(item);
            }
    } else if (auto* menu = qobject_cast<QMenu*>(w)) {
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator()) {
                QVariantMap item = entry(w, window, a->text(), menu->actionGeometry(a));
                item.insert(QStringLiteral("class"), QStringLiteral("menu item"));
                item.insert(QStringLiteral("enabled"), a->isEnabled());
                item.insert(QStringLiteral("checked"), a->isChecked());
                out.append(item);
            }
    } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        if (view->model())
            addRows(view, QModelIndex(), QString(), window, out);
    } else if (auto* button = dynamic_cast<ButtonUIObjectControl*>(w)) {
        out.append(entry(w, window, button->title(), w->rect()));
    } else if (auto* pop = dynamic_cast<PopUpButtonUIObjectControl*>(w)) {
        out.append(entry(w, window, pop->titleOfSelectedItem(), w->rect()));
    } else if (auto* quad = dynamic_cast<CompositeeQuadSpriteWidget*>(w)) {
        out.append(entry(w, window, QString(), w->rect()));
        static const char* const names[4] = {"Top Left", "Top Right", "Bottom Left", "Bottom Right"};
        for (int i = 0; quad->model() && i < 4; ++i) {
            QVariantMap handle = entry(w, window, QString(), quad->model()->cornerHandleRect(i).toAlignedRect());
            handle.insert(QStringLiteral("class"), QStringLiteral("quad handle"));
            handle.insert(QStringLiteral("name"), QString::fromLatin1(names[i]));
            out.append(handle);
        }
    } else if (auto* plusMinus = dynamic_cast<BottomBarPlusMinus*>(w)) {
        auto* withSprocket = dynamic_cast<BottomBarPlusMinusSprocket*>(w);
        for (const auto& [name, sprite] : {std::pair{"plus", plusMinus->newButton()}, {"minus", plusMinus->deleteButton()},
                                           {"sprocket", withSprocket ? withSprocket->sprocket() : nullptr}})
            if (sprite) {
                QVariantMap button = entry(w, window, QString(), sprite->rect().toAlignedRect());
                button.insert(QStringLiteral("name"), QString::fromLatin1(name));
                out.append(button);
            }
    } else if (auto* tabs = dynamic_cast<DragTabWindow*>(w)) {
        out.append(entry(w, window, QString(), w->rect()));
        // The title bar's buttons are drawn, not widgets.
        if (tabs->inspectButtonShown()) {
            QVariantMap button = entry(w, window, QString(), tabs->inspectButtonRect());
            button.insert(QStringLiteral("class"), QStringLiteral("title button"));
            button.insert(QStringLiteral("name"), QStringLiteral("inspect"));
            out.append(button);
        }
    } else {
        out.append(entry(w, window, QString(), w->rect()));
    }
}

QVariantMap widgetsState()
{
    QVariantList windows, widgets;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        const QString title = top->windowTitle();
        windows.append(QVariantMap{{QStringLiteral("title"), title},
                                   {QStringLiteral("class"), QString::fromLatin1(top->metaObject()->className())},
                                   {QStringLiteral("rect"), rectOf(top, top->rect())}});
        addWidget(top, title, widgets);
        for (QWidget* w : top->findChildren<QWidget*>())
            if (w->isVisible() && w->window() == top)
                addWidget(w, title, widgets);
    }
    return {{QStringLiteral("windows"), windows}, {QStringLiteral("widgets"), widgets}};
}

} // namespace

void TestHooksWidgets::applyAtLaunch()
{
    driveStateAndCommands(kPathKey, QString(), widgetsState, [](const QJsonObject&) {});
}
