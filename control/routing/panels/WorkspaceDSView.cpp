/*
 * Shows one outline row as a label and an inspect button, both acting on the listener of the row
 * last passed to refreshUIWithWorkspaceDSObject. The listener is held weakly; each action takes a
 * strong reference under the lock and works on it after the lock is released. The label tells
 * clicks from drags: a release without a drag toggles the row, while a move far enough from the
 * press asks the cell for its payload and runs the shared drag session.
 */
#include "control/routing/panels/WorkspaceDSView.h"

#include "app/services/TheApplication.h"
#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/ColorNodeReceiver.h"
#include "control/routing/DataSourceDrag.h"
#include "control/routing/FloatNodeReceiver.h"
#include "control/routing/NodeReceiverPaneProtocol.h"
#include "control/routing/StringNodeReceiver.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>
#include <QTreeView>

// ---------------------------------------------------------------- label

WorkspaceDSViewDragSource::WorkspaceDSViewDragSource(WorkspaceDSView* view, QWidget* parent)
    : PLNSTextLabel(parent), view_(view)
{
    setReadOnly(true);
    setFrame(false);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
}

QStringList WorkspaceDSViewDragSource::writableTypesForPasteboard()
{
    return {DataSourceDrag::kPasteboardType};
}

void WorkspaceDSViewDragSource::mousePressEvent(QMouseEvent* event)
{
    // Recorded only: the label is no text field to the user, so the event goes no further.
    mouseDownLoc_ = event->position().toPoint();
    mouseIsDown_ = true;
    dragged_ = false;
    event->accept();
}

void WorkspaceDSViewDragSource::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this event in place of the second press. Without it the second release would find
    // no press recorded and a quick second click wouldn't toggle the row.
    mousePressEvent(event);
}

void WorkspaceDSViewDragSource::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!mouseIsDown_ || dragged_ || preventDrag_ || !view_)
        return;
    // Below the start distance the press can still become a click.
    if ((event->position().toPoint() - mouseDownLoc_).manhattanLength() < QApplication::startDragDistance())
        return;
    const QVariantMap dict = view_->dsDragSourceSnapshotsDict();
    // The flags are untouched so far, so a press on a row without a payload still ends as a click.
    if (dict.isEmpty())
        return;
    // dragged_ stops moves that arrive during the session from starting another; clearing
    // mouseIsDown_ keeps the release after it from toggling the row.
    dragged_ = true;
    mouseIsDown_ = false;
    QPointer<WorkspaceDSViewDragSource> self(this);
    // The shared session: the payload's codec, no visible drag image, the arrow from where the
    // mouse went down to the pointer.
    DataSourceDrag::runSession(this, dict, QPointF(mapToGlobal(mouseDownLoc_)), __func__);
    // The outline may have been rebuilt while the drag ran.
    if (self)
        self->dragged_ = false;
}

void WorkspaceDSViewDragSource::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool click = mouseIsDown_ && !dragged_;
    mouseIsDown_ = false;
    dragged_ = false;
    // The toggle comes last, since expanding makes cells again and this label may be replaced by
    // it.
    if (click && view_)
        view_->toggleItemExpand();
}

// ---------------------------------------------------------------- cell

