#pragma once
// The routing that items outside the UI-item family carry themselves (the colour item, the colour
// wheel, the string text field, the file element's inputs and outputs): a list of receivers that
// drive the item (element 0 is the first; a new one goes in front), a list of senders that send
// its value out (a new one goes at the end), their snapshot keys ("rcvrs", "sndrs",
// "NoRcrNoVis"), the description handed to every receiver, drops of data sources and OSCQuery
// values, the context-menu choice of a source, and inspection through one inspector per class.
// A kind picks its value family (colour or string), which fixes its receiver class and the sender
// types it sends; it overrides the hooks below for what differs.
//
// Threads: any thread. Receivers call in on the thread that delivered the value (OSC, MIDI, HID,
// DMX threads, main), through one link object that holds the item weakly, with no item lock held;
// output to senders runs on the caller's thread. Drag and menu entry points are called from main
// by the views. Locks, all leaves, never held while calling out: PLItemRouting's (the lists, the
// description), dropLock_. Flags are atomics.
// Teardown: prepareToBeDeleted (once) uninspects the item, tears every receiver, then every
// sender down and sets the deleted flag; the destructor runs it when it was skipped. Afterwards
// every operation here does nothing and answers null, empty or false.
#include "control/routing/ColorReceiverDelegateProtocol.h"
#include "control/routing/MIDIOSCDMXSenderDelegateProtocol.h"
#include "control/routing/StringReceiverDelegateProtocol.h"
#include "platform/foundation/MirxObject.h"
#include "ui/items/PLItemRouting.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class ColorNodeReceiver;
class DataSender;
class PLNodeReceiver;
class StringNodeReceiver;

