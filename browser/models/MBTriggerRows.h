#pragma once
// The control side of a clip grid: its trigger rows (row r plays clip r + transpose of the
// displayed list), the seven navigation receivers (transpose up, down, by float, by index; trigger
// by float, by index, by name), the transposition, the state sender and the bookkeeping that
// decides when the rows' clip states go back to the controller. The trigger senders and the two
// published triggered-index nodes are the owned MBTriggerSenders.
//
// Receivers are refused the addresses their own bin publishes; two bins listening to each other's
// triggered index trigger at most one nested time on a thread, so their loop ends.
//
// Threads: receiver callbacks on the thread that dispatched the message (OSC port, MIDI callback,
// HID, main for keys) and the trigger road on that thread; float and index triggers are
// serialised with a try-lock on the host's trigger lock and dropped when it is taken.
// drawPassRefresh on the grid's draw thread; updateAllReceiverStates on that thread or on main,
// one at a time (the state lock), so the state sender's one message address is never shared by
// two and codes read earlier never go out after codes read later.
// Row and sender lists are MutLockArrays read through copies; no lock of this class is held while
// it calls the host, a receiver, a sender or the address space, except the senders' read lock
// while sending (the senders never call back into the list) and the state lock while the codes
// are read from the host and handed to the state sender (neither calls back into the rows). The
// host is held weakly.
//
// Teardown: prepareToBeDeleted tears down the state sender, the navigation receivers, the rows and
// the senders, in that order; afterwards every operation does nothing.
#include "browser/models/MBTriggerReceiver.h"
#include "browser/models/MBTriggerRowsHost.h"
#include "browser/models/MBTriggerSenders.h"
#include "control/routing/FloatReceiverDelegateProtocol.h"
#include "control/routing/MIDIOSCDMXSenderDelegateProtocol.h"
#include "control/routing/StringReceiverDelegateProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/MutLockIndexSet.h"
#include "platform/foundation/MirxObject.h"

#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

class DataSender;
class FloatNodeReceiver;
class MBStateSender;
class MIDISender;
class PLMIDIMessage;
class OSCNode;
class StringNodeReceiver;

