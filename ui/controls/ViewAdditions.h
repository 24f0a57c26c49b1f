#pragma once
// Conveniences for tables, tab views, scroll views, save panels and blocks. Main thread only,
// except performBlock (the calling thread). Points are in the widget's own coordinates (y down).
#include <QPointF>

#include <functional>
#include <optional>

class QAbstractItemView;
class QAbstractScrollArea;
class QFileDialog;
class QScrollArea;
class QTabWidget;
class QWidget;

// Ends the cell edit in progress, committing what was typed; nothing when none is open.
void settleOpenCellEdit(QAbstractItemView* table);
// The selected tab's index, or -1 (not found) when none is selected.
int indexOfSelectedTabViewItem(const QTabWidget* tabView);
// The same but 0 when none is selected.
int selectedTabViewIndex(const QTabWidget* tabView);
// Sets the document view and shows its top.
void setDocViewAndScrollToTop(QScrollArea* scrollView, QWidget* documentView);
// Scrolls so that the point of the document is the visible origin; scrollbars follow.
void scrollToPoint(QAbstractScrollArea* scrollView, QPointF point);
void scrollToNSValuePoint(QAbstractScrollArea* scrollView, std::optional<QPointF> point);   // nothing for none
// The document point at the visible origin; (0, 0) without a scroll view.
QPointF scrollOrigin(const QAbstractScrollArea* scrollView);
// Shows the panel window-modally without blocking; the handler gets the response
// (1 for OK, 0 for cancel) once.
void beginModalSheetWithCompletionHandler(QFileDialog* panel, std::function<void(int response)> handler);
// Runs the block at once on the calling thread.
void performBlock(const std::function<void()>& block);
