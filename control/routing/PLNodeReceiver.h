#pragma once
// The receiving end of control data: one address of an OSC address space (the source string),
// bound as a delegate of the node there while enabled, so that every message dispatched to that
// node reaches the receiver on the dispatching thread. The base parses the source into a source
// kind (with MIDI channel and number), binds and unbinds, follows renames and deletions of its
// node, learns a new source from incoming input, echoes values back to the device or program they
// came from, and keeps the snapshot. The kinds (float, bool, string, colour) convert messages and
// call their own delegate; owners that want the raw messages use the base itself.
//
// Threads: messages and detect notifications arrive on input threads (OSC ports, MIDI callback,
// Art-Net, HID, main for keys); settings change on the main thread or while a snapshot loads.
// Each field group has its own lock, a leaf held only around its fields: never two at once and
// never while calling the delegate, the address space or a manager, with one exception:
// setSrcNode adds and removes this receiver as node delegate while holding nodeLock_.
//
// Lifetime: make receivers with the kinds' createWithSrc. Every live receiver is in the class list
// (weakly); class-wide broadcasts run on a copy of it, so a receiver released meanwhile never
// waits for the list. Teardown has two phases: prepareToBeDeleted unbinds, stops learning and leaves the
// lists; every later operation returns early. A receiver released without it runs it from its
// destructor. The delegate, the node and the echo output are held weakly.
#include "control/routing/NodeReceiverEcho.h"
#include "control/routing/NodeReceiverLearn.h"
#include "control/routing/PLNodeReceiverDelegateProtocol.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"
#include "platform/midi/PLMIDIMessage.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNodeDelegateProtocol.h"

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class NodeReceiverPaneProtocol;
class OSCOutPort;
class PLMIDINode;

class PLNodeReceiver : public MirxObject, public OSCNodeDelegateProtocol, public std::enable_shared_from_this<PLNodeReceiver> {
public:
    using Ptr = std::shared_ptr<PLNodeReceiver>;
    using DefaultStateBlock = std::function<bool(const PLNodeReceiver*)>;
    using ResetToDefaultBlock = std::function<void(PLNodeReceiver*)>;

    // Source kinds, single bits so that owners can OR them into masks.
    enum SrcType : std::int32_t { SrcOther = 1, SrcMIDI = 2, SrcOSC = 4, SrcKey = 8, SrcDMX = 16 };
    // MIDI status families a MIDI source stands for.
    enum MIDISrcType : std::int32_t { MIDINote = 0x90, MIDIController = 0xB0, MIDIPitchWheel = 0xE0, MIDITimecode = 0xF1 };
    // Learn states (detectState).
    enum DetectState : std::int32_t { DetectAll = 0, DetectMIDI = 1, DetectOSC = 2, DetectKey = 3, DetectButton = 4, DetectDMX = 5 };

    static const QString kNoSrcChosen;   // "/<No Src Chosen>"