class PLStandAloneItem : public MirxObject,
                         public InspectableObjectProtocol,
                         public std::enable_shared_from_this<PLStandAloneItem> {
public:
    enum class ValueKind { Colour, String };
    // Which drag hovers over the item (drawn as a highlight: red for a data source, green for an
    // OSCQuery value).
    enum class DropKind { None, DataSource, OSCSend };

    static const QString kDataSourceDragType;     // "com.palund.DataSourceDrag"
    static const QString kOSCSendDragValueType;   // "com.palund.OSCSendDrag_Value"

    ~PLStandAloneItem() override;
    PLStandAloneItem(const PLStandAloneItem&) = delete;
    PLStandAloneItem& operator=(const PLStandAloneItem&) = delete;

    ValueKind valueKind() const { return valueKind_; }
    bool deleted() const { return deleted_.load(); }
    // Kinds extend it (leave their own lists first) and call this one.
    virtual void prepareToBeDeleted();

    // ---- receivers ("ColorNodeReceiver" or "StringNodeReceiver", by the value family)
    QString receiverClass() const;
    QList<std::shared_ptr<PLNodeReceiver>> receivers() const;
    // Source "/<No Src Chosen>", disabled, the current description, inserted at index 0.
    std::shared_ptr<PLNodeReceiver> createNewReceiver();
    void deleteReceiverAtIndex(qint64 index);   // an index outside the list deletes nothing
    void deleteAllReceivers();
    // Reconciles the list with receiver snapshots by source: a receiver whose source is still
    // wanted is reused (keeping its node and learn state), one per entry; the list ends in the
    // snapshots' order and each receiver loads its entry right after it is placed; entries
    // without a "src" text are skipped; leftovers are torn down. Null or empty deletes all.
    void loadReceiverSnapArray(const QVariantList& snapshots);
    // True when at least one receiver is enabled.
    bool usingAReceiver() const;

    // ---- senders
    // Colour: OSC mask and type 16, DMX mask and type 2, no kind chosen yet. String: OSC mask and
    // type 8, switched to OSC at once. Appended.
    std::shared_ptr<DataSender> createNewSender();
    QList<std::shared_ptr<DataSender>> senders() const;
    void deleteSenderAtIndex(qint64 index);   // an index outside the list deletes nothing
    // The senders tab's reorder: the sender at `from` is put back at `to` (an index of the list
    // without it). False when either is outside the list or they are equal.
    bool moveSenderAtIndex(qint64 from, qint64 to);
    void deleteAllSenders();
    // Deletes every sender, then makes one per dictionary entry and loads it (never reused).
    void loadSenderSnapArray(const QVariantList& snapshots);
    // The OSC value types the item sends: 16 (colour) or 8 (string).
    std::int32_t senderTypesMask() const;

    // ---- flags
    // False while a snapshot that asked for no output loads the lists.
    bool outputOnReceiverUpdate() const { return routing_.outputOnReceiverUpdate(); }
    bool ignoreReceiversIfNotVisible() const { return routing_.ignoreReceiversIfNotVisible(); }
    void setIgnoreReceiversIfNotVisible(bool ignore) { routing_.setIgnoreReceiversIfNotVisible(ignore); }
    // Whether a view of the item is on screen; the views report it (setHasVisibleView). Kinds
    // that know better override it.
    virtual bool hasVisibleView() const { return hasVisibleView_.load(); }
    void setHasVisibleView(bool visible) { hasVisibleView_.store(visible); }
    // True after deletion, or when receivers are ignored while hidden and no view is visible.
    bool skipReceivedValBecauseNotVisible() const;

    // ---- description (labels the receivers in menus and inspector tables)
    QString uiItemDescription() const;   // null after deletion
    // Stores it and hands it to every receiver. Kinds that decorate it call this with the result.
    virtual void setUIItemDescription(const QString& description);

    // ---- snapshot parts
    // "rcvrs" and "sndrs" (only when not empty, in list order) and "NoRcrNoVis" (only when on).
    void addRoutingToSnapshot(QVariantMap& snapshot) const;
    // The colour holders' order: "NoRcrNoVis"; the senders, then the receivers with
    // outputOnReceiverUpdate set to `andOutput` meanwhile. The string holders call the parts
    // in their own order.
    void loadRoutingFromSnapshot(const QVariantMap& snapshot, bool andOutput);
    void loadIgnoreReceiversFlag(const QVariantMap& snapshot);

    // ---- inspection
    bool inspected() const override { return inspected_.load(); }
    // Called by the class inspector. Turning off uninspects the item's receivers and senders;
    // a change then tells the kind (_inspectedDidChange).
    void setInspected(bool inspected) override;
    // The class inspector, registered under inspectorName().
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override;
    virtual QString inspectorName() const = 0;   // "ColorUIInspector"...
    QString inspClassName() const override { return className(); }
    virtual QString className() const = 0;       // "ColorUI"...
    // The receiver at the index is shown in its class's inspector and every other one of this
    // item hidden; a negative index or one beyond the list hides all.
    void inspectReceiverAtIndex(qint64 index);
    // Ascending, stopping at the first index not below the count; an empty set hides every
    // receiver of the class. The receiver inspector ends up showing exactly those.
    void inspectReceiversAtIndices(const QList<qint64>& indices);
    // The same as inspectReceiverAtIndex over the senders' active OSC (or, colour, DMX) sender.
    void inspectSenderAtIndex(qint64 index);
    // When inspected: the class inspector re-reads its tables.
    void refreshInspectorTables() const;
    // Class level: the low-level items are uninspected first, so that a holder class never shows
    // more than one item, then the item's class inspector shows it.
    static void inspectThisObject(const std::shared_ptr<PLStandAloneItem>& item);
    static void inspectThisObjectToo(const std::shared_ptr<PLStandAloneItem>& item);
    static void uninspectThisObject(const std::shared_ptr<PLStandAloneItem>& item);
    static void uninspectAll(const QString& inspectorName);
    static std::shared_ptr<MirxObject> firstInspectedObject(const QString& inspectorName);

    // ---- drops
    // Drag payloads are property lists of plain values (no objects): the dictionary, or none for
    // data that is not one.
    static std::optional<QVariantMap> decodeDragPayload(const QByteArray& data);
    static QByteArray encodeDragPayload(const QVariantMap& dict);
    // A drag entered with these payloads (empty: that type is absent): which highlight it gets,
    // None for a refusal. A data source (colour holders only) is taken when a key names this
    // item's receiver class or a base of it (an unknown name is the generic receiver); an
    // OSCQuery value when it is the first value of its node, the node holds a single value, and
    // its type is colour (colour holders) or integer, float, string or colour (string holders).
    // Sets the highlight.
    DropKind dropEntered(const QByteArray& dataSourcePayload, const QByteArray& oscSendPayload);
    void dropExited();   // clears the highlight
    // The drop: the data source's payload when there is one, else the OSCQuery value's.
    void dropConcluded(const QByteArray& dataSourcePayload, const QByteArray& oscSendPayload);
    DropKind dropHighlight() const;
    // The "ColorNodeReceiver" (or "StringNodeReceiver") entry loads into the first receiver,
    // made when there is none. Other entries are ignored.
    void dataSourceDropHappened(const QVariantMap& dict);
    // {"serverName", "snap"}: the first sender (made when there is none) is pointed at the remote
    // value. Nothing when the server, its output port, the value or its node is missing.
    void oscSendDropHappened(const QVariantMap& dict);

    // ---- context menu of the colour holders (main thread)
    // The first receiver (made when there is none) follows `address` and is enabled; a null
    // address disables it and clears its source.
    void oscNodeChosen(const QString& address);
    void disableItemChosen();   // the first receiver, if any, is disabled

    // From a sender (its settings changed): the inspector tables re-read when inspected.
    void senderDetailsChanged(DataSender* sender);

    // ---- for the views
    // Counts every change of what the item shows; a view renders when the count differs from
    // the one it drew. Nothing after deletion.
    void setNeedsRender();
    quint64 renderGeneration() const { return renderGeneration_.load(); }
    // The frame of an inspected item: "onStrokeColor" of the button theme's "selected" half,
    // "unsync" entry; none when not inspected or the theme has none.
    std::optional<QColor> inspectedFrameColor() const;

protected:
    explicit PLStandAloneItem(ValueKind kind);
    // Kinds call it from their create() once the item is owned by a shared_ptr.
    void generalInit();

    // ---- the colour holders' snapshots
    // "colorData" (a colour object of the four RGBA components) plus the routing keys; empty after
    // deletion.
    QVariantMap _colourSnapshot(const std::array<double, 4>& rgba) const;
    // The routing keys of a colour holder's snapshot (senders before receivers), then its colour
    // as RGBA ("colorData", else the older "color"); none when there is none, the snapshot is
    // empty or the item is deleted.
    std::optional<std::array<double, 4>> _loadColourSnapshot(const QVariantMap& snapshot, bool andOutput);

    // ---- output (nothing after deletion)
    // The colour, as red, green, blue, alpha, to the enabled OSC senders of type 16 and DMX senders
    // of type 2; with echo, to every receiver's echo.
    void _outputColorToSenders(const std::array<double, 4>& rgba, bool echo);
    // The string (a null string sends the empty one) to the enabled OSC senders of type 8; with
    // echo, to every receiver's echo.
    void _outputStringToSenders(const QString& value, bool echo);

    // ---- hooks (receiver thread unless said)
    virtual void _colorReceived(ColorNodeReceiver* receiver, const QColor& value);
    virtual void _stringReceived(StringNodeReceiver* receiver, const QString& value);
    // Asked before a receiver takes a new source; true in the base.
    virtual bool _receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path);
    // Whether an enabled receiver bangs (takes its node's current value) after its enable flag
    // changed. Colour: output is on and, when receivers are ignored while hidden, a view is
    // visible. String: always.
    virtual bool _bangsReceiverOnEnable() const;
    // After the enable flag changed (and the bang); string holders tell their delegate.
    virtual void _receiverEnableDidChange(PLNodeReceiver* receiver) { (void)receiver; }
    // The inspected flag changed: kinds redraw and tell their delegate.
    virtual void _inspectedDidChange(bool inspected) { (void)inspected; }
    // Whether the inspector tables re-read after deleting receivers (all: deleteAllReceivers).
    virtual bool _refreshesTablesAfterReceiverDelete(bool all) const
    {
        (void)all;
        return false;
    }
    // The drop highlight changed (main thread); the base asks for a render.
    virtual void _dropHighlightChanged() { setNeedsRender(); }
    // Extra refusal of every drag (the wheel while a drag of its own is under way).
    virtual bool _refusesDrops() const { return false; }
    // How refreshInspectorTables tells the class inspector; the base asks it for a refresh.
    virtual void _inspectorTablesNeedRefresh(InspectorPaneProtocol& pane) const;

