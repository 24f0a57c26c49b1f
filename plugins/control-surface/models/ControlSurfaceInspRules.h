#pragma once
// What the control-surface inspector ("Control Surface Options") decides without a widget: how a
// typed name becomes a key, the kinds its add menus make, which way its rows map to the panel's
// lists, how sending is switched on an item of any kind, and the JSON layout file (the panel's
// layout without raw data, pretty-printed; read back only when it holds an object). Also the
// interface items and expressions use to bring their row forward in the inspector.
//
// Threads: any; the panel calls do what the panel says of them.
#include "platform/osc/OSCValue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class ControlSurfaceView;
class UIBuilderItem;

// What the one inspector offers items and expressions (found by kInspectorName).
class ControlSurfaceViewInspProtocol {
public:
    static constexpr const char* kInspectorName = "ControlSurfaceViewInspector";
    virtual ~ControlSurfaceViewInspProtocol() = default;
    // Selects the row of the key in the item or expression table; output false selects without
    // inspecting anything.
    virtual void scrollToAndSelectItemWithKey(const QString& key, bool output) = 0;
    // Brings the key's row forward quietly, when the inspector is registered (any thread: the
    // table changes on main).
    static void selectRowForKey(const QString& key);
};

namespace ControlSurfaceInspRules {

// ASCII, blanks to "_", none of "#*,/?[]{}", then (items only) no leading digits: "3 kick/drum"
// gives "_kickdrum" for an item and "3_kickdrum" for an expression.
QString cleanedItemKey(const QString& typed);
QString cleanedExpressionKey(const QString& typed);

// The add-item menu: title, base key and class tag of each kind, in menu order.
struct ItemKind {
    const char* title;
    const char* baseKey;
    const char* classTag;
};
const QList<ItemKind>& itemKinds();
// The add-expression menu: title and base key by tag 0..3.
struct ExpressionKind {
    const char* title;
    const char* baseKey;
};
const QList<ExpressionKind>& expressionKinds();

// Makes the item of the menu entry with that title under a fresh key from its base; null for a
// title not in the menu.
std::shared_ptr<UIBuilderItem> createItemForMenuTitle(ControlSurfaceView& view, const QString& title);

// What the type column shows: the item's own kind name; a group element by its kind.
QString itemTypeString(const UIBuilderItem& item);
// Sending of an item of any kind; none for an object that has no such switch.
std::optional<bool> sendEnabled(const UIBuilderItem& item);
bool setSendEnabled(UIBuilderItem& item, bool enabled);

// Rows to list indexes: 0..n-1, or n-1..0 descending.
QList<int> indexRowMap(int count, bool descending);

// The entries of the pop-up made for a dropped integer (or string) value of a remote node: one per
// possible value when the node lists them (titled with its text, carrying it); else one per integer
// from the minimum to the maximum (none when the minimum exceeds the maximum); else 16 from the
// minimum, from the maximum less 16, or from 0. Integers are carried as 64-bit for value type 5,
// as 32-bit for type 1, and not at all for other types.
struct PopUpEntry {
    QString title;
    OSCValue::Ptr value;   // null: the entry carries nothing
};
inline constexpr int kMaxPopUpRangeEntries = 1024;
QList<PopUpEntry> popUpEntriesForValue(const std::optional<QList<OSCValue::Ptr>>& possible, const OSCValue::Ptr& min,
                                       const OSCValue::Ptr& max, int valueType);

// The JSON layout file: the layout with every raw-data value removed at any depth, as indented
// UTF-8 JSON; empty when there is nothing to write.
QByteArray layoutJSON(QVariantMap layout);
// The layout a file holds; none (with the reason) when it is not a JSON object or is larger than
// kMaxLayoutFileBytes.
inline constexpr qint64 kMaxLayoutFileBytes = 64 * 1024 * 1024;
std::optional<QVariantMap> layoutFromJSON(const QByteArray& text, QString* why = nullptr);

} // namespace ControlSurfaceInspRules
