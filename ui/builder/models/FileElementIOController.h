#pragma once
// The data inputs and outputs of a file element: string receivers bound to addresses of the
// application-wide address space, whose text replaces the element's whole text, and string
// senders (OSC, string type, switched to OSC when made) that send every piece the element
// publishes, echoing it to the receivers. A plain object with no view; the element makes it,
// names it "Text Input" until its own description arrives, and is its delegate. One class-wide
// inspector, "FileElementInspector" (ui/builder), found by name.
// Snapshot: "rcvrs" (receiver snapshots, only when there is a receiver), "sndrs" (sender
// snapshots, only when there is a sender), "NoRcrNoVis" (only when on) and "txt" (the last text
// sent, only when there is one; never read back: the host restores the element's text).
// Loading reuses a receiver whose source an entry names, so it keeps its node and learn state.
//
// The lists, their snapshot keys, drops, the description and inspection are PLStandAloneItem's
// (string family).
//
// Threads: any, as PLStandAloneItem. Received text arrives on the thread that dispatched it and
// goes to the delegate on that thread; output runs on the publishing thread. The delegate, the
// last published message and stringValue each have their own leaf lock.
#include "control/routing/DataSender.h"
#include "control/routing/StringNodeReceiver.h"
#include "ui/items/colour/PLStandAloneItem.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class FileElementIOController;
class OSCMessage;

// What the controller tells its owner (the file element). Every operation is optional.
class FileElementStringReceiverControllerDelegate {
public:
    virtual ~FileElementStringReceiverControllerDelegate() = default;
    // A receiver delivered a text (never null), on the receiver's thread.
    virtual void stringIOControllerReceivedString(FileElementIOController* controller, const QString& string)
    {
        (void)controller;
        (void)string;
    }
    virtual void stringIOControllerReceiverEnableDidChange(FileElementIOController* controller, StringNodeReceiver* receiver)
    {
        (void)controller;
        (void)receiver;
    }
    // Asked before a receiver takes a new source address.
    virtual bool isReceiverPathSafeForStringIOController(StringNodeReceiver* receiver, const QString& path,
                                                         FileElementIOController* controller)
    {
        (void)receiver;
        (void)path;
        (void)controller;
        return true;
    }
    virtual void inspectDidChange(FileElementIOController* controller) { (void)controller; }
};

// What the class inspector answers besides InspectorPaneProtocol: its tables are reloaded at its
// next refresh (any thread).
class FileElementInspectorTables {
public:
    virtual ~FileElementInspectorTables() = default;
    virtual void setTablesNeedRefresh(bool needsRefresh) = 0;
};

class FileElementIOController : public PLStandAloneItem {
public:
    static constexpr const char* kInspectorClassName = "FileElementInspector";
    static constexpr const char* kClassName = "FileElementIOController";
    static constexpr std::int32_t kSenderTypesMask = 8;   // OSC strings

    static std::shared_ptr<FileElementIOController> create();
    ~FileElementIOController() override;

    QString description() const override;
    QString inspectorName() const override { return QString::fromLatin1(kInspectorClassName); }
    QString className() const override { return QString::fromLatin1(kClassName); }

    // Delegate held weakly.
    std::shared_ptr<FileElementStringReceiverControllerDelegate> delegate() const { return delegate_.get(); }
    void setDelegate(const std::shared_ptr<FileElementStringReceiverControllerDelegate>& delegate) { delegate_.set(delegate); }

    // The receivers are string receivers (the base's lists, typed).
    QList<std::shared_ptr<StringNodeReceiver>> receivers() const;
    std::shared_ptr<StringNodeReceiver> createNewReceiver();

    // ---- output
    // Stores the text as stringValue, sends it through every enabled OSC string sender (null as
    // the empty string) and offers it to every receiver as an echo.
    void outputStringToSenders(const QString& string);
    QString stringValue() const;
    void setStringValue(const QString& string);

    std::shared_ptr<OSCMessage> lastPublishedOSCQMsg() const;
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& msg);   // weak
    std::int32_t oscqValIndex() const { return oscqValIndex_.load(); }
    void setOSCQValIndex(std::int32_t index) { oscqValIndex_.store(index); }

    // ---- snapshot (empty once deleted; a load does nothing once deleted)
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    // Class side (inspectThisObject, inspectThisObjectToo and uninspectThisObject come from the
    // base): the class inspector's.
    static void uninspectAll() { PLStandAloneItem::uninspectAll(QString::fromLatin1(kInspectorClassName)); }
    static std::shared_ptr<FileElementIOController> firstInspectedObject();
    // Registers the class's uninspect step with the application (once; create() calls it).
    static void initialize();

    // Leaves the delegate first.
    void prepareToBeDeleted() override;

protected:
    void _stringReceived(StringNodeReceiver* receiver, const QString& value) override;
    bool _receiverIsPathSafe(PLNodeReceiver* receiver, const QString& path) override;
    void _receiverEnableDidChange(PLNodeReceiver* receiver) override;
    void _inspectedDidChange(bool inspected) override;
    void _inspectorTablesNeedRefresh(InspectorPaneProtocol& pane) const override;

private:
    FileElementIOController();

    std::atomic<std::int32_t> oscqValIndex_{-1};
    PLWeakDelegate<FileElementStringReceiverControllerDelegate> delegate_;
    mutable std::mutex lastPublishedOSCQLock_;   // a leaf
    std::weak_ptr<OSCMessage> lastPublishedOSCQMsg_;
    mutable std::mutex stringValueLock_;   // a leaf
    QString stringValue_;
};
