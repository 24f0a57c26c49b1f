/*
 * Turns menu choices, cell clicks, drags and key presses into calls on callbacks that the caller
 * passes in. Callbacks paired with a `life` token run only while it is alive, so a widget or
 * queued action that outlasts its owner does nothing. The receiver menu yields an address in the
 * form applyChosenNode takes. A drag carries a row index written by rowDragData and read by
 * draggedRow, and dropDestination turns the drop position into the final index. Undo steps go
 * through registerUndoStep to whichever history undoManager picks at that moment.
 */
#include "control/routing/panels/CellInspSupport.h"

#include "control/input/OSCNodeMenuModel.h"
#include "control/routing/PLNodeReceiver.h"
#include "libs/expression/ExprtkExpression.h"
#include "platform/foundation/MainThread.h"
#include "platform/osc/OSCAddressSpace.h"
#include "ui/workspace/InspWorkspace.h"
#include "ui/workspace/models/PLUndoManager.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QTableView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

namespace CellInsp {

namespace {
PLUndoManager* undoOverride = nullptr;
// Only the address of this constant matters: it is the target under which registerUndoStep files
// its steps.
const char kUndoTarget = 0;

// Recurses through the entry tree, with one submenu per node that has children. The actions share
// a single `chosen`, which their lambdas keep alive. A node with neither children nor the
// selectable flag gets no item.
void addEntries(QMenu* menu, const QList<OSCNodeMenuEntry>& entries, QObject* context,
                const std::shared_ptr<std::function<void(const QString&)>>& chosen)
{
    for (const OSCNodeMenuEntry& e : entries) {
        switch (e.kind) {
        case OSCNodeMenuEntry::Separator: menu->addSeparator(); break;
        case OSCNodeMenuEntry::ClearReceiver:
            QObject::connect(menu->addAction(e.title), &QAction::triggered, context, [chosen] { (*chosen)(QString()); });
            break;
        case OSCNodeMenuEntry::Node:
            if (!e.children.isEmpty()) {
                QMenu* sub = menu->addMenu(e.title);
                // Clicking a submenu's title opens it instead of choosing it, so a selectable node
                // with children is repeated as the first item inside its own submenu.
                if (e.selectable) {
                    // Copied by value because popUpReceiverMenu passes the entry list as a
                    // temporary, which is gone before the menu runs.
                    const QString address = e.address;
                    QObject::connect(sub->addAction(e.title), &QAction::triggered, context, [chosen, address] { (*chosen)(address); });
                    sub->addSeparator();
                }
                addEntries(sub, e.children, context, chosen);
            } else if (e.selectable) {
                const QString address = e.address;
                QObject::connect(menu->addAction(e.title), &QAction::triggered, context, [chosen, address] { (*chosen)(address); });
            }
            break;
        }
    }
}

QImage followLinkImage()
{
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
    // Clear mode erases the arrow's pixels to transparent, so the cell's background shows through
    // the disc.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    QPainterPath arrow;
    arrow.moveTo(4, 3);
    arrow.lineTo(8.5, 6);
    arrow.lineTo(4, 9);
    arrow.closeSubpath();
    p.drawPath(arrow);
    return image;
}
} // namespace

std::optional<double> numberForTypedText(const QString& text)
{
    return ExprtkExpression::numberFromText(text);
}

QStringList detectKindTitles()
{
    return {QStringLiteral("All"), QStringLiteral("MIDI"), QStringLiteral("OSC"), QStringLiteral("DMX"), QStringLiteral("Key"),
            QStringLiteral("Button")};
}

PLUIAction mainAction(std::weak_ptr<void> life, std::function<void()> fn)
{
    return [life = std::move(life), fn = std::move(fn)](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        // `life` is tested inside the call on main, since the owner may go away between the click
        // and a queued run. A default-constructed weak_ptr counts as expired, so `fn` would never
        // run with one.
        runOnMain([life, fn] {
            if (!life.expired())
                fn();
        }, true);
    };
}

void applyChosenNode(PLNodeReceiver& receiver, const QString& address)
{
    // Clearing disables before the placeholder goes in, and choosing sets the address before
    // enabling, so a cleared receiver is not switched on while it still holds the placeholder.
    if (address.isEmpty()) {
        receiver.setEnabled(false);
        receiver.setSrcString(PLNodeReceiver::kNoSrcChosen);
    } else {
        receiver.setSrcString(address);
        receiver.setEnabled(true);
    }
}

void popUpReceiverMenu(QWidget* context, const QPoint& globalPosition, std::function<void(const QString& address)> chosen)
{
    if (!context || !chosen)
        return;
    QMenu menu(context);
    auto shared = std::make_shared<std::function<void(const QString&)>>(std::move(chosen));
    addEntries(&menu, OSCNodeMenuModel::makeReceiverControllerMenuForNode(OSCAddressSpace::mainAddressSpace()), context, shared);
    menu.exec(globalPosition);
}

PLTextImageCell* makeSourceAddressCell(QObject* parent, PLTextImageCell::ImageAction imageAction)
{
    auto* cell = new PLTextImageCell(parent);
    cell->setFont(QFont(QStringLiteral("Lucida Grande"), 9));
    cell->setEditable(true);
    cell->setControlSize(PLControlSize::Mini);
    cell->setImage(followLinkImage());
    cell->setImageAction(std::move(imageAction));
    return cell;
}

void configureTabTable(QAbstractItemView* table, bool multiple, std::weak_ptr<void> life, TabTableCalls calls)
{
    if (!table)
        return;
    // The view takes no ownership of a column delegate, so the table is passed as its parent.
    table->setItemDelegateForColumn(0, makeSourceAddressCell(table, [life, menuAt = calls.menuAt](const PLTextImageCell::ImageClick& click) {
        if (!life.expired() && menuAt)
            menuAt(click.globalPosition.toPoint());
    }));
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    table->setDragDropOverwriteMode(false);
    table->setDefaultDropAction(Qt::MoveAction);
    if (auto* t = qobject_cast<QTableView*>(table))
        t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // A view has a selection model only once it has a model, and setModel installs a new one. Set
    // the model before calling this, or selection changes are not reported.
    if (table->selectionModel())
        QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table,
                         [life, changed = calls.selectionChanged] {
                             if (!life.expired() && changed)
                                 changed();
                         });
    auto* deleteShortcut = new QAction(table);
    deleteShortcut->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // Limits the keys to moments when the table itself has the focus, so Backspace in an open cell
    // editor deletes text and not rows.
    deleteShortcut->setShortcutContext(Qt::WidgetShortcut);
    table->addAction(deleteShortcut);
    QObject::connect(deleteShortcut, &QAction::triggered, table, [life, deleteKey = calls.deleteKey] {
        if (!life.expired() && deleteKey)
            deleteKey();
    });
}