class MBTriggerRows : public MirxObject,
                      public BoolReceiverDelegateProtocol,
                      public FloatReceiverDelegateProtocol,
                      public StringReceiverDelegateProtocol,
                      public MIDIOSCDMXSenderDelegateProtocol,
                      public std::enable_shared_from_this<MBTriggerRows> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<MBTriggerRows>;
    using RowArray = MutLockArray<std::shared_ptr<MBTriggerReceiver>>;

    // The index value that means none for the inspect operations.
    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();
    // Positions of the navigation receivers (the 'Control' tab's rows).
    enum NavIndex : qint64 {
        NavTransposeUp = 0,
        NavTransposeDown = 1,
        NavTransposeByFloat = 2,
        NavTranspose = 3,
        NavTriggerByFloat = 4,
        NavTriggerByIndex = 5,
        NavTriggerByName = 6,
        NavCount = 7
    };
    // Clip state codes of a row.
    enum ClipState : qint64 { StateEmpty = 0, StateLoaded = 1, StateWaiting = 2, StateOnOtherLayer = 3, StateOnTargetLayer = 4 };

    // Made with its navigation receivers (disabled, no source) and its state sender. Without a
    // space, the application-wide one.
    static Ptr create(std::weak_ptr<MBTriggerRowsHost> host, const std::shared_ptr<OSCAddressSpace>& space = nullptr);
    MBTriggerRows(Key, std::weak_ptr<MBTriggerRowsHost> host, const std::shared_ptr<OSCAddressSpace>& space);
    ~MBTriggerRows() override;
    MBTriggerRows(const MBTriggerRows&) = delete;
    MBTriggerRows& operator=(const MBTriggerRows&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- trigger rows
    // The new row, disabled, no source, toggle-on-input off; null once deleted.
    std::shared_ptr<MBTriggerReceiver> createRowReceiver();
    void removeAllRowReceivers();
    void removeRowReceiverAtIndex(int index);
    int rowReceiverCount() const;
    std::shared_ptr<MBTriggerReceiver> rowReceiverAtIndex(int index) const;
    QList<std::shared_ptr<MBTriggerReceiver>> triggerRowReceivers() const;
    // Shows that row alone in the receiver inspector; kNotFound (or any index past the rows)
    // takes every row out of it.
    void inspectRowReceiverAtIndex(qint64 index);
    void inspectNavReceiverAtIndex(qint64 index);

    // ---- navigation receivers (made with the rows, live as long as they do)
    std::shared_ptr<BoolNodeReceiver> transposeUpReceiver() const { return transposeUpReceiver_; }
    std::shared_ptr<BoolNodeReceiver> transposeDownReceiver() const { return transposeDownReceiver_; }
    std::shared_ptr<FloatNodeReceiver> transposeByFloatReceiver() const { return transposeByFloatReceiver_; }
    std::shared_ptr<FloatNodeReceiver> transposeReceiver() const { return transposeReceiver_; }
    std::shared_ptr<FloatNodeReceiver> triggerByFloatReceiver() const { return triggerByFloatReceiver_; }
    std::shared_ptr<FloatNodeReceiver> triggerByIndexReceiver() const { return triggerByIndexReceiver_; }
    std::shared_ptr<StringNodeReceiver> triggerByNameReceiver() const { return triggerByNameReceiver_; }
    // By the NavIndex order; null outside it.
    std::shared_ptr<PLNodeReceiver> navReceiverAtIndex(qint64 index) const;

    // ---- transposition
    std::int32_t transpose() const { return transpose_.load(); }
    // Clamped to the first clip of the last bank of rows; scrolls the grid when the window of
    // rows moved out of view.
    void setTranspose(int t);
    void transposeUp();
    void transposeDown();
    // The grid shows another page: back to 0 without scrolling.
    void resetTranspose();

    // ---- senders
    QList<std::shared_ptr<DataSender>> senderArray() const;
    std::shared_ptr<DataSender> createNewSender();
    void deleteAllSenders();
    void deleteSenderAtIndex(int index);
    void inspectSenderAtIndex(qint64 index);
    std::shared_ptr<MBStateSender> stateSender() const { return stateSender_; }
    // Publishes the clip's index in the current page on the two nodes and sends it through every
    // enabled sender; null does nothing.
    void outputTriggerToSendersForFile(const PLFilePtr& file);

    // What a MIDI sender sends for a trigger of the clip at that page index: a note-on of the
    // note range (its high note for every later clip) or the controller; null for other types.
    static std::shared_ptr<const PLMIDIMessage> midiMessageForTrigger(const MIDISender& sender, qint64 index)
    {
        return MBTriggerSenders::midiMessageForTrigger(sender, index);
    }

    // ---- published nodes: "/<plugin>/Triggered Index", "/<plugin>/Normalized Triggered Index"
    // Made when missing (the plugin calls this when first named).
    void prepareDataSources(const QString& pluginName);
    std::shared_ptr<OSCNode> triggeredIndexNode() const;
    std::shared_ptr<OSCNode> triggeredIndexNormalizedNode() const;

    // ---- state feedback
    // The code of every row, computed and handed to the state sender; clears statesNeedRefresh
    // before it reads them, so a change that comes while they are read asks again.
    void updateAllReceiverStates();
    // The codes updateAllReceiverStates sends, in row order.
    QList<qint64> currentReceiverStates() const;
    void updateDirtyStateForFile(const PLFilePtr& file);
    void setStatesNeedRefresh() { statesNeedRefresh_.store(true); }
    bool statesNeedRefresh() const { return statesNeedRefresh_.load(); }
    MutLockIndexSet& dirtyReceiverIndexes() { return dirtyReceiverIndexes_; }
    // The draw thread's state step (at most 20 Hz): sends all states when asked to or when a row
    // is dirty (the dirty rows taken before the states are read), nothing while the grid ignores
    // receivers and is not visible.
    void drawPassRefresh();

    // ---- descriptions, snapshot
    // "%@ -> Cell Trigger" on every row, and the navigation receivers' names, filled with D.
    void setUIItemDescription(const QString& description);
    // "stateSender", "triggerRowReceivers", the seven navigation keys, "senderArray".
    void addSnapshotKeys(QVariantMap& snapshot) const;
    // Loads the state sender and asks for a state refresh, replaces the rows and senders by the
    // saved ones and loads the navigation receivers; absent keys leave their part unchanged,
    // entries that are not dictionaries are skipped.
    void loadSnapshotKeys(const QVariantMap& snapshot);

    // ---- receiver delegate (receiving thread)
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const QString& path) override;
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) override;
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path) override;
    void stringReceiverValueReceived(StringNodeReceiver* receiver, const QString& value) override;
    void stringReceiverEnableFlagChanged(StringNodeReceiver* receiver) override;
    bool stringReceiverIsPathSafe(StringNodeReceiver* receiver, const QString& path) override;
    void nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;
    void nodeReceiverNodeDeleted(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node) override;

    // ---- sender delegate
    void senderDetailsChanged(MirxObject* sender) override;

    // Whether a receiver may listen to that address: not to the nodes its own bin publishes.
    bool isPathSafe(const QString& path) const;
    // The plugin name as the one address component the bin's nodes sit under: "/" and the
    // characters OSC gives a meaning to become "_".
    static QString nodeComponentForPluginName(const QString& pluginName);

    QString description() const override;