    // A receiver of the base kind. Without a space, the application-wide one.
    static Ptr createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space = nullptr);
    // Use the factories: binding and the class lists need the shared pointer.
    explicit PLNodeReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space = nullptr);
    ~PLNodeReceiver() override;
    PLNodeReceiver(const PLNodeReceiver&) = delete;
    PLNodeReceiver& operator=(const PLNodeReceiver&) = delete;

    // ---- class operations
    // Every live receiver whose broken link the node mends binds to it (the address space's
    // delegate calls this with each renamed or added node).
    static void checkForBrokenLinksToNode(const std::shared_ptr<OSCNode>& node);
    static MutNRLockArray<PLNodeReceiver>& _nodeReceiverArray();

    // ---- kind
    std::int64_t nodeType() const { return nodeType_; }   // 0 base, 1 float, 2 bool, 3 string, 4 colour
    virtual bool isPLNodeReceiver() const { return true; }
    QString description() const override;
    std::shared_ptr<OSCAddressSpace> addressSpace() const { return addressSpace_.lock(); }
    // The class name of the kind's one shared inspector (null for the base kind, which has none),
    // and that inspector (null when none).
    virtual QString inspectorClassName() const { return QString(); }
    static std::shared_ptr<NodeReceiverPaneProtocol> inspectorNamed(const QString& inspectorClassName);

    // ---- source
    QString srcString() const;
    // Sanitised as an OSC path; a null or empty result is ignored. Rebinds when enabled.
    virtual void setSrcString(const QString& src);
    std::int32_t srcType() const;
    std::int32_t midiSrcType() const;
    std::int32_t midiChannel() const;   // 0-based
    std::int32_t midiSrcNum() const;
    QString oscSrcString() const;       // the outside OSC address of an OSC source

    // ---- binding
    bool enabled() const;
    bool wantsToBeEnabled() const;
    virtual void setEnabled(bool enabled);
    // Told after setEnabled changed the flag while a delegate is set.
    virtual void enableFlagChanged();
    std::shared_ptr<OSCNode> srcNode() const;
    void setSrcNode(const std::shared_ptr<OSCNode>& node);
    void checkForBrokenLinkToNode(const std::shared_ptr<OSCNode>& node);
    // Delivers the node's last message again through the kind's conversion.
    void bang();

    // ---- delegate (weak)
    std::shared_ptr<PLNodeReceiverDelegateProtocol> delegate() const;
    virtual void setDelegate(const std::weak_ptr<PLNodeReceiverDelegateProtocol>& delegate);
    bool skipAllOutput() const { return skipAllOutput_.load(); }

    // ---- node delegate callbacks (on the thread that dispatched, renamed or removed)
    void node(const std::shared_ptr<OSCNode>& node, const std::shared_ptr<OSCMessage>& receivedOSCMessage) override;
    void nodeNameChanged(const std::shared_ptr<OSCNode>& node) override;
    void nodeDeleted(const std::shared_ptr<OSCNode>& node) override;

    // ---- description, defaults, snapshot
    QString receiverDescription() const;
    virtual void setReceiverDescription(const QString& description);
    // The blocks when set, else the base's and the kind's settings (_kindSettingsAreDefault,
    // _resetKindSettings).
    virtual bool defaultState() const;
    virtual void resetToDefault();
    DefaultStateBlock defaultStateBlock() const;
    void setDefaultStateBlock(DefaultStateBlock block);
    ResetToDefaultBlock resetToDefaultBlock() const;
    void setResetToDefaultBlock(ResetToDefaultBlock block);
    virtual QVariantMap createSnapshot() const;
    // Tolerates missing keys and values of the wrong type. Without output the delegate hears
    // nothing of the base while it loads.
    virtual void loadSnapshot(const QVariantMap& snapshot, bool andOutput = true);
    // Appends createSnapshot().
    void addSnapshotToArray(QVariantList& array) const;

    // ---- teardown
    // Leaves the kind's inspector when inspected, runs the kind's part (_kindPrepareToBeDeleted),
    // then unbinds, stops learning and leaves the base list.
    virtual void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- echo: values sent back to the OSC output or MIDI destination of the source
    bool echoCapable() const;
    bool echoAllowed() const;
    virtual void setEchoAllowed(bool allowed);
    bool echoEnabled() const;
    virtual void setEchoEnabled(bool enabled);
    QString echoOutPortName() const;
    virtual void setEchoOutPortName(const QString& name);
    void refreshEchoOutPortName();
    void refreshEchoOutPort();
    void echoBoolVal(bool value);
    void echoBoolVal(bool value, std::int32_t midiNoteOff, std::int32_t midiNoteOn);
    virtual void echoNormalizedDouble(double value);
    virtual void echoNonNormalizedDouble(double value);
    void echoStringVal(const QString& value);
    void echoColorVals(double red, double green, double blue, double alpha);
    void resendLastEchoMsg();
    // The last echo message built, for inspection.
    std::shared_ptr<OSCMessage> lastEchoOSCMessage() const;
    PLMIDIMessage::Ptr lastEchoMIDIMessage() const;
    // Resolved output forgotten before, and looked up again after, a change of the MIDI set-up
    // or of the OSC outputs (the managers call the class forms).
    void midiSetupAboutToChangeNotification();
    void midiSetupChangedNotification();
    void oscOutputsAboutToChangeNotification();
    void oscOutputsChangedNotification();
    static void sendMIDISetupAboutToChangeNotification();
    static void sendMIDISetupChangedNotification();
    static void sendOSCOutputsAboutToChangeNotification();
    static void sendOSCOutputsChangedNotification();

    // ---- learn: adopt the address of the next input
    void startAllDetects();
    void stopAllDetects();
    void startMIDIDetect();
    void startOSCDetect();
    void startKeyDetect();
    void startButtonDetect();
    void startDMXDetect();
    bool detectFlag() const { return learn_.learning(); }
    std::int32_t detectState() const { return learn_.state(); }
    // Detect handlers, on the thread that posted; the node is the one that received the input.
    virtual void midiDetectNotification(const std::shared_ptr<OSCNode>& node);
    virtual void oscDetectNotification(const std::shared_ptr<OSCNode>& node);
    virtual void keyDetectNotification(const std::shared_ptr<OSCNode>& node);
    virtual void buttonDetectNotification(const std::shared_ptr<OSCNode>& node);
    virtual void dmxDetectNotification(const std::shared_ptr<OSCNode>& node);
    // The application's hardware-learn mode changed: on starts learning in an inspected
    // receiver that is not learning; off stops learning.
    virtual void hardwareLearnFlagChanged();
    // Shown in the kind's inspector. NO stops learning; YES starts learning of every kind while
    // the hardware-learn mode is on.
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool inspected);
    // The detect notifications and the user-info key of their node (an OSCNode::Ptr).
    static const QString kMIDIDetectNotification;     // "PLMIDIDetectNotification"
    static const QString kOSCDetectNotification;      // "DIZAZDetectNotification"
    static const QString kKeyDetectNotification;      // "PLKeyDetectNotification"
    static const QString kButtonDetectNotification;   // "PLButtonDetectNotification"
    static const QString kDMXDetectNotification;      // "PLDMXDetectedNotification"
    static const QString kDetectNodeKey;              // "node"

