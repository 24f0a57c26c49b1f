/*
 * A text browser that is created on the main thread and torn down once, with size and scroll
 * queries that have fixed answers for an empty document. An explicit teardown and the destructor
 * share one path, guarded by the deleted flag.
 */
#include "ui/controls/views/PLWebView.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"

#include <QScrollBar>
#include <QTextDocument>

#include <cmath>

PLWebView* PLWebView::create(QWidget* parent)
{
    if (!isMainThread()) {
        PLLog("\t\tERR: tried to init a WebView on non-main thread! %s", "-[PLWebView initWithFrame:]");
        return nullptr;
    }
    return new PLWebView(parent);
}

PLWebView::PLWebView(QWidget* parent) : QTextBrowser(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PLWebView::~PLWebView()
{
    // Virtual calls no longer reach a subclass here, so a subclass with its own teardown must run
    // it from its own destructor.
    if (!deleted())
        PLWebView::prepareToBeDeleted();
}

void PLWebView::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    // Nobody hears of links, loads or edits any more.
    disconnect(this, nullptr, nullptr, nullptr);
    if (document())
        document()->disconnect(this);
    hide();
    if (parentWidget())
        setParent(nullptr);
}

bool PLWebView::hasDocument() const
{
    return document() && !document()->isEmpty();
}

QSizeF PLWebView::getPageSize() const
{
    return hasDocument() ? document()->size() : QSizeF(320, 240);
}

QRectF PLWebView::documentVisibleRect() const
{
    if (!hasDocument())
        return {};
    return QRectF(QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()), QSizeF(viewport()->size()));
}

void PLWebView::scrollDocumentViewToPoint(const QPointF& point)
{
    // Clamping lets NaN through, and converting NaN to int is undefined, so such points are
    // dropped first.
    if (!hasDocument() || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    // The limit keeps the conversion within int; the scroll bar then applies its own range.
    horizontalScrollBar()->setValue(int(std::clamp(point.x(), -1e9, 1e9)));
    verticalScrollBar()->setValue(int(std::clamp(point.y(), -1e9, 1e9)));
}