private:
    void makeNavReceivers(const std::shared_ptr<OSCAddressSpace>& space);
    std::shared_ptr<MBTriggerRowsHost> host() const { return host_.lock(); }
    // Passes the common guards of values: not deleted, not loading, visible when asked.
    bool valuesAccepted(const MBTriggerRowsHost& host) const;
    int rowIndexOf(const PLNodeReceiver* receiver) const;
    void triggerRow(MBTriggerRowsHost& host, const MBTriggerReceiver& receiver, int row);
    void triggerAtIndex(MBTriggerRowsHost& host, double index, bool retrigger);
    QList<qint64> statesForRows(qsizetype rowCount, const MBTriggerRowsHost& host) const;
    static qint64 stateForFile(const PLFilePtr& file, const MBTriggerRowsHost& host, const QString& layerName);
    void markRowDirty(MBTriggerRowsHost& host, int row);
    void tearDownRows(const QList<std::shared_ptr<MBTriggerReceiver>>& rows);
    void refreshInspectorWhenInspected();

    std::weak_ptr<MBTriggerRowsHost> host_;
    std::weak_ptr<OSCAddressSpace> space_;
    std::atomic<bool> deleted_{false};
    std::atomic<std::int32_t> transpose_{0};
    std::atomic<bool> statesNeedRefresh_{false};
    std::mutex stateLock_;   // updateAllReceiverStates, one at a time

    RowArray triggerRowReceivers_;
    MutLockIndexSet dirtyReceiverIndexes_;
    std::shared_ptr<MBStateSender> stateSender_;

    // Set once by create.
    std::shared_ptr<BoolNodeReceiver> transposeUpReceiver_;
    std::shared_ptr<BoolNodeReceiver> transposeDownReceiver_;
    std::shared_ptr<FloatNodeReceiver> transposeByFloatReceiver_;
    std::shared_ptr<FloatNodeReceiver> transposeReceiver_;
    std::shared_ptr<FloatNodeReceiver> triggerByFloatReceiver_;
    std::shared_ptr<FloatNodeReceiver> triggerByIndexReceiver_;
    std::shared_ptr<StringNodeReceiver> triggerByNameReceiver_;

    MBTriggerSenders senders_;
};
