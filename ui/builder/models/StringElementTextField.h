#pragma once
// The model of an editable text field that is a control of its own: its text, the string
// receivers that set the text from control data, the senders that send it out over OSC, and its
// own inspector (the string field inspector, reached by name). The string element and the
// control-surface and OSCQuery-client string items hold one; the view (a themed text field in
// ui/builder) shows the text, hands back the user's edits and keeps the visibility cache fresh.
//
// Text flow: the host's setStringValue, a received text that differs and a loaded "txt" set the
// text and send it to the senders with echo to the receivers; the user's end of editing stores
// the text, performs the action and sends with echo; a received text also performs the action
// (equal text too) and then sends once more without echo. The senders skip repeats.
// Snapshot: "rcvrs", "sndrs" (each written only when not empty), "NoRcrNoVis" (only when on),
// "txt" (when there is text).
//
// Threads: any thread reads and sets the text, the lists, the description and the flags; the
// text is copied in and out under its own lock, so a reader never sees a torn string. Received
// text arrives on the receivers' threads: visibility is decided there from the cached window,
// hidden flag and visible rectangle (each copied under a lock); setting the text, the action and
// the output after it then run on main in the order of arrival. The view is told on main, queued
// and held weakly; the delegate and the receivers and senders are called with no lock held.
// Teardown: prepareToBeDeleted (idempotent) clears the delegate, uninspects, tears the receivers
// and senders down; later calls return at once. The destructor runs it when it was skipped.
#include "control/routing/DataSender.h"
#include "control/routing/MIDIOSCDMXSenderDelegateProtocol.h"
#include "control/routing/StringNodeReceiver.h"
#include "control/routing/StringReceiverDelegateProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "ui/workspace/models/InspObjectProtocol.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class OSCMessage;
class StringElementTextField;

// What the field tells its owner; every operation is optional.
class StringElementTextFieldDelegate {
public:
    virtual ~StringElementTextFieldDelegate() = default;
    virtual void inspectDidChange(StringElementTextField* field) { (void)field; }
    virtual void stringElementTextFieldReceiverEnableDidChange(StringElementTextField* field, StringNodeReceiver* receiver)
    {
        (void)field;
        (void)receiver;
    }
    // Asked before a receiver takes a new source address.
    virtual bool isReceiverPathSafeForStringElementTextField(StringNodeReceiver* receiver, const QString& path,
                                                            StringElementTextField* field)
    {
        (void)receiver;
        (void)path;
        (void)field;
        return true;
    }
};

// What the field asks of the view that shows it. Main thread only.
class StringElementTextFieldViewProtocol {
public:
    virtual ~StringElementTextFieldViewProtocol() = default;
    // Show stringValue() (the view leaves a field the user is editing alone).
    virtual void stringFieldTextChanged(StringElementTextField* field) = 0;
    // Redraw; when no longer inspected, a view with the keyboard focus gives it up.
    virtual void stringFieldInspectedChanged(StringElementTextField* field) = 0;
    // Take frame() (in the content view that holds the field).
    virtual void stringFieldFrameChanged(StringElementTextField* field) = 0;
};

// What the field asks of its inspector beyond the common pane protocol.
class StringElementTextFieldInspectorProtocol {
public:
    virtual ~StringElementTextFieldInspectorProtocol() = default;
    // The tab contents are rebuilt at the inspector's next refresh.
    virtual void setTablesNeedRefresh(bool needsRefresh) = 0;
};

