#pragma once
// One named, typed target of a cue list. It owns the node "/<list>/<name>" of the application-wide
// address space (made by the engine) and, when asked at each tick, publishes the value of the
// current cue, the next cue's once its time is reached, or in between a mix of the two along its
// fade curve: on its node, on the colour component nodes "R" "G" "B" "A" / "H" "S" "V" when its
// colour mode asks for them, and through its own senders (MIDI, OSC, DMX).
//
// Types (CueTypes): 2 float, 4 index, 8 bool, 16 colour, 32 string, 128 event. Fade curves:
// 0 none (hold until the next cue), 1 linear, 2 x², 3 √x, 4 x²/((1−x)²+x²), others linear.
// An event fires once when the time passes its cue: when the time crossed the cue's start since
// the last publish, or landed within the wall-clock time since the last publish of a start not
// fired before; standing still never fires it again.
//
// Threads: publish on the control tick ("DSProc") and on the thread of a navigation jump, one at a
// time (the engine's publish lock); edits on main. propLock_ guards the fields (leaf; held only for
// copies); publishing reads the settings as atomics and works on a copy of the sender list; no lock
// is held while sending or calling the delegate.
//
// Teardown: prepareToBeDeleted removes the colour nodes and the node from the address space, tears
// the senders down and clears the delegate; afterwards publishing and setters do nothing.
#include "control/routing/DataProviderSenderProtocol.h"
#include "control/routing/MIDIOSCDMXSenderDelegateProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/MirxObject.h"
#include "platform/midi/PLMIDIMessage.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class CueValue;
class CueValueDataSourceDelegateProtocol;
class DataSender;
class MIDISender;
class OSCNode;
class M5OSCQueryManager;
namespace OSCSendDropResolve {
struct RemoteValue;
}

