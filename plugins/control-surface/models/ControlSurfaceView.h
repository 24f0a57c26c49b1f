#pragma once
// The panel of a Control Surface plugin: a UI builder whose items are the control-surface kinds
// (made by class tag through CSItemFactory) and which also keeps the surface's expressions. Keys of
// items and expressions share one namespace per panel. Every value change of an item is queued for
// the next publish pass and sent to the item's OSCQuery node at once; the panel saves and loads
// itself as a layout (its local-preset snapshot: the plugin's "state", each local preset, a JSON
// layout file), and answers the editing: rename carried into expression texts, delete, clear,
// undo of adds, deletes and renames, copy and paste through the "copypasta" pasteboard.
//
// Expressions: the panel reaches its expression graph only through CSExpressionHooks, so the panel
// builds and is tested without it; empty hooks mean no expressions.
//
// Layout dictionary: "classArray" and "keyArray" (tag and key of each item, index for index),
// "uiBuilder" (the builder snapshot), "exprSnapArray" and "exprKeyArray". Loading a layout trusts
// nothing in it: entries of the wrong kind are skipped, unknown tags create nothing, uneven arrays
// are walked to the shorter (with a warning), at most kMaxLayoutEntries of each are made, and an
// item keyed "PLGridMode" or "PLGridSize" (the builder's own snapshot keys) is made as "…_2".
//
// Threads: creation, layout loads and editing on main (loads elsewhere queue their layout step);
// the value handlers on the thread of the change; the lists each under their own lock.
#include "plugins/control-surface/models/ControlSurfaceItem.h"
#include "plugins/control-surface/models/ControlSurfaceItemOwner.h"
#include "ui/builder/models/UIBuilder.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class DIZAZQueryServer;
class OSCAddressSpace;

// What the panel asks of its expressions. Every hook may be empty (no expressions).
struct CSExpressionHooks {
    std::function<QStringList()> keys;                        // expression keys in list order
    std::function<void()> recompileAllAndReloadOrder;         // after items come and go
    std::function<void()> clear;                              // uninspect, prepare, empty all
    std::function<void(bool send)> setSendOSCQChanges;        // on every expression
    // Every expression given its own key again (after a plugin rename), and class-wide uninspection.
    std::function<void()> resendKeys;
    std::function<void()> leaveInsp;
    std::function<std::pair<QVariantList, QStringList>()> snapshots;   // snapshots and keys, paired
    // Makes the expressions from the pairs (at most the count given), then rebuilds the key list
    // and the evaluation order.
    std::function<void(const QVariantList& snapshots, const QStringList& keys)> load;
    // Carries one variable rename into every expression text (whole words).
    std::function<void(const QString& from, const QString& to)> applyVariableRename;
    // Gives the expression key `from` the key `to`: its variable names before and after; none when
    // there is no such expression.
    std::function<std::optional<std::pair<QStringList, QStringList>>(const QString& from, const QString& to)> rename;
    // Expression undo: the snapshot and list index of a key; make one from a snapshot at an index
    // (clamped), arming it; delete one by key.
    std::function<std::optional<std::pair<QVariantMap, qsizetype>>(const QString& key)> snapshotAndIndex;
    std::function<bool(const QVariantMap& snapshot, qsizetype index)> restore;
    std::function<void(const QString& key)> remove;
    // One publish pass over the drained triggered items (on "ControlSurfaceDS").
    std::function<void(const QHash<QString, std::shared_ptr<UIBuilderItem>>& triggered)> publishPass;
};

class ControlSurfaceView : public UIBuilder {
public:
    using Ptr = std::shared_ptr<ControlSurfaceView>;
    static constexpr const char* kClassName = "ControlSurfaceView";     // also the pasteboard key
    static constexpr const char* kPluginClassName = "ControlSurface";
    static constexpr const char* kPasteboardName = "copypasta";
    static constexpr qsizetype kMaxLayoutEntries = 1024;
    static const QString kClassArrayKey;     // "classArray"
    static const QString kKeyArrayKey;       // "keyArray"
    static const QString kUIBuilderKey;      // "uiBuilder"
    static const QString kSnapArrayKey;      // "snapArray" (pasteboard)
    static const QString kExprSnapArrayKey;  // "exprSnapArray"
    static const QString kExprKeyArrayKey;   // "exprKeyArray"
    static const QString kClassTagExtra;     // "classTag" (undo records)
    static const QString kRenameItemActionName;        // "Rename UI Item"
    static const QString kRenameExpressionActionName;  // "Rename Expression"
    static const QString kAddExpressionActionName;     // "Add Expression"
    static const QString kDeleteExpressionActionName;  // "Delete Expression"

    static Ptr create();
    ~ControlSurfaceView() override;
    QString description() const override;
    void prepareToBeDeleted() override;