QMimeData* rowDragData(const QString& type, int row)
{
    if (row < 0)
        return nullptr;
    auto* data = new QMimeData;
    data->setData(type, QByteArray::number(row));
    return data;
}

int draggedRow(const QMimeData* data, const QString& type)
{
    if (!data || !data->hasFormat(type))
        return -1;
    const QByteArray bytes = data->data(type);
    // The largest int, 2147483647, has ten digits. The digit check below turns away signs and
    // spaces, which toInt would accept; a ten-digit value out of range, such as 9999999999, fails
    // in toInt and also gives -1.
    if (bytes.isEmpty() || bytes.size() > 10)
        return -1;
    for (char c : bytes)
        if (c < '0' || c > '9')
            return -1;
    bool ok = false;
    const int row = bytes.toInt(&ok);
    return ok ? row : -1;
}

int dropDestination(int from, int to, int count)
{
    if (from < 0 || from >= count || to < 0 || to > count || from == to)
        return -1;
    // Taking the row out shifts the later ones up by one. With five rows, 1 dropped above 4 lands
    // at 3, and 3 dropped above 1 lands at 1; 2 dropped above 3 gives 2, its own place, so -1.
    const int destination = from < to ? to - 1 : to;
    return destination == from ? -1 : destination;
}

PLUndoManager* undoManager()
{
    if (undoOverride)
        return undoOverride;
    const auto workspace = WorkspaceInspector::mainInstance();
    return workspace ? workspace->undoManager() : nullptr;
}

// Keeps a bare pointer without owning it: pass null before the manager is destroyed, which also
// brings back the workspace's history.
void setUndoManager(PLUndoManager* manager)
{
    undoOverride = manager;
}

void registerUndoStep(const QString& name, std::function<void()> handler)
{
    if (!isMainThread() || !handler)
        return;
    PLUndoManager* undo = undoManager();
    if (!undo)
        return;
    undo->registerUndoWithTarget(&kUndoTarget, std::move(handler));
    // A restore step registers its counterpart while the history is undoing or redoing; the action
    // name is then left alone.
    if (!undo->isUndoing() && !undo->isRedoing())
        undo->setActionName(name);
}

} // namespace CellInsp
