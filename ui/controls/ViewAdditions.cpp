/*
 * Stateless helpers over Qt's item, tab and scroll views and its file dialog. A null widget is
 * accepted throughout: actions do nothing and queries return a default such as -1, 0 or (0, 0).
 * Scrolling and reading the origin both go through the scroll bars, whose range limits how far a
 * request gets.
 */
#include "ui/controls/ViewAdditions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <cmath>
#include <limits>

namespace {

// Clamps before the cast because converting a double outside int's range is undefined: 1e12 gives
// 2147483647, 2.5 gives 3, and NaN or an infinity gives 0.
int toScrollValue(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(std::round(v), double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// The view's state is protected; a member pointer through a subclass reads it.
struct ItemViewAccess : QAbstractItemView {
    static bool isEditing(const QAbstractItemView* v) { return (v->*(&ItemViewAccess::state))() == EditingState; }
};

} // namespace

void settleOpenCellEdit(QAbstractItemView* table)
{
    if (!table || !ItemViewAccess::isEditing(table))
        return;
    // Editors are children of the viewport; the one being typed in has the focus.
    QWidget* editor = nullptr;
    // Climbs from the focused widget because the focus may sit in a child of the editor; ends with
    // null when the focus is outside this viewport.
    for (QWidget* w = QApplication::focusWidget(); w && !editor; w = w->parentWidget())
        if (w->parentWidget() == table->viewport())
            editor = w;
    if (!editor)
        for (QWidget* w : table->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && !editor)
                editor = w;
    if (editor) {
        // The view's own slots: commit, then close the editor as a finished edit would.
        QMetaObject::invokeMethod(table, "commitData", Q_ARG(QWidget*, editor));
        // Must follow the commit: closing lets the view discard the editor, and the typed text
        // with it.
        QMetaObject::invokeMethod(table, "closeEditor", Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
    if (ItemViewAccess::isEditing(table))
        table->setFocus();   // no editor to settle: the view takes the focus, which ends it
}

int indexOfSelectedTabViewItem(const QTabWidget* tabView) { return tabView ? tabView->currentIndex() : -1; }

// An empty tab view also gives 0, so the result does not prove that a tab exists.
int selectedTabViewIndex(const QTabWidget* tabView) { return std::max(0, indexOfSelectedTabViewItem(tabView)); }

void setDocViewAndScrollToTop(QScrollArea* scrollView, QWidget* documentView)
{
    if (!scrollView)
        return;
    // setWidget takes ownership and deletes the widget it replaces, while takeWidget hands
    // ownership to the caller, hence the explicit delete when clearing.
    if (documentView)
        scrollView->setWidget(documentView);
    else
        delete scrollView->takeWidget();
    if (documentView)
        scrollView->verticalScrollBar()->setValue(scrollView->verticalScrollBar()->minimum());
}

void scrollToPoint(QAbstractScrollArea* scrollView, QPointF point)
{
    if (!scrollView)
        return;
    scrollView->horizontalScrollBar()->setValue(toScrollValue(point.x()));
    scrollView->verticalScrollBar()->setValue(toScrollValue(point.y()));
}

void scrollToNSValuePoint(QAbstractScrollArea* scrollView, std::optional<QPointF> point)
{
    if (point)
        scrollToPoint(scrollView, *point);
}

QPointF scrollOrigin(const QAbstractScrollArea* scrollView)
{
    if (!scrollView)
        return {};
    return QPointF(scrollView->horizontalScrollBar()->value(), scrollView->verticalScrollBar()->value());
}

void beginModalSheetWithCompletionHandler(QFileDialog* panel, std::function<void(int response)> handler)
{
    if (!panel)
        return;
    // Single-shot, so a second finished signal from a reused panel does not reach this handler
    // again.
    QObject::connect(panel, &QDialog::finished, panel, [handler = std::move(handler)](int result) {
        if (handler)
            handler(result == QDialog::Accepted ? 1 : 0);
    }, Qt::SingleShotConnection);
    panel->setWindowModality(Qt::ApplicationModal);
    panel->open();
}

void performBlock(const std::function<void()>& block)
{
    if (block)
        block();
}