    // ---- plugin and expressions
    void setControlSurface(const std::weak_ptr<ControlSurfaceItemOwner>& cs);
    std::shared_ptr<ControlSurfaceItemOwner> controlSurface() const;
    bool oscQueryEnableState() const;
    void setExpressionHooks(CSExpressionHooks hooks);
    CSExpressionHooks expressionHooks() const;
    QStringList exprKeyArray() const;
    // Every item and expression given its own key again, so each rebuilds its paths from the
    // plugin's current name.
    void resendKeys();

    // ---- the OSCQuery side (class-wide: the application's server and space unless a test sets
    // its own; the objects must outlive their use)
    static DIZAZQueryServer& oscQueryServer();
    static void setOSCQueryServer(DIZAZQueryServer* server);
    static std::shared_ptr<OSCAddressSpace> oscQuerySpace();
    static void setOSCQuerySpace(const std::shared_ptr<OSCAddressSpace>& space);
    // "/OSCQUERY/<name>" and "/<name>".
    static QString oscQueryRootPath(const QString& pluginName);
    static QString oscRootPath(const QString& pluginName);

    // ---- creation (null for a null or used key, an unknown kind or a deleted panel)
    std::shared_ptr<UIBuilderItem> createSliderForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createButtonForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createMomentaryButtonForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createPopUpButtonForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createPopUpElementForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createColorElementHSVForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createStringElementForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createPositionElementForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createMultiButtonElementForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createMultiSliderElementForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createItemWithClassTag(const QString& tag, const QString& key);
    static QString classTagForItem(const UIBuilderItem* item);
    // Arms an item or expression made outside a layout load: it announces its node changes from
    // now on, and its node is announced as added while OSCQuery is on.
    void armOSCQueryPublishingForItem(ControlSurfaceItem* item);

    // ---- keys (items and expressions)
    bool isKeyUnique(const QString& key) const override;
    // The base when free, else "base_2", "base_3", …; null for null or once deleted.
    QString uniqueKeyForBaseString(const QString& base) const override;

    // ---- value changes (any thread)
    void csItemUsed(const std::shared_ptr<UIBuilderItem>& item);
    void addTriggeredItem(const std::shared_ptr<UIBuilderItem>& item);
    void positionElementUsed(PositionElement* element) override;
    void colorElementUsed(ElementBox* element) override;
    void popUpElementUsed(PopUpElement* element) override;
    void stringElementUsed(StringElement* element) override;
    // The publish pass of this panel ("ControlSurfaceDS"): drains the triggered items and hands
    // them to the expression side, or publishes them plainly without one.
    void publishCallback();

    // ---- layout
    QVariantMap createLocalPresetSnapshot() const;
    void loadLocalPresetSnapshot(const QVariantMap& layout);

    // ---- editing (main)
    bool renameItemWithKey(const QString& from, const QString& to);
    bool renameExpressionWithKey(const QString& from, const QString& to);
    void cascadeRenameVariablesFrom(const QStringList& from, const QStringList& to);
    void deleteItemAtIndex(std::int32_t index) override;
    void deleteItemsWithKeys(const QStringList& keys) override;
    void clearInterface() override;
    void registerUndoForRenamedItemKey(const QString& from, const QString& to);
    void registerUndoForRenamedExpressionKey(const QString& from, const QString& to);
    void registerUndoForAddedExpressionKey(const QString& key);
    void registerUndoForDeletingExpressionKey(const QString& key);
    bool _restoreExpressionFromUndoRecord(const UIItemUndoRecord& record);
    static Ptr _undoViewForPlugin(const QString& pluginName);

    // ---- selection, pasteboard and the grid's menu
    QStringList _keysOfSelectedItems() const;
    void _pushSelectedToPasteboard();
    void _ctxMenuCut();
    void _ctxMenuCopy();
    void _ctxMenuPaste();
    void _ctxMenuDupBox();
    void _ctxMenuDelBox();

protected:
    ControlSurfaceView();
    void generalInit() override;
    std::optional<UIBuilderUndoOwner> pluginForUndoRegistration() const override;
    // A paused expression edit becomes its own step before the panel's action.
    void willRegisterUndo() override;
    void _addUndoRecordExtra(UIItemUndoRecord& record, const std::shared_ptr<UIBuilderItem>& item) const override;
    std::shared_ptr<UIBuilderItem> _createItemForUndoRecord(const UIItemUndoRecord& record) override;
    void _finishRestoredItem(const std::shared_ptr<UIBuilderItem>& item, const UIItemUndoRecord& record) override;

private:
    std::shared_ptr<UIBuilderItem> _createCSItem(const QString& tag, const QString& variant, const QString& key);
    void _recompileExpressions();
    void _setSendOSCQChangesOfAll(bool send);
    void _csElementUsed(UIBuilderItem* element);

    mutable std::mutex csLock_;   // a leaf: cs_, hooks_
    std::weak_ptr<ControlSurfaceItemOwner> cs_;
    CSExpressionHooks hooks_;
};