WorkspaceDSView::WorkspaceDSView(QWidget* parent, std::function<void()> showInspector)
    : QWidget(parent), showInspector_(std::move(showInspector))
{
    setObjectName(QStringLiteral("MainCell"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    textField_ = new WorkspaceDSViewDragSource(this, this);
    textField_->setObjectName(QStringLiteral("textField"));
    layout->addWidget(textField_, 1);
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("inspectButton"));
    button->setText(QStringLiteral("Inspect"));
    button->setAutoRaise(true);
    button->setFixedHeight(18);
    button->hide();
    connect(button, &QToolButton::clicked, this, [this] { inspectButtonUsed(); });
    layout->addWidget(button);
    inspectButton_ = button;
}

WorkspaceDSView::~WorkspaceDSView()
{
    std::lock_guard g(delegateHolderLock_);
    delegateHolder_.reset();
    currentObject_.reset();
}

WorkspaceDSObject::Ptr WorkspaceDSView::currentObject() const
{
    std::lock_guard g(delegateHolderLock_);
    return currentObject_;
}

// A null row clears the cell: empty text, no button, no drag. The strong reference taken under the
// lock keeps the listener alive until its kind has been read.
void WorkspaceDSView::refreshUIWithWorkspaceDSObject(const WorkspaceDSObject::Ptr& row)
{
    std::shared_ptr<OSCNodeDelegateProtocol> listener;
    {
        std::lock_guard g(delegateHolderLock_);
        delegateHolder_ = row ? row->delegate() : WorkspaceDSObject::Holder();
        currentObject_ = row;
        listener = delegateHolder_.lock();
    }
    textField_->setStringValue(row ? row->displayText() : QString(QLatin1String("")));
    inspectButton_->setVisible(row && row->inspectDelegateButtonVisibility());
    // Receivers of a kind drag; the base kind and other listeners don't.
    const auto* r = dynamic_cast<const PLNodeReceiver*>(listener.get());
    textField_->setPreventDrag(!r || r->nodeType() == 0);
}

// The cell stores no index, which could go stale. It climbs to the nearest tree view and asks
// which row lies under its own centre; without such a view or row nothing happens.
void WorkspaceDSView::toggleItemExpand()
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* outline = qobject_cast<QTreeView*>(w);
        if (!outline)
            continue;
        const QPoint p = mapTo(outline->viewport(), rect().center());
        const QModelIndex index = outline->indexAt(p);
        if (index.isValid())
            outline->setExpanded(index, !outline->isExpanded(index));
        return;
    }
}

void WorkspaceDSView::inspectButtonUsed()
{
    std::shared_ptr<PLNodeReceiver> r;
    {
        std::lock_guard g(delegateHolderLock_);
        r = std::dynamic_pointer_cast<PLNodeReceiver>(delegateHolder_.lock());
    }
    if (!r)
        return;
    // Looked up before anything is uninspected, so that a receiver without a pane leaves the
    // current inspection as it is.
    const auto pane = PLNodeReceiver::inspectorNamed(r->inspectorClassName());
    if (!pane)
        return;
    TheApplication::uninspectFuckingEverything();
    pane->inspectThisObject(r);
    if (showInspector_)
        showInspector_();
}

// Empty means that the row can't be dragged: no listener, not a receiver, another kind, or an
// empty snapshot. A float receiver at /OSC/drag gives one entry, "FloatNodeReceiver", with a
// snapshot whose src is "/OSC/drag".
QVariantMap WorkspaceDSView::dsDragSourceSnapshotsDict() const
{
    std::shared_ptr<OSCNodeDelegateProtocol> listener;
    {
        std::lock_guard g(delegateHolderLock_);
        listener = delegateHolder_.lock();
    }
    const auto r = std::dynamic_pointer_cast<PLNodeReceiver>(listener);
    if (!r)
        return {};
    QString key;
    // The casts also match derived classes, which then travel under the name of their base kind.
    if (dynamic_cast<FloatNodeReceiver*>(r.get()))
        key = QStringLiteral("FloatNodeReceiver");
    else if (dynamic_cast<BoolNodeReceiver*>(r.get()))
        key = QStringLiteral("BoolNodeReceiver");
    else if (dynamic_cast<StringNodeReceiver*>(r.get()))
        key = QStringLiteral("StringNodeReceiver");
    else if (dynamic_cast<ColorNodeReceiver*>(r.get()))
        key = QStringLiteral("ColorNodeReceiver");
    else
        return {};
    const QVariantMap snapshot = r->createSnapshot();
    if (snapshot.isEmpty())
        return {};
    return {{key, snapshot}};
}
