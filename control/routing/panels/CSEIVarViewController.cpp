/*
 * Shows the names in a parentless popup frame holding one read-only text view. The setters store
 * their lists and rebuild the whole text, while opening stores a completion handler and places the
 * frame beside the given rectangle. However the popup gets closed, hideEvent() is the single place
 * that runs the handler, and it does so before close() returns. Opening, closing and text updates
 * requested from another thread are posted to the main one through guarded pointers, so a request
 * whose controller has died is dropped.
 */
#include "control/routing/panels/CSEIVarViewController.h"

#include "control/routing/panels/CSEIVarButton.h"
#include "platform/foundation/PLLog.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QThread>
#include <QVBoxLayout>

namespace {

// Also false when no application object exists.
bool onMain()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

CSEIVarViewController* CSEIVarViewController::createWithButton(CSEIVarButton* button)
{
    return button ? new CSEIVarViewController(button) : nullptr;
}

CSEIVarViewController::CSEIVarViewController(CSEIVarButton* button)
    : QFrame(nullptr, Qt::Popup), parentButton_(button)
{
    setObjectName(QStringLiteral("CSEIVarViewController"));
    setFrameShape(QFrame::StyledPanel);
    // Closing only hides the frame; the button that created the controller decides when to delete
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The click that closes it is not replayed: on its own button it would open it again.
    setAttribute(Qt::WA_NoMouseReplay, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    variableNamesTextView_ = new QPlainTextEdit(this);
    variableNamesTextView_->setObjectName(QStringLiteral("variableNamesTextView"));
    variableNamesTextView_->setReadOnly(true);
    layout->addWidget(variableNamesTextView_);
    resize(260, 220);
    // Must come after the text view is created, as it writes into it. With empty lists it shows
    // just the two headings.
    _updateVariableNamesUI();
}

CSEIVarViewController::~CSEIVarViewController() = default;

CSEIVarButton* CSEIVarViewController::parentButton() const
{
    return parentButton_;
}

void CSEIVarViewController::openPickerRelativeToRect(const QRect& rect, QWidget* view, unsigned edge, ClosedHandler completion)
{
    if (!onMain()) {
        QPointer<CSEIVarViewController> self(this);
        // The view may die before the queued call runs; it then arrives as null, nothing is shown
        // and the failure is logged.
        QPointer<QWidget> v(view);
        QMetaObject::invokeMethod(qApp, [self, rect, v, edge, completion] {
            if (self)
                self->openPickerRelativeToRect(rect, v, edge, completion);
        }, Qt::QueuedConnection);
        return;
    }
    // Stored before show(), so that a popup hidden straight away still reports its closing.
    popoverClosedHandler_ = std::move(completion);
    if (view) {
        // For a 200 x 100 rectangle at global (0, 0), edge 2 and a 260 x 220 popover, right() is
        // 199 and the centre's y is 49, which puts the popover at (199, -61): touching the right
        // edge and centred vertically.
        const QRect g(view->mapToGlobal(rect.topLeft()), rect.size());
        QPoint at;
        switch (edge) {
        case 0: at = QPoint(g.left() - width(), g.center().y() - height() / 2); break;
        case 1: at = QPoint(g.center().x() - width() / 2, g.bottom()); break;
        case 3: at = QPoint(g.center().x() - width() / 2, g.top() - height()); break;
        default: at = QPoint(g.right(), g.center().y() - height() / 2); break;
        }
        move(at);
        show();
    }
    if (!isVisible())
        PLLog("ERR: popover not shown in %s", __func__);
}

void CSEIVarViewController::closeClicked()
{
    if (!onMain()) {
        QPointer<CSEIVarViewController> self(this);
        QMetaObject::invokeMethod(qApp, [self] { if (self) self->closeClicked(); }, Qt::QueuedConnection);
        return;
    }
    close();
}

void CSEIVarViewController::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Closed by the button or by a click elsewhere: the handler hears of it once.
    if (auto handler = std::exchange(popoverClosedHandler_, nullptr))
        handler();
}

void CSEIVarViewController::setItemVariableNames(const QStringList& names)
{
    itemVariableNames_ = names;
    _updateVariableNamesUI();
}

void CSEIVarViewController::setExpressionVariableNames(const QStringList& names)
{
    expressionVariableNames_ = names;
    _updateVariableNamesUI();
}

void CSEIVarViewController::setSelectedExpressionVariableNames(const QStringList& names)
{
    selectedExpressionVariableNames_ = names;
    _updateVariableNamesUI();
}

void CSEIVarViewController::setItemVariableNames(const QStringList& items, const QStringList& expressions,
                                                 const QStringList& selected)
{
    itemVariableNames_ = items;
    expressionVariableNames_ = expressions;
    selectedExpressionVariableNames_ = selected;
    _updateVariableNamesUI();
}

QString CSEIVarViewController::variableListing(const QStringList& items, const QStringList& expressions,
                                               const QStringList& selected)
{
    QStringList exprs;
    // Selected names are listed even when they are missing from the expressions list.
    for (const QString& n : selected)
        exprs.append(QStringLiteral("%1  \u2B05\uFE0E  (This Expression)").arg(n));
    for (const QString& n : expressions)
        if (!selected.contains(n))
            exprs.append(n);
    const QString sep = QStringLiteral("\n    ");
    // Passing both strings to one arg() call replaces the two markers in a single pass, so a "%2"
    // inside an item name stays as text. An empty list leaves a blank indented line under its
    // heading.
    return QStringLiteral("UI Items:\n    %1\nExpressions:\n    %2").arg(items.join(sep), exprs.join(sep));
}

QString CSEIVarViewController::listingText() const
{
    // Reads the widget rather than the lists, so it reflects the last refresh that has actually
    // run.
    return variableNamesTextView_->toPlainText();
}

void CSEIVarViewController::_updateVariableNamesUI()
{
    if (!onMain()) {
        QPointer<CSEIVarViewController> self(this);
        // The queued call reads the lists when it runs, not when it was posted, so it shows
        // whatever they hold by then.
        QMetaObject::invokeMethod(qApp, [self] { if (self) self->_updateVariableNamesUI(); }, Qt::QueuedConnection);
        return;
    }
    variableNamesTextView_->setPlainText(
        variableListing(itemVariableNames_, expressionVariableNames_, selectedExpressionVariableNames_));
}
