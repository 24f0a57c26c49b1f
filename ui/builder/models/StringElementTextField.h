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
// The receiver and sender lists, the description, inspection and drops are PLStandAloneItem's
// (string family): its receivers are all StringNodeReceivers, which receivers() and
// createNewReceiver() answer as such.
// Teardown: prepareToBeDeleted (idempotent) clears the delegate, view and action, then tears down
// as PLStandAloneItem; later calls return at once. The destructor runs it when it was skipped.
#include "control/routing/DataSender.h"
#include "control/routing/StringNodeReceiver.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"
#include "ui/items/colour/PLStandAloneItem.h"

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

class StringElementTextField : public PLStandAloneItem, public OSCNodeDelegateProtocol {
public:
    using Ptr = std::shared_ptr<StringElementTextField>;
    // The field's action; the argument is null when a received text performs it.
    using Action = std::function<void(StringElementTextField* sender)>;
    static constexpr const char* kInspectorClassName = "StringElementTextFieldInspector";
    static constexpr const char* kClassName = "StringElementTextField";
    static constexpr std::int32_t kSenderTypesMask = 8;   // OSC strings

    static Ptr create(const QRectF& frame = QRectF());
    ~StringElementTextField() override;

    QString description() const override;
    QString className() const override { return QString::fromLatin1(kClassName); }
    QString inspectorName() const override { return QString::fromLatin1(kInspectorClassName); }
    void prepareToBeDeleted() override;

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
    bool hasVisibleView() const override;

    // ---- owner, view
    std::shared_ptr<StringElementTextFieldDelegate> stringElementDelegate() const;
    void setStringElementDelegate(const std::weak_ptr<StringElementTextFieldDelegate>& delegate);
    void setView(const std::weak_ptr<StringElementTextFieldViewProtocol>& view);

    // ---- OSCQuery publishing (subclasses of the control surface and the OSCQuery client)
    std::shared_ptr<OSCMessage> lastPublishedOSCQMsg() const;
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message);   // weak
    std::int32_t oscqValIndex() const { return oscqValIndex_.load(); }
    void setOSCQValIndex(std::int32_t index) { oscqValIndex_.store(index); }

    // ---- receivers, as the string receivers they are
    QList<std::shared_ptr<StringNodeReceiver>> receivers() const;
    // A disabled receiver with no source, inserted first; null once deleted.
    std::shared_ptr<StringNodeReceiver> createNewReceiver();

    // ---- inspection
    // The view's focus flag changed: gaining it inspects the field, losing it uninspects it.
    void focusChanged(bool hasFocus);
    // Class level (inspectThisObject and the others are PLStandAloneItem's).
    static std::shared_ptr<InspectorPaneProtocol> classInspector();
    static void uninspectAll();
    static Ptr firstInspectedObject();

    // ---- snapshot
    QVariantMap createSnapshot() const;   // empty once deleted
    void loadSnapshot(const QVariantMap& snapshot);

    // ---- what a receiver hands in (the receivers reach these through the item's link)
    // A text that is not null is taken on main unless receivers are ignored while hidden.
    void stringReceiverValueReceived(StringNodeReceiver* receiver, const QString& value);
    // The delegate decides; true without one and after teardown.
    bool stringReceiverIsPathSafe(StringNodeReceiver* receiver, const QString& path);
    // The OSC-node hooks stay empty here; control-surface and OSCQuery-client fields fill them.

protected:
    explicit StringElementTextField(const QRectF& frame);
    // Subclasses' create() run it once a shared pointer owns the field.
    virtual void generalInit();

    void _stringReceived(StringNodeReceiver* receiver, const QString& value) override;
    bool _receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override;
    void _receiverEnableDidChange(PLNodeReceiver* receiver) override;
    void _inspectedDidChange(bool inspected) override;
    // The field's inspector rebuilds its tables.
    void _inspectorTablesNeedRefresh(InspectorPaneProtocol& pane) const override;

private:
    // Under textLock_: the text changes; answers whether it did.
    bool _storeText(const QString& text);
    // Tells the view on main (at once when called there), holding the field weakly.
    void _tellView(void (StringElementTextFieldViewProtocol::*call)(StringElementTextField*));
    void _performAction();
    // The received text: set when it differs, perform the action, send without echo. Main thread.
    void _takeReceivedString(const QString& value);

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

    mutable std::mutex lastPublishedOSCQLock_;   // leaf
    std::weak_ptr<OSCMessage> lastPublishedOSCQMsg_;
};