protected:
    // A kind's factory: made, bound when asked, in the class lists.
    template <class Kind>
    static std::shared_ptr<Kind> _createWithSrc(const QString& src, bool enabled, const std::shared_ptr<OSCAddressSpace>& space)
    {
        auto r = std::make_shared<Kind>(src, space);
        r->_finishInit(enabled);
        return r;
    }
    // The factories' second step: bind when asked, then join the class lists.
    void _finishInit(bool enabled);
    virtual void _joinClassLists();
    // A kind's class list keeps each member's slot (and address, beside the holders), so that
    // leaving is one look-up instead of a scan of thousands (tearing down a show's receivers was
    // quadratic). A leaving member's holder is emptied in place, which keeps every other slot
    // valid; trailing empty holders go at once and the list is compacted once half of it is
    // empty. A list changed behind these (sizes differ) is scanned as before.
    template <class Kind>
    struct ClassListSlots {
        QHash<const void*, qsizetype> at;   // under the list's write lock
        QList<const void*> addresses;       // the holders' members, slot by slot
        qsizetype emptied = 0;              // empty holders since the last compaction
    };
    template <class Kind>
    static ClassListSlots<Kind>& _classListSlots()
    {
        static auto* s = new ClassListSlots<Kind>;   // never destroyed, as the lists
        return *s;
    }
    template <class Kind>
    static void _joinClassList(MutNRLockArray<Kind>& list, const std::shared_ptr<Kind>& receiver)
    {
        ClassListSlots<Kind>& s = _classListSlots<Kind>();
        auto g = list.writeGuard();
        if (s.addresses.size() == list.array().size()) {
            s.at.insert(receiver.get(), s.addresses.size());
            s.addresses.append(receiver.get());
        }
        list.addObject(receiver);
    }
    // Removes the receiver from a kind's class list (write lock); found by its slot even when
    // leaving from its destructor, once its holder has expired.
    template <class Kind>
    static void _leaveClassList(MutNRLockArray<Kind>& list, const Kind* receiver)
    {
        ClassListSlots<Kind>& s = _classListSlots<Kind>();
        auto g = list.writeGuard();
        QList<typename MutNRLockArray<Kind>::Holder>& holders = list.array();
        if (s.addresses.size() != holders.size()) {
            s.at.clear();
            s.addresses.clear();
            if (!list.removeIdenticalPtr(receiver))
                list.purgeEmptyHolders();
            return;
        }
        qsizetype at = -1;
        if (const auto it = s.at.constFind(receiver); it != s.at.cend()) {
            at = it.value();
            s.at.erase(it);
        }
        if (at < 0 || at >= holders.size() || s.addresses.at(at) != receiver)
            at = list.indexOfIdenticalPtr(receiver);
        if (at >= 0 && s.addresses.at(at)) {
            holders[at] = typename MutNRLockArray<Kind>::Holder();
            s.addresses[at] = nullptr;
            ++s.emptied;
        }
        while (!holders.isEmpty() && holders.constLast().isEmpty()) {
            if (const void* gone = s.addresses.constLast()) {   // gone without leaving
                if (s.at.value(gone, -1) == holders.size() - 1)
                    s.at.remove(gone);
            }
            else if (s.emptied > 0)
                --s.emptied;
            holders.removeLast();
            s.addresses.removeLast();
        }
        if (s.emptied >= std::max<qsizetype>(64, holders.size() / 2)) {
            qsizetype kept = 0;
            s.at.clear();
            for (qsizetype i = 0; i < holders.size(); ++i) {
                if (holders.at(i).isEmpty())
                    continue;
                holders[kept] = holders.at(i);
                s.addresses[kept] = s.addresses.at(i);
                s.at.insert(s.addresses.at(kept), kept);
                ++kept;
            }
            holders.resize(kept);
            s.addresses.resize(kept);
            s.emptied = 0;
        }
    }
    void setNodeType(std::int64_t t) { nodeType_ = t; }
    // "<ClassName:enabled:wantsToBeEnabled:source>".
    QString _descriptionWithClassName(const char* className) const;
    // The kinds' generic snapshot: enabled, no source chosen.
    static QVariantMap _createGenericSnapshot();
    // The snapshot key of a kind's listItemIndex.
    static const QString kListItemIndexKey;   // "LII"
    // The message's value that a kind converts: for an OSC source with several values the one
    // at listItemIndex (none past the end), otherwise the first.
    static std::shared_ptr<OSCValue> valueForMessage(const OSCMessage& msg, std::int32_t srcType, std::int32_t listItemIndex);
    // The source that an older snapshot's "syncArray" names: ("MIDI", "note [60] ch. 2") gives
    // "/MIDI/ch. 2/note [60]", any other list of names that path; null when it names none.
    static QString _b7SrcForSyncArray(const QVariant& syncArray);
    // The shared part of converting an older snapshot: "src" from its "syncArray" and "wantsEnbl"
    // when "syncFlag" is on; empty when it names no source, nothing for an unsynced mouse source.
    static std::optional<QVariantMap> _convertB7SyncDict(const QVariantMap& dict);
    // The value read as a number; nothing for a NaN or an infinite float or double.
    static std::optional<double> numberForValue(const OSCValue& value);
    // numberForValue of valueForMessage; nothing when there is no value or it is no number.
    static std::optional<double> numberForMessage(const OSCMessage& msg, std::int32_t srcType, std::int32_t listItemIndex);
    // Echo is on and no output name is set: derive one from the sender (kinds run it first).
    void refreshEchoOutPortNameIfNeeded();
    // The base's learn step: adopt the node's address, take the sender as echo output, enable.
    void _adoptDetectedNode(const std::shared_ptr<OSCNode>& node, std::int32_t kind);
    // Hooks of the kinds: whether the delegate lets the receiver follow an address (setSrcString
    // asks first), the delegate's notice of an enable or echo change (after setEchoEnabled), the
    // kind's settings in defaultState and resetToDefault, and the kind's part of teardown (its
    // class list, what it owns).
    virtual bool _isPathSafe(const QString& src);
    virtual void _echoSettingsChanged() {}
    virtual bool _kindSettingsAreDefault() const { return true; }
    virtual void _resetKindSettings() {}
    virtual void _kindPrepareToBeDeleted() {}
    // Marks the kind's shared inspector for a refresh while inspected (after each setting changed).
    void _refreshInspector() const;

    // A kind's own delegate: the base delegate as the kind's protocol, cast once when it is set
    // (not per message) and held weakly. Read per message on the dispatching thread: published, so
    // get() takes no lock.
    template <class Protocol>
    class KindDelegate {
    public:
        void set(const std::weak_ptr<PLNodeReceiverDelegateProtocol>& delegate)
        {
            published_.publish(std::make_shared<const std::weak_ptr<Protocol>>(std::dynamic_pointer_cast<Protocol>(delegate.lock())));
        }
        std::shared_ptr<Protocol> get() const
        {
            const auto held = published_.borrow();
            return held->lock();
        }

    private:
        PLPublished<const std::weak_ptr<Protocol>> published_{std::make_shared<const std::weak_ptr<Protocol>>()};
    };
    // The base's setSrcString after a kind's checks.
    void _setSrcString(const QString& src);