// A MirxObject so that its inspector (plugins/cues) can hold it among the inspected objects.
class CueValueDataSource : public MirxObject,
                           public DataProviderSenderProtocol,
                           public MIDIOSCDMXSenderDelegateProtocol,
                           public std::enable_shared_from_this<CueValueDataSource> {
    struct Key {
        explicit Key() = default;
    };

public:
    using Ptr = std::shared_ptr<CueValueDataSource>;

    // What one publish sent (the value handed to the senders): for tests and the bench.
    struct Published {
        bool sent = false;       // a message went out on the node
        bool hasNumber = false;
        double number = 0;       // float, index, bool; 1 or 0 for an event
        bool fired = false;      // an event fired
        QColor color;
        QString string;
    };

    // Null without a node. The node is held weakly; type 4 starts with hasMin.
    static Ptr createWithNode(const std::shared_ptr<OSCNode>& node, std::int64_t type);
    CueValueDataSource(Key, const std::shared_ptr<OSCNode>& node, std::int64_t type);
    ~CueValueDataSource() override;
    CueValueDataSource(const CueValueDataSource&) = delete;
    CueValueDataSource& operator=(const CueValueDataSource&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // Whether the data-source inspector shows it (kept for the inspector).
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool inspected) { inspected_.store(inspected); }

    // Wall-clock seconds for the event rule; tests pass their own. Before publishing starts.
    void setWallClock(PLSecondsClock clock);

    std::shared_ptr<OSCNode> cueNode() const;
    QString cueNodeName() const;
    std::int64_t type() const { return type_.load(); }
    // Resets the last publish, re-applies the sender restrictions and tells the delegate.
    void setType(std::int64_t type);
    std::shared_ptr<CueValueDataSourceDelegateProtocol> delegate() const;
    void setDelegate(const std::weak_ptr<CueValueDataSourceDelegateProtocol>& delegate);

    std::int64_t fadeCurve() const { return fadeCurve_.load(); }
    void setFadeCurve(std::int64_t curve);
    // Bit 0: R G B A nodes; bit 1: H S V (and A) nodes; for colour data sources only.
    std::int64_t colorMode() const { return colorMode_.load(); }
    void setColorMode(std::int64_t mode);
    QStringList colorComponentNodeNames() const;   // the component nodes that exist
    double lastTime() const { return lastTime_.load(); }
    void setLastTime(double t) { lastTime_.store(t); }

    bool usePossibleVals() const { return usePossibleVals_.load(); }
    void setUsePossibleVals(bool use);
    double minVal() const { return minVal_.load(); }
    void setMinVal(double v);
    double maxVal() const { return maxVal_.load(); }
    void setMaxVal(double v);
    bool hasMin() const { return hasMin_.load(); }
    void setHasMin(bool v);
    bool hasMax() const { return hasMax_.load(); }
    void setHasMax(bool v);
    bool typeSupportsPossibleVals() const;
    bool typeSupportsRange() const;

    // ---- possible values (floats for 2, integers for 4, strings for 32)
    QVariantList possibleVals() const;
    void setPossibleVals(const QVariantList& vals);   // tells the delegate with the old list
    void clearPossibleVals();                          // no report
    void addPossibleVal();
    void deletePossibleValsAtIndexes(QList<qsizetype> indexes);
    float nextUniquePossibleValFloat() const;
    std::int32_t nextUniquePossibleValInt() const;
    QString nextUniquePossibleValStringForBaseString(const QString& base) const;
    QString displayTitleForPossibleValAtIndex(qsizetype index) const;

    // Publishes for time t with the current cue (required) and the next (may be null). Nothing
    // once deleted, for type 0, without a current cue or without a node. Calls are made one at a
    // time (the engine's publish lock).
    Published publishInterpolatedFromCueValue(const CueValue* current, const CueValue* next, double t);

    // ---- senders
    MutLockArray<std::shared_ptr<DataSender>>& senderArray() override { return dataSenders_; }
    std::shared_ptr<DataSender> createDataSender() override;
    std::shared_ptr<DataSender> dataSenderAtIndex(qsizetype index) override;
    void deleteDataSenderAtIndex(qsizetype index) override;
    qsizetype dataSenderCount() override;
    void inspectSenderAtIndex(qsizetype index) override;
    void updateAllowedDataSenderTypes();
    // The message a MIDI sender of this kind sends for value v (null: nothing to send); its data
    // bytes are always 0..127.
    static PLMIDIMessage::Ptr midiMessageForValue(const MIDISender& sender, double v, bool isEvent, bool fired);
    void senderDetailsChanged(MirxObject* sender) override;

    // A value dragged from a remote OSCQuery server ("serverName", "snap"), found in the registry
    // (the program's by default): takes the remote value's kind, range and allowed values, and its
    // first sender becomes an OSC sender to the remote address through the server's output port.
    // Nothing when the server, its port, the node or the value is missing.
    void oscSendDropHappened(const QVariantMap& drop);
    void oscSendDropHappened(const QVariantMap& drop, const M5OSCQueryManager& registry);
    // The kind for a remote value: whole numbers are bools on 0..1 (by range or by two allowed
    // values 0 and 1), else indexes; floats, strings, colours and bools map to theirs; others 0.
    static std::int64_t typeForRemoteValue(const OSCSendDropResolve::RemoteValue& remote);

    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

private:
    struct CueVal;   // one cue's value as this data source reads it
    CueVal valueOf(const CueValue* cue, bool usePossible) const;
    double applyRange(double v, bool asIndex) const;
    bool eventFires(double cueStart, double t, double sinceLast);
    void sendToSenders(const Published& p);
    QList<std::shared_ptr<DataSender>> takeAllSenders();
    void applySenderTypes(const std::shared_ptr<DataSender>& sender, bool leaveOtherTypes) const;
    void tellChanged(bool display);
    const QByteArray& nodeAddress(const std::shared_ptr<OSCNode>& node);   // UTF-8

    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    std::weak_ptr<OSCNode> cueNode_;
    MutLockArray<std::shared_ptr<DataSender>> dataSenders_;   // owned
    // Whether dataSenders_ holds any, set under its write lock by every change of its count (the
    // Send tab only reorders it).
    std::atomic<bool> hasSenders_{false};
    std::atomic<std::int64_t> type_{0};
    std::atomic<std::int64_t> fadeCurve_{0};
    std::atomic<std::int64_t> colorMode_{0};
    std::atomic<double> lastTime_{-1};
    std::atomic<double> lastStartTime_{-1};
    std::atomic<double> lastFiredStart_{-1e300};
    std::atomic<double> lastPublishWall_{0};
    std::atomic<double> eventRaisedWall_{0};
    std::atomic<bool> finishEventDMX_{false};
    std::atomic<bool> usePossibleVals_{false};
    std::atomic<double> minVal_{0}, maxVal_{1};
    std::atomic<bool> hasMin_{false}, hasMax_{false};
    PLSecondsClock wallClock_;

    mutable std::mutex propLock_;   // leaf lock: the fields below
    std::weak_ptr<CueValueDataSourceDelegateProtocol> delegate_;
    QHash<QString, std::weak_ptr<OSCNode>> nodeDict_;   // colour component nodes by key
    QVariantList possibleVals_;
    // The node's address as of the address tree's generation addressGeneration_ (renames move it).
    // Touched by publishing only, which its caller serialises.
    QByteArray address_;
    std::uint64_t addressGeneration_ = ~std::uint64_t(0);
    // The component nodes' addresses by key ("R" … "V"), so a publish makes no text.
    QHash<QString, QString> componentAddresses_;
};