class StringElementTextField : public MirxObject,
                               public InspectableObjectProtocol,
                               public StringReceiverDelegateProtocol,
                               public MIDIOSCDMXSenderDelegateProtocol,
                               public OSCNodeDelegateProtocol,
                               public std::enable_shared_from_this<StringElementTextField> {
public:
    using Ptr = std::shared_ptr<StringElementTextField>;
    // The field's action; the argument is null when a received text performs it.
    using Action = std::function<void(StringElementTextField* sender)>;
    static constexpr const char* kInspectorClassName = "StringElementTextFieldInspector";
    static constexpr const char* kClassName = "StringElementTextField";
    static constexpr std::int32_t kSenderTypesMask = 8;   // OSC strings

    static Ptr create(const QRectF& frame = QRectF());
    ~StringElementTextField() override;
    StringElementTextField(const StringElementTextField&) = delete;
    StringElementTextField& operator=(const StringElementTextField&) = delete;

    QString description() const override;
    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- text
    QString stringValue() const;   // never null
    // Null becomes the empty string; then the text goes to the senders with echo.
    virtual void setStringValue(const QString& value);
    // The view's end of editing: stores the text, performs the action, sends with echo.
    void textDidEndEditing(const QString& text);
    void setAction(Action action);
    bool hasAction() const;
    // Sends the text (or the empty string) to every enabled OSC sender of string type; with echo,
    // every receiver then echoes it.
    void _outputStringToSendersPerformEcho(bool echo);

    // ---- geometry the view applies (the element sets it to its content bounds)
    QRectF frame() const;
    void setFrame(const QRectF& frame);

    // ---- visibility cache (main thread writes, receivers' threads read)
    QObject* localWindow() const;
    void setLocalWindow(QObject* window);
    bool localHidden() const { return localHidden_.load(); }
    void setLocalHidden(bool hidden) { localHidden_.store(hidden); }
    QRectF localVisibleRect() const;
    void setLocalVisibleRect(const QRectF& rect);
    // The cached window is set and the cached visible rectangle has a width and height above 0.
    bool hasVisibleView() const;
    bool ignoreReceiversIfNotVisible() const { return ignoreReceiversIfNotVisible_.load(); }
    void setIgnoreReceiversIfNotVisible(bool ignore) { ignoreReceiversIfNotVisible_.store(ignore); }
    bool outputOnReceiverUpdate() const { return outputOnReceiverUpdate_.load(); }

    // ---- owner, view
    std::shared_ptr<StringElementTextFieldDelegate> stringElementDelegate() const;
    void setStringElementDelegate(const std::weak_ptr<StringElementTextFieldDelegate>& delegate);
    void setView(const std::weak_ptr<StringElementTextFieldViewProtocol>& view);

    // ---- OSCQuery publishing (subclasses of the control surface and the OSCQuery client)
    std::shared_ptr<OSCMessage> lastPublishedOSCQMsg() const;
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message);   // weak
    std::int32_t oscqValIndex() const { return oscqValIndex_.load(); }
    void setOSCQValIndex(std::int32_t index) { oscqValIndex_.store(index); }

    // ---- receivers
    MutLockArray<std::shared_ptr<StringNodeReceiver>>& receiverArray() { return receiverArray_; }
    QList<std::shared_ptr<StringNodeReceiver>> receivers() const { return receiverArray_.lockCreateArrayCopy(); }
    // A disabled receiver with no source, inserted first; null once deleted.
    std::shared_ptr<StringNodeReceiver> createNewReceiver();
    void deleteReceiverAtIndex(qint64 index);   // outside the list: nothing
    void deleteAllReceivers();
    // Reconciles the receivers with the snapshots by source: a receiver whose source is still
    // wanted keeps its identity, the list ends in snapshot order, each receiver loads right after
    // it is placed; snapshots without "src" are skipped; none or empty deletes every receiver.
    void loadReceiverSnapArray(const QVariantList& snapshots);
    bool usingAReceiver() const;

    // ---- senders
    MutLockArray<std::shared_ptr<DataSender>>& senderArray() { return senderArray_; }
    QList<std::shared_ptr<DataSender>> senders() const { return senderArray_.lockCreateArrayCopy(); }
    std::int32_t senderTypesMask() const { return kSenderTypesMask; }
    // An OSC string sender appended; null once deleted.
    std::shared_ptr<DataSender> createNewSender();
    void deleteSenderAtIndex(qint64 index);   // outside the list: nothing
    void deleteAllSenders();
    // Deletes every sender and makes one per snapshot (senders are never reused).
    void loadSenderSnapArray(const QVariantList& snapshots);
    // A dropped OSCQuery value ("serverName", "snap"): the first sender (made when there is none)
    // is pointed at the remote value; nothing when it cannot be resolved.
    void oscSendDropHappened(const QVariantMap& dict);

    // ---- description (handed to every receiver)
    QString uiItemDescription() const;   // null once deleted
    void setUIItemDescription(const QString& description);
    void _pushUIItemDescriptionToReceivers(const QString& description);

    // ---- inspection
    // Shows only the receiver (sender) at the index in its inspector and hides the others of this
    // field; a negative index, the not-found index or one beyond the list hides them all.
    void inspectReceiverAtIndex(qint64 index);
    void inspectSenderAtIndex(qint64 index);
    // Ascending, stopping at the first index not below the count; none clears the receivers'
    // inspector.
    void inspectReceiversAtIndices(const QList<qint64>& indices);
    // Called by the field's inspector only.
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override { return classInspector(); }
    QString inspClassName() const override { return QString::fromLatin1(kClassName); }
    // The view's focus flag changed: gaining it inspects the field, losing it uninspects it.
    void focusChanged(bool hasFocus);

    // Class level. Inspecting first uninspects every low-level item, so at most one field is
    // inspected at a time (inspectThisObjectToo too).
    static std::shared_ptr<InspectorPaneProtocol> classInspector();
    static void inspectThisObject(const Ptr& field);
    static void inspectThisObjectToo(const Ptr& field);
    static void uninspectThisObject(const Ptr& field);
    static void uninspectAll();
    static Ptr firstInspectedObject();

    // ---- snapshot
    QVariantMap createSnapshot() const;   // empty once deleted
    void loadSnapshot(const QVariantMap& snapshot);

    // ---- callbacks of the receivers and senders
    void stringReceiverValueReceived(StringNodeReceiver* receiver, const QString& value) override;
    void stringReceiverEnableFlagChanged(StringNodeReceiver* receiver) override;
    bool stringReceiverIsPathSafe(StringNodeReceiver* receiver, const QString& path) override;
    void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    void nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    void senderDetailsChanged(MirxObject* sender) override;
    // The OSC-node hooks stay empty here; control-surface and OSCQuery-client fields fill them.