private:
    friend class NodeReceiverEcho;   // reads the parsed source, tells the inspector and the kind
    // The base parts of defaultState and resetToDefault.
    bool _baseDefaultState() const;
    void _baseResetToDefault();
    void _parseSrcString();
    std::shared_ptr<OSCNode> _lookUpNode(const QString& src, std::int32_t kind) const;
    void _observeDetect(const QString& name, void (PLNodeReceiver::*handler)(const std::shared_ptr<OSCNode>&));
    void _startDetect(std::int32_t state);
    // The per-receiver form of a class-wide broadcast, on a copy of the class list.
    static void _makeAllReceiversPerform(void (PLNodeReceiver::*operation)());
    static void _classSetUp();

    std::int64_t nodeType_ = 0;
    std::weak_ptr<OSCAddressSpace> addressSpace_;
    std::atomic<bool> deleted_{false};

    mutable std::mutex srcStringLock_;
    QString srcString_;

    mutable std::mutex nodeLock_;
    std::weak_ptr<OSCNode> srcNode_;
    OSCNode* srcNodeIdentity_ = nullptr;   // identity only; never dereferenced

    mutable std::mutex enabledLock_;   // writers; enabled() reads the atomic alone
    std::atomic<bool> enabled_{false};
    bool wantsToBeEnabled_ = false;

    mutable std::mutex srcLock_;   // writers, and readers of more than one field
    std::atomic<std::int32_t> srcType_{SrcOther};   // read alone without the lock, per message
    std::atomic<std::int32_t> midiSrcType_{0};
    std::int32_t midiChannel_ = 0;
    std::int32_t midiSrcNum_ = 0;
    QString oscSrcString_;

    std::atomic<bool> inspected_{false};
    NodeReceiverLearn learn_;

    mutable std::mutex delegateLock_;
    std::weak_ptr<PLNodeReceiverDelegateProtocol> delegate_;
    std::atomic<bool> skipAllOutput_{false};

    NodeReceiverEcho echo_{*this};

    mutable std::mutex receiverDescriptionLock_;
    QString receiverDescription_;

    mutable std::mutex blockLock_;
    DefaultStateBlock defaultStateBlock_;
    ResetToDefaultBlock resetToDefaultBlock_;
};
