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
// Threads: any. Received text arrives on the thread that dispatched it and goes to the delegate
// on that thread; output runs on the publishing thread. The receiver and sender lists are
// reader/writer locked (walked under the read lock, changed under the write lock); the
// description, the last published message and stringValue each have their own leaf lock. No lock
// is held while calling a receiver's, a sender's or the delegate's operations that may call back.
#include "control/routing/DataSender.h"
#include "control/routing/MIDIOSCDMXSenderDelegateProtocol.h"
#include "control/routing/StringNodeReceiver.h"
#include "control/routing/StringReceiverDelegateProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/MirxObject.h"
#include "ui/workspace/models/InspObjectProtocol.h"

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

class FileElementIOController : public MirxObject,
                                public InspectableObjectProtocol,
                                public StringReceiverDelegateProtocol,
                                public MIDIOSCDMXSenderDelegateProtocol,
                                public std::enable_shared_from_this<FileElementIOController> {
public:
    static constexpr const char* kInspectorClassName = "FileElementInspector";
    static constexpr const char* kClassName = "FileElementIOController";
    static constexpr std::int32_t kSenderTypesMask = 8;   // OSC strings

    static std::shared_ptr<FileElementIOController> create();
    ~FileElementIOController() override;

    QString description() const override;

    // Delegate held weakly.
    std::shared_ptr<FileElementStringReceiverControllerDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<FileElementStringReceiverControllerDelegate>& delegate);

    // ---- receivers
    MutLockArray<std::shared_ptr<StringNodeReceiver>>& receiverArray() { return receiverArray_; }
    QList<std::shared_ptr<StringNodeReceiver>> receivers() const { return receiverArray_.lockCreateArrayCopy(); }
    // A disabled receiver of no source at index 0; null once deleted.
    std::shared_ptr<StringNodeReceiver> createNewReceiver();
    void deleteReceiverAtIndex(qint64 index);   // an index outside the list deletes nothing
    void deleteAllReceivers();
    // Reconciles the receivers with snapshots by source (see the header comment); entries without
    // "src" are skipped; the list ends in the entries' order; null or empty deletes every receiver.
    void loadReceiverSnapArray(const QVariantList& snapshots);
    bool usingAReceiver() const;   // at least one receiver enabled

    // ---- senders
    MutLockArray<std::shared_ptr<DataSender>>& senderArray() { return senderArray_; }
    QList<std::shared_ptr<DataSender>> senders() const { return senderArray_.lockCreateArrayCopy(); }
    std::int32_t senderTypesMask() const { return kSenderTypesMask; }
    // Appended, already an OSC string sender; null once deleted.
    std::shared_ptr<DataSender> createNewSender();
    void deleteSenderAtIndex(qint64 index);
    void deleteAllSenders();
    // Every old sender goes; one new sender per dictionary entry.
    void loadSenderSnapArray(const QVariantList& snapshots);
    // An OSCQuery value dropped on the controller ("serverName", "snap"): the first sender (made
    // when there is none) sends to it.
    void oscSendDropHappened(const QVariantMap& dict);

    // ---- output
    // Stores the text as stringValue, sends it through every enabled OSC string sender (null as
    // the empty string) and offers it to every receiver as an echo.
    void outputStringToSenders(const QString& string);
    QString stringValue() const;
    void setStringValue(const QString& string);

    // ---- settings
    bool ignoreReceiversIfNotVisible() const { return ignoreReceiversIfNotVisible_.load(); }
    void setIgnoreReceiversIfNotVisible(bool ignore) { ignoreReceiversIfNotVisible_.store(ignore); }
    bool outputOnReceiverUpdate() const { return outputOnReceiverUpdate_.load(); }
    QString uiItemDescription() const;   // null once deleted
    void setUIItemDescription(const QString& description);
    std::shared_ptr<OSCMessage> lastPublishedOSCQMsg() const;
    void setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& msg);   // weak
    std::int32_t oscqValIndex() const { return oscqValIndex_.load(); }
    void setOSCQValIndex(std::int32_t index) { oscqValIndex_.store(index); }

    // ---- snapshot (empty once deleted; a load does nothing once deleted)
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    // ---- inspection
    // The receiver at the index is shown in the receivers' inspector and every other one leaves
    // it; a negative index or one past the list clears the controller's receivers from it.
    void inspectReceiverAtIndex(qint64 index);
    // Several at once, ascending; an empty list clears the receivers' inspector.
    void inspectReceiversAtIndices(const QList<qint64>& indices);
    // The same over the senders' OSC senders.
    void inspectSenderAtIndex(qint64 index);
    std::shared_ptr<InspectorPaneProtocol> inspectorInstance() const override { return classInspector(); }
    // Called by the class inspector; leaving it uninspects the receivers and senders too.
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    QString inspClassName() const override { return QString::fromLatin1(kClassName); }

    // Class side: each first empties the inspectors of every low-level item (so one controller is
    // inspected at a time), then forwards to the class inspector; null is ignored.
    static std::shared_ptr<InspectorPaneProtocol> classInspector();
    static void inspectThisObject(const std::shared_ptr<FileElementIOController>& controller);
    static void inspectThisObjectToo(const std::shared_ptr<FileElementIOController>& controller);
    static void uninspectThisObject(const std::shared_ptr<FileElementIOController>& controller);
    static void uninspectAll();
    static std::shared_ptr<FileElementIOController> firstInspectedObject();
    // Registers the class's uninspect step with the application (once; create() calls it).
    static void initialize();

    // ---- teardown
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- receiver and sender callbacks
    void stringReceiverValueReceived(StringNodeReceiver* receiver, const QString& value) override;
    void stringReceiverEnableFlagChanged(StringNodeReceiver* receiver) override;
    bool stringReceiverIsPathSafe(StringNodeReceiver* receiver, const QString& path) override;
    void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    void nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    void senderDetailsChanged(MirxObject* sender) override;

private:
    FileElementIOController();
    std::shared_ptr<StringNodeReceiver> _makeReceiver(const QString& src);
    void _pushUIItemDescriptionToReceivers(const QString& description);
    void _outputStringToSendersPerformEcho(bool echo);
    // When inspected, the class inspector reloads its tables.
    void _refreshInspectorTables() const;

    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    std::atomic<bool> outputOnReceiverUpdate_{true};
    std::atomic<bool> ignoreReceiversIfNotVisible_{false};
    std::atomic<std::int32_t> oscqValIndex_{-1};
    mutable std::mutex delegateLock_;   // a leaf
    std::weak_ptr<FileElementStringReceiverControllerDelegate> delegate_;
    MutLockArray<std::shared_ptr<StringNodeReceiver>> receiverArray_;
    MutLockArray<std::shared_ptr<DataSender>> senderArray_;
    mutable std::mutex uiItemDescriptionLock_;   // a leaf
    QString uiItemDescription_;
    mutable std::mutex lastPublishedOSCQLock_;   // a leaf
    std::weak_ptr<OSCMessage> lastPublishedOSCQMsg_;
    mutable std::mutex stringValueLock_;   // a leaf
    QString stringValue_;
};