protected:
    explicit StringElementTextField(const QRectF& frame);
    // Subclasses' create() run it once a shared pointer owns the field.
    virtual void generalInit();
    // Marks the inspector's tables for a rebuild while inspected.
    void _refreshInspectorTables() const;

private:
    // Under textLock_: the text changes; answers whether it did.
    bool _storeText(const QString& text);
    // Tells the view on main (at once when called there), holding the field weakly.
    void _tellView(void (StringElementTextFieldViewProtocol::*call)(StringElementTextField*));
    void _performAction();
    // The received text: set when it differs, perform the action, send without echo. Main thread.
    void _takeReceivedString(const QString& value);

    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<bool> outputOnReceiverUpdate_{true};
    std::atomic<bool> ignoreReceiversIfNotVisible_{false};
    std::atomic<bool> localHidden_{false};
    std::atomic<std::int32_t> oscqValIndex_{-1};

    mutable std::mutex textLock_;   // leaf
    QString text_ = QStringLiteral("");

    mutable std::mutex linkLock_;   // leaf: delegate_, view_, action_
    std::weak_ptr<StringElementTextFieldDelegate> delegate_;
    std::weak_ptr<StringElementTextFieldViewProtocol> view_;
    Action action_;

    mutable std::mutex geometryLock_;   // leaf: frame_, localWindow_, localVisibleRect_
    QRectF frame_;
    QPointer<QObject> localWindow_;
    QRectF localVisibleRect_;

    mutable std::mutex uiItemDescriptionLock_;   // leaf
    QString uiItemDescription_;

    mutable std::mutex lastPublishedOSCQLock_;   // leaf
    std::weak_ptr<OSCMessage> lastPublishedOSCQMsg_;

    MutLockArray<std::shared_ptr<StringNodeReceiver>> receiverArray_;
    MutLockArray<std::shared_ptr<DataSender>> senderArray_;
};
