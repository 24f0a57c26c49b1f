#pragma once
// The decisions of the OSCQuery client inspector that need no widget: what a row of the remote
// outline shows and offers, which values a node's add and remove buttons reach, how search text
// becomes filter words, and how a dragged item row lands. The inspector's cells apply them.
// Any thread: reads the mirror through its own locked accessors.
#include "control/input/M5OSCAddressSpace.h"
#include "control/input/M5OSCNodeValueRef.h"
#include "platform/foundation/PLNetwork.h"
#include "plugins/oscquery/models/OSCQueryOVObject.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace OSCQueryClientInspRules {

using HasItemWithKey = std::function<bool(const QString& key)>;

struct CellState {
    QString label;
    bool addShown = false;
    bool removeShown = false;
};

// A value row: its item type, or for a member of a run the multi-value type of the run it belongs
// to; buttons only for a value that makes an item itself. None when the reference's node is not
// in the mirror or the index is beyond its values (the cell stays inert).
std::optional<CellState> valRefCellState(const M5OSCNodeValueRef& ref, M5OSCAddressSpace& space,
                                         const HasItemWithKey& hasItemWithKey);
// The row of a node with one value: "name (type)", add while no item has the key, remove while
// one has. None as for a value row.
std::optional<CellState> simpleCellState(const M5OSCNodeValueRef& ref, M5OSCAddressSpace& space,
                                         const HasItemWithKey& hasItemWithKey);

// A node row's buttons show when the node and its direct children hold any value.
int nodeCellValueCount(const OSCNode& node);
// Every value reference of the node and of all its descendants, each node's in index order,
// depth first.
QList<M5OSCNodeValueRef::Ptr> valueRefsOfSubtree(const OSCNode::Ptr& node);

// None for an empty text; otherwise the text split at every white-space character (runs of
// separators give empty words, which match nothing).
std::optional<QStringList> filterWordsForSearchText(const QString& text);

enum class CellKind { None, ValRef, Simple, Node };
// A value item gets a value row; a node with no child nodes and exactly one value shares one row
// with it; any other node gets a node row.
CellKind cellKindForItem(const OSCQueryOVObject& item);
// The outline's child count: a node whose only child is a value shows it in its own row.
int outlineChildCount(const OSCQueryOVObject& item);
// The key of the item's expanded state: its address (a value item: its reference's address).
QString expandStateKey(const OSCQueryOVObject& item);

// Rows may be dragged while the table is unsorted or sorted by "index" ascending.
bool rowsMayBeDragged(const QString& firstSortKey, bool ascending);
// Where the item of a row dropped above `target` goes: target - 1 when it came from above, else
// target. -1 when nothing moves (out of range or onto itself).
int reorderedIndex(int source, int target, int rowCount);

// A server given by host and port in the inspector's address row. The host is trimmed; error is
// the performer's message when the entry cannot be used (empty or blank host, a port that is not
// a whole number from 1 to 65535, a host the loopback-only network may not reach), else empty.
struct ServerAddress {
    QString host;
    std::uint16_t port = 0;
    QString error;
};
ServerAddress parseServerAddress(const QString& host, const QString& portText, const PLNetworkPolicy& policy);

} // namespace OSCQueryClientInspRules