private:
    class Link;
    std::shared_ptr<PLNodeReceiver> _makeReceiver(const QString& src) const;
    void _receiverEnableFlagChanged(PLNodeReceiver* receiver);
    void _nodeChanged();
    void setDropHighlight(DropKind kind);
    std::weak_ptr<PLNodeReceiverDelegateProtocol> receiverDelegate() const;

    const ValueKind valueKind_;
    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<bool> hasVisibleView_{false};

    PLItemRouting routing_;   // the receivers, senders, description and their flags
    std::shared_ptr<Link> link_;

    mutable std::mutex dropLock_;          // leaf: dropHighlight_
    DropKind dropHighlight_ = DropKind::None;
    // The archive of the colour last snapshotted: every snapshot writes it, the colour seldom changes.
    mutable std::mutex archiveLock_;       // leaf: archivedRGBA_, archivedColour_
    mutable std::array<double, 4> archivedRGBA_{};
    mutable QByteArray archivedColour_;
    std::atomic<quint64> renderGeneration_{1};
};

// A delegate held weakly under its own leaf lock (the holders' owners).
template <class D>
class PLWeakDelegate {
public:
    std::shared_ptr<D> get() const
    {
        std::lock_guard lock(lock_);
        return delegate_.lock();
    }
    void set(const std::weak_ptr<D>& delegate)
    {
        std::lock_guard lock(lock_);
        delegate_ = delegate;
    }

private:
    mutable std::mutex lock_;
    std::weak_ptr<D> delegate_;
};

// The class level of a stand-alone item kind T (T::kInspectorName): the forwards of
// PLStandAloneItem for that kind; items of another kind are ignored.
template <class T>
class PLStandAloneKindInsp {
public:
    static std::shared_ptr<InspectorPaneProtocol> inspectorInstance()
    {
        return InspectionSeams::inspectorNamed(QString::fromLatin1(T::kInspectorName)).value_or(nullptr);
    }
    static void inspectThisObject(const std::shared_ptr<T>& item) { PLStandAloneItem::inspectThisObject(item); }
    static void inspectThisObjectToo(const std::shared_ptr<T>& item) { PLStandAloneItem::inspectThisObjectToo(item); }
    static void uninspectThisObject(const std::shared_ptr<T>& item) { PLStandAloneItem::uninspectThisObject(item); }
    static void uninspectAll() { PLStandAloneItem::uninspectAll(QString::fromLatin1(T::kInspectorName)); }
    static std::shared_ptr<MirxObject> firstInspectedObject()
    {
        return PLStandAloneItem::firstInspectedObject(QString::fromLatin1(T::kInspectorName));
    }
};
