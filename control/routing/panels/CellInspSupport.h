#pragma once
// What the receiver, presets and echo tabs and the receiver inspectors share: reading typed
// numbers, the learn kinds of the detect-kind pop-ups, the receiver menu of the address space,
// the source-address cell of the tables, the row payload of a reorder drag, and the undo steps of
// inspector edits.
// Main thread, except numberForTypedText (any thread).
#include "ui/controls/models/PLUIObjectProtocol.h"
#include "ui/controls/views/PLTextImageCell.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class PLNodeReceiver;
class PLUndoManager;
class QAbstractItemView;
class QMimeData;
class QObject;
class QWidget;

namespace CellInsp {

// A number typed into an inspector field: pure arithmetic through the expression library (a text
// that names variables is no number), else the localised decimal format; NaN and infinities are
// refused. Null when neither reads it.
std::optional<double> numberForTypedText(const QString& text);

// The items of every detect-kind pop-up, in the order of the learn kinds (ReceiverDetectKind:
// 0 all, 1 MIDI, 2 OSC, 3 DMX, 4 key, 5 button; startDetectOfKind starts them).
QStringList detectKindTitles();

// A control's action for a tab or an inspector: runs `fn` on main (at once when there) while
// `life` lives.
PLUIAction mainAction(std::weak_ptr<void> life, std::function<void()> fn);

// A node chosen from the receiver menu: with an address the receiver takes it and is enabled;
// without one ("Clear Receiver") it is disabled and gets "/<No Src Chosen>".
void applyChosenNode(PLNodeReceiver& receiver, const QString& address);
// Pops up "Clear Receiver", a separator and the application-wide address tree at the point;
// `chosen` gets the chosen address, or a null string for "Clear Receiver", while `context` lives.
void popUpReceiverMenu(QWidget* context, const QPoint& globalPosition, std::function<void(const QString& address)> chosen);

// The source-address cell of the tabs' tables: "Lucida Grande" 9 points, editable, mini size, the
// follow-link image at its right edge sending `imageAction`.
PLTextImageCell* makeSourceAddressCell(QObject* parent, PLTextImageCell::ImageAction imageAction);

// A tab's table as the receivers and presets tabs show it: rows selected whole (several when
// `multiple`), cells edited by double click, rows reordered by drag, the source-address column
// (column 0) stretched with makeSourceAddressCell, its image opening `menuAt`; a changed selection
// calls `selectionChanged` and the delete key `deleteKey`, while `life` lives.
struct TabTableCalls {
    std::function<void(const QPoint& globalPosition)> menuAt;
    std::function<void()> selectionChanged;
    std::function<void()> deleteKey;
};
void configureTabTable(QAbstractItemView* table, bool multiple, std::weak_ptr<void> life, TabTableCalls calls);

// A reorder drag's payload: the dragged row's index under `type`, as decimal text, read back
// strictly (-1 when the type is missing or the data is no row index).
QMimeData* rowDragData(const QString& type, int row);
int draggedRow(const QMimeData* data, const QString& type);
// Where the row at `from`, dropped above row `to` of `count` rows, lands: to - 1 when from < to,
// else to. -1 when it stays where it is or either row is outside the table.
int dropDestination(int from, int to, int count);

// ---- undo
// The history inspector edits register with: the one set here (tests), else the workspace's.
PLUndoManager* undoManager();
void setUndoManager(PLUndoManager* manager);

// One undo step named `name` that writes the kept values back into the objects still alive; its
// undo registers the values it replaced as the redo step. Nothing without a history or outside
// the main thread.
template <class Object, class Value>
struct KeptValues {
    std::vector<std::pair<std::weak_ptr<Object>, Value>> values;
    std::function<Value(Object&)> read;
    std::function<void(Object&, const Value&)> write;
};

void registerUndoStep(const QString& name, std::function<void()> handler);

template <class Object, class Value>
void registerRestore(const QString& name, KeptValues<Object, Value> kept)
{
    if (kept.values.empty() || !kept.read || !kept.write)
        return;
    registerUndoStep(name, [name, kept]() mutable {
        KeptValues<Object, Value> replaced{{}, kept.read, kept.write};
        for (auto& [weak, value] : kept.values) {
            if (const auto object = weak.lock()) {
                replaced.values.emplace_back(object, kept.read(*object));
                kept.write(*object, value);
            }
        }
        registerRestore(name, std::move(replaced));
    });
}

// Runs `write(object, value)` on each object and registers the undo step that puts back what
// `read` answered before.
template <class Object, class Value>
void editWithUndo(const QString& name, const std::vector<std::shared_ptr<Object>>& objects, std::function<Value(Object&)> read,
                  std::function<void(Object&, const Value&)> write, const Value& value)
{
    KeptValues<Object, Value> kept{{}, read, write};
    for (const auto& object : objects) {
        if (!object)
            continue;
        kept.values.emplace_back(object, read(*object));
        write(*object, value);
    }
    registerRestore(name, std::move(kept));
}

} // namespace CellInsp
