#pragma once
// The panel model of an OSCQuery Client plugin: a UI builder with one item per chosen value of the
// remote server's mirror. An item is made for a value reference (address, first index, count) and
// keyed "<address>_<index>"; its kind comes from the value's type and range
// (OSCQueryValRefItemType), its range and current value from the mirror. Every item is also kept
// in the server-disappeared snapshot ({"nodeNames": keys in order, "uiBuilder": the builder's
// snapshot}), so items whose server or node is away come back with their state when it returns.
//
// Inspector: the one client-view inspector, registered with the inspector chain manager under
// kInspectorName, reached through InspectionSeams::inspectorNamed; the extra it offers the view
// is OSCQueryClientViewInspProtocol.
//
// Threads: items are made and the interface rebuilt on main; lookups, the triggered items and the
// snapshots from any thread. serverDisappearLock_ is a leaf: never held while items are made or
// the interface loads. The plugin is held weakly.
#include "control/input/M5OSCNodeValue.h"
#include "control/input/M5OSCNodeValueRef.h"
#include "ui/builder/models/UIBuilder.h"

#include <QSize>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class OSCQueryClient;

// What the client-view inspector offers beyond InspectorPaneProtocol (refresh: setNeedsRefresh).
class OSCQueryClientViewInspProtocol {
public:
    virtual ~OSCQueryClientViewInspProtocol() = default;
    virtual void scrollToAndSelectItemWithKey(const QString& key) = 0;
};

class OSCQueryClientView : public UIBuilder {
public:
    using Ptr = std::shared_ptr<OSCQueryClientView>;
    static constexpr const char* kClientViewInspectorName = "OSCQueryClientViewInspector";
    static const QString kNodeNamesKey;   // "nodeNames"
    static const QString kUIBuilderKey;   // "uiBuilder"

    static Ptr create(const std::shared_ptr<OSCQueryClient>& client);
    ~OSCQueryClientView() override;
    void prepareToBeDeleted() override;

    std::shared_ptr<OSCQueryClient> oscQueryClient() const;

    // ---- items for remote values (main thread)
    // Makes and sets up the item for the reference; null when a prerequisite is missing, the node
    // or value is not in the mirror, the key is taken or no kind fits (each logged but the last).
    std::shared_ptr<UIBuilderItem> createElementForNodeValueRef(const M5OSCNodeValueRef::Ptr& ref);
    void removeElementForNodeValueRef(const M5OSCNodeValueRef::Ptr& ref);
    // Splits "<address>_<index>" and makes the item; null when the key does not split.
    std::shared_ptr<UIBuilderItem> _createElementForItemKey(const QString& key);
    // Moves the item (and its key) at `from` to `to` (the inspector's reordering drag).
    void moveItemAtIndex(std::int32_t from, std::int32_t to);

    // The kind family: null for a null key, a taken key or a deleted view.
    std::shared_ptr<UIBuilderItem> createOSCQSliderForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createOSCQButtonForKey(const QString& key);            // toggle
    std::shared_ptr<UIBuilderItem> createOSCQMomentaryButtonForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createOSCQPopUpElementForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createOSCQColorElementHSVForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createOSCQStringElementForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createOSCQPositionElementForKey(const QString& key);
    std::shared_ptr<UIBuilderItem> createOSCQMultiButtonElementForKey(const QString& key, bool toggling);
    std::shared_ptr<UIBuilderItem> createOSCQMultiSliderElementForKey(const QString& key);

    // Columns and rows of a multi item of n values: the factor pair closest together, smaller
    // first (12 -> 3 x 4, 7 -> 1 x 7).
    static QSize uiElementSplitForElementCount(std::int32_t count);

    // A remote item's report of a use: recorded in the triggered items when it is one of ours.
    void remoteItemUsed(UIBuilderItem* item);

    // ---- snapshots
    QVariantMap createLocalPresetSnapshot() const;   // empty once deleted
    void loadLocalPresetSnapshot(const QVariantMap& snapshot);

    // ---- server-disappeared snapshot (under serverDisappearLock_)
    void updateServerDisappearedSnapshot();
    void updateServerDisappearedSnapshot(const QVariantMap& snapshot);
    void replaceServerDisappearedSnapshot(const QVariantMap& snapshot);
    void renameAddressInServerDisappearedSnapshot(const QString& from, const QString& to);
    void loadServerDisappearedSnapshot();
    void clearServerDisappearedSnapshot();
    QVariantMap createServerDisappearedSnapshotCopy() const;
    void _stripKeyFromServerDisappearedSnapshot(const QString& key);

    // ---- the builder's, with the snapshot and inspector kept in step
    void deleteItemAtIndex(std::int32_t index) override;
    void deleteItemWithKey(const QString& key) override;
    bool setGridSize(const QSizeF& size) override;
    void setInspected(bool inspected) override;
    void _doubleClickedGridItem(const std::shared_ptr<UIBuilderItem>& item);
    QString inspClassName() const override { return QStringLiteral("OSCQueryClientView"); }

    // ---- the client-view inspector (class-wide)
    static std::shared_ptr<InspectorPaneProtocol> clientViewInspectorInstance();
    static void inspectThisObject(const Ptr& view);
    static void uninspectThisObject(const Ptr& view);
    static void uninspectAll();
    // Marks the inspector for refresh when this view is inspected.
    void refreshInspectorIfInspected() const;

    // The view of a plugin when it is an OSCQuery client (undo actions find the builder by it).
    static Ptr _undoViewForPlugin(const QString& pluginName);

    explicit OSCQueryClientView(const std::shared_ptr<OSCQueryClient>& client);   // use create()

protected:
    std::optional<UIBuilderUndoOwner> pluginForUndoRegistration() const override;
    void _addUndoRecordExtra(UIItemUndoRecord& record, const std::shared_ptr<UIBuilderItem>& item) const override;
    std::shared_ptr<UIBuilderItem> _createItemForUndoRecord(const UIItemUndoRecord& record) override;

private:
    // Makes a remote item of kind E: linked to the plugin, keyed, then configured.
    template <class E>
    std::shared_ptr<UIBuilderItem> _createRemoteItem(const QString& key, double height, const std::function<void(E&)>& configure);
    // The element kinds (colour, text, position, multi items): made and set up from the value at
    // `index` of `val`, `count` values for the multi items.
    std::shared_ptr<UIBuilderItem> _createOtherKind(int code, const QString& key, const QString& title,
                                                    const M5OSCNodeValue& val, int index, int count);
    void _inspectOtherKind(const std::shared_ptr<UIBuilderItem>& item);

    std::weak_ptr<OSCQueryClient> client_;
    mutable std::mutex serverDisappearLock_;   // a leaf: serverDisappearedSnap_
    QVariantMap serverDisappearedSnap_;
};
